#pragma once

#include <string>

#include "platform/db/field.h"

namespace koralind::platform::db {

// A number with picture formats (FormatFloat's) for showing (DisplayFormat) and for editing
// (EditFormat; DisplayFormat when empty).
class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* owner) : TField(owner) {}

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const std::string& format);
    const std::string& EditFormat() const { return editFormat_; }
    void SetEditFormat(const std::string& format);

protected:
    // The picture for DisplayText (displayText) or Text; empty for the field's own format.
    const std::string& TextFormat(bool displayText) const;

private:
    std::string displayFormat_;
    std::string editFormat_;
};

}  // namespace koralind::platform::db
