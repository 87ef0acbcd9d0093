#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error_codes.h"
#include "platform/db/database_error.h"

namespace koralind::engine {

// One entry of an engine exception: the code and the engine's text for it, without prefix.
struct TOSTRELError {
    std::uint16_t ErrorCode = 0;
    std::string Message;
};

// The names an engine error was raised with (each at most kMaxContextText bytes).
struct TErrorNames {
    std::string Table;
    std::string Field;
    std::string Index;
};

// Every failure of the storage engine and the SQL layer reaches callers as this exception. The
// message is "OSTREL Engine Error # <code> <text>"; Errors(0) is the error it was raised for.
// It carries the table, field and index names it was raised with: a handler reads them here.
class EOSTRELEngineError : public platform::db::EDatabaseError {
public:
    // Builds the exception for the code, taking the text from the calling thread's error context.
    explicit EOSTRELEngineError(std::uint16_t errorCode);
    // Builds the exception from a text formatted earlier.
    EOSTRELEngineError(std::uint16_t errorCode, std::string text, TErrorNames names = {});

    const TOSTRELError& Errors(int index) const { return errors_.at(static_cast<size_t>(index)); }
    int ErrorCount() const { return static_cast<int>(errors_.size()); }
    std::uint16_t ErrorCode() const { return errors_.front().ErrorCode; }
    const std::string& TableName() const { return names_.Table; }
    const std::string& FieldName() const { return names_.Field; }
    const std::string& IndexName() const { return names_.Index; }

private:
    std::vector<TOSTRELError> errors_;
    TErrorNames names_;
};

// Longest name or extra text the context keeps, and longest message text handed out.
inline constexpr size_t kMaxContextText = 255;
inline constexpr size_t kMaxMessageText = 254;

enum class ErrorContextName { Field = 0, Table = 1, Index = 2 };

// The error context of the calling thread: the code of its last raise and the names its message
// uses. Each thread has its own, so no other thread's raise changes it. Kept for callers that ask
// after the fact; code that catches the exception reads the names it carries.
void ClearErrorContext();
void SetErrorContext(std::uint16_t code, std::string_view table, std::string_view field,
                     std::string_view index, std::string_view extra);

// Records the calling thread's context and raises EOSTRELEngineError with the message and the
// names filled in.
[[noreturn]] void RaiseEngineError(std::uint16_t code, std::string_view table = {},
                                   std::string_view field = {}, std::string_view index = {},
                                   std::string_view extra = {});

// The message of the code filled with the calling thread's context names, at most 254 bytes.
std::string GetEngineErrorMessage(std::uint16_t code);
std::uint16_t GetLastEngineErrorCode();
// Kind 0 the field name, 1 the table name, 2 the index name; any other kind an empty text.
std::string GetErrorContextName(int kind);

// Raises EOSTRELEngineError for the code with the calling thread's context.
[[noreturn]] void DbiError(std::uint16_t code);
// Raises through DbiError when status is not 0; returns 0 otherwise.
int Check(int status);

}  // namespace koralind::engine
