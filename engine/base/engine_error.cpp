/*
 * Turns engine error codes into message texts and throws them as EOSTRELEngineError. A raise first
 * stores the code and its names in the calling thread's context, then fills the code's template
 * from that context and throws with copies of the names. The remaining functions read the same
 * context later, or throw with a text built from it, so the names in their messages are those of
 * the latest SetErrorContext on that thread. ClearErrorContext puts the thread back to code 0 and
 * empty names.
 */
#include "engine/base/engine_error.h"

#include <string>

#include "platform/utf8.h"

namespace koralind::engine {

namespace {

// Selects which string of ErrorContext goes into a "%s" of a template.
enum class Placeholder { Table, Field, Index, Extra };

struct MessageTemplate {
    std::uint16_t code;
    const char* text;
    // One entry per "%s", in the order they stand in the text: 9729 names the index before the
    // table, so its list is Index, Table. The list only refers to an array, which lives as long as
    // the namespace-scope table it initializes; a copy of a template built inside a function would
    // refer to an array that is gone after the return.
    std::initializer_list<Placeholder> fills;
};

using P = Placeholder;

// The texts are the engine's own and are matched letter for letter by callers and tests.
const MessageTemplate kMessages[] = {
    {8705, "Beginning of file encountered in table '%s'", {P::Table}},
    {8706, "End of file encountered in table '%s'", {P::Table}},
    {8708,
     "Record has been changed or deleted by another user, session, or table cursor in table '%s'",
     {P::Table}},
    {8709, "No current record in table '%s'", {P::Table}},
    {8710, "Record not found in table '%s'", {P::Table}},
    {8711, "End of blob data in table '%s' reached prematurely", {P::Table}},
    {8961, "Header information corrupt in table '%s'", {P::Table}},
    {8962, "Data record buffers corrupt in table '%s'", {P::Table}},
    {8963, "BLOB block buffers corrupt in table '%s'", {P::Table}},
    {8965, "Index page buffers corrupt in table '%s'", {P::Table}},
    {9217, "Error reading from table '%s'", {P::Table}},
    {9218, "Error writing to table '%s'", {P::Table}},
    {9220, "Cannot delete table '%s'", {P::Table}},
    {9221, "Error accessing header information for table '%s'", {P::Table}},
    {9477, "Maximum record size exceeded in table '%s'", {P::Table}},
    {9479, "The table '%s' is full and cannot contain any more data", {P::Table}},
    {9482, "Too many filters defined for table '%s'", {P::Table}},
    {9487,
     "Maximum or minimum limits on number of indexes or fields in an index exceeded in table '%s'",
     {P::Table}},
    {9492,
     "Maximum or minimum limits on number of fields, auto-increment field value, or field size "
     "exceeded in table '%s'",
     {P::Table}},
    {9494, "Too many blobs opened in table '%s'", {P::Table}},
    {9498, "Too many blob fields or invalid blob block size specified for table '%s'", {P::Table}},
    {9729, "Duplicate key found in index '%s' of table '%s'", {P::Index, P::Table}},
    {9730,
     "The value for the field '%s' in table '%s' is below the minimum allowable value",
     {P::Field, P::Table}},
    {9731,
     "The value for the field '%s' in table '%s' is above the maximum allowable value",
     {P::Field, P::Table}},
    {9732, "A value must be provided for the field '%s' in table '%s'", {P::Field, P::Table}},
    {9733, "The value for the field '%s' in table '%s' is not UTF-8 text", {P::Field, P::Table}},
    {9985, "Invalid field number or name '%s' specified for table '%s'", {P::Field, P::Table}},
    {9993,
     "A primary index is already defined for table '%s' and cannot be added again",
     {P::Table}},
    {9998, "Invalid blob offset into table '%s' specified", {P::Table}},
    {10000,
     "Invalid field definition specified for the field '%s' in table '%s'",
     {P::Field, P::Table}},
    {10006,
     "Invalid default, min or max validity check, or expression specified for '%s' in table '%s'",
     {P::Field, P::Table}},
    {10010, "The secondary index name is missing or not specified for table '%s'", {P::Table}},
    {10015, "Password provided for table '%s' is invalid", {P::Table}},
    {10022, "Invalid secondary index name '%s' specified for table '%s'", {P::Index, P::Table}},
    {10023,
     "Invalid field number '%s' specified in index '%s' for table '%s'",
     {P::Field, P::Index, P::Table}},
    {10026, "Invalid key size specified in index '%s' for table '%s'", {P::Index, P::Table}},
    {10027, "The secondary index '%s' already exists for table '%s'", {P::Index, P::Table}},
    {10029, "Invalid blob length in table '%s'", {P::Table}},
    {10030, "Invalid blob handle for table '%s' specified", {P::Table}},
    {10031, "table '%s' is already in use", {P::Table}},
    {10038, "Invalid or duplicate field name '%s' specified for table '%s'", {P::Field, P::Table}},
    {10050, "Invalid filter handle specified for table '%s'", {P::Table}},
    {10051, "Filter error for table '%s' - %s", {P::Table, P::Extra}},
    {10055, "The primary index cannot be removed from table '%s'", {P::Table}},
    {10241, "The table '%s' is already locked by another user", {P::Table}},
    {10242, "Cannot unlock table or record in table '%s'", {P::Table}},
    {10249, "General lock failure with table '%s'", {P::Table}},
    {10253, "table '%s' must be opened exclusively", {P::Table}},
    {10258, "Record in table '%s' is in use by another user", {P::Table}},
    {10498, "Insufficient rights to table '%s', a password is required", {P::Table}},
    {10753, "Invalid blob field '%s' specified for table '%s'", {P::Field, P::Table}},
    {10758, "Engine not initialized", {}},
    {11010, "Invalid path or file name for table '%s'", {P::Table}},
    {11012, "Too many files open while attempting to open table '%s'", {P::Table}},
    {11013, "Access denied to table '%s'", {P::Table}},
    {11014, "Invalid file handle for table '%s'", {P::Table}},
    {11016,
     "There is insufficient operating system memory available for the current operation",
     {}},
    {11017, "Invalid length for in-memory table '%s'", {P::Table}},
    {11023, "Access denied to logical operating system device for table '%s'", {P::Table}},
    {11025, "table '%s' has been moved", {P::Table}},
    {11047, "An unknown operating system error occurred with table '%s'", {P::Table}},
    {11949, "SQL error - %s", {P::Extra}},
    {12035, "table '%s' is not the correct version", {P::Table}},
    {12292, "Invalid field type specified for index '%s' in table '%s'", {P::Index, P::Table}},
    {13060, "The table '%s' already exists", {P::Table}},
    {15878, "The language driver for table '%s' is not available or installed", {P::Table}},
};

// Fallback for a code without a row. Its own code 0 is never printed, since the prefix uses the
// caller's code: raising 1 for table Orders gives "OSTREL Engine Error # 1 Unknown error occurred
// with table 'Orders'". Its capital "%S" is why FillTemplate accepts both letters.
const MessageTemplate kUnknownError = {0, "Unknown error occurred with table '%S'", {P::Table}};

struct ErrorContext {
    std::uint16_t code = 0;
    std::string table, field, index, extra;

