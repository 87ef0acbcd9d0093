#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/class_info.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "script/method_info.h"
#include "script/param_traits.h"
#include "script/script_error.h"

namespace koralind::script {

// Registered routines are C++ callables; the registry turns each into a TNativeInvoker that
// converts the script's Variant arguments by their rows (script/param_traits.h), calls, writes
// var parameters back and converts the result. What the callable is called on follows its form:
//
//   a member function pointer R (C::*)(P...)       called on an object of class C (a virtual
//                                                  function reaches the object's override)
//   a callable (C& self, P...)                     the same, C derived from TObject
//   a callable (const TClassInfo& cls, P...)        called on a class, or an object's class
//                                                  (class methods and constructors)
//   any other callable (P...)                      no instance (global routines)
//
// A var parameter (P a non-const T&) receives the converted argument and writes its value back
// only when the script passed a by-reference Variant (varByRef | varVariant).
namespace detail {

template <typename... T>
struct TypeList {
    static constexpr std::size_t Size = sizeof...(T);
};

template <typename M>
struct MemberSignature;

#define KORALIND_MEMBER_SIGNATURE(QUALIFIERS)           \
    template <typename R, typename C, typename... A>    \
    struct MemberSignature<R (C::*)(A...) QUALIFIERS> { \
        using Result = R;                               \
        using Class = C;                                \
        using Params = TypeList<A...>;                  \
    };
KORALIND_MEMBER_SIGNATURE()
KORALIND_MEMBER_SIGNATURE(const)
KORALIND_MEMBER_SIGNATURE(noexcept)
KORALIND_MEMBER_SIGNATURE(const noexcept)
#undef KORALIND_MEMBER_SIGNATURE

// The result and parameters of a callable, and whether it is a member function pointer.
template <typename F, typename = void>
struct Callable {
    using Signature = MemberSignature<decltype(&F::operator())>;
    using Result = typename Signature::Result;
    using Params = typename Signature::Params;
    static constexpr bool IsMember = false;
};

template <typename R, typename... A>
struct Callable<R (*)(A...)> {
    using Result = R;
    using Params = TypeList<A...>;
    static constexpr bool IsMember = false;
};

template <typename R, typename... A>
struct Callable<R (*)(A...) noexcept> : Callable<R (*)(A...)> {};

template <typename M>
struct Callable<M, std::enable_if_t<std::is_member_function_pointer_v<M>>> {
    using Signature = MemberSignature<M>;
    using Result = typename Signature::Result;
    using Params = typename Signature::Params;
    using Class = typename Signature::Class;
    static constexpr bool IsMember = true;
};

// What a routine is called on.
enum class SelfMode { None, Object, Class };

template <typename List>
struct FirstParam {
    using Type = void;
};
template <typename First, typename... Rest>
struct FirstParam<TypeList<First, Rest...>> {
    using Type = First;
};

template <typename List>
struct DropFirst {
    using Type = List;
};
template <typename First, typename... Rest>
struct DropFirst<TypeList<First, Rest...>> {
    using Type = TypeList<Rest...>;
};

template <typename P>
constexpr bool IsSelfReference =
    std::is_lvalue_reference_v<P>&& std::is_base_of_v<platform::TObject, std::remove_cvref_t<P>>;

template <typename P>
constexpr bool IsClassReference = std::is_same_v<P, const platform::TClassInfo&>;

template <typename F>
struct Binding {
    using C = Callable<std::decay_t<F>>;
    using First = typename FirstParam<typename C::Params>::Type;

    static constexpr SelfMode Mode = C::IsMember               ? SelfMode::Object
                                     : IsSelfReference<First>  ? SelfMode::Object
                                     : IsClassReference<First> ? SelfMode::Class
                                                               : SelfMode::None;
    using ScriptParams =
        std::conditional_t<C::IsMember || Mode == SelfMode::None, typename C::Params,
                           typename DropFirst<typename C::Params>::Type>;
    using Result = typename C::Result;
};

template <typename F, bool IsMember = Callable<std::decay_t<F>>::IsMember>
struct SelfClass {
    using Type = std::remove_cvref_t<typename Binding<F>::First>;
};
template <typename F>
struct SelfClass<F, true> {
    using Type = typename Callable<std::decay_t<F>>::Class;
};

template <typename P>
using TraitsOf = ParamTraits<std::remove_cvref_t<P>>;

template <typename P>
constexpr bool IsVarParam =
    std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;

template <typename P, typename Holder>
void ConvertArgument(Holder& holder, platform::Variant& argument) {
    if constexpr (std::is_same_v<std::remove_cvref_t<P>, Untyped>) {
        holder = Untyped{&platform::GetRefVariant(argument)};
    } else {
        holder = TraitsOf<P>::ToParam(argument);
    }
}

template <typename P, typename Holder>
void WriteBack(Holder& holder, platform::Variant& argument) {
    if constexpr (IsVarParam<P>) {
        if (argument.VarType() == (platform::varByRef | platform::varVariant)) {
            platform::GetRefVariant(argument) = TraitsOf<P>::FromNative(TraitsOf<P>::Arg(holder));
        }
    }
}

template <typename... P>
class Arguments {
public:
    static constexpr std::size_t Count = sizeof...(P);

