/*
 * Gives dates, times of day and combined values one implementation, in which the data type set by
 * the constructor picks the parser and the text form. Reads go through GetValue and writes through
 * SetAsDateTime; both ask for the converted format, so the dataset translates between TDateTime
 * and the stored bytes. The two derived classes differ only in their data type and class info.
 */
#include "platform/db/date_time_fields.h"

#include "platform/class_info_builder.h"
#include "platform/date_time_text.h"
#include "platform/format_settings.h"
#include "platform/variant_convert.h"

namespace koralind::platform::db {

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) {
    SetDataType(type);
}

const TClassInfo& TDateTimeField::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TDateTimeField>("TDateTimeField", &TField::StaticClassInfo())
            .String("DisplayFormat", &TDateTimeField::DisplayFormat,
                    &TDateTimeField::SetDisplayFormat)
            .Build();
    return info;
}

void TDateTimeField::SetDisplayFormat(const std::string& format) {
    if (format == displayFormat_) return;
    displayFormat_ = format;
    // False asks for a data refresh instead of a layout change: the shown texts differ now, but
    // the columns stay as they are.
    PropertyChanged(false);
}

bool TDateTimeField::GetValue(TDateTime& value) const {
    return GetData(&value, false);
}

std::string TDateTimeField::AsString() const {
    std::string text;
    // Passing false skips DisplayFormat, so the string keeps the default form of the data type
    // even when a display format is set.
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsString(const std::string& value) {
    // Empty text stores null and never reaches the parsers.
    if (value.empty()) {
        Clear();
        return;
    }
    switch (DataType()) {
        case ftDate:
            SetAsDateTime(StrToDate(value));
            break;
        case ftTime:
            SetAsDateTime(StrToTime(value));
            break;
        default:
            SetAsDateTime(StrToDateTime(value));
            break;
    }
}

double TDateTimeField::AsFloat() const {
    return AsDateTime();
}

void TDateTimeField::SetAsFloat(double value) {
    SetAsDateTime(value);
}

TDateTime TDateTimeField::AsDateTime() const {
    // The preset 0 is what a null field yields here and in AsFloat; AsVariant and GetText tell
    // null and 0 apart.
    TDateTime value = 0;
    GetValue(value);
    return value;
}

void TDateTimeField::SetAsDateTime(TDateTime value) {
    SetData(&value, false);
}

Variant TDateTimeField::AsVariant() const {
    TDateTime value = 0;
    return GetValue(value) ? Variant::FromDate(value) : Variant::Null();
}

void TDateTimeField::GetText(std::string& text, bool displayText) const {
    TDateTime value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    if (displayText && !displayFormat_.empty()) {
        text = FormatDateTime(displayFormat_, value);
        return;
    }
    switch (DataType()) {
        case ftDate:
            text = DateToStr(value);
            break;
        case ftTime:
            text = TimeToStr(value);
            break;
        default:
            text = DateTimeToStr(value);
            break;
    }
}

// SetAsVariant has already turned Null and Empty into Clear, so a value arriving from there holds
// something to convert.
void TDateTimeField::SetVarValue(const Variant& value) {
    SetAsDateTime(VarToDateTime(value));
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}

const TClassInfo& TDateField::StaticClassInfo() {
    static const TClassInfo info("TDateField", &TDateTimeField::StaticClassInfo(), {});
    return info;
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

const TClassInfo& TTimeField::StaticClassInfo() {
    static const TClassInfo info("TTimeField", &TDateTimeField::StaticClassInfo(), {});
    return info;
}

}  // namespace koralind::platform::db
