/*
 * Shows a record's list rows in a tree widget with buttons to add, delete and edit them. LoadRows
 * fills the widget when the record changes; from then on the widget itself holds the working copy,
 * which the row commands alter and mark as modified. UpdateData takes a snapshot through Rows, and
 * SaveRows replaces the stored rows with it. Each row command holds busy_ from before it asks for
 * edit state until it ends, so that a data change in between does not reload the list and discard
 * its items.
 */
#include "collection/controls/lists/db_five_column_list.h"

#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "collection/controls/common/glyphs.h"
#include "collection/controls/common/qt_text.h"
#include "collection/controls/lists/name_value_dialog.h"
#include "platform/class_info_builder.h"
#include "platform/exception_handler.h"

namespace koralind::collection {
namespace {

constexpr int kImageRole = Qt::UserRole + 1;

// Sets a flag for the length of a scope.
class TBusyScope {
public:
    explicit TBusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    // The destructor clears the flag on early returns and exceptions too. It sets false rather
    // than the earlier value, so scopes on the same flag must not be nested.
    ~TBusyScope() { flag_ = false; }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

TdbFiveColumnList::TdbFiveColumnList(platform::TComponent* owner, QWidget* parent)
    : QWidget(parent), TDBControl(owner, *this), list_(new QTreeWidget(this)), store_(*this) {
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setColumnCount(1);
    list_->setHeaderLabels({QString()});
    ForwardInputEvents(*list_->viewport());
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditRow(); });

    auto* panel = new QWidget(this);
    panel->setFixedHeight(28);
    // The table's order fixes which command each entry of buttons_ runs, and it needs at least as
    // many entries as buttons_ has. Lefts of 2, 29 and 56 place buttons 25 wide with gaps of 2;
    // top 2 plus height 25 ends at 27, inside the panel's 28.
    const struct {
        int Left;
        const char* Glyph;
        void (TdbFiveColumnList::*Command)();
    } looks[] = {{2, "NEWITEM", &TdbFiveColumnList::AddRow},
                 {29, "DELETEITEM", &TdbFiveColumnList::DeleteRow},
                 {56, "EDITITEM", &TdbFiveColumnList::EditRow}};
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QToolButton(panel);
        button->setAutoRaise(true);
        button->setGeometry(looks[i].Left, 2, 25, 25);
        button->setIcon(QIcon(Glyph(looks[i].Glyph)));
        const auto command = looks[i].Command;
        connect(button, &QToolButton::clicked, this, [this, command] {
            // Qt does not support exceptions passing through its signal delivery, so a failing
            // command is reported here and the event loop goes on.
            try {
                (this->*command)();
            } catch (...) {
                platform::ApplicationHandleException(std::current_exception());
            }
        });
        buttons_[i] = button;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list_);
    layout->addWidget(panel);
}

TdbFiveColumnList::~TdbFiveColumnList() {
    // The image list is not owned and may outlive this control; without this it would keep a
    // pointer to a destroyed object for its notification.
    if (images_ != nullptr) images_->RemoveFreeNotification(this);
}

const platform::TClassInfo& TdbFiveColumnList::StaticClassInfo() {
    using L = TdbFiveColumnList;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<L>("TdbFiveColumnList", &TDBControl::StaticClassInfo())
            .String("Caption", &L::Text, &L::SetText)
            .Object<sql::TOSTRELDatabase>("Connection", "TOSTRELDatabase", &L::Connection,
                                          &L::SetConnection)
            .Integer("CID", &L::CID, &L::SetCID)
            .String("TID", &L::TID, &L::SetTID)
            .Boolean("Busy", &L::Busy)
            .Build();
    return info;
}

void TdbFiveColumnList::SetColumns(const std::vector<std::string>& captions) {
    // Captions beyond kMaxColumns are dropped, because SaveRows has parameters for only that many.
    columns_.assign(captions.begin(),
                    captions.begin() + std::min<std::size_t>(captions.size(), kMaxColumns));
    QStringList labels;
    for (const std::string& caption : columns_) labels << ToQString(caption);
    // Without captions one column remains, matching the minimum of 1 that Rows and LoadRows use.
    list_->setColumnCount(std::max<int>(static_cast<int>(columns_.size()), 1));
    list_->setHeaderLabels(labels);
}

void TdbFiveColumnList::SetImages(TImageList* images) {
    // The old list is unregistered before the pointer changes, so only the current one has this
    // control registered through SetImages.
    if (images_ != nullptr) images_->RemoveFreeNotification(this);
    images_ = images;
    if (images_ != nullptr) images_->FreeNotification(this);
}

void TdbFiveColumnList::Notification(platform::TComponent* component,
                                     platform::TOperation operation) {
    TDBControl::Notification(component, operation);
    // The image list is being destroyed, so the pointer is dropped before SetRowImage or the
    // destructor can use it again.
    if (operation == platform::TOperation::opRemove && component == images_) images_ = nullptr;
}

std::vector<std::vector<std::string>> TdbFiveColumnList::Rows() const {
    std::vector<std::vector<std::string>> rows;
    const int count = std::max<int>(static_cast<int>(columns_.size()), 1);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        std::vector<std::string>& row = rows.emplace_back();
        for (int column = 0; column < count; ++column) {
            row.push_back(ToStdString(item->text(column)));
        }
    }
    return rows;
}

void TdbFiveColumnList::SetRowImage(QTreeWidgetItem& item, int imageIndex) const {
    item.setData(0, kImageRole, imageIndex);
    // An index without a picture leaves the icon as it was: with two images, 0 and 1 are drawn,
    // while -1 and 2 return here.
    if (images_ == nullptr || imageIndex < 0 ||
        static_cast<std::size_t>(imageIndex) >= images_->Count()) {
        return;
    }
    QPixmap pixmap(images_->Width(), images_->Height());
    // A new pixmap has undefined contents, so it is cleared before an image that may not cover all
    // of it is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    images_->Draw(painter, 0, 0, imageIndex);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    item.setIcon(0, QIcon(pixmap));
}

