#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/class_info.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "platform/variant_convert.h"

namespace koralind::platform {

// Builds the run-time type information of class T from its getters and setters. A getter is
// anything std::invoke can call with a const T& (a const member function, a lambda); a setter
// anything it can call with a T& and the value; nullptr leaves the property read-only. Values
// are converted to and from Variants as TPropInfo describes.
//
//   static const TClassInfo info = TClassInfoBuilder<TComponent>("TComponent", &parent)
//       .String("Name", &TComponent::Name, &TComponent::SetName)
//       .Build();
template <typename T>
class TClassInfoBuilder {
public:
    TClassInfoBuilder(std::string name, const TClassInfo* parent)
        : name_(std::move(name)), parent_(parent) {}

    template <typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& String(std::string name, G get, S set = nullptr) {
        return Value(
            std::move(name), TTypeKind::tkLString, "string", get, set,
            [](const auto& v) { return Variant(std::string(v)); },
            [](const Variant& v) { return VarToStr(v); });
    }

    template <typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& Integer(std::string name, G get, S set = nullptr) {
        return Value(
            std::move(name), TTypeKind::tkInteger, "Integer", get, set,
            [](auto v) { return Variant(static_cast<std::int32_t>(v)); },
            [](const Variant& v) { return VarToInteger(v); });
    }

    template <typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& Boolean(std::string name, G get, S set = nullptr) {
        return Value(
            std::move(name), TTypeKind::tkEnumeration, "Boolean", get, set,
            [](bool v) { return Variant(v); }, [](const Variant& v) { return VarToBoolean(v); });
    }

    template <typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& Float(std::string name, G get, S set = nullptr) {
        return Value(
            std::move(name), TTypeKind::tkFloat, "Double", get, set,
            [](double v) { return Variant(v); }, [](const Variant& v) { return VarToDouble(v); });
    }

    template <typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& VariantValue(std::string name, G get, S set = nullptr) {
        return Value(
            std::move(name), TTypeKind::tkVariant, "Variant", get, set,
            [](const Variant& v) { return v; }, [](const Variant& v) { return v; });
    }

    // An enumeration E, as the integer of its ordinal.
    template <typename E, typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& Enum(std::string name, std::string typeName, G get, S set = nullptr) {
        return Value(
            std::move(name), TTypeKind::tkEnumeration, std::move(typeName), get, set,
            [](E v) { return Variant(static_cast<std::int32_t>(v)); },
            [](const Variant& v) { return static_cast<E>(VarToInteger(v)); });
    }

    // A set (EnumSet<E>), as the integer of its bits.
    template <typename SetType, typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& Set(std::string name, std::string typeName, G get, S set = nullptr) {
        return Value(
            std::move(name), TTypeKind::tkSet, std::move(typeName), get, set,
            [](SetType v) { return Variant(static_cast<std::int32_t>(v.Bits())); },
            [](const Variant& v) {
                return SetType::FromBits(static_cast<std::uint32_t>(VarToInteger(v)));
            });
    }

    // An object property of class U; writing an object of another class raises EInvalidCast.
    template <typename U, typename G, typename S = std::nullptr_t>
    TClassInfoBuilder& Object(std::string name, std::string typeName, G get, S set = nullptr) {
        TPropInfo info = Named(std::move(name), TTypeKind::tkClass, std::move(typeName));
        info.GetObject = [get](const TObject& o) -> TObject* {
            return std::invoke(get, static_cast<const T&>(o));
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            info.SetObject = [set](TObject& o, TObject* value) {
                U* typed = nullptr;
                if (value != nullptr) typed = &CheckedCast<U>(*value);
                std::invoke(set, static_cast<T&>(o), typed);
            };
        }
        properties_.push_back(std::move(info));
        return *this;
    }

    // An event held in a data member of T of the std::function type F.
    template <typename F>
    TClassInfoBuilder& Event(std::string name, std::string typeName, F T::*member) {
        return Event<F>(
            std::move(name), std::move(typeName), [member](const T& o) { return o.*member; },
            [member](T& o, F handler) { o.*member = std::move(handler); });
    }

    // An event read and written through a getter and a setter.
    template <typename F, typename G, typename S>
    TClassInfoBuilder& Event(std::string name, std::string typeName, G get, S set) {
        TPropInfo info = Named(std::move(name), TTypeKind::tkMethod, std::move(typeName));
        info.GetHandler = [get](const TObject& o) {
            return std::any(F(std::invoke(get, static_cast<const T&>(o))));
        };
        info.SetHandler = [set](TObject& o, const std::any& handler) {
            const F* typed = std::any_cast<F>(&handler);
            if (typed == nullptr && handler.has_value()) throw EInvalidCast();
            std::invoke(set, static_cast<T&>(o), typed != nullptr ? *typed : F());
        };
        properties_.push_back(std::move(info));
        return *this;
    }

    TClassInfo Build() { return TClassInfo(std::move(name_), parent_, std::move(properties_)); }

private:
    static TPropInfo Named(std::string name, TTypeKind kind, std::string typeName) {
        TPropInfo info;
        info.Name = std::move(name);
        info.Kind = kind;
        info.TypeName = std::move(typeName);
        return info;
    }

    template <typename G, typename S, typename ToVariant, typename FromVariant>
    TClassInfoBuilder& Value(std::string name, TTypeKind kind, std::string typeName, G get, S set,
                             ToVariant toVariant, FromVariant fromVariant) {
        TPropInfo info = Named(std::move(name), kind, std::move(typeName));
        info.GetValue = [get, toVariant](const TObject& o) {
            return toVariant(std::invoke(get, static_cast<const T&>(o)));
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            info.SetValue = [set, fromVariant](TObject& o, const Variant& v) {
                std::invoke(set, static_cast<T&>(o), fromVariant(v));
            };
        }
        properties_.push_back(std::move(info));
        return *this;
    }

    std::string name_;
    const TClassInfo* parent_;
    std::vector<TPropInfo> properties_;
};

}  // namespace koralind::platform
