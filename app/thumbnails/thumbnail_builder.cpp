#include "app/thumbnails/thumbnail_builder.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "app/shell/main_window.h"
#include "app/thumbnails/escape_filter.h"
#include "app/thumbnails/thumbnail_image_list.h"
#include "app/thumbnails/thumbnail_items.h"
#include "app/thumbnails/thumbnail_reader.h"
#include "app/thumbnails/thumbnail_view_state.h"
#include "collection/common/prompts.h"
#include "platform/db/controls_disabled.h"
#include "platform/number_text.h"
#include "platform/scoped_value.h"
#include "sql/database.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

constexpr const char* kImagesRefusedMessage =
    "Some previews could not be created. You probably have too many records in this grouping to "
    "view with thumbnail images of this size\n"
    "suggestions to correct this include grouping your collection into smaller groups (i.e. more "
    "specific categories), reducing the preview size or adding memory to your computer.";

// The view's state on every way out of a build: its updates resumed, panels 1 and 2 dark,
// ThumbsValid set (a cancelled or failed build keeps the items it made) unless the collection
// was closed under the build.
class TBuildEnd {
public:
    TBuildEnd(TForm1& form, const bool& abandoned) : form_(form), abandoned_(abandoned) {}
    ~TBuildEnd() {
        form_.lvstamps->setUpdatesEnabled(true);
        form_.SetStatusLit(1, false);
        form_.SetStatusLit(2, false);
        if (!abandoned_) form_.ThumbsValid = true;
    }
    TBuildEnd(const TBuildEnd&) = delete;
    TBuildEnd& operator=(const TBuildEnd&) = delete;

private:
    TForm1& form_;
    const bool& abandoned_;
};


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
        TBuildEnd end(form_, abandoned_);
        sql::TOSTRELTable& records = *form_.tbl;
        table_.SetFilter(records.Filter());
        table_.SetFiltered(records.Filtered());
        if (records.State() == platform::db::dsEdit || records.State() == platform::db::dsInsert) {
            records.Post();
        }
        const int n = CountRecords();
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

        view_.EscPressed = false;
        {
            TEscapeFilter watch(view_.EscPressed);
            QObject wake;
            TThumbnailReader reader(Plan(), [&wake] {
                QMetaObject::invokeMethod(&wake, [] {}, Qt::QueuedConnection);
            });
            reader_ = &reader;
            TakeRecords(watch, reader, n);
            reader.Stop();
            reader_ = nullptr;
        }
        if (abandoned_) return result_;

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

    // The collection closes under the build: the reader stops and the build ends at once,
    // leaving the view, the tables and ThumbsValid to the closing.
    void Abandon() {
        abandoned_ = true;
        result_.Cancelled = true;
        if (reader_ != nullptr) reader_->Stop();
        items_.clear();
    }

    // The items made so far go into the view on every way out, a failure's included.
    ~TRun() { PopulateView(); }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

private:
    // ftbl on its new filter from its first record; the number of records it shows.
    int CountRecords() {
        platform::db::TControlsDisabled quiet(table_);
        table_.Refresh();
        table_.First();
        quiet.End();
        return table_.RecordCount();
    }

    // What the reader's own cursors need to walk ftbl's records in ftbl's order.
    TThumbnailReadPlan Plan() const {
        TThumbnailReadPlan plan;
        plan.Walk = TableWalkOf(table_);
        plan.CaptionField = form_.Collection.CaptionField;
        plan.PictureField = form_.Collection.PictureField;
        plan.SizeText = sizeText_;
        plan.Box = box_;
        plan.ImageRoom = images_.Room();
        plan.CacheWritable = table_.CanModify();
        return plan;
    }

    // The records in the reader's order, each made an item between two looks at the window's
    // events, so that the window is served while the reader works and Escape stops the build
    // between any two records.
    void TakeRecords(TEscapeFilter& watch, TThumbnailReader& reader, int n) {
        std::deque<TThumbnailRecord> ready;
        int i = 0;
        while (!abandoned_) {
            if (ready.empty()) {
                if (!reader.Take(ready)) return;
                if (ready.empty()) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                    continue;
                }
            }
            if (watch.Poll()) {
                result_.Cancelled = true;
                return;
            }
            if (abandoned_) return;
            if (i % 2 == 0) form_.SetGauge(static_cast<int>(std::lround(100.0 * i / n)));
            AddItem(ready.front());
            ready.pop_front();
            ++i;
        }
    }

    // The view lays out all its items again after each change it sees, so the items wait for
    // the end of the build and go in at once rather than one by one between records.
    void PopulateView() noexcept {
        for (std::unique_ptr<QListWidgetItem>& item : items_)
            form_.lvstamps->addItem(item.release());
        items_.clear();
    }

    // From the first refused image on, no record gets a thumbnail.
    void AddItem(const TThumbnailRecord& record) {
        int image = -1;
        if (record.Refused) result_.ImagesRefused = true;
        if (record.HasPicture) {
            form_.SetStatusLit(1, record.FromCache);
            form_.SetStatusLit(2, !record.FromCache);
            if (record.Thumbnail.isNull()) {
                ++result_.Undecodable;
            } else if (!result_.ImagesRefused) {
                image = images_.Add(record.Thumbnail);
                if (image < 0) {
                    result_.ImagesRefused = true;
                } else {
                    ++(record.FromCache ? result_.FromCache : result_.Rendered);
                }
            }
        }
        auto item = std::make_unique<QListWidgetItem>(record.Caption);
        item->setData(kItemIdRole, record.ItemId);
        item->setData(kImageIndexRole, image);
        item->setIcon(images_.Icon(image));
        items_.push_back(std::move(item));
        ++result_.Items;
    }

    TForm1& form_;
    TThumbnailViewState& view_;
    sql::TOSTRELTable& table_;
    TThumbnailImageList& images_;
    std::uint64_t budgetBytes_;
    const std::string sizeText_;
    const QSize box_;
    TThumbnailReader* reader_ = nullptr;  // while the records are taken
    bool abandoned_ = false;
    TThumbnailBuildResult result_;
    std::vector<std::unique_ptr<QListWidgetItem>> items_;
};

TThumbnailBuilder::TThumbnailBuilder(TForm1& form, TThumbnailViewState& view,
                                     TThumbnailImageList& images, std::uint64_t budgetBytes)
    : form_(form), view_(view), images_(images), budgetBytes_(budgetBytes) {}

TThumbnailBuildResult TThumbnailBuilder::Run() {
    TRun run(form_, view_, images_, budgetBytes_);
    platform::TScopedValue<TRun*> running(run_, &run);
    return run.Build();
}

void TThumbnailBuilder::Abandon() {
    if (run_ != nullptr) run_->Abandon();
}

}  // namespace koralind::app
