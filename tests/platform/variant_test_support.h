#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/variant.h"
#include "platform/variant_convert.h"

namespace koralind::platform {

// Lets GoogleTest show a Variant as its type and text, "Integer 5".
inline void PrintTo(const Variant& value, std::ostream* out) {
    *out << VarTypeAsText(value.VarType());
    try {
        *out << " " << VarToStr(value, FormatSettings{});
    } catch (const EVariantError&) {
    }
}

}  // namespace koralind::platform

namespace koralind::platform::testing {

// Runs f and gives the EVariantError it raises; fails the test when it raises none.
template <typename F>
EVariantError CaptureVariantError(F&& f) {
    try {
        f();
    } catch (const EVariantError& e) {
        return e;
    }
    ADD_FAILURE() << "no EVariantError raised";
    return EVariantError(VariantErrorKind::InvalidOperation, "");
}

}  // namespace koralind::platform::testing
