#pragma once

#include "collection/controls/data_aware/qx_db_edit.h"

namespace koralind::collection {

// The edit of a money field: the edit with buttons, right-aligned, showing the field's currency
// text while not being edited and its plain amount while being edited (the field converts the
// text back when the record is written).
class TDBMoneyEdit : public TQXDBEdit {
    Q_OBJECT

public:
    explicit TDBMoneyEdit(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

}  // namespace koralind::collection
