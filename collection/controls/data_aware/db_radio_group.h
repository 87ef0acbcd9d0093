#pragma once

#include <QGroupBox>
#include <string>
#include <vector>

#include "collection/controls/data_aware/db_control.h"

class QButtonGroup;
class QGridLayout;

namespace koralind::collection {

// The data-aware radio group: one button per item, the field's text selecting the button whose
// value equals it (Values[i], or Items[i] where Values has no entry). Choosing a button stores its
// value; a value that matches no button selects none. Text is the group's caption.
class TDBRadioGroup : public QGroupBox, public TDBControl {
    Q_OBJECT

public:
    explicit TDBRadioGroup(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text() const override;
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items);
    void AddItem(const std::string& item) { AddItem(item, item); }
    void AddItem(const std::string& item, const std::string& value);
    const std::vector<std::string>& Values() const { return values_; }
    void SetValues(std::vector<std::string> values);
    // -1 for none.
    int ItemIndex() const;
    // Choosing a button as the user does.
    void SetItemIndex(int index);
    // The value of the selected button; empty for none.
    std::string Value() const;
    int Columns() const { return columns_; }
    void SetColumns(int columns);

    platform::TNotifyEvent OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;
    void TextChanged() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::string ValueOf(std::size_t index) const;
    void RebuildButtons();
    void Select(int index);

    std::vector<std::string> items_;
    std::vector<std::string> values_;
    int columns_ = 1;
    QButtonGroup* buttons_;
    QGridLayout* layout_;
};

}  // namespace koralind::collection
