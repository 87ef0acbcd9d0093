#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/dispatch.h"

namespace koralind::script::vbscript {

// The base of the objects VBScript's run-time library gives scripts (RegExp, Dictionary and
// what they hand out): members found by name without regard to case, each with its own id, and
// a failure inside a member reported as the call's exception with VBScript's number and text.
class NativeObject : public IDispatch {
public:
    // names[i] answers id i; an empty name keeps its id from being found by name. Id 0 is the
    // default member.
    explicit NativeObject(std::vector<std::string> memberNames);

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) final;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) final;

protected:
    // One member call; args are in source order, for a property write the new value last.
    // Raises VbsError for a failure; DISP_E_MEMBERNOTFOUND through kErrNoSuchMember.
    virtual platform::Variant Call(DispId id, bool put, std::vector<platform::Variant>& args) = 0;

private:
    std::vector<std::string> memberKeys_;
};

// Argument checks shared by the members: the count VBScript's error 450 guards, and the value of
// an argument with any reference followed and an object read as its default value.
void RequireArgCount(const std::vector<platform::Variant>& args, std::size_t min, std::size_t max);
platform::Variant PlainValue(const platform::Variant& value);

}  // namespace koralind::script::vbscript
