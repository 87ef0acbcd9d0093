/*
 * Maps a field type to the field class that handles it and tells which types carry a declared
 * size. TFieldDef::CreateField relies on both answers: it makes the object here and then sets a
 * Size only where one applies.
 */
#include "platform/db/field_classes.h"

#include "platform/db/binary_fields.h"
#include "platform/db/blob_fields.h"
#include "platform/db/boolean_field.h"
#include "platform/db/date_time_fields.h"
#include "platform/db/float_fields.h"
#include "platform/db/integer_fields.h"
#include "platform/db/string_field.h"

namespace koralind::platform::db {

TField* CreateFieldOfType(TFieldType type, TComponent* owner) {
    switch (type) {
        case ftString:
        case ftFixedChar:
            return new TStringField(owner);
        case ftSmallint:
            return new TSmallintField(owner);
        case ftInteger:
            return new TIntegerField(owner);
        case ftWord:
            return new TWordField(owner);
        case ftBoolean:
            return new TBooleanField(owner);
        case ftFloat:
            return new TFloatField(owner);
        case ftCurrency:
            return new TCurrencyField(owner);
        case ftBCD:
            return new TBCDField(owner);
        case ftDate:
            return new TDateField(owner);
        case ftTime:
            return new TTimeField(owner);
        case ftDateTime:
            return new TDateTimeField(owner);
        case ftBytes:
            return new TBytesField(owner);
        case ftVarBytes:
            return new TVarBytesField(owner);
        case ftAutoInc:
            return new TAutoIncField(owner);
        case ftMemo:
            return new TMemoField(owner);
        case ftGraphic:
            return new TGraphicField(owner);
        case ftBlob:
        // These types share one class, and only the owner is passed to it, so the new object is
        // not told which of them was asked for. TFieldDef::CreateField sets it afterwards with
        // SetBlobType.
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
            return new TBlobField(owner);
        default:
            // Reached by ftCursor or ftLargeint, for example. TFieldDef::CreateField turns the
            // nullptr into an error, and another caller has to test for it too.
            return nullptr;
    }
}

bool FieldTypeHasSize(TFieldType type) {
    // ftBCD belongs here although its stored value is always 8 bytes: its Size counts decimals,
    // not bytes.
    return type == ftString || type == ftFixedChar || type == ftBytes || type == ftVarBytes ||
           type == ftBCD || IsBlobType(type);
}

}  // namespace koralind::platform::db
