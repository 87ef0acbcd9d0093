#pragma once

#include <QCheckBox>
#include <string>

#include "collection/controls/data_aware/db_control.h"

namespace koralind::collection {

// The data-aware check box. A Boolean field is checked when true; a field of another type when its
// text equals ValueChecked (without regard to case). Writing stores true or false, respectively
// ValueChecked or ValueUnchecked. A null field shows unchecked. Text is the box's caption.
class TdxDBCheckEdit : public QCheckBox, public TDBControl {
    Q_OBJECT

public:
    explicit TdxDBCheckEdit(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text() const override;
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);
    const std::string& ValueChecked() const { return valueChecked_; }
    void SetValueChecked(const std::string& value) { valueChecked_ = value; }
    const std::string& ValueUnchecked() const { return valueUnchecked_; }
    void SetValueUnchecked(const std::string& value) { valueUnchecked_ = value; }

    platform::TNotifyEvent OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;
    void TextChanged() override;
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::string valueChecked_ = "True";
    std::string valueUnchecked_ = "False";
};

}  // namespace koralind::collection
