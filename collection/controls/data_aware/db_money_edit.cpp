/*
 * Adds right alignment and a class name of its own to TQXDBEdit; the empty list registers no
 * further properties.
 */
#include "collection/controls/data_aware/db_money_edit.h"

namespace koralind::collection {

TDBMoneyEdit::TDBMoneyEdit(platform::TComponent* owner, QWidget* parent)
    : TQXDBEdit(owner, parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

const platform::TClassInfo& TDBMoneyEdit::StaticClassInfo() {
    static const platform::TClassInfo info("TDBMoneyEdit", &TQXDBEdit::StaticClassInfo(), {});
    return info;
}

}  // namespace koralind::collection
