#pragma once

#include <stdexcept>
#include <string>

#include "script/dispatch.h"
#include "script/script_error.h"

namespace koralind::script::delphi {

// The compiler's error and the virtual machine's error with position, when no error handler took
// it: "Syntax error at Line: %d  Char: %d\r\n%s".
class ECompilerError : public std::runtime_error {
public:
    ECompilerError(int line, int column, const std::string& message);

    int Line() const { return line_; }
    int Column() const { return column_; }
    const std::string& Message() const { return message_; }

private:
    int line_;
    int column_;
    std::string message_;
};

// A script run-time error: a failed Variant operation is an EVariantError, everything the virtual
// machine raises itself ("Stack is empty", a script's raise, a late-binding error) is the script
// engine's EScriptError.
[[noreturn]] void RaiseScriptError(const std::string& message);

class DelphiHost;

// The error road the compiler and the program's load share: the host records the error and asks
// its handler; a handled error, or one in a syntax check, ends the operation silently
// (platform::EAbort); otherwise ECompilerError. line and column count from 0.
[[noreturn]] void RaiseErrorWithPosition(DelphiHost* host, const std::string& message, int line,
                                         int column);

// The message of a late-binding status (DISP_E_...), as reports show it.
const char* DispatchStatusMessage(HRESULT status);

}  // namespace koralind::script::delphi
