#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "script/dispatch.h"

namespace koralind::script::vbscript {

// VBScript's own error numbers; the texts are those scripts see in Err.Description.
enum VbsErrorNumber : std::int32_t {
    kErrInvalidCall = 5,
    kErrOverflow = 6,
    kErrOutOfMemory = 7,
    kErrSubscript = 9,
    kErrArrayLocked = 10,
    kErrDivisionByZero = 11,
    kErrTypeMismatch = 13,
    kErrOutOfStringSpace = 14,
    kErrOutOfStack = 28,
    kErrSubNotDefined = 35,
    kErrObjectNotSet = 91,
    kErrInvalidNull = 94,
    kErrObjectRequired = 424,
    kErrCantCreateObject = 429,
    kErrNoSuchMember = 438,
    kErrArgNotOptional = 449,
    kErrWrongArgCount = 450,
    kErrNotCollection = 451,
    kErrKeyExists = 457,
    kErrVariableUndefined = 500,
    kErrIllegalAssignment = 501,
    kErrClassNotDefined = 506,
    kErrRegExpSyntax = 5017,
    kErrRegExpQuantifier = 5018,
    kErrRegExpBracket = 5019,
    kErrRegExpParen = 5020,
    kErrRegExpRange = 5021,
    kErrNativeException = 9999,
    kErrElementNotFound = 32811,
    // Compilation errors.
    kErrSyntax = 1002,
    kErrExpectedColon = 1003,
    kErrExpectedLParen = 1005,
    kErrExpectedRParen = 1006,
    kErrExpectedIdentifier = 1010,
    kErrExpectedEquals = 1011,
    kErrExpectedIf = 1012,
    kErrExpectedTo = 1013,
    kErrExpectedEnd = 1014,
    kErrExpectedFunction = 1015,
    kErrExpectedSub = 1016,
    kErrExpectedThen = 1017,
    kErrExpectedWend = 1018,
    kErrExpectedLoop = 1019,
    kErrExpectedNext = 1020,
    kErrExpectedCase = 1021,
    kErrExpectedSelect = 1022,
    kErrExpectedExpression = 1023,
    kErrExpectedStatement = 1024,
    kErrExpectedEndOfStatement = 1025,
    kErrExpectedInteger = 1026,
    kErrExpectedWhileUntil = 1027,
    kErrExpectedWith = 1029,
    kErrInvalidNumber = 1031,
    kErrInvalidCharacter = 1032,
    kErrUnterminatedString = 1033,
    kErrInvalidMe = 1037,
    kErrLoopWithoutDo = 1038,
    kErrInvalidExit = 1039,
    kErrInvalidForVariable = 1040,
    kErrNameRedefined = 1041,
    kErrMustBeFirstStatement = 1042,
    kErrExpectedLiteral = 1045,
    kErrExpectedIn = 1046,
    kErrExpectedClass = 1047,
    kErrExpectedPropertyKind = 1049,
    kErrExpectedProperty = 1050,
    kErrMultipleDefault = 1052,
    kErrClassEventArguments = 1053,
    kErrPropertyNeedsArgument = 1054,
    kErrUnexpectedNext = 1055,
};

// The text of a number: VBScript's own texts, "Unknown runtime error" for any other number.
std::string VbsErrorText(std::int32_t number);

inline constexpr const char* kRuntimeErrorSource = "Microsoft VBScript runtime error";
inline constexpr const char* kCompileErrorSource = "Microsoft VBScript compilation error";

// A compilation or run-time error of a script. Line and Column are 0-based; a run-time error
// gets the position of the statement it arose in when it first passes one.
class VbsError : public std::runtime_error {
public:
    VbsError(std::int32_t number, std::string description, std::string source);

    std::int32_t Number() const { return number_; }
    const std::string& Description() const { return description_; }
    const std::string& Source() const { return source_; }
    std::string HelpFile;
    std::uint32_t HelpContext = 0;

    bool HasPosition() const { return line_ >= 0; }
    int Line() const { return line_; }
    int Column() const { return column_; }
    void SetPosition(int line, int column) {
        line_ = line;
        column_ = column;
    }

    // The automation form: the scode is 0x800A0000 plus a VBScript number, or the number itself
    // when it already is a failure code (vbObjectError + n).
    ExcepInfo ToExcepInfo() const;

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
    int line_ = -1;
    int column_ = -1;
};

// A run-time error with its standard text; with a name, VBScript's "text: 'name'" form.
[[noreturn]] void RaiseRuntime(std::int32_t number);
[[noreturn]] void RaiseRuntime(std::int32_t number, const std::string& name);
[[noreturn]] void RaiseSyntax(std::int32_t number, int line, int column);

// The number a failed automation call stands for: a VBScript scode gives its low word, a
// DISP_E_ status its VBScript equivalent, anything else the code itself.
std::int32_t ErrorNumberFromHResult(HRESULT code);
HRESULT HResultFromErrorNumber(std::int32_t number);

}  // namespace koralind::script::vbscript