// ---- loading ----------------------------------------------------------------------------------

void TdbFiveColumnList::DataChange() {
    if (!busy_) LoadRows();
}

void TdbFiveColumnList::LoadRows() {
    // Clearing comes before the key check, so a record without a key shows an empty list and not
    // the previous record's rows.
    list_->clear();
    TListDataKey key;
    if (!store_.CurrentKey(Name(), key)) return;
    auto query = store_.Query(LoadRowsSql(key));
    query->Open();
    const int count = std::max<int>(static_cast<int>(columns_.size()), 1);
    for (query->First(); !query->Eof(); query->Next()) {
        auto* item = new QTreeWidgetItem(list_);
        const platform::db::TField& image = *query->Fields()[0];
        // Field 0 holds the image index, and a null there counts as image 0.
        SetRowImage(*item, image.IsNull() ? 0 : image.AsInteger());
        for (int column = 0; column < count; ++column) {
            // Texts start one field later: with two columns, column 0 reads field 1 and column 1
            // reads field 2.
            item->setText(column, ToQString(query->Fields()[static_cast<std::size_t>(column) + 1]
                                                ->AsString()));
        }
    }
}

// ---- the row commands -------------------------------------------------------------------------------

void TdbFiveColumnList::AddRow() {
    // Set before EnsureEditing, which can cause a DataChange, and held while the dialog is open.
    TBusyScope busy(busy_);
    if (!EnsureEditing()) return;
    TfrmNameValueDialog dialog(window());
    dialog.SetRowCount(static_cast<int>(columns_.size()));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // In the dialog's cells the first index is 0 for the caption and 1 for the value; the
        // second is the list column.
        dialog.SetCell(0, static_cast<int>(i), columns_[i]);
    }
    dialog.setWindowTitle(ToQString(Text() + " (New Record)"));
    // Cancelling leaves the rows and the modified mark alone, but the edit state asked for above
    // is not given back here.
    if (!dialog.ShowRowDialog()) return;
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, ToQString(dialog.Cell(1, 0)));
    for (std::size_t column = 1; column < columns_.size(); ++column) {
        SetRowImage(*item, 1);
        item->setText(static_cast<int>(column), ToQString(dialog.Cell(1, static_cast<int>(column))));
    }
    MarkModified();
}

void TdbFiveColumnList::EditRow() {
    QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr) return;
    TBusyScope busy(busy_);
    if (!EnsureEditing()) return;
    // Going into edit may have shown the record again; the row is found by its position.
    const int position = list_->indexOfTopLevelItem(item);
    item = list_->topLevelItem(position);
    if (item == nullptr) return;
    TfrmNameValueDialog dialog(window());
    dialog.SetRowCount(static_cast<int>(columns_.size()));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        dialog.SetCell(0, static_cast<int>(i), columns_[i]);
        // The current texts are filled in first, so values the user leaves alone come back
        // unchanged when all columns are copied below.
        dialog.SetCell(1, static_cast<int>(i), ToStdString(item->text(static_cast<int>(i))));
    }
    dialog.setWindowTitle(ToQString(Text() + " (Edit Record)"));
    if (!dialog.ShowRowDialog()) return;
    for (std::size_t column = 0; column < columns_.size(); ++column) {
        item->setText(static_cast<int>(column), ToQString(dialog.Cell(1, static_cast<int>(column))));
    }
    SetRowImage(*item, 1);
    MarkModified();
}

void TdbFiveColumnList::DeleteRow() {
    QTreeWidgetItem* item = list_->currentItem();
    if (item == nullptr) return;
    TBusyScope busy(busy_);
    const int position = list_->indexOfTopLevelItem(item);
    if (!EnsureEditing()) return;
    // takeTopLevelItem only detaches the row and passes ownership to the caller, so it must be
    // deleted here. For a position outside the list it returns null, and deleting null does
    // nothing.
    delete list_->takeTopLevelItem(position);
    MarkModified();
}

// ---- saving -------------------------------------------------------------------------------------------

void TdbFiveColumnList::UpdateData() {
    store_.MarkModifiedSincePublish();
    // The rows are copied out of the widget and captured by value, so the save callback does not
    // read tree items that a reload may have deleted.
    const std::vector<std::vector<std::string>> rows = Rows();
    store_.WriteForRecord(
        Name(), [this, rows](const TListDataKey& key) { SaveRows(key, rows); },
        [this] { LoadRows(); });
}

void TdbFiveColumnList::SaveRows(const TListDataKey& key,
                                 const std::vector<std::vector<std::string>>& rows) {
    // The stored rows are replaced as a whole, so edits and deletions need no matching against old
    // rows; an empty list ends with just this delete.
    store_.Query(DeleteRowsSql(key))->ExecSQL();
    auto insert = store_.Query(InsertRowSql(key));
    for (const std::vector<std::string>& row : rows) {
        // One insert query serves all rows, so each parameter is reset before a row is bound. With
        // two columns, a row "a", "b" sets column1 and column2, and the remaining columns are
        // written as empty strings.
        for (int column = 1; column <= kMaxColumns; ++column) {
            insert->ParamByName("column" + std::to_string(column)).SetAsString("");
        }
        for (std::size_t column = 0; column < row.size() && column < kMaxColumns; ++column) {
            insert->ParamByName("column" + std::to_string(column + 1)).SetAsString(row[column]);
        }
        insert->ExecSQL();
    }
}

}  // namespace koralind::collection
