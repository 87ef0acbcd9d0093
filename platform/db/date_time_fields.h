#pragma once

#include <string>

#include "platform/db/field.h"

namespace koralind::platform::db {

// A date and time (ftDateTime), a date (TDateField) or a time of day (TTimeField), read and
// written as TDateTime. Texts use DisplayFormat (FormatDateTime's pictures) when set, else the
// short date format for dates, the long time format for times and both for date-times.
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& format);
    bool GetValue(TDateTime& value) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;

protected:
    TDateTimeField(TComponent* owner, TFieldType type);
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;

private:
    std::string displayFormat_;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

}  // namespace koralind::platform::db
