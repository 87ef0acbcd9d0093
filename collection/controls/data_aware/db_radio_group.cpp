/*
 * Shows a field's text as one checked radio button and writes the checked button's value back. The
 * items and values are parallel lists, and an item's index doubles as its button's id in the
 * button group, so the id alone leads to the value. A change of the lists or of the columns ends
 * with a reset of the data link. Clicks, SetItemIndex and DataChange all pass through Select,
 * while UpdateData reads the result back through Value.
 */
#include "collection/controls/data_aware/db_radio_group.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <algorithm>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

TDBRadioGroup::TDBRadioGroup(platform::TComponent* owner, QWidget* parent)
    : QGroupBox(parent),
      TDBControl(owner, *this),
      buttons_(new QButtonGroup(this)),
      layout_(new QGridLayout(this)) {
    buttons_->setExclusive(true);
    // idClicked comes from the user's click and not from setChecked, so Select does not lead back
    // here. OnChange runs only once UserChanged has accepted the choice.
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int id) {
        if (Loading()) return;
        if (!UserChanged([this, id] { Select(id); })) return;
        if (OnChange) OnChange(this);
    });
}

const platform::TClassInfo& TDBRadioGroup::StaticClassInfo() {
    using R = TDBRadioGroup;
    // Built on the first call and shared by later ones. Value is registered with a getter only,
    // since the selection is set through ItemIndex.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<R>("TDBRadioGroup", &TDBControl::StaticClassInfo())
            .String("Caption", &R::Text, &R::SetText)
            .Integer("ItemIndex", &R::ItemIndex, &R::SetItemIndex)
            .Integer("Columns", &R::Columns, &R::SetColumns)
            .String("Value", &R::Value)
            .Event("OnChange", "TNotifyEvent", &R::OnChange)
            .Build();
    return info;
}

std::string TDBRadioGroup::Text() const {
    return ToStdString(title());
}

void TDBRadioGroup::TextChanged() {
    setTitle(ToQString(StoredText()));
}

void TDBRadioGroup::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    RebuildButtons();
}

void TDBRadioGroup::AddItem(const std::string& item, const std::string& value) {
    // Brings the values level with the items so that the new value lands at the new item's index.
    // With three items and one value, two empty entries are added first, and ValueOf reads an
    // empty entry as the item's own text. Values beyond the last item are cut off.
    values_.resize(items_.size());
    items_.push_back(item);
    values_.push_back(value);
    RebuildButtons();
}

void TDBRadioGroup::SetValues(std::vector<std::string> values) {
    // The buttons show the items alone and can stay, but another one may now match the field, so
    // the link is reset.
    values_ = std::move(values);
    DataLink().Reset();
}

void TDBRadioGroup::SetColumns(int columns) {
    // At least one column, because RebuildButtons divides by this number.
    columns_ = std::max(columns, 1);
    RebuildButtons();
}

int TDBRadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

void TDBRadioGroup::SetItemIndex(int index) {
    if (index == ItemIndex()) return;
    // The range is tested before EnsureEditing, so a bad index does not ask for editing. An index
    // of -1 is allowed and clears the selection.
    if (index < -1 || index >= static_cast<int>(items_.size()) || !EnsureEditing()) return;
    Select(index);
    MarkModified();
    // Select raises no idClicked, so the event has to be run here.
    if (OnChange) OnChange(this);
}

std::string TDBRadioGroup::Value() const {
    const int index = ItemIndex();
    return index >= 0 ? ValueOf(static_cast<std::size_t>(index)) : std::string();
}

std::string TDBRadioGroup::ValueOf(std::size_t index) const {
    // A missing or empty value falls back to the item's text. The index must be that of an item:
    // at() throws for one past the end of the items.
    return index < values_.size() && !values_[index].empty() ? values_[index] : items_.at(index);
}

void TDBRadioGroup::RebuildButtons() {
    for (QAbstractButton* button : buttons_->buttons()) {
        buttons_->removeButton(button);
        delete button;
    }
    // Rounded up, and the buttons fill column by column. Five items in two columns give (5 + 2 -
    // 1) / 2 = 3 rows: items 0 to 2 go in the first column, 3 and 4 in the second.
    const int rows = (static_cast<int>(items_.size()) + columns_ - 1) / columns_;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(ToQString(items_[i]), this);
        ForwardInputEvents(*button);
        const int index = static_cast<int>(i);
        buttons_->addButton(button, index);
        layout_->addWidget(button, rows > 0 ? index % rows : 0, rows > 0 ? index / rows : 0);
    }
    // The new buttons start unchecked, so the link is reset after they are all in place.
    DataLink().Reset();
}

void TDBRadioGroup::Select(int index) {
    if (index < 0) {
        // An exclusive group keeps one button checked; it lets go only while not exclusive.
        buttons_->setExclusive(false);
        for (QAbstractButton* button : buttons_->buttons()) button->setChecked(false);
        buttons_->setExclusive(true);
        return;
    }
    if (QAbstractButton* button = buttons_->button(index)) button->setChecked(true);
}

void TDBRadioGroup::DataChange() {
    const platform::db::TField* field = Field();
    const std::string value = field != nullptr ? field->Text() : std::string();
    int found = -1;
    // The comparison is exact, case included, and the first match wins where values repeat.
    // Without a field the loop does not run, and the selection is cleared.
    for (std::size_t i = 0; i < items_.size() && field != nullptr; ++i) {
        if (ValueOf(i) == value) {
            found = static_cast<int>(i);
            break;
        }
    }
    const int before = ItemIndex();
    Select(found);
    // Moving to a record that selects the same button runs no OnChange.
    if (found != before && OnChange) OnChange(this);
}

void TDBRadioGroup::UpdateData() {
    // Needs a field to be there. With no button selected the text written is empty.
    Field()->SetText(Value());
}

void TDBRadioGroup::keyPressEvent(QKeyEvent* event) {
    // Escape is used up only while there is a change to drop; otherwise the base class gets it.
    if (event->key() == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        event->accept();
        return;
    }
    QGroupBox::keyPressEvent(event);
}

void TDBRadioGroup::focusOutEvent(QFocusEvent* event) {
    WritePendingChange();
    QGroupBox::focusOutEvent(event);
}

}  // namespace koralind::collection
