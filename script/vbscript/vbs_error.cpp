/*
 * Holds the error texts, builds and throws the script engine's exceptions, and translates error
 * numbers to and from automation status codes. The Raise functions look up the standard text and
 * throw a VbsError, which ToExcepInfo turns into the form that automation callers receive.
 * ErrorNumberFromHResult takes the opposite way, from a failed call's status to the number a
 * script sees. Both directions rest on the same high word, kVbsFacility, with the error number in
 * the low word.
 */
#include "script/vbscript/vbs_error.h"

#include <utility>

namespace koralind::script::vbscript {

namespace {

struct ErrorTextRow {
    std::int32_t number;
    const char* text;
};

// The search compares row by row and takes the first match, so the ascending order is only for
// readers, but a number listed twice would never show its second text.
constexpr ErrorTextRow kErrorTexts[] = {
    {5, "Invalid procedure call or argument"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "This array is fixed or temporarily locked"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {28, "Out of stack space"},
    {35, "Sub or Function not defined"},
    {48, "Error in loading DLL"},
    {51, "Internal error"},
    {91, "Object variable not set"},
    {92, "For loop not initialized"},
    {94, "Invalid use of Null"},
    {424, "Object required"},
    {429, "ActiveX component can't create object"},
    {438, "Object doesn't support this property or method"},
    {440, "Automation error"},
    {445, "Object doesn't support this action"},
    {448, "Named argument not found"},
    {449, "Argument not optional"},
    {450, "Wrong number of arguments or invalid property assignment"},
    {451, "Object not a collection"},
    {457, "This key is already associated with an element of this collection"},
    {500, "Variable is undefined"},
    {501, "Illegal assignment"},
    {505, "Invalid or unqualified reference"},
    {506, "Class not defined"},
    {507, "An exception occurred"},
    {1001, "Out of memory"},
    {1002, "Syntax error"},
    {1003, "Expected ':'"},
    {1005, "Expected '('"},
    {1006, "Expected ')'"},
    {1010, "Expected identifier"},
    {1011, "Expected '='"},
    {1012, "Expected 'If'"},
    {1013, "Expected 'To'"},
    {1014, "Expected 'End'"},
    {1015, "Expected 'Function'"},
    {1016, "Expected 'Sub'"},
    {1017, "Expected 'Then'"},
    {1018, "Expected 'Wend'"},
    {1019, "Expected 'Loop'"},
    {1020, "Expected 'Next'"},
    {1021, "Expected 'Case'"},
    {1022, "Expected 'Select'"},
    {1023, "Expected expression"},
    {1024, "Expected statement"},
    {1025, "Expected end of statement"},
    {1026, "Expected integer constant"},
    {1027, "Expected 'While' or 'Until'"},
    {1029, "Expected 'With'"},
    {1031, "Invalid number"},
    {1032, "Invalid character"},
    {1033, "Unterminated string constant"},
    {1037, "Invalid use of 'Me' keyword"},
    {1038, "'loop' without 'do'"},
    {1039, "Invalid 'exit' statement"},
    {1040, "Invalid 'for' loop control variable"},
    {1041, "Name redefined"},
    {1042, "Must be first statement on the line"},
    {1045, "Expected literal constant"},
    {1046, "Expected 'In'"},
    {1047, "Expected 'Class'"},
    {1049, "Expected Let or Set or Get in property declaration"},
    {1050, "Expected 'Property'"},
    {1052, "Cannot have multiple default property/method in a Class"},
    {1053, "Class initialize or terminate do not have arguments"},
    {1054, "Property set or let must have at least one argument"},
    {1055, "Unexpected 'Next'"},
    {5017, "Syntax error in regular expression"},
    {5018, "Unexpected quantifier"},
    {5019, "Expected ']' in regular expression"},
    {5020, "Expected ')' in regular expression"},
    {5021, "Invalid range in character set"},
    {9999, "Native exception"},
    {32811, "Element not found"},
};

// The high word shared by the status codes of VBScript errors. The cast is needed because HRESULT
// is signed and the literal is not.
constexpr HRESULT kVbsFacility = static_cast<HRESULT>(0x800A0000u);

}  // namespace

std::string VbsErrorText(std::int32_t number) {
    for (const ErrorTextRow& row : kErrorTexts) {
        if (row.number == number) return row.text;
    }
    return "Unknown runtime error";
}

// The base class is initialized before the members, so it copies description before the text is
// moved into description_. The position stays at -1, which HasPosition reads as not set.
VbsError::VbsError(std::int32_t number, std::string description, std::string source)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

// HelpFile and HelpContext are public fields that no constructor argument fills, so they are empty
// and 0 unless someone set them after construction.
ExcepInfo VbsError::ToExcepInfo() const {
    ExcepInfo info;
    info.bstrSource = source_;
    info.bstrDescription = description_;
    info.bstrHelpFile = HelpFile;
    info.dwHelpContext = HelpContext;
    info.scode = HResultFromErrorNumber(number_);
    return info;
}

void RaiseRuntime(std::int32_t number) {
    throw VbsError(number, VbsErrorText(number), kRuntimeErrorSource);
}

// The name follows the standard text: number 500 with the name x gives "Variable is undefined:
// 'x'".
void RaiseRuntime(std::int32_t number, const std::string& name) {
    throw VbsError(number, VbsErrorText(number) + ": '" + name + "'", kRuntimeErrorSource);
}

// Sets the position before throwing, since the parser knows the exact place. The run-time variants
// above throw without one, to be filled in later.
void RaiseSyntax(std::int32_t number, int line, int column) {
    VbsError error(number, VbsErrorText(number), kCompileErrorSource);
    error.SetPosition(line, column);
    throw error;
}

std::int32_t ErrorNumberFromHResult(HRESULT code) {
    // Compares the high word and keeps the low one: 0x800A000D gives 13, a type mismatch. The low
    // word is taken as unsigned, so 0x800A802B gives back 32811 and not a negative number.
    if ((code & static_cast<HRESULT>(0xFFFF0000u)) == kVbsFacility) return code & 0xFFFF;
    switch (code) {
        case DISP_E_MEMBERNOTFOUND:
        case DISP_E_UNKNOWNNAME:
            return kErrNoSuchMember;
        case DISP_E_TYPEMISMATCH:
            return kErrTypeMismatch;
        case DISP_E_BADPARAMCOUNT:
            return kErrWrongArgCount;
        case DISP_E_PARAMNOTOPTIONAL:
            return kErrArgNotOptional;
        case DISP_E_OVERFLOW:
            return kErrOverflow;
        case DISP_E_BADINDEX:
            return kErrSubscript;
        case DISP_E_PARAMNOTFOUND:
            // This number and 445 below have texts in the table but no name in VbsErrorNumber.
            return 448;
        case E_NOTIMPL:
            return 445;
        default:
            // Codes without an equivalent, such as vbObjectError + n, pass through unchanged, so a
            // script can compare Err.Number with the value that was raised.
            return code;
    }
}

HRESULT HResultFromErrorNumber(std::int32_t number) {
    // Only 1 to 65535 fits the low word: 13 becomes 0x800A000D. Zero stays zero, which means
    // success, and negative numbers already are failure codes, so adding the high word would
    // corrupt them.
    if (number > 0 && number <= 0xFFFF) return kVbsFacility | number;
    return number;
}

}  // namespace koralind::script::vbscript
