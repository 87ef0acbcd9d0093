#pragma once

#include <string>

#include "platform/db/field.h"

namespace koralind::platform::db {

// A Boolean stored in 16 bits. Its texts are DisplayValues' "true;false" pair (default
// "True;False"); a text written is matched, without regard to case, against the beginning of
// the false text, then of the true text ("t" is true). An empty text clears the field unless one
// of the two texts is empty.
class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& DisplayValues() const { return displayValues_; }
    void SetDisplayValues(const std::string& values);
    bool GetValue(bool& value) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    Variant AsVariant() const override;

protected:
    void SetVarValue(const Variant& value) override;
    std::int32_t DefaultDisplayWidth() const override;

private:
    std::string displayValues_;
    std::string trueText_ = "True";
    std::string falseText_ = "False";
};

}  // namespace koralind::platform::db
