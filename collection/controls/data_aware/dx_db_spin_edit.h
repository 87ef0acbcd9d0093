#pragma once

#include <QSpinBox>
#include <cstdint>

#include "collection/controls/data_aware/db_control.h"

namespace koralind::collection {

// The data-aware spin edit of an integer field: arrows, wheel and typing change the value
// between MinValue and MaxValue (both 0: the whole integer range). A null field shows an empty box
// (not a 0 the record does not hold); an emptied box writes null.
class TdxDBSpinEdit : public QSpinBox, public TDBControl {
    Q_OBJECT

public:
    explicit TdxDBSpinEdit(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Text() const override;
    std::int32_t Value() const { return value(); }
    void SetValue(std::int32_t value);
    std::int32_t MinValue() const { return minValue_; }
    void SetMinValue(std::int32_t value);
    std::int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int32_t value);

    platform::TNotifyEvent OnChange;

protected:
    void DataChange() override;
    void UpdateData() override;
    void ReadOnlyChange() override;
    void stepBy(int steps) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QString textFromValue(int value) const override;

private:
    void ApplyRange();

    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 0;
    // The field is null and the user has not changed the value yet.
    bool showsNull_ = false;
};

}  // namespace koralind::collection
