#pragma once

#include <cstdint>

#include "platform/db/numeric_field.h"

namespace koralind::platform::db {

// A whole number: 32 bits (ftInteger, ftAutoInc), 16 bits signed (ftSmallint) or unsigned
// (ftWord). Writing a value outside the type's range, or outside MinValue .. MaxValue when either
// is set, raises "%s is not a valid value for field '%s'. The allowed range is %s to %s".
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::int32_t MinValue() const { return minValue_; }
    void SetMinValue(std::int32_t value) { minValue_ = value; }
    std::int32_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int32_t value) { maxValue_ = value; }
    // The stored value; false when null.
    bool GetValue(std::int32_t& value) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Variant AsVariant() const override;

protected:
    TIntegerField(TComponent* owner, TFieldType type, std::int64_t minRange, std::int64_t maxRange);
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;
    // Checks the ranges and stores.
    void StoreValue(std::int64_t value);

private:
    std::int64_t minRange_;
    std::int64_t maxRange_;
    std::int32_t minValue_ = 0;
    std::int32_t maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The record's auto-increment value, given by the table.
class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

}  // namespace koralind::platform::db
