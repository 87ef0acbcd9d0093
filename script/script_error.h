#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace koralind::script {

// The script engine's own failures raised inside native calls and conversions; the object bridge
// hands them to scripts like any other exception.
class EScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The end of a run without an error of its own: the host refused to go on after an error, or
// asked the script to stop. It unwinds the script's own frames and native bodies alike, and no
// error handler of the script catches it.
struct ScriptAbort {};

// "Parameter type mismatch": a value that cannot become the parameter asked for (an object of
// another class, a number where an object is expected, a value that is no array).
[[noreturn]] void RaiseParamTypeMismatch();
// "Invalid number of parameters": a call whose argument count differs from the routine's.
[[noreturn]] void RaiseBadParamCount();

// The name of an exception's class as scripts are told it: the C++ class without its namespaces
// ("EVariantError").
std::string ExceptionClassName(const std::exception& error);

}  // namespace koralind::script
