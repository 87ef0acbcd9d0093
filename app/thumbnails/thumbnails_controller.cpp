/*
 * Drives the list of thumbnails beside the open record table. A new size or a refresh leads to a
 * build that fills the list, and from then on selecting an item moves the table to its record,
 * while changes of the record's caption or picture flow back into its item. Items refer to their
 * pictures by number in an image list shared with the builder, and -1 stands for no picture. Flags
 * on the form and the pointer to the running build keep these two directions from setting each
 * other off, so the order in which they are set matters.
 */
#include "app/thumbnails/thumbnails_controller.h"

#include <QLineEdit>
#include <QToolButton>

#include "app/common/modal_dialogs.h"
#include "app/common/window_layout.h"
#include "app/settings/options_form.h"
#include "app/shell/main_window.h"
#include "app/thumbnails/slide_show_form.h"
#include "app/thumbnails/thumbnail_items.h"
#include "app/thumbnails/thumbnail_pictures.h"
#include "collection/common/prompts.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "collection/pages/koralind.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/number_text.h"
#include "platform/scoped_value.h"
#include "platform/text_compare.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

constexpr std::uint64_t kMiB = 1024u * 1024u;
constexpr std::uint64_t kDefaultImageBudgetMb = 1024;

}  // namespace

// images_ is built on View.ThumbImages, so View has to stay declared ahead of images_ in the
// class.
TThumbnailsController::TThumbnailsController(TForm1& form, IThumbnailsHost& host)
    : QObject(&form), form_(form), host_(host), images_(View.ThumbImages) {
    actRefreshThumbnails =
        NewAction(*this, *form.ActionList1, "actRefreshThumbnails", "Refresh", Qt::Key_F10);
    connect(actRefreshThumbnails, &QAction::triggered, this, [this] { RefreshThumbnails(); });
    connect(form.btnSlideshow, &QToolButton::clicked, this, [this] { Slideshow(); });

    QListWidget& view = *form.lvstamps;
    view.setMovement(QListView::Static);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setUniformItemSizes(true);
    view.setWordWrap(true);
    connect(&view, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { View.ChangingThumb = current; });
    connect(&view, &QListWidget::itemSelectionChanged, this, [this] { ThumbnailSelected(); });

    // A pick of the size already applied is ignored, since activated is also emitted when the
    // choice stays the same.
    connect(form.cbostampsize, &QComboBox::activated, this, [this] {
        if (form_.cbostampsize->currentText().toStdString() != appliedStampSize_)
            StampSizeChanged();
    });
    // Needs an editable size list, as lineEdit() is null otherwise. The signal comes on Enter and
    // again when the focus leaves, so the comparison lets one typed size start one change.
    connect(form.cbostampsize->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (form_.cbostampsize->currentText().toStdString() != appliedStampSize_)
            StampSizeChanged();
    });

    // Whatever else listens to the record data source keeps being called.
    platform::db::TDataSource& records = *form.DataSource1;
    // The capture copies the earlier handler before the assignment replaces it; it runs first,
    // then the controller's.
    records.OnDataChange = [this, earlier = records.OnDataChange](platform::TObject* sender,
                                                                  platform::db::TField* field) {
        if (earlier) earlier(sender, field);
        RecordDataChanged(field);
    };
}

// ---- the size list ------------------------------------------------------------------------------

void TThumbnailsController::ApplyStampSize(const std::string& text) {
    const int index = form_.cbostampsize->findText(QString::fromStdString(text));
    form_.cbostampsize->setCurrentIndex(index);
    // Selecting index -1 empties the edit text, so an unlisted size is written back after it.
    if (index < 0) form_.cbostampsize->setEditText(QString::fromStdString(text));
    form_.pnlsize->resize(ThumbnailBox(text));
    appliedStampSize_ = text;
}

void TThumbnailsController::NormaliseStampSize() {
    QComboBox& sizes = *form_.cbostampsize;
    const int named = sizes.findText(sizes.currentText());
    if (named >= 0) {
        sizes.setCurrentIndex(named);
    } else if (sizes.currentIndex() < 0) {
        sizes.setCurrentIndex(0);
    }
    // Written in each case, since a typed text that names no item would otherwise stay visible.
    // With item 2 selected and an unknown size typed, the text returns to that of item 2.
    sizes.setEditText(sizes.itemText(sizes.currentIndex()));
}