    // Converts args (the last argument first) in declaration order, or in the reverse for the
    // conventions that push the last parameter first.
    Arguments(TArgs args, TCallConv callConv) : args_(args) {
        if (args.size() != Count) RaiseBadParamCount();
        bool reverse = callConv == TCallConv::cCdecl || callConv == TCallConv::cStdCall ||
                       callConv == TCallConv::cSafeCall;
        if (reverse) {
            ConvertReverse(std::index_sequence_for<P...>{});
        } else {
            ConvertForward(std::index_sequence_for<P...>{});
        }
    }

    template <typename Call>
    decltype(auto) Apply(Call&& call) {
        return Expand(std::forward<Call>(call), std::index_sequence_for<P...>{});
    }

    void WriteBackAll() { WriteBackEach(std::index_sequence_for<P...>{}); }

private:
    template <std::size_t I>
    using Param = std::tuple_element_t<I, std::tuple<P...>>;

    template <std::size_t I>
    platform::Variant& Argument() {
        return args_[Count - 1 - I];
    }

    template <std::size_t... I>
    void ConvertForward(std::index_sequence<I...>) {
        (ConvertArgument<Param<I>>(std::get<I>(holders_), Argument<I>()), ...);
    }

    template <std::size_t... I>
    void ConvertReverse(std::index_sequence<I...>) {
        (ConvertArgument<Param<Count - 1 - I>>(std::get<Count - 1 - I>(holders_),
                                               Argument<Count - 1 - I>()),
         ...);
    }

    template <typename Call, std::size_t... I>
    decltype(auto) Expand(Call&& call, std::index_sequence<I...>) {
        return std::forward<Call>(call)(TraitsOf<Param<I>>::Arg(std::get<I>(holders_))...);
    }

    template <std::size_t... I>
    void WriteBackEach(std::index_sequence<I...>) {
        (WriteBack<Param<I>>(std::get<I>(holders_), Argument<I>()), ...);
    }

    TArgs args_;
    std::tuple<typename TraitsOf<P>::Holder...> holders_;
};

template <typename F, typename List>
struct Invoker;

template <typename F, typename... P>
struct Invoker<F, TypeList<P...>> {
    using B = Binding<F>;

    static void Call(F& code, TCallConv callConv, const TInstance& instance, TArgs args,
                     platform::Variant& result) {
        static_assert(sizeof...(P) <= MaxParams, "too many parameters");
        Arguments<P...> arguments(args, callConv);
        auto call = [&](auto&&... converted) -> decltype(auto) {
            return CallOn(code, instance, std::forward<decltype(converted)>(converted)...);
        };
        using R = typename B::Result;
        if constexpr (std::is_void_v<R>) {
            arguments.Apply(call);
            arguments.WriteBackAll();
            result.Clear();
        } else {
            decltype(auto) value = arguments.Apply(call);
            arguments.WriteBackAll();
            result = TraitsOf<R>::FromNative(value);
        }
    }

private:
    template <typename... A>
    static decltype(auto) CallOn(F& code, const TInstance& instance, A&&... args) {
        if constexpr (B::Mode == SelfMode::None) {
            return std::invoke(code, std::forward<A>(args)...);
        } else if constexpr (B::Mode == SelfMode::Class) {
            const platform::TClassInfo* cls = instance.ClassType();
            if (cls == nullptr) throw platform::EInvalidCast();
            return std::invoke(code, *cls, std::forward<A>(args)...);
        } else {
            using Self = typename SelfClass<F>::Type;
            Self* self = dynamic_cast<Self*>(instance.Object);
            if (self == nullptr) throw platform::EInvalidCast();
            return std::invoke(code, *self, std::forward<A>(args)...);
        }
    }
};

template <typename List>
struct ParamTypes;
template <typename... P>
struct ParamTypes<TypeList<P...>> {
    static std::vector<TParamType> Get() { return {ParamTypeOf<P>()...}; }
};

}  // namespace detail

// The parameter and result types a callable declares to scripts.
template <typename F>
std::vector<TParamType> ScriptParamTypes() {
    return detail::ParamTypes<typename detail::Binding<F>::ScriptParams>::Get();
}

template <typename F>
std::optional<TParamType> ScriptResultType() {
    using R = typename detail::Binding<F>::Result;
    if constexpr (std::is_void_v<R>) {
        return std::nullopt;
    } else {
        return ParamTypeOf<std::remove_cvref_t<R>>();
    }
}

template <typename F>
constexpr detail::SelfMode SelfModeOf() {
    return detail::Binding<F>::Mode;
}

// The invoker of a callable; the convention orders the argument conversions.
template <typename F>
TNativeInvoker MakeInvoker(F code, TCallConv callConv) {
    using Params = typename detail::Binding<F>::ScriptParams;
    return [code = std::move(code), callConv](const TInstance& instance, TArgs args,
                                              platform::Variant& result) mutable {
        detail::Invoker<F, Params>::Call(code, callConv, instance, args, result);
    };
}

}  // namespace koralind::script
