/*
 * Stores text in a fixed buffer of Size bytes plus one, and converts other types by way of that
 * text. Each typed setter formats its value and calls SetAsString; each typed getter parses what
 * AsString returns, which is empty for a null field.
 */
#include "platform/db/string_field.h"

#include <cstring>

#include "platform/class_info_builder.h"
#include "platform/date_time_text.h"
#include "platform/db/database_error.h"
#include "platform/db/field_bytes.h"
#include "platform/number_text.h"
#include "platform/utf8.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {

TStringField::TStringField(TComponent* owner) : TField(owner) {
    SetDataType(ftString);
    SetSize(20);
}

const TClassInfo& TStringField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TStringField>("TStringField", &TField::StaticClassInfo())
            .Integer(
                "Size", [](const TStringField& f) { return static_cast<std::int32_t>(f.Size()); },
                [](TStringField& f, std::int32_t size) {
                    // Tested while still signed: the cast would turn -1 into the largest
                    // std::size_t.
                    if (size < 0) DatabaseError(SInvalidFieldSize);
                    f.SetSize(static_cast<std::size_t>(size));
                })
            .Build();
    return info;
}

bool TStringField::GetValue(std::string& value) const {
    TFieldBytes buffer(DataSize());
    if (!GetData(buffer.Data())) return false;
    // The search for the ending NUL stops after Size bytes, so a text that fills the field is read
    // whole and never past it.
    value.assign(buffer.Chars(), strnlen(buffer.Chars(), Size()));
    return true;
}

std::string TStringField::AsString() const {
    std::string value;
    GetValue(value);
    return value;
}

void TStringField::SetAsString(const std::string& value) {
    const std::string_view text(value.c_str());  // an embedded NUL ends the stored text
    TFieldBytes buffer(DataSize());
    // Counts bytes but keeps characters whole: with Size 4, "abcé" takes 5 bytes and is cut to
    // "abc", 3 bytes, rather than through the middle of "é".
    const std::size_t length = Utf8PrefixLength(text, Size());
    std::memcpy(buffer.Data(), text.data(), length);
    SetData(buffer.Data());
}

std::int32_t TStringField::AsInteger() const {
    return StrToInt(AsString());
}

void TStringField::SetAsInteger(std::int32_t value) {
    SetAsString(IntToStr(value));
}

double TStringField::AsFloat() const {
    return StrToFloat(AsString());
}

void TStringField::SetAsFloat(double value) {
    SetAsString(FloatToStr(value));
}

bool TStringField::AsBoolean() const {
    const std::string text = AsString();
    // The empty test is needed because strchr also finds the NUL that ends "TtYy"; the text[0] of
    // an empty string would match it and give true.
    return !text.empty() && std::strchr("TtYy", text[0]) != nullptr;
}

void TStringField::SetAsBoolean(bool value) {
    SetAsString(value ? "T" : "F");
}

TDateTime TStringField::AsDateTime() const {
    return StrToDateTime(AsString());
}

void TStringField::SetAsDateTime(TDateTime value) {
    SetAsString(DateTimeToStr(value));
}

Variant TStringField::AsVariant() const {
    std::string value;
    // Keeps null distinct from a stored empty text, which AsString does not.
    return GetValue(value) ? Variant(std::move(value)) : Variant::Null();
}

void TStringField::SetVarValue(const Variant& value) {
    SetAsString(VarToStr(value));
}

void TStringField::CheckTypeSize(std::size_t size) const {
    if (size > kMaxStringSize) DatabaseError(SInvalidFieldSize);
}

std::int32_t TStringField::DefaultDisplayWidth() const {
    return static_cast<std::int32_t>(Size());
}

}  // namespace koralind::platform::db
