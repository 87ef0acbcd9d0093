/*
 * Builds the texts and exceptions for script failures. RaiseErrorWithPosition offers a positioned
 * error to the host first and throws ECompilerError only when the host leaves it open, while
 * RaiseScriptError throws at once without a position.
 */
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

// what() returns the composed text with the position, while message_ keeps the bare message.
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
        // The report goes out before Silent() is looked at, so a silent host still gets the error.
        // Without a host nothing is reported and the throw below is reached directly.
        const bool handled = host->ReportError(info, line, column);
        if (handled || host->Silent()) platform::Abort();
    }
    throw ECompilerError(line, column, message);
}

const char* DispatchStatusMessage(HRESULT status) {
    switch (status) {
        case DISP_E_UNKNOWNINTERFACE:
            return "Unknown interface";
        case DISP_E_MEMBERNOTFOUND:
            return "Property does not exist or is readonly";
        case DISP_E_PARAMNOTFOUND:
            return "Parameter not fond";
        case DISP_E_TYPEMISMATCH:
            return "Parameter type mismatch";
        case DISP_E_NONAMEDARGS:
            return "Named arguments are not supported";
        case DISP_E_BADVARTYPE:
            return "One of the params is not a valid variant type";
        case DISP_E_OVERFLOW:
        case DISP_E_BADPARAMCOUNT:
            return " Wrong  number of params";
        case DISP_E_PARAMNOTOPTIONAL:
            return "A required parameter was omitted";
        case static_cast<HRESULT>(0x8007000Eu):
            return "Not enough storage is available to complete this operation.";
        // Unlisted codes still get a text, so callers can treat an empty string as "no error".
        default:
            return "Unknown error";
    }
}

}  // namespace koralind::script::delphi