    // Returns a reference into the context, so it holds only until the context is next written or
    // cleared.
    const std::string& Text(Placeholder placeholder) const {
        switch (placeholder) {
            case P::Table:
                return table;
            case P::Field:
                return field;
            case P::Index:
                return index;
            case P::Extra:
                return extra;
        }
        // Reached only for a value outside the enumeration. With no default label above, a
        // compiler can still warn about an enumerator that has no case.
        return extra;
    }
};

// Each thread keeps its own: a raise on one thread never changes what another thread's handler
// reads after the fact, and no lock is needed.
thread_local ErrorContext tContext;

// Linear search in which the first row with the code wins, so a second row for the same code would
// never be used. It always returns a reference to static data, so callers need no null check.
const MessageTemplate& FindTemplate(std::uint16_t code) {
    for (const MessageTemplate& message : kMessages) {
        if (message.code == code) return message;
    }
    return kUnknownError;
}

// Replaces each "%s" (or "%S") of the template, in order, with the next fill's text.
std::string FillTemplate(const MessageTemplate& message, const ErrorContext& context) {
    std::string result;
    auto fill = message.fills.begin();
    for (const char* p = message.text; *p != '\0'; ++p) {
        // Reading p[1] stays within the string, because p[0] is not the terminator. Once the fills
        // are used up, a further "%s" is copied as it stands.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'S') && fill != message.fills.end()) {
            // The name goes straight to the result and is not scanned again, so a table called
            // "%s" appears literally and takes no other fill.
            result += context.Text(*fill++);
            // Steps onto the letter; the loop's own increment then passes it.
            ++p;
        } else {
            result += *p;
        }
    }
    return result;
}

// Applied to each text on its way into the context, so the formatting and the exception's names
// see the same shortened value.
std::string ContextText(std::string_view text) {
    return platform::Utf8Prefix(text, kMaxContextText);
}

// The limit applies after filling, and to the text without the prefix. A table name of 255 bytes
// alone exceeds the 254 allowed, so the message loses the end of the name and whatever follows it,
// while the exception's TableName() keeps all 255. The prefix adds up to 28 bytes: 22 of fixed
// text, five digits and a space.
std::string FormatMessage(std::uint16_t code, const ErrorContext& context) {
    return platform::Utf8Prefix(FillTemplate(FindTemplate(code), context), kMaxMessageText);
}

// "OSTREL Engine Error # <code> <text>". Built by appending: GCC 12 warns falsely (-Wrestrict)
// about a chain of operator+ on strings.
std::string ExceptionMessage(std::uint16_t code, const std::string& text) {
    std::string message = "OSTREL Engine Error # ";
    message.append(std::to_string(code)).append(" ").append(text);
    return message;
}

}  // namespace