void TThumbnailsController::StampSizeChanged() {
    // Cleared before the save, so that a picture change during it leaves the images of the old
    // size alone.
    form_.ThumbsValid = false;
    if (!form_.Busy) host_.SaveRecord();
    QComboBox& sizes = *form_.cbostampsize;
    if (form_.Busy) {
        if (sizes.currentIndex() >= 0) {
            form_.pnlsize->resize(ThumbnailBox(sizes.itemText(sizes.currentIndex()).toStdString()));
        }
        return;
    }
    // The text is settled first, so that a thumbnail is never cached under a size it was not
    // made at.
    NormaliseStampSize();
    const std::string text = sizes.currentText().toStdString();
    // Set before the focus moves: leaving the edit line emits editingFinished, whose handler then
    // finds the text already applied and does not start a second change.
    appliedStampSize_ = text;
    form_.pnlsize->resize(ThumbnailBox(text));
    form_.Tabs->setFocus();
    RefreshThumbnails();
    if (form_.frmOptions != nullptr) form_.frmOptions->SetText("edStampSize", text);
}

// ---- the view -----------------------------------------------------------------------------------

bool TThumbnailsController::ThumbnailViewShown() const {
    return !form_.GridViewShown() && form_.lvstamps->viewMode() == QListView::IconMode;
}

// A missing options form, a text that is no number, zero and negative values all give the default
// of 1024 MiB, or 1,073,741,824 bytes. A setting of 512 gives 536,870,912.
std::uint64_t TThumbnailsController::ImageBudgetBytes() const {
    std::int32_t megabytes = 0;
    if (form_.frmOptions == nullptr ||
        !platform::TryStrToInt(form_.frmOptions->Text("edThumbMemoryMB"), megabytes) ||
        megabytes <= 0) {
        return kDefaultImageBudgetMb * kMiB;
    }
    return std::uint64_t(megabytes) * kMiB;
}

void TThumbnailsController::RefreshThumbnails() {
    if (form_.Vesk->Collection() == -1 || !form_.tbl->Active() || !form_.ftbl->Active() ||
        !ThumbnailViewShown() || building_ != nullptr) {
        return;
    }
    TThumbnailBuilder builder(form_, View, images_, ImageBudgetBytes());
    // Marks the build as running, which turns away a refresh asked for meanwhile and lets
    // ClearThumbnails reach the builder. Declared after the builder, it is restored before the
    // builder is destroyed.
    platform::TScopedValue<TThumbnailBuilder*> building(building_, &builder);
    lastBuild_ = builder.Run();
}

void TThumbnailsController::ClearThumbnails() {
    // The builder is told first, before its items go. It lives on in RefreshThumbnails until Run
    // returns.
    if (building_ != nullptr) building_->Abandon();
    form_.lvstamps->clear();
    images_.Clear();
    // clear() has deleted the items, so neither pointer may outlive it.
    View.ShownThumb = nullptr;
    View.ChangingThumb = nullptr;
}

void TThumbnailsController::ThumbnailSelected() {
    QListWidgetItem* item = form_.lvstamps->currentItem();
    if (item == nullptr || item == View.ShownThumb || !item->isSelected() || form_.Loading) return;
    {
        // Loading is held for the move of the table alone and is restored before the preview is
        // rendered.
        platform::TScopedValue loading(form_.Loading, true);
        form_.tbl->Locate("ITEMID", platform::Variant(ItemIdOf(*item)), {});
    }
    host_.RenderPreview();
    View.ShownThumb = item;
}

void TThumbnailsController::ShowItem(QListWidgetItem& item) {
    platform::TScopedValue loading(form_.Loading, true);
    form_.lvstamps->setCurrentItem(&item);
    item.setSelected(true);
    form_.lvstamps->scrollToItem(&item);
    // ThumbnailSelected returns at once while Loading is held, so the shown item is noted here
    // instead.
    View.ShownThumb = &item;
}

void TThumbnailsController::SetItemImage(QListWidgetItem& item, int image) {
    item.setData(kImageIndexRole, image);
    item.setIcon(images_.Icon(image));
}

void TThumbnailsController::SelectThumbnailOf(std::int32_t itemId) {
    if (QListWidgetItem* item = FindItemOf(*form_.lvstamps, itemId)) ShowItem(*item);
}

void TThumbnailsController::AddBlankThumbnail(std::int32_t itemId, const std::string& caption) {
    if (View.ThumbImages.empty()) {
        // An empty image list first takes its box from pnlsize, because the blank picture below is
        // drawn at that box.
        images_.Reset(form_.pnlsize->size(), ImageBudgetBytes(), 1);
    }
    auto* item = new QListWidgetItem(QString::fromStdString(caption), form_.lvstamps);
    item->setData(kItemIdRole, itemId);
    SetItemImage(*item, images_.Add(BlankThumbnail(images_.Box())));
    ShowItem(*item);
}

void TThumbnailsController::RemoveThumbnailOf(std::int32_t itemId) {
    QListWidgetItem* item = FindItemOf(*form_.lvstamps, itemId);
    if (item == nullptr) return;
    // The selection moving on to a neighbour shows no other record.
    platform::TScopedValue loading(form_.Loading, true);
    // Both pointers are dropped before the delete. Deleting the current item can make a neighbour
    // current, and the handler then stores that neighbour in ChangingThumb, which a later reset
    // would lose. The image stays in the list, so the numbers held by other items remain right.
    if (View.ShownThumb == item) View.ShownThumb = nullptr;
    if (View.ChangingThumb == item) View.ChangingThumb = nullptr;
    delete item;
}

