/*
 * Implements query parameters and the list that owns them. A param keeps a value, a data type and
 * two flags, null and bound; most typed setters go through Store, which sets the value and type
 * and marks the param as given. A param enters a list through its constructor or AddParam and
 * leaves it in its destructor, so the list's raw pointers stay valid and Clear can simply delete.
 * The list's methods reach params by name, and even Items, which takes an index, ends in a lookup
 * by name.
 */
#include "sql/params.h"

#include <algorithm>

#include "platform/class_info_builder.h"
#include "platform/convert_error.h"
#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/file_stream.h"
#include "platform/stream.h"
#include "platform/text_compare.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"

namespace koralind::sql {

using namespace platform;
using namespace platform::db;

namespace {

constexpr const char* SParamNotFound = "Parameter '%s' not found";
constexpr const char* SListIndexError = "List index out of bounds (%s)";

// Dates, times and timestamps share this one kind of variant; dataType_ tells them apart.
Variant DateValue(TDateTime value) {
    return Variant::FromDate(value);
}

// Names separated by ";", blanks around each ignored, empty parts skipped.
std::vector<std::string_view> SplitNames(std::string_view names) {
    std::vector<std::string_view> parts;
    while (!names.empty()) {
        const std::size_t end = std::min(names.find(';'), names.size());
        std::string_view part = names.substr(0, end);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) parts.push_back(part);
        // The last part has no ";" behind it: for "ab", end is 2 and the min removes 2 characters,
        // not 3.
        names.remove_prefix(std::min(end + 1, names.size()));
    }
    return parts;
}

}  // namespace

// ---- TOSTRELParam ----

TOSTRELParam::TOSTRELParam(TOSTRELParams* owner, TOSTRELParamType paramType)
    : paramType_(paramType) {
    // From here on the list's Clear deletes the param, so one created with an owner must come from
    // new unless it leaves the list first.
    if (owner != nullptr) owner->AddParam(this);
}

TOSTRELParam::~TOSTRELParam() {
    // Keeps a dead pointer out of the list, and is also what makes the loop in
    // TOSTRELParams::Clear end.
    if (owner_ != nullptr) owner_->RemoveParam(this);
}

const TClassInfo& TOSTRELParam::StaticClassInfo() {
    using P = TOSTRELParam;
    static const TClassInfo info =
        TClassInfoBuilder<P>("TOSTRELParam", &TPersistent::StaticClassInfo())
            .String("Name", &P::Name, &P::SetName)
            .Boolean("Bound", &P::Bound, &P::SetBound)
            .VariantValue("Value", &P::Value, &P::SetValue)
            .Build();
    return info;
}

// Setting a value is what makes a param bound and no longer null; SetDataType does neither.
void TOSTRELParam::MarkGiven() {
    bound_ = true;
    isNull_ = false;
}

void TOSTRELParam::Store(TFieldType type, Variant value) {
    MarkGiven();
    dataType_ = type;
    value_ = std::move(value);
}

void TOSTRELParam::SetDataType(TFieldType type) {
    // A new type drops the old value, which may not fit it: the value becomes the integer 0
    // whatever the type is.
    value_ = Variant(std::int32_t{0});
    dataType_ = type;
}

void TOSTRELParam::SetValue(const Variant& value) {
    // A variant that refers to another is looked through, and VarCopyIndirect below stores the
    // value itself, so the param does not depend on the caller's variable.
    const Variant& target = GetRefVariant(value);
    // Stays ftUnknown for a kind without a case below, null and arrays among them.
    TFieldType type = ftUnknown;
    switch (VarType(target)) {
        case varSmallint:
            type = ftSmallint;
            break;
        case varInteger:
            type = ftInteger;
            break;
        case varSingle:
        case varDouble:
            type = ftFloat;
            break;
        case varCurrency:
            // Currency variants become ftBCD, the type SetAsBCD stores them under; an ftCurrency
            // param holds a double.
            type = ftBCD;
            break;
        case varDate:
            type = ftDateTime;
            break;
        case varBoolean:
            type = ftBoolean;
            break;
        case varString:
        case varOleStr:
            // Text of exactly kMaxStringParamSize bytes is still ftString; one byte more makes it
            // ftBlob.
            type = target.StringValue().size() > kMaxStringParamSize ? ftBlob : ftString;
            break;
        default:
            break;
    }
    Store(type, VarCopyIndirect(target));
}

