#pragma once

#include <QLineEdit>
#include <string>
#include <vector>

#include "collection/controls/data_aware/db_control.h"
#include "collection/controls/data_aware/edit_button.h"

class QMenu;

namespace koralind::collection {

// The data-aware edit with two buttons: a text box on one field, Button1 (a drop-down that shows
// the pop-up list) and Button2 (a glyph button), both hidden at first. While focused and editable
// it shows the field's Text, otherwise its DisplayText. OnChange runs at every change of the
// text, also when a record change shows another value. Escape drops the change.
class TQXDBEdit : public QLineEdit, public TDBControl {
    Q_OBJECT

public:
    explicit TQXDBEdit(platform::TComponent* owner, QWidget* parent = nullptr);
    ~TQXDBEdit() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text() const override;
    TEditButton& Button1() { return *button1_; }
    TEditButton& Button2() { return *button2_; }
    // The choices Button1 drops down; picking one types it into the edit.
    std::vector<std::string>& PopupItems() { return popupItems_; }
    void DropDown();
    QMenu* PopupList() const { return popup_; }

    platform::TNotifyEvent OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;
    void ReadOnlyChange() override;
    void TextChanged() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The user typed or picked text: editing is asked for first; false when it was refused.
    bool TypeText(const QString& text);

private:
    void ShowFieldText(bool forEditing);

    TEditButton* button1_;
    TEditButton* button2_;
    std::vector<std::string> popupItems_;
    QMenu* popup_;
};

}  // namespace koralind::collection
