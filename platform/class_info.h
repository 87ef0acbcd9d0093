#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"

namespace koralind::platform {

class TObject;

// Kinds of property types, in the platform's ordinal order (scripts see the numbers).
enum class TTypeKind : std::uint8_t {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
};

// One published property of a class: our run-time type information, read by the script bridge.
// Which accessor pair applies follows Kind:
// - tkClass: GetObject / SetObject with the object (nullptr for none);
// - tkMethod (an event): GetHandler / SetHandler with the handler as std::any holding the
//   event's std::function type (TypeName names it, "TNotifyEvent"); a handler of another type
//   raises EInvalidCast;
// - every other kind: GetValue / SetValue with a Variant. Integers, enumerations and sets travel
//   as Integer Variants (a set as the integer of its bits), Booleans as Boolean Variants, floats
//   as Double, strings as String.
// A read-only property has no setter.
struct TPropInfo {
    std::string Name;
    TTypeKind Kind = TTypeKind::tkUnknown;
    std::string TypeName;
    std::function<Variant(const TObject&)> GetValue;
    std::function<void(TObject&, const Variant&)> SetValue;
    std::function<TObject*(const TObject&)> GetObject;
    std::function<void(TObject&, TObject*)> SetObject;
    std::function<std::any(const TObject&)> GetHandler;
    std::function<void(TObject&, const std::any&)> SetHandler;

    bool IsWritable() const { return SetValue || SetObject || SetHandler; }
};

// The run-time type information of one class: its name, its parent and the properties it
// publishes itself (events are properties of kind tkMethod). A class may publish again a
// property of an ancestor; the nearest declaration wins.
class TClassInfo {
public:
    TClassInfo(std::string name, const TClassInfo* parent, std::vector<TPropInfo> properties);
    TClassInfo(const TClassInfo&) = delete;
    TClassInfo& operator=(const TClassInfo&) = delete;

    const std::string& Name() const { return name_; }
    const TClassInfo* Parent() const { return parent_; }
    const std::vector<TPropInfo>& OwnProperties() const { return properties_; }

    // This class or one of its ancestors is other.
    bool InheritsFrom(const TClassInfo& other) const;
    // The nearest published property of that name (without regard to case), or nullptr.
    const TPropInfo* FindProperty(std::string_view name) const;
    // Every published property, the root class's first and each in declaration order; a property
    // published again keeps its first place and takes the nearest declaration.
    std::vector<const TPropInfo*> Properties() const;

private:
    std::string name_;
    const TClassInfo* parent_;
    std::vector<TPropInfo> properties_;
};

}  // namespace koralind::platform