void TOSTRELParam::SetText(const std::string& text) {
    MarkGiven();
    // Unlike SetAsString, this keeps a type set earlier and converts the text to it: "12" on an
    // ftInteger param is stored as the number 12. Only a param without a type becomes ftString.
    if (dataType_ == ftUnknown) dataType_ = ftString;
    const Variant textValue(text);
    switch (dataType_) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            // All four integer types are held as a 32-bit integer here; the narrower width lives
            // only in dataType_.
            value_ = Variant(VarToInteger(textValue));
            break;
        case ftBoolean:
            value_ = Variant(VarToBoolean(textValue));
            break;
        case ftFloat:
        case ftCurrency:
            value_ = Variant(VarToDouble(textValue));
            break;
        case ftBCD:
            value_ = Variant::FromCurrency(VarToCurrency(textValue));
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
            value_ = DateValue(VarToDateTime(textValue));
            break;
        default:
            value_ = textValue;
            break;
    }
}

std::string TOSTRELParam::AsString() const {
    if (isNull_) return {};
    switch (dataType_) {
        case ftBoolean:
            return VarToBoolean(value_) ? "True" : "False";
        case ftDate:
        case ftTime:
        case ftDateTime:
            // Goes through a date variant so that the text is a date even when value_ holds a
            // plain number, such as the 0 left by SetDataType.
            return VarToStr(DateValue(VarToDateTime(value_)));
        default:
            return VarToStr(value_);
    }
}

void TOSTRELParam::SetAsString(const std::string& value) {
    Store(ftString, Variant(value));
}

std::string TOSTRELParam::AsMemo() const {
    return VarIsNull(value_) ? std::string() : VarToStr(value_);
}

void TOSTRELParam::SetAsMemo(const std::string& value) {
    Store(ftMemo, Variant(value));
}

void TOSTRELParam::SetAsBlob(const std::string& bytes) {
    Store(ftBlob, Variant(bytes));
}

std::int32_t TOSTRELParam::AsInteger() const {
    // A null param reads as 0 without looking at value_, as it does in AsFloat, AsBCD and
    // AsDateTime.
    return isNull_ ? 0 : VarToInteger(value_);
}

void TOSTRELParam::SetAsInteger(std::int32_t value) {
    Store(ftInteger, Variant(value));
}

void TOSTRELParam::SetAsSmallInt(std::int32_t value) {
    Store(ftSmallint, Variant::FromSmallint(static_cast<std::int16_t>(value)));
}

void TOSTRELParam::SetAsWord(std::int32_t value) {
    // Cut to 16 bits without sign, then widened, so that values above 32767 stay positive: 40000
    // stays 40000, and -1 becomes 65535.
    Store(ftWord, Variant(static_cast<std::int32_t>(static_cast<std::uint16_t>(value))));
}

bool TOSTRELParam::AsBoolean() const {
    return !isNull_ && VarToBoolean(value_);
}

void TOSTRELParam::SetAsBoolean(bool value) {
    Store(ftBoolean, Variant(value));
}

double TOSTRELParam::AsFloat() const {
    return isNull_ ? 0 : VarToDouble(value_);
}

void TOSTRELParam::SetAsFloat(double value) {
    Store(ftFloat, Variant(value));
}

void TOSTRELParam::SetAsCurrency(double value) {
    Store(ftCurrency, Variant(value));
}

std::int64_t TOSTRELParam::AsBCD() const {
    return isNull_ ? 0 : VarToCurrency(value_);
}

void TOSTRELParam::SetAsBCD(std::int64_t currency) {
    Store(ftBCD, Variant::FromCurrency(currency));
}

TDateTime TOSTRELParam::AsDateTime() const {
    return isNull_ ? 0 : VarToDateTime(value_);
}

void TOSTRELParam::SetAsDateTime(TDateTime value) {
    Store(ftDateTime, DateValue(value));
}

void TOSTRELParam::SetAsDate(TDateTime value) {
    Store(ftDate, DateValue(value));
}

void TOSTRELParam::SetAsTime(TDateTime value) {
    Store(ftTime, DateValue(value));
}

void TOSTRELParam::Clear() {
    // Type, name and bound state stay. The 0 is only a filler, so isNull_ has to be tested before
    // value_ is used.
    isNull_ = true;
    value_ = Variant(std::int32_t{0});
}

