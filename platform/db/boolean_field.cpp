/*
 * Maps a flag stored as a 16-bit integer to and from text, bool and Variant values. Reads go
 * through GetValue, which alone tells a null field from a stored false; writes end in SetAsBoolean
 * or, for some empty texts, in Clear. SetDisplayValues supplies the two texts that AsString
 * returns, SetAsString matches and DefaultDisplayWidth measures.
 */
#include "platform/db/boolean_field.h"

#include <algorithm>
#include <cstdint>

#include "platform/class_info_builder.h"
#include "platform/db/database_error.h"
#include "platform/text_compare.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
    SetDataType(ftBoolean);
}

const TClassInfo& TBooleanField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TBooleanField>("TBooleanField", &TField::StaticClassInfo())
            .String("DisplayValues", &TBooleanField::DisplayValues,
                    &TBooleanField::SetDisplayValues)
            .Build();
    return info;
}

void TBooleanField::SetDisplayValues(const std::string& values) {
    displayValues_ = values;
    if (values.empty()) {
        trueText_ = "True";
        falseText_ = "False";
    } else {
        // "Yes;No" splits at index 3 into "Yes" and "No". Without a semicolon find returns npos,
        // so the first substr takes the whole string and the false text is left empty.
        const std::size_t separator = values.find(';');
        trueText_ = values.substr(0, separator);
        falseText_ = separator == std::string::npos ? std::string() : values.substr(separator + 1);
    }
    PropertyChanged(true);
}

bool TBooleanField::GetValue(bool& value) const {
    std::int16_t stored = 0;
    if (!GetData(&stored)) return false;
    value = stored != 0;
    return true;
}

std::string TBooleanField::AsString() const {
    bool value = false;
    if (!GetValue(value)) return std::string();
    return value ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const std::string& value) {
    if (value.empty()) {
        // "Yes;" makes an empty text write false and ";No" makes it write true; with ";" both
        // texts are empty and false wins, being tested first.
        if (falseText_.empty()) {
            SetAsBoolean(false);
        } else if (trueText_.empty()) {
            SetAsBoolean(true);
        } else {
            Clear();
        }
        return;
    }
    // The false text wins where both fit: with "Open;Off", "o" stores false and "op" stores true.
    if (StartsText(value, falseText_)) {
        SetAsBoolean(false);
    } else if (StartsText(value, trueText_)) {
        SetAsBoolean(true);
    } else {
        DatabaseErrorFmt(SNotBoolean, {value});
    }
}

bool TBooleanField::AsBoolean() const {
    bool value = false;
    // GetValue leaves value untouched for a null field, so null reads as false.
    GetValue(value);
    return value;
}

void TBooleanField::SetAsBoolean(bool value) {
    const std::int16_t stored = value ? 1 : 0;
    SetData(&stored);
}

Variant TBooleanField::AsVariant() const {
    bool value = false;
    return GetValue(value) ? Variant(value) : Variant::Null();
}

void TBooleanField::SetVarValue(const Variant& value) {
    SetAsBoolean(VarToBoolean(value));
}

std::int32_t TBooleanField::DefaultDisplayWidth() const {
    return static_cast<std::int32_t>(std::max(trueText_.size(), falseText_.size()));
}

}  // namespace koralind::platform::db
