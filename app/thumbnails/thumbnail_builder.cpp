#include "app/thumbnails/thumbnail_builder.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/main_window.h"
#include "app/thumbnails/cache_write_batch.h"
#include "app/thumbnails/escape_filter.h"
#include "app/thumbnails/thumbnail_image_list.h"
#include "app/thumbnails/thumbnail_items.h"
#include "app/thumbnails/thumbnail_pictures.h"
#include "app/thumbnails/thumbnail_view_state.h"
#include "collection/common/prompts.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "platform/db/field.h"
#include "platform/number_text.h"
#include "platform/scoped_value.h"
#include "platform/stream.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

// Records read before their pictures are decoded together: enough to keep every core busy, few
// enough that their pictures' bytes stay small.
constexpr int kRunLength = 64;

constexpr const char* kImagesRefusedMessage =
    "Some previews could not be created. You probably have too many records in this grouping to "
    "view with thumbnail images of this size\n"
    "suggestions to correct this include grouping your collection into smaller groups (i.e. more "
    "specific categories), reducing the preview size or adding memory to your computer.";

// A BLOB field's value read straight into the bytes the decoder takes.
QByteArray BlobBytes(sql::TOSTRELTable& table, platform::db::TField& field) {
    const std::unique_ptr<platform::TStream> blob =
        table.CreateBlobStream(field, platform::db::bmRead);
    QByteArray bytes(static_cast<qsizetype>(blob->Size()), Qt::Uninitialized);
    bytes.truncate(static_cast<qsizetype>(blob->Read(bytes.data(), std::size_t(bytes.size()))));
    return bytes;
}

std::string FieldText(const platform::db::TField* field) {
    return field != nullptr ? field->AsString() : std::string();
}

// The columns the builder reads and writes, looked up once per build; nil for those the table
// lacks.
struct TBuilderFields {
    TBuilderFields(sql::TOSTRELTable& table, const TForm1& form)
        : ItemId(table.FindField("ITEMID")),
          Caption(form.Collection.CaptionField.empty() ? nullptr : table.FindField(form.Collection.CaptionField)),
          Picture(form.Collection.PictureField.empty() ? nullptr : table.FindField(form.Collection.PictureField)),
          Cache(table.FindField("CachedPreview")),
          CacheSize(table.FindField("CachePreviewSize")) {}

    platform::db::TField* ItemId;
    platform::db::TField* Caption;
    platform::db::TField* Picture;
    platform::db::TField* Cache;
    platform::db::TField* CacheSize;
};

// The view's state on every way out of a build: its updates resumed, panels 1 and 2 dark,
// ThumbsValid set (a cancelled or failed build keeps the items it made).
class TBuildEnd {
public:
    explicit TBuildEnd(TForm1& form) : form_(form) {}
    ~TBuildEnd() {
        form_.lvstamps->setUpdatesEnabled(true);
        form_.SetStatusLit(1, false);
        form_.SetStatusLit(2, false);
        form_.ThumbsValid = true;
    }
    TBuildEnd(const TBuildEnd&) = delete;
    TBuildEnd& operator=(const TBuildEnd&) = delete;

private:
    TForm1& form_;
};

// ftbl's data-aware links stay quiet while the builder walks it.
class TControlsDisabled {
public:
    explicit TControlsDisabled(sql::TOSTRELTable& table) : table_(table) {
        table_.DisableControls();
    }
    ~TControlsDisabled() { table_.EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    sql::TOSTRELTable& table_;
};

// One record of a run: read on this thread, decoded on a worker.
struct TRecordJob {
    std::int32_t ItemId = 0;
    QString Caption;
    platform::db::TBookmark Bookmark;
    bool HasPicture = false;  // and room for its thumbnail
    bool FromCache = false;
    QByteArray Source;  // the cached thumbnail or the picture
    QImage Thumbnail;
    QByteArray Cache;  // the thumbnail to store, when rendered
};

// A run's pictures decoded on the worker threads; Wait returns when every one is done.
class TDecoding {
public:
    TDecoding(QThreadPool& workers, std::vector<TRecordJob>& run, QSize box);
    ~TDecoding() { Wait(); }
    TDecoding(const TDecoding&) = delete;
    TDecoding& operator=(const TDecoding&) = delete;
    void Wait() {
        done_.acquire(started_);
        started_ = 0;
    }

private:
    QSemaphore done_;
    int started_ = 0;
};

TDecoding::TDecoding(QThreadPool& workers, std::vector<TRecordJob>& run, QSize box) {
    for (TRecordJob& job : run) {
        if (!job.HasPicture) continue;
        ++started_;
        workers.start([&job, box, this] {
            try {
                job.Thumbnail = RenderThumbnail(job.Source, box);
                if (!job.FromCache && !job.Thumbnail.isNull()) {
                    job.Cache = collection::EncodeJpeg(job.Thumbnail);
                }
            } catch (...) {
                job.Thumbnail = QImage();  // out of memory: shown as no picture
                job.Cache.clear();
            }
            job.Source.clear();
            done_.release();
        });
    }
}

}  // namespace

