/*
 * Implements whole-number fields that share one class and differ in data type and range. Values
 * set as text, integer, double or variant all end in StoreValue, which checks the limits and
 * narrows to the stored width; the readers all start from GetValue, which widens to 32 bits. Both
 * switch on DataType, so a derived class only has to pass a matching type and range to the
 * protected constructor.
 */
#include "platform/db/integer_fields.h"

#include <limits>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/number_text.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {

TIntegerField::TIntegerField(TComponent* owner)
    : TIntegerField(owner, ftInteger, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()) {}

TIntegerField::TIntegerField(TComponent* owner, TFieldType type, std::int64_t minRange,
                             std::int64_t maxRange)
    : TNumericField(owner), minRange_(minRange), maxRange_(maxRange) {
    SetDataType(type);
}

const TClassInfo& TIntegerField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TIntegerField>("TIntegerField", &TNumericField::StaticClassInfo())
            .Integer("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue)
            .Integer("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue)
            .Build();
    return info;
}

// GetData fills the variable it is given, so its type has to match the stored width and sign. The
// bytes of the word 65535, read as a signed 16-bit number, would give -1.
bool TIntegerField::GetValue(std::int32_t& value) const {
    switch (DataType()) {
        case ftSmallint: {
            std::int16_t v = 0;
            if (!GetData(&v)) return false;
            value = v;
            return true;
        }
        case ftWord: {
            std::uint16_t v = 0;
            if (!GetData(&v)) return false;
            value = v;
            return true;
        }
        default: {
            std::int32_t v = 0;
            if (!GetData(&v)) return false;
            value = v;
            return true;
        }
    }
}

// Takes 64 bits so that a number too large for the field, such as 3,000,000,000, is still intact
// when compared.
void TIntegerField::StoreValue(std::int64_t value) {
    // Both at 0 means no limits of the field's own. Setting one makes the other count as well:
    // with only MaxValue at 100, the allowed range is 0 to 100 and -1 is refused.
    const bool limited = minValue_ != 0 || maxValue_ != 0;
    const std::int64_t min = limited ? minValue_ : minRange_;
    const std::int64_t max = limited ? maxValue_ : maxRange_;
    // The type's range is tested even when limits are set, since those may be wider. With MaxValue
    // 100,000 on an ftSmallint field, 70,000 would pass them and the cast below would turn it into
    // 4,464.
    if (value < min || value > max || value < minRange_ || value > maxRange_) {
        RangeError(IntToStr(value), IntToStr(min), IntToStr(max));
    }
    switch (DataType()) {
        case ftSmallint: {
            const auto v = static_cast<std::int16_t>(value);
            SetData(&v);
            break;
        }
        case ftWord: {
            const auto v = static_cast<std::uint16_t>(value);
            SetData(&v);
            break;
        }
        default: {
            const auto v = static_cast<std::int32_t>(value);
            SetData(&v);
            break;
        }
    }
}

std::string TIntegerField::AsString() const {
    std::int32_t value = 0;
    return GetValue(value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
    // Empty text makes the field null, not 0.
    if (value.empty()) {
        Clear();
        return;
    }
    std::int32_t number = 0;
    // Only the syntax and the 32-bit result are settled here. "70000" for an ftSmallint field
    // parses and is then refused by StoreValue with a range error.
    if (!TryStrToInt(value, number)) DatabaseErrorFmt(SInvalidIntegerValue, {value});
    SetAsInteger(number);
}

std::int32_t TIntegerField::AsInteger() const {
    std::int32_t value = 0;
    // When the field is null, GetValue leaves the 0 in place, so null reads as 0 here and in
    // AsFloat. AsVariant and AsString keep the two apart.
    GetValue(value);
    return value;
}

void TIntegerField::SetAsInteger(std::int32_t value) {
    StoreValue(value);
}

double TIntegerField::AsFloat() const {
    return AsInteger();
}

void TIntegerField::SetAsFloat(double value) {
    std::int64_t rounded = 0;
    // A double that can't be rounded to 64 bits never reaches StoreValue, so the error is raised
    // here and names the type's range, even when MinValue or MaxValue is set.
    if (!TryRoundToInt64(value, rounded)) {
        RangeError(FloatToStr(value), IntToStr(minRange_), IntToStr(maxRange_));
    }
    StoreValue(rounded);
}

Variant TIntegerField::AsVariant() const {
    std::int32_t value = 0;
    return GetValue(value) ? Variant(value) : Variant::Null();
}

void TIntegerField::GetText(std::string& text, bool displayText) const {
    std::int32_t value = 0;
    // Null shows as empty text; without this test it would be formatted as 0.
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = TextFormat(displayText);
    text = format.empty() ? IntToStr(value) : FormatFloat(format, value);
}

void TIntegerField::SetVarValue(const Variant& value) {
    // Goes through double, which holds every 32-bit integer exactly; fractions are rounded by
    // SetAsFloat.
    SetAsFloat(VarToDouble(value));
}

TSmallintField::TSmallintField(TComponent* owner)
    : TIntegerField(owner, ftSmallint, std::numeric_limits<std::int16_t>::min(),
                    std::numeric_limits<std::int16_t>::max()) {}

const TClassInfo& TSmallintField::StaticClassInfo() {
    static const TClassInfo info("TSmallintField", &TIntegerField::StaticClassInfo(), {});
    return info;
}

TWordField::TWordField(TComponent* owner)
    : TIntegerField(owner, ftWord, 0, std::numeric_limits<std::uint16_t>::max()) {}

const TClassInfo& TWordField::StaticClassInfo() {
    static const TClassInfo info("TWordField", &TIntegerField::StaticClassInfo(), {});
    return info;
}

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()) {}

const TClassInfo& TAutoIncField::StaticClassInfo() {
    static const TClassInfo info("TAutoIncField", &TIntegerField::StaticClassInfo(), {});
    return info;
}

}  // namespace koralind::platform::db