// The text is formatted from the context before the object is built, so the context must already
// hold the names for this error.
EOSTRELEngineError::EOSTRELEngineError(std::uint16_t errorCode)
    : EOSTRELEngineError(errorCode, GetEngineErrorMessage(errorCode)) {}

EOSTRELEngineError::EOSTRELEngineError(std::uint16_t errorCode, std::string text, TErrorNames names)
    : EDatabaseError(ExceptionMessage(errorCode, text)), names_(std::move(names)) {
    // The text may be moved only here: the base class, initialized before this body runs, has
    // already read it. This entry is also what ErrorCode() relies on when it calls front().
    errors_.push_back({errorCode, std::move(text)});
}

void ClearErrorContext() {
    tContext = ErrorContext{};
}

// Replaces all five values, so an argument passed empty also erases the name left by an earlier
// error.
void SetErrorContext(std::uint16_t code, std::string_view table, std::string_view field,
                     std::string_view index, std::string_view extra) {
    tContext.code = code;
    tContext.table = ContextText(table);
    tContext.field = ContextText(field);
    tContext.index = ContextText(index);
    tContext.extra = ContextText(extra);
}

void RaiseEngineError(std::uint16_t code, std::string_view table, std::string_view field,
                      std::string_view index, std::string_view extra) {
    // Must come before the two lines below, which read the context and not the arguments.
    SetErrorContext(code, table, field, index, extra);
    // Copies, so that a later raise on this thread, even one made while this exception is being
    // handled, cannot change the names it carries.
    TErrorNames names{tContext.table, tContext.field, tContext.index};
    throw EOSTRELEngineError(code, FormatMessage(code, tContext), std::move(names));
}

// The template follows the argument, not the stored code. After a raise of 8706 for table Orders,
// asking for 8710 gives "Record not found in table 'Orders'".
std::string GetEngineErrorMessage(std::uint16_t code) {
    return FormatMessage(code, tContext);
}

// 0 means that nothing has been recorded on this thread since it started or since the last clear.
std::uint16_t GetLastEngineErrorCode() {
    return tContext.code;
}

// Takes a plain int, so values outside ErrorContextName can arrive and get an empty text. The
// extra text has no kind. The result is a copy and outlives later changes to the context.
std::string GetErrorContextName(int kind) {
    switch (kind) {
        case static_cast<int>(ErrorContextName::Field):
            return tContext.field;
        case static_cast<int>(ErrorContextName::Table):
            return tContext.table;
        case static_cast<int>(ErrorContextName::Index):
            return tContext.index;
        default:
            return {};
    }
}

void DbiError(std::uint16_t code) {
    throw EOSTRELEngineError(code);
}

// Both -8706 and 8706 raise 8706. The magnitude must fit 16 bits, because the cast keeps only the
// low ones.
int Check(int status) {
    // Engine routines report failures as negated codes; components may pass either form.
    if (status != 0) DbiError(static_cast<std::uint16_t>(status < 0 ? -status : status));
    return 0;
}

}  // namespace koralind::engine
