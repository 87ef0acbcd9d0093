#pragma once

#include <cstdint>

#include "platform/db/numeric_field.h"

namespace koralind::platform::db {

// A double. Texts have Precision significant digits (default 15); with Currency set, DisplayText
// is in the currency format and Text has CurrencyDecimals decimals. MinValue .. MaxValue, when
// either is set, bound the values written.
class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Currency() const { return currency_; }
    void SetCurrency(bool currency);
    std::int32_t Precision() const { return precision_; }
    void SetPrecision(std::int32_t precision);
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }
    bool GetValue(double& value) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    std::int64_t AsCurrency() const override;
    Variant AsVariant() const override;

protected:
    TFloatField(TComponent* owner, TFieldType type, bool currency);
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;

private:
    bool currency_;
    std::int32_t precision_ = 15;
    double minValue_ = 0;
    double maxValue_ = 0;
};

// A money amount kept as a double (ftCurrency); Currency is set.
class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// A decimal number with Size decimals (default 4), handled as a currency value (× 10,000). The
// dataset converts it to and from its stored form.
class TBCDField : public TNumericField {
public:
    explicit TBCDField(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool Currency() const { return currency_; }
    void SetCurrency(bool currency);
    // Total digits; 0 when not given.
    std::int32_t Precision() const { return precision_; }
    void SetPrecision(std::int32_t precision) { precision_ = precision; }
    // Bounds in currency units (× 10,000); none while both are 0.
    std::int64_t MinValue() const { return minValue_; }
    void SetMinValue(std::int64_t value) { minValue_ = value; }
    std::int64_t MaxValue() const { return maxValue_; }
    void SetMaxValue(std::int64_t value) { maxValue_ = value; }
    bool GetValue(std::int64_t& value) const;

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    std::int64_t AsCurrency() const override;
    void SetAsCurrency(std::int64_t value) override;
    Variant AsVariant() const override;

protected:
    void CheckTypeSize(std::size_t size) const override;
    void GetText(std::string& text, bool displayText) const override;
    void SetVarValue(const Variant& value) override;

private:
    bool currency_ = false;
    std::int32_t precision_ = 0;
    std::int64_t minValue_ = 0;
    std::int64_t maxValue_ = 0;
};

}  // namespace koralind::platform::db
