/*
 * Implements the numeric fields with decimals: TFloatField and its currency variant store a
 * double, TBCDField a 64-bit integer scaled by kCurrencyScale. Text, integer and variant input is
 * converted and ends in SetAsFloat or SetAsCurrency, where the range is checked before SetData
 * stores the value. Reading goes through GetValue, whose false result means that the field has no
 * value: text is then empty, a variant is Null and a number is 0.
 */
#include "platform/db/float_fields.h"

#include <cmath>
#include <limits>

#include "platform/class_info_builder.h"
#include "platform/convert_error.h"
#include "platform/db/database_error.h"
#include "platform/db/field_text.h"
#include "platform/number_text.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {
namespace {

// The largest Size that CheckTypeSize accepts: 32 passes and 33 raises an error.
constexpr std::size_t kMaxBCDDecimals = 32;

// value rounded half to even to an Integer; EConvertError when it does not fit.
std::int32_t RoundToInteger(double value) {
    // The limits are compared after rounding and still in 64 bits, so 2147483647.4 gives
    // 2147483647, while 2147483648 raises the error instead of wrapping in the cast.
    std::int64_t rounded = 0;
    if (!TryRoundToInt64(value, rounded) || rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        RaiseInvalidText(FloatToStr(value), "integer value");
    }
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat, false) {}

// Shared with TCurrencyField, which passes ftCurrency and true. The currency flag affects the text
// made in GetText, not the number stored.
TFloatField::TFloatField(TComponent* owner, TFieldType type, bool currency)
    : TNumericField(owner), currency_(currency) {
    SetDataType(type);
}

const TClassInfo& TFloatField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TFloatField>("TFloatField", &TNumericField::StaticClassInfo())
            .Boolean("Currency", &TFloatField::Currency, &TFloatField::SetCurrency)
            .Float("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue)
            .Float("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue)
            .Integer("Precision", &TFloatField::Precision, &TFloatField::SetPrecision)
            .Build();
    return info;
}

void TFloatField::SetCurrency(bool currency) {
    if (currency == currency_) return;
    currency_ = currency;
    PropertyChanged(false);
}

void TFloatField::SetPrecision(std::int32_t precision) {
    // Kept within 2 to 15, so 1 becomes 2 and 20 becomes 15. At 15, FloatToTextGeneral hands over
    // to FloatToStr.
    precision_ = precision < 2 ? 2 : (precision > 15 ? 15 : precision);
    PropertyChanged(false);
}

bool TFloatField::GetValue(double& value) const {
    return GetData(&value);
}

std::string TFloatField::AsString() const {
    double value = 0;
    return GetValue(value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
    // Empty text makes the field null; it is neither an error nor 0.
    if (value.empty()) {
        Clear();
        return;
    }
    double number = 0;
    if (!TryStrToFloat(value, number)) DatabaseErrorFmt(SInvalidFloatValue, {value});
    SetAsFloat(number);
}

std::int32_t TFloatField::AsInteger() const {
    return RoundToInteger(AsFloat());
}

void TFloatField::SetAsInteger(std::int32_t value) {
    SetAsFloat(value);
}

double TFloatField::AsFloat() const {
    double value = 0;
    // The result is ignored on purpose: value starts at 0, which is what a null field reads as.
    // AsVariant keeps null and 0 apart.
    GetValue(value);
    return value;
}

void TFloatField::SetAsFloat(double value) {
    // Two zero limits mean that no range is set. With 0 and 100 the limits themselves are allowed,
    // and 100.5 is reported as out of range.
    if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_)) {
        RangeError(FloatToStr(value), FloatToStr(minValue_), FloatToStr(maxValue_));
    }
    SetData(&value);
}

std::int64_t TFloatField::AsCurrency() const {
    return FloatToCurr(AsFloat());
}

Variant TFloatField::AsVariant() const {
    double value = 0;
    return GetValue(value) ? Variant(value) : Variant::Null();
}

void TFloatField::GetText(std::string& text, bool displayText) const {
    double value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    // A format set for the field wins over the currency flag, and the general form with precision_
    // is the last choice.
    const std::string& format = TextFormat(displayText);
    if (!format.empty()) {
        text = FormatFloat(format, value);
    } else if (currency_) {
        const int digits = CurrentFormatSettings().CurrencyDecimals;
        // Text for editing leaves out the currency string and thousand separators. With two
        // decimals, 1234.5 may show as "$1,234.50" but is edited as "1234.50".
        text = displayText ? FloatToTextCurrency(value, digits) : FloatToTextFixed(value, digits);
    } else {
        text = FloatToTextGeneral(value, precision_);
    }
}

void TFloatField::SetVarValue(const Variant& value) {
    // Goes through SetAsFloat, so a variant meets the same range check as other input.
    SetAsFloat(VarToDouble(value));
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency, true) {}

const TClassInfo& TCurrencyField::StaticClassInfo() {
    static const TClassInfo info("TCurrencyField", &TFloatField::StaticClassInfo(), {});
    return info;
}

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftBCD);
    // A new field starts with four decimals; TFieldDef::CreateField replaces this with the
    // definition's size.
    SetSize(4);
}

