#pragma once

#include "platform/db/field_type.h"

namespace koralind::platform {
class TComponent;
}

namespace koralind::platform::db {

class TField;

// A new field of the platform's class for type, owned by owner: TStringField for ftString and
// ftFixedChar, TSmallintField, TIntegerField, TWordField, TBooleanField, TFloatField,
// TCurrencyField, TBCDField, TDateField, TTimeField, TDateTimeField, TBytesField,
// TVarBytesField, TAutoIncField, TMemoField, TGraphicField, and TBlobField (with that BLOB type)
// for the other BLOB types. nullptr for a type without a field class.
TField* CreateFieldOfType(TFieldType type, TComponent* owner);

// Whether fields of the type take a Size (strings, bytes, BCD decimals, BLOBs).
bool FieldTypeHasSize(TFieldType type);

}  // namespace koralind::platform::db
