#include "script/delphi/errors.h"

#include "platform/abort.h"
#include "script/delphi/delphi_host.h"

namespace koralind::script::delphi {

namespace {

std::string SyntaxErrorText(int line, int column, const std::string& message) {
    return "Syntax error at Line: " + std::to_string(line) + "  Char: " + std::to_string(column) +
           "\r\n" + message;
}

}  // namespace

ECompilerError::ECompilerError(int line, int column, const std::string& message)
    : std::runtime_error(SyntaxErrorText(line, column, message)),
      line_(line),
      column_(column),
      message_(message) {}

void RaiseScriptError(const std::string& message) {
    throw EScriptError(message);
}

void RaiseErrorWithPosition(DelphiHost* host, const std::string& message, int line, int column) {
    if (host != nullptr) {
        ExcepInfo info;
        info.bstrDescription = message;
        const bool handled = host->ReportError(info, line, column);
        if (handled || host->Silent()) platform::Abort();
    }
    throw ECompilerError(line, column, message);
}

}  // namespace koralind::script::delphi
