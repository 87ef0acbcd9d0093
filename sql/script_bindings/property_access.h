#pragma once

// Accessors of registered properties over the component's own getters and setters, the values
// converted by their types' rows of the conversion table (script/param_traits.h). A getter or
// setter is a callable taking the object (C&), then, for an indexed property, the index.

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/variant_convert.h"
#include "script/param_traits.h"
#include "script/registry.h"

namespace koralind::sql::script_bindings {

template <typename C>
C& PropertyObject(const script::TInstance& instance) {
    if (instance.Object == nullptr) throw platform::EInvalidCast();
    return platform::CheckedCast<C>(*instance.Object);
}

template <typename C, typename G>
script::TPropertyReader Reader(G getter) {
    return [getter](const script::TInstance& self, script::TArgs, platform::Variant& result) {
        using R = std::remove_cvref_t<decltype(getter(PropertyObject<C>(self)))>;
        result = script::ParamTraits<R>::FromNative(getter(PropertyObject<C>(self)));
    };
}

template <typename C, typename V, typename S>
script::TPropertyWriter Writer(S setter) {
    return [setter](const script::TInstance& self, script::TArgs params) {
        typename script::ParamTraits<V>::Holder value = script::ParamTraits<V>::ToParam(params[0]);
        setter(PropertyObject<C>(self), script::ParamTraits<V>::Arg(value));
    };
}

// Index the script's first index argument (params[0] for a read, params[1] for a write).
template <typename C, typename I, typename G>
script::TPropertyReader IndexedReader(G getter) {
    return
        [getter](const script::TInstance& self, script::TArgs params, platform::Variant& result) {
            I index = script::ParamTraits<I>::ToParam(params[0]);
            using R = std::remove_cvref_t<decltype(getter(PropertyObject<C>(self), index))>;
            result = script::ParamTraits<R>::FromNative(getter(PropertyObject<C>(self), index));
        };
}

template <typename C, typename I, typename V, typename S>
script::TPropertyWriter IndexedWriter(S setter) {
    return [setter](const script::TInstance& self, script::TArgs params) {
        typename script::ParamTraits<V>::Holder value = script::ParamTraits<V>::ToParam(params[0]);
        I index = script::ParamTraits<I>::ToParam(params[1]);
        setter(PropertyObject<C>(self), index, script::ParamTraits<V>::Arg(value));
    };
}

// "List index out of bounds (%d)" unless 0 <= index < count.
void CheckListIndex(std::int32_t index, std::size_t count);

}  // namespace koralind::sql::script_bindings