void TThumbnailsController::AddCopiedThumbnail(std::int32_t sourceItemId, std::int32_t itemId,
                                               const std::string& caption) {
    const QListWidgetItem* source = FindItemOf(*form_.lvstamps, sourceItemId);
    if (source == nullptr) return;
    const int sourceImage = ImageIndexOf(*source);
    // The copy gets a number of its own, so that a later Replace for one record leaves the other's
    // image as it was. A source numbered -1 passes on -1.
    const int image =
        sourceImage < 0 ? -1 : images_.Add(View.ThumbImages[std::size_t(sourceImage)].toImage());
    auto* item = new QListWidgetItem(QString::fromStdString(caption), form_.lvstamps);
    item->setData(kItemIdRole, itemId);
    SetItemImage(*item, image);
    ShowItem(*item);
}

// ---- upkeep of the current record's thumbnail ---------------------------------------------------

QListWidgetItem* TThumbnailsController::ItemOfCurrentRecord() const {
    const platform::db::TField* id = form_.tbl->FindField("ITEMID");
    return id != nullptr ? FindItemOf(*form_.lvstamps, id->AsInteger()) : nullptr;
}

void TThumbnailsController::RecordDataChanged(platform::db::TField* field) {
    if (field == nullptr || form_.InDataChange || form_.Collection.CID == -1) return;
    // Storing the cache columns below can raise further field changes; the flag makes those return
    // at once.
    platform::TScopedValue inDataChange(form_.InDataChange, true);
    if (!form_.Collection.CaptionField.empty() && field->FieldName() == form_.Collection.CaptionField) {
        View.ChangingThumb = ItemOfCurrentRecord();
        if (View.ChangingThumb != nullptr) {
            View.ChangingThumb->setText(QString::fromStdString(field->AsString()));
        }
    }
    if (!form_.Collection.PictureField.empty() && platform::SameText(field->FieldName(), form_.Collection.PictureField)) {
        PictureChanged(*field);
    }
}

// The record being edited takes its new thumbnail into its cache columns (the post that stores
// the picture stores them too); a record not being edited is posted for them. A cleared picture
// keeps the old cache, which no build uses without a picture.
void TThumbnailsController::PictureChanged(platform::db::TField& picture) {
    const QSize box = form_.pnlsize->size();
    const std::string bytes = picture.IsNull() ? std::string() : picture.AsString();
    const QImage thumbnail =
        RenderThumbnail(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), box);
    sql::TOSTRELTable& records = *form_.tbl;
    platform::db::TField* cache = records.FindField("CachedPreview");
    platform::db::TField* cacheSize = records.FindField("CachePreviewSize");
    if (!thumbnail.isNull() && cache != nullptr && cacheSize != nullptr && records.CanModify()) {
        // Read before Edit() changes the state. An edit already under way is left open for its own
        // post; one begun here is posted here.
        const bool editing =
            records.State() == platform::db::dsEdit || records.State() == platform::db::dsInsert;
        if (!editing) records.Edit();
        cache->SetAsString(collection::EncodeJpeg(thumbnail).toStdString());
        // A build accepts a cached thumbnail by this size text, so it is stored together with the
        // JPEG.
        cacheSize->SetAsString(form_.cbostampsize->currentText().toStdString());
        if (!editing) records.Post();
    }
    // The cache above is renewed even when the view is out of date; the images are left for the
    // next build.
    if (!form_.ThumbsValid) return;
    QListWidgetItem* item = ItemOfCurrentRecord();
    if (item == nullptr) return;
    if (thumbnail.isNull()) {
        SetItemImage(*item, -1);
    } else if (ImageIndexOf(*item) < 0) {
        SetItemImage(*item, images_.Add(thumbnail));
    } else {
        // The new image takes the old one's place, so an item with number 7 keeps 7. The icon is
        // set again because it was made from the old image.
        images_.Replace(ImageIndexOf(*item), thumbnail);
        SetItemImage(*item, ImageIndexOf(*item));
    }
    form_.lvstamps->viewport()->update();
}

// ---- the slideshow ------------------------------------------------------------------------------

void TThumbnailsController::Slideshow() {
    if (!form_.RequireOpenCollection()) return;
    TfrmSlideShow show(form_, MakeSlideTimer(), &form_);
    // Looks for a picture before the dialog opens, so a collection without one gets a message
    // instead of an empty show.
    if (!show.StartAtPicture()) {
        collection::ShowMessage(TfrmSlideShow::kNoPicturesMessage);
        return;
    }
    ExecModal(show);
}

}  // namespace koralind::app
