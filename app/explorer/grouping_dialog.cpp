/*
 * Lets the user sort the item table's fields into two lists, those available and those that group
 * the tree. The constructor fills both lists so that a grouped field is not offered again, and
 * drags, buttons and double clicks all end in TFieldList::TakeField, which moves the item itself
 * from one list to the other. A field therefore stays in exactly one list while it is moved about.
 * The order of the grouped list is the result, read through Names() once the dialog has been
 * accepted.
 */
#include "app/explorer/grouping_dialog.h"

#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string_view>

#include "collection/common/enter_button.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/field_type.h"

namespace koralind::app::explorer {
namespace {

// Fields the program keeps for itself in every item table.
constexpr std::array<std::string_view, 6> kBookkeepingFields = {
    "Temprecord",       "temprecord",       "kvFavorites", "kvModifiedSincePublish",
    "CachePreviewSize", "CachePreviewField"};

}  // namespace

// The type is tested first, and a type not listed here is refused whatever the field's name. The
// name test is case-sensitive, so each spelling of a bookkeeping field needs an entry of its own.
bool CanGroupBy(const std::string& name, int fieldType) {
    using namespace platform::db;
    switch (fieldType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftBoolean:
        case ftDateTime:
            break;
        default:
            return false;
    }
    return std::find(kBookkeepingFields.begin(), kBookkeepingFields.end(), name) ==
           kBookkeepingFields.end();
}

TFieldList::TFieldList(QWidget* parent) : QListWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TFieldList::AddField(const QString& name) {
    addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView), name));
}

// Below the last item, or in an empty list, there is no item at the point, and count() then means
// "append".
int TFieldList::DropRow(const QPoint& point) const {
    const QListWidgetItem* target = itemAt(point);
    return target != nullptr ? row(target) : count();
}

// The one place where a field changes lists. A row of -1, which currentRow() gives when nothing is
// chosen, does nothing, and neither does a move within the same list. takeItem gives up ownership
// of the item and insertItem takes it over, so nothing may return between the two. The target row
// is clamped: with three fields here, 9 becomes 3, the end.
void TFieldList::TakeField(TFieldList& from, int fromRow, int beforeRow) {
    if (&from == this || fromRow < 0 || fromRow >= from.count()) return;
    QListWidgetItem* field = from.takeItem(fromRow);
    insertItem(std::clamp(beforeRow, 0, count()), field);
    setCurrentItem(field);
}

std::vector<std::string> TFieldList::Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < count(); ++i) names.push_back(item(i)->text().toStdString());
    return names;
}

// Only a drag from another TFieldList is taken. A drag from another program has no source object,
// so the cast gives null, and one from this list is refused, so dragging inside a list does not
// reorder it.
void TFieldList::dragEnterEvent(QDragEnterEvent* event) {
    if (qobject_cast<TFieldList*>(event->source()) != nullptr && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Repeats the test made on entering, because the answer to each move event decides whether a drop
// is allowed at that spot.
void TFieldList::dragMoveEvent(QDragMoveEvent* event) {
    if (qobject_cast<TFieldList*>(event->source()) != nullptr && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFieldList::dropEvent(QDropEvent* event) {
    auto* from = qobject_cast<TFieldList*>(event->source());
    if (from == nullptr || from == this) {
        event->ignore();
        return;
    }
    // The press that starts a drag makes its item current, so the source's current row is the
    // dragged field.
    TakeField(*from, from->currentRow(), DropRow(event->position().toPoint()));
    // The move is done here; the source must not remove the item a second time.
    event->setDropAction(Qt::CopyAction);
    // Not acceptProposedAction(), which would put the proposed action back in place of the copy
    // set above.
    event->accept();
}

TfrmCollection::TfrmCollection(platform::db::TDataSet& itemTable,
                               const std::vector<std::string>& grouped, QWidget* parent)
    : QDialog(parent), available_(new TFieldList(this)), grouped_(new TFieldList(this)) {
    setWindowTitle(QStringLiteral("Collection Explorer"));
    // The given order is kept, as it is the order of the tree's levels.
    for (const std::string& name : grouped) grouped_->AddField(QString::fromStdString(name));
    for (std::size_t i = 0; i < itemTable.FieldCount(); ++i) {
        const platform::db::TField& field = *itemTable.Fields()[i];
        const std::string& name = field.FieldName();
        // Fields already grouped are left out here, otherwise the same name would stand in both
        // lists.
        if (CanGroupBy(name, field.DataType()) &&
            std::find(grouped.begin(), grouped.end(), name) == grouped.end())
            available_->AddField(QString::fromStdString(name));
    }

    // Created without a parent: addTab below takes the page over, and the page's layout moves both
    // lists from the dialog onto it.
    auto* page = new QWidget;
    auto* lists = new QGridLayout(page);
    lists->addWidget(new QLabel(QStringLiteral("Available Fields:"), page), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Grouped Fields:"), page), 0, 2);
    lists->addWidget(available_, 1, 0);
    lists->addWidget(grouped_, 1, 2);
    // Besides dragging: the buttons between the lists and a double click move the chosen field.
    auto* moves = new QVBoxLayout;
    btnGroup_ = new QPushButton(QStringLiteral("Group by >"), page);
    btnUngroup_ = new QPushButton(QStringLiteral("< Remove"), page);
    moves->addStretch(1);
    moves->addWidget(btnGroup_);
    moves->addWidget(btnUngroup_);
    moves->addStretch(1);
    lists->addLayout(moves, 1, 1);
    // Passing the target's count appends the field. With nothing chosen the row is -1, which
    // TakeField ignores, so the buttons need no enabling or disabling.
    const auto move = [](TFieldList& from, TFieldList& to, int row) {
        to.TakeField(from, row, to.count());
    };
    connect(btnGroup_, &QPushButton::clicked, this,
            [this, move] { move(*available_, *grouped_, available_->currentRow()); });
    connect(btnUngroup_, &QPushButton::clicked, this,
            [this, move] { move(*grouped_, *available_, grouped_->currentRow()); });
    // Uses the row of the item clicked rather than the current row.
    connect(available_, &QListWidget::itemDoubleClicked, this, [this, move](QListWidgetItem* item) {
        move(*available_, *grouped_, available_->row(item));
    });
    connect(grouped_, &QListWidget::itemDoubleClicked, this, [this, move](QListWidgetItem* item) {
        move(*grouped_, *available_, grouped_->row(item));
    });
    auto* pages = new QTabWidget(this);
    pages->addTab(page, QStringLiteral("Tree Grouping"));
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(buttons);
    collection::SetEnterButton(*this, buttons->button(QDialogButtonBox::Ok));
    resize(480, 340);
}

}  // namespace koralind::app::explorer