const TClassInfo& TBCDField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TBCDField>("TBCDField", &TNumericField::StaticClassInfo())
            .Boolean("Currency", &TBCDField::Currency, &TBCDField::SetCurrency)
            .Integer("Precision", &TBCDField::Precision, &TBCDField::SetPrecision)
            .Integer(
                "Size", [](const TBCDField& f) { return static_cast<std::int32_t>(f.Size()); },
                [](TBCDField& f, std::int32_t size) {
                    // Checked before the cast, as a negative number would become a very large
                    // unsigned size.
                    if (size < 0) DatabaseError(SInvalidFieldSize);
                    f.SetSize(static_cast<std::size_t>(size));
                })
            .Build();
    return info;
}

void TBCDField::SetCurrency(bool currency) {
    if (currency == currency_) return;
    currency_ = currency;
    PropertyChanged(false);
}

bool TBCDField::GetValue(std::int64_t& value) const {
    return GetData(&value, false);
}

std::string TBCDField::AsString() const {
    std::int64_t value = 0;
    // Works on the scaled integer itself, so the text does not pass through a double.
    return GetValue(value) ? CurrToStr(value) : std::string();
}

void TBCDField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    std::int64_t number = 0;
    if (!TryStrToCurr(value, number)) DatabaseErrorFmt(SInvalidFloatValue, {value});
    SetAsCurrency(number);
}

std::int32_t TBCDField::AsInteger() const {
    // Takes the way through a double to share the rounding and the overflow error of TFloatField;
    // a null field gives 0.
    return RoundToInteger(AsFloat());
}

void TBCDField::SetAsInteger(std::int32_t value) {
    // Widened before the multiplication, so the product is formed in 64 bits.
    SetAsCurrency(static_cast<std::int64_t>(value) * kCurrencyScale);
}

double TBCDField::AsFloat() const {
    return CurrToFloat(AsCurrency());
}

void TBCDField::SetAsFloat(double value) {
    std::int64_t scaled = 0;
    // An amount that cannot be scaled is refused here, before the range check sees it.
    if (!TryFloatToCurr(value, scaled)) DatabaseErrorFmt(SInvalidFloatValue, {FloatToStr(value)});
    SetAsCurrency(scaled);
}

std::int64_t TBCDField::AsCurrency() const {
    std::int64_t value = 0;
    GetValue(value);
    return value;
}

void TBCDField::SetAsCurrency(std::int64_t value) {
    // The limits are scaled in the same way as value, so this compares whole integers, and
    // RangeError gets all three turned back into text. Two zero limits again mean no range.
    if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_)) {
        RangeError(CurrToStr(value), CurrToStr(minValue_), CurrToStr(maxValue_));
    }
    SetData(&value, false);
}

Variant TBCDField::AsVariant() const {
    std::int64_t value = 0;
    return GetValue(value) ? Variant::FromCurrency(value) : Variant::Null();
}

void TBCDField::CheckTypeSize(std::size_t size) const {
    if (size > kMaxBCDDecimals) DatabaseError(SInvalidFieldSize);
}

void TBCDField::GetText(std::string& text, bool displayText) const {
    std::int64_t value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = TextFormat(displayText);
    if (!format.empty()) {
        text = FormatCurr(format, value);
    } else if (currency_) {
        const int digits = CurrentFormatSettings().CurrencyDecimals;
        // The currency texts take a double, so the amount is converted for showing; the stored
        // integer is untouched. The other two branches format the scaled value directly.
        const double amount = CurrToFloat(value);
        text = displayText ? FloatToTextCurrency(amount, digits) : FloatToTextFixed(amount, digits);
    } else {
        text = CurrToStr(value);
    }
}

void TBCDField::SetVarValue(const Variant& value) {
    // The variant is converted straight to the scaled form and then meets the range check in
    // SetAsCurrency.
    SetAsCurrency(VarToCurrency(value));
}

}  // namespace koralind::platform::db
