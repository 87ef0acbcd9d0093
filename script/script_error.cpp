/*
 * Raises the engine's two standard call errors and turns an exception into the class name that
 * scripts see.
 */
#include "script/script_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace koralind::script {

void RaiseParamTypeMismatch() {
    throw EScriptError("Parameter type mismatch");
}

void RaiseBadParamCount() {
    throw EScriptError("Invalid number of parameters");
}

std::string ExceptionClassName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free; on failure the mangled name
    // is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    std::string::size_type template_start = name.find('<');
    // Searching back from the first '<' skips scopes inside template arguments: "a::B<c::D>" gives
    // "B<c::D>".
    std::string::size_type scope = name.rfind("::", template_start);
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

}  // namespace koralind::script