class TThumbnailBuilder::TRun {
public:
    TRun(TForm1& form, TThumbnailViewState& view, TThumbnailImageList& images,
         std::uint64_t budgetBytes)
        : form_(form),
          view_(view),
          table_(*form.ftbl),
          images_(images),
          budgetBytes_(budgetBytes),
          sizeText_(form.cbostampsize->currentText().toStdString()),
          box_(form.pnlsize->size().expandedTo(QSize(1, 1))) {}

    TThumbnailBuildResult Build() {
        platform::TScopedValue loading(form_.Loading, true);
        TBuildEnd end(form_);
        sql::TOSTRELTable& records = *form_.tbl;
        table_.SetFilter(records.Filter());
        table_.SetFiltered(records.Filtered());
        if (records.State() == platform::db::dsEdit || records.State() == platform::db::dsInsert) {
            records.Post();
        }
        TControlsDisabled quiet(table_);
        table_.Refresh();
        table_.First();
        const int n = table_.RecordCount();
        result_.Records = n;
        form_.SetStatusText(
            0, "Creating thumbnails for " + std::to_string(n) + " records (ESC to cancel)");
        const auto start = std::chrono::steady_clock::now();

        images_.Reset(box_, budgetBytes_, static_cast<std::size_t>(n) + 1);
        form_.lvstamps->setIconSize(box_);
        const int textHeight = form_.lvstamps->fontMetrics().height();
        form_.lvstamps->setGridSize(
            QSize(std::max(box_.width(), 72) + 12, box_.height() + 2 * textHeight + 12));
        form_.lvstamps->setUpdatesEnabled(false);
        form_.lvstamps->clear();
        view_.ShownThumb = nullptr;
        view_.ChangingThumb = nullptr;
        fields_.emplace(table_, form_);
        cacheWritable_ =
            table_.CanModify() && fields_->Cache != nullptr && fields_->CacheSize != nullptr;

        view_.EscPressed = false;
        {
            // While the workers decode one run, this thread stores and shows the run before and
            // reads the run after, so that the workers wait for this thread only when it is the
            // slower side.
            TEscapeFilter watch(view_.EscPressed);
            QThreadPool workers;
            std::vector<TRecordJob> decoded;
            std::vector<TRecordJob> decoding;
            std::optional<TDecoding> decoder;
            int i = 0;
            while (!table_.Eof() && !result_.Cancelled) {
                std::vector<TRecordJob> next = ReadRun(watch, i, n);
                decoder.reset();
                decoded = std::move(decoding);
                decoding = std::move(next);
                decoder.emplace(workers, decoding, box_);
                Finish(decoded);
            }
            decoder.reset();
            Finish(decoding);
        }

        form_.SetGauge(0);
        if (result_.Cancelled) {
            view_.EscPressed = false;
            const std::string cancelled = "User Cancelled - showing " +
                                          std::to_string(result_.Items) + " of " +
                                          std::to_string(n) + " records";
            form_.SetStatusText(0, cancelled);
            PopulateView();
            form_.lvstamps->setUpdatesEnabled(true);
            records.Refresh();
            form_.SetStatusText(0, cancelled);
            return result_;
        }
        form_.SetStatusText(0, "Populating View");
        PopulateView();
        form_.lvstamps->setUpdatesEnabled(true);
        form_.SetStatusText(0, " ");
        records.Refresh();
        if (result_.ImagesRefused) collection::ShowMessage(kImagesRefusedMessage);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        form_.SetStatusText(0, "Processed " + std::to_string(n) + " records in " +
                                   platform::FormatFloat("0.000", seconds) + " seconds.");
        return result_;
    }

    // The items made so far go into the view on every way out, a failure's included.
    ~TRun() { PopulateView(); }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

private:
    // The view lays out all its items again after each change it sees, so the items wait for
    // the end of the build and go in at once rather than one by one between records.
    void PopulateView() noexcept {
        for (std::unique_ptr<QListWidgetItem>& item : items_)
            form_.lvstamps->addItem(item.release());
        items_.clear();
    }

    // The next records up to a run's length; Escape ends the run and the build.
    std::vector<TRecordJob> ReadRun(TEscapeFilter& watch, int& i, int n) {
        std::vector<TRecordJob> run;
        while (!table_.Eof() && static_cast<int>(run.size()) < kRunLength) {
            if (watch.Poll()) {
                result_.Cancelled = true;
                break;
            }
            if (i % 2 == 0) form_.SetGauge(static_cast<int>(std::lround(100.0 * i / n)));
            run.push_back(ReadRecord());
            table_.Next();
            ++i;
        }
        return run;
    }