void TOSTRELParam::AssignFieldValue(const TField& field, const Variant& value) {
    // The type comes from the field and not from the value, so a null value still leaves the param
    // typed.
    dataType_ = field.DataType();
    // A memo field with a Size of 256 or more is passed as a string; up to 255 it stays a memo.
    if (dataType_ == ftMemo && field.Size() > 255) dataType_ = ftString;
    if (VarIsNull(value)) {
        Clear();
    } else {
        isNull_ = false;
        value_ = VarCopyIndirect(value);
    }
    // Set for a null value too, because Clear leaves the flag alone and a null from a field counts
    // as given.
    bound_ = true;
}

void TOSTRELParam::AssignField(const TField& field) {
    AssignFieldValue(field, field.IsNull() ? Variant::Null() : field.AsVariant());
    // The param takes over the field's name, so a list finds it under that name afterwards.
    name_ = field.FieldName();
}

void TOSTRELParam::LoadFromStream(TStream& stream, TFieldType blobType) {
    MarkGiven();
    dataType_ = blobType;
    const std::size_t size = stream.Size();
    const std::size_t position = stream.Position();
    // Reads from the current position to the end: size 10 at position 4 gives 6 bytes. A position
    // at or past the end gives an empty value, as the test keeps the unsigned subtraction from
    // wrapping.
    std::string bytes(size > position ? size - position : 0, '\0');
    stream.ReadBuffer(bytes.data(), bytes.size());
    value_ = Variant(std::move(bytes));
}

void TOSTRELParam::LoadFromFile(const std::string& fileName, TFieldType blobType) {
    // Others may read the file meanwhile but not write it, so the size taken at the start stays
    // right.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file, blobType);
}

void TOSTRELParam::SetBlobData(std::span<const std::uint8_t> bytes) {
    SetAsBlob(std::string(bytes.begin(), bytes.end()));
}

void TOSTRELParam::Assign(const TPersistent& source) {
    if (const auto* param = dynamic_cast<const TOSTRELParam*>(&source)) {
        dataType_ = param->dataType_;
        if (param->isNull_) {
            // Clear is used instead of copying the flag, so the value is reset to its filler as
            // well.
            Clear();
        } else {
            isNull_ = false;
            value_ = param->value_;
        }
        bound_ = param->bound_;
        name_ = param->name_;
        // A param type that is already known is kept. TOSTRELParams::Assign creates its copies
        // with ptUnknown so that they take the source's type here. The owner is not copied.
        if (paramType_ == ptUnknown) paramType_ = param->paramType_;
        return;
    }
    if (const auto* field = dynamic_cast<const TField*>(&source)) {
        AssignField(*field);
        return;
    }
    TPersistent::Assign(source);
}

void TOSTRELParam::AssignTo(TPersistent& destination) const {
    if (auto* field = dynamic_cast<TField*>(&destination)) {
        // The field must get a real null, not the integer 0 that a null param holds.
        field->SetValue(isNull_ ? Variant::Null() : value_);
        return;
    }
    TPersistent::AssignTo(destination);
}

// ---- TOSTRELParams ----

TOSTRELParams::~TOSTRELParams() {
    Clear();
}

const TClassInfo& TOSTRELParams::StaticClassInfo() {
    static const TClassInfo info =
        TClassInfoBuilder<TOSTRELParams>("TOSTRELParams", &TPersistent::StaticClassInfo()).Build();
    return info;
}

TOSTRELParam& TOSTRELParams::Entry(std::size_t index) const {
    if (index >= list_.size()) DatabaseErrorFmt(SListIndexError, {std::to_string(index)});
    return *list_[index];
}

TOSTRELParam& TOSTRELParams::Items(std::size_t index) const {
    // Params that share a name count as one: for the names a, b and A, Items(2) returns the first
    // param, because the lookup ignores case and stops at the first hit. AssignValues, IsEqual and
    // Assign see duplicates the same way.
    return ParamByName(Entry(index).Name());
}

TOSTRELParam* TOSTRELParams::FindParam(std::string_view name) const {
    for (TOSTRELParam* param : list_) {
        if (SameText(param->Name(), name)) return param;
    }
    return nullptr;
}

TOSTRELParam& TOSTRELParams::ParamByName(std::string_view name) const {
    TOSTRELParam* param = FindParam(name);
    if (param == nullptr) DatabaseErrorFmt(SParamNotFound, {name});
    return *param;
}

TOSTRELParam& TOSTRELParams::CreateParam(TFieldType type, const std::string& name,
                                         TOSTRELParamType paramType) {
    // The constructor enters the param into this list, which owns it; the reference returned is
    // valid until the param is deleted.
    auto* param = new TOSTRELParam(this, paramType);
    param->SetName(name);
    param->SetDataType(type);
    return *param;
}

