#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/variant.h"

namespace koralind::script {

// The late-bound object interface every script language speaks: a script names a member, gets a
// dispatch id back, and invokes that id with Variant arguments. Native objects reach scripts
// through it (the object bridge), and script engines hand their own objects to the program
// through it. It takes the place of OLE Automation's IDispatch; reference counting is the
// shared ownership of platform::VariantObjectRef.

using HRESULT = std::int32_t;
using DispId = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);

inline constexpr bool Succeeded(HRESULT result) { return result >= 0; }
inline constexpr bool Failed(HRESULT result) { return result < 0; }

inline constexpr DispId DISPID_VALUE = 0;
inline constexpr DispId DISPID_UNKNOWN = -1;

// Invoke flags; a caller may combine METHOD with PROPERTYGET when the syntax cannot tell them
// apart (a member named without parentheses).
inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

// What an object tells its caller about an exception raised inside Invoke.
struct ExcepInfo {
    std::uint16_t wCode = 0;
    std::string bstrSource;
    std::string bstrDescription;
    std::string bstrHelpFile;
    std::uint32_t dwHelpContext = 0;
    HRESULT scode = S_OK;
};

class TQXCompWrapper;

class IDispatch : public platform::VariantObject {
public:
    // Resolves names[0] to ids[0]; the other names are named arguments, which no object here
    // supports: their ids are set to DISPID_UNKNOWN. DISP_E_UNKNOWNNAME when the first name is
    // not a member.
    virtual HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) = 0;

    // args are in dispatch order: the last argument first; for a property write the new value
    // is args[0]. result may be null when the caller wants no value; excepInfo may be null.
    virtual HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                           platform::Variant* result, ExcepInfo* excepInfo) = 0;

    // The object bridge's wrapper when this is one (script/comp_wrapper.h), which call sites
    // reach past Invoke; null for every other object.
    virtual TQXCompWrapper* AsBridgeWrapper() { return nullptr; }
};

}  // namespace koralind::script