    // The record's item and what its thumbnail comes from; from the first refused image on, no
    // record gets a thumbnail.
    TRecordJob ReadRecord() {
        TRecordJob job;
        const TBuilderFields& fields = *fields_;
        job.ItemId = fields.ItemId != nullptr ? fields.ItemId->AsInteger() : 0;
        job.Caption = QString::fromStdString(FieldText(fields.Caption));
        platform::db::TField* picture = fields.Picture;
        if (picture == nullptr || picture->IsNull() || result_.ImagesRefused) return job;
        if (pendingImages_ >= images_.Room()) {
            result_.ImagesRefused = true;
            return job;
        }
        ++pendingImages_;
        job.HasPicture = true;
        job.FromCache = fields.Cache != nullptr && FieldText(fields.CacheSize) == sizeText_;
        job.Source = BlobBytes(table_, job.FromCache ? *fields.Cache : *picture);
        if (!job.FromCache || cacheWritable_) job.Bookmark = table_.GetBookmark();
        return job;
    }

    // A run's records stored and shown.
    void Finish(std::vector<TRecordJob>& run) {
        StoreCaches(run);
        AddItems(run);
        run.clear();
    }

    // Rendered thumbnails go into their records' cache; a cached one that no longer decodes is
    // rendered again from the picture. ftbl comes back to where the reading stopped.
    void StoreCaches(std::vector<TRecordJob>& run) {
        const bool anyWrite = std::any_of(run.begin(), run.end(), [this](const TRecordJob& job) {
            return job.HasPicture && !job.Bookmark.empty() &&
                   (!job.Cache.isEmpty() || (job.FromCache && job.Thumbnail.isNull()));
        });
        if (!anyWrite || !cacheWritable_) return;
        TCacheWriteBatch batch(table_);
        const bool atEnd = table_.Eof();
        const platform::db::TBookmark resume =
            atEnd ? platform::db::TBookmark() : table_.GetBookmark();
        for (TRecordJob& job : run) {
            if (!job.HasPicture || job.Bookmark.empty()) continue;
            if (job.FromCache && job.Thumbnail.isNull()) {
                table_.GotoBookmark(job.Bookmark);
                job.FromCache = false;
                job.Thumbnail = RenderThumbnail(BlobBytes(table_, *fields_->Picture), box_);
                if (!job.Thumbnail.isNull()) job.Cache = collection::EncodeJpeg(job.Thumbnail);
            }
            if (job.Cache.isEmpty()) continue;
            table_.GotoBookmark(job.Bookmark);
            table_.Edit();
            fields_->Cache->SetAsString(job.Cache.toStdString());
            fields_->CacheSize->SetAsString(sizeText_);
            table_.Post();
            job.Cache.clear();
        }
        batch.Commit();
        if (atEnd) {
            table_.Last();
            table_.Next();
        } else {
            table_.GotoBookmark(resume);
        }
    }

    void AddItems(std::vector<TRecordJob>& run) {
        for (TRecordJob& job : run) {
            int image = -1;
            if (job.HasPicture) {
                --pendingImages_;
                form_.SetStatusLit(1, job.FromCache);
                form_.SetStatusLit(2, !job.FromCache);
                if (job.Thumbnail.isNull()) {
                    ++result_.Undecodable;
                } else {
                    image = images_.Add(job.Thumbnail);
                    if (image < 0) {
                        result_.ImagesRefused = true;
                    } else {
                        ++(job.FromCache ? result_.FromCache : result_.Rendered);
                    }
                }
            }
            auto item = std::make_unique<QListWidgetItem>(job.Caption);
            item->setData(kItemIdRole, job.ItemId);
            item->setData(kImageIndexRole, image);
            item->setIcon(images_.Icon(image));
            items_.push_back(std::move(item));
            ++result_.Items;
        }
    }

    TForm1& form_;
    TThumbnailViewState& view_;
    sql::TOSTRELTable& table_;
    TThumbnailImageList& images_;
    std::uint64_t budgetBytes_;
    const std::string sizeText_;
    const QSize box_;
    std::optional<TBuilderFields> fields_;
    bool cacheWritable_ = false;
    std::uint64_t pendingImages_ = 0;  // thumbnails read but not yet in the image list
    TThumbnailBuildResult result_;
    std::vector<std::unique_ptr<QListWidgetItem>> items_;
};

TThumbnailBuilder::TThumbnailBuilder(TForm1& form, TThumbnailViewState& view,
                                     TThumbnailImageList& images, std::uint64_t budgetBytes)
    : form_(form), view_(view), images_(images), budgetBytes_(budgetBytes) {}

TThumbnailBuildResult TThumbnailBuilder::Run() {
    TRun run(form_, view_, images_, budgetBytes_);
    return run.Build();
}

}  // namespace koralind::app