void TOSTRELParams::AddParam(TOSTRELParam* param) {
    // Adding a param twice must not list it twice, or Clear would meet a deleted pointer.
    if (param->owner_ == this) return;
    // A param belongs to one list at a time; if it stayed in the old list, both would delete it.
    if (param->owner_ != nullptr) param->owner_->RemoveParam(param);
    list_.push_back(param);
    param->owner_ = this;
}

void TOSTRELParams::RemoveParam(TOSTRELParam* param) {
    const auto found = std::ranges::find(list_, param);
    if (found == list_.end()) return;
    list_.erase(found);
    // The param is not deleted: whoever removed it has to free it or add it to another list.
    param->owner_ = nullptr;
}

// Each delete shortens list_ through the param's destructor. Working from the back means that no
// other pointer has to move.
void TOSTRELParams::Clear() {
    while (!list_.empty()) delete list_.back();
}

// Params without a namesake in other keep their values, and extra params in other are ignored. The
// first namesake wins.
void TOSTRELParams::AssignValues(const TOSTRELParams& other) {
    for (std::size_t i = 0; i < list_.size(); ++i) {
        const std::string& name = list_[i]->Name();
        for (TOSTRELParam* source : other.list_) {
            if (source->Name() != name) continue;
            Items(i).Assign(*source);
            break;
        }
    }
}

// Order counts: params are compared position by position, flags and param type included, so the
// same params in another order are not equal.
bool TOSTRELParams::IsEqual(const TOSTRELParams& other) const {
    if (Count() != other.Count()) return false;
    for (std::size_t i = 0; i < Count(); ++i) {
        const TOSTRELParam& a = Items(i);
        const TOSTRELParam& b = other.Items(i);
        if (!(a.value_ == b.value_) || a.name_ != b.name_ || a.dataType_ != b.dataType_ ||
            a.isNull_ != b.isNull_ || a.bound_ != b.bound_ || a.paramType_ != b.paramType_)
            return false;
    }
    return true;
}

void TOSTRELParams::GetParamList(std::vector<TOSTRELParam*>& list, std::string_view names) const {
    // Appends to what list already holds; an unknown name raises through ParamByName.
    for (std::string_view name : SplitNames(names)) list.push_back(&ParamByName(name));
}

Variant TOSTRELParams::ParamValues(std::string_view names) const {
    // The ";" decides the form of the result: "a" gives the bare value, "a;b" an array of two and
    // "a;" an array of one. Blanks are not cut from a single name.
    if (names.find(';') == std::string_view::npos) return ParamByName(names).Value();
    std::vector<TOSTRELParam*> params;
    GetParamList(params, names);
    std::vector<Variant> values;
    for (TOSTRELParam* param : params) values.push_back(param->Value());
    return VarArrayOf(values);
}

void TOSTRELParams::SetParamValues(std::string_view names, const Variant& values) {
    if (names.find(';') == std::string_view::npos) {
        ParamByName(names).SetValue(values);
        return;
    }
    std::vector<TOSTRELParam*> params;
    // All names are resolved before the first value is set, so an unknown name raises with every
    // param unchanged.
    GetParamList(params, names);
    const Variant& array = GetRefVariant(values);
    if (!VarIsArray(array)) RaiseVariantError(VariantErrorKind::NotArray);
    const std::vector<Variant>& elements = array.ArrayValue().Elements();
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Too few elements raise at the first name without one; extra elements are ignored.
        if (i >= elements.size()) RaiseVariantError(VariantErrorKind::ArrayBounds);
        params[i]->SetValue(elements[i]);
    }
}

void TOSTRELParams::Assign(const TPersistent& source) {
    if (const auto* params = dynamic_cast<const TOSTRELParams*>(&source)) {
        // Needed because Clear would delete the very params that are to be copied.
        if (params == this) return;
        Clear();
        for (std::size_t i = 0; i < params->Count(); ++i) {
            auto* param = new TOSTRELParam(this, ptUnknown);
            param->Assign(params->Items(i));
        }
        return;
    }
    TPersistent::Assign(source);
}

void TOSTRELParams::AssignTo(TPersistent& destination) const {
    if (auto* params = dynamic_cast<TOSTRELParams*>(&destination)) {
        params->Assign(*this);
        return;
    }
    TPersistent::AssignTo(destination);
}

}  // namespace koralind::sql
