#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace koralind::sql {
class TSourceTable;
}

namespace koralind::engine {

class TConstantList;
class TSubQuerySource;

// Node kinds of the expression language.
enum ExpKind : std::uint8_t {
    ekNone = 0,
    ekUnary = 1,             // First
    ekBinary = 2,            // First, Second
    ekStringComparison = 3,  // "=" or "<>" with PrefixLength and CaseInsensitive; First, Second
    ekColumn = 4,            // no operands
    ekConstant = 5,          // no operands
    ekSubSelect = 6,         // SubQuery
    ekFunction = 10,         // operands by operator
    ekPredicate = 12,        // operands by operator
};

// Operator and function codes. The kind that carries each code, and the operands it uses:
enum ExpOperator : std::uint8_t {
    opNone = 0,
    opEqual = 3,         // binary, string comparison
    opNotEqual = 4,      // binary, string comparison
    opGreater = 5,       // binary
    opLess = 6,          // binary
    opGreaterEqual = 7,  // binary
    opLessEqual = 8,     // binary
    opNot = 9,           // unary
    opAnd = 10,          // binary
    opOr = 11,           // binary
    opNegate = 15,       // unary "-"
    opPlusSign = 16,     // unary "+"
    opAdd = 17,          // binary "+" and "||"
    opSubtract = 18,     // binary
    opMultiply = 19,     // binary
    opDivide = 20,       // binary
    opSum = 23,          // function; First the argument (also COUNT .. AVG)
    opCount = 24,
    opMin = 25,
    opMax = 26,
    opAvg = 27,
    opLike = 31,  // predicate; First the value, Second the pattern
    opIn = 32,    // predicate; First the value, then Constants (all items constants), or Second
                  // the first item, items chained by Second
    opInSubSelect = 33,  // predicate; First the value, Second a sub-select node
    opUpper = 35,        // function; First
    opLower = 36,        // function; First
    opBetween = 40,      // predicate; First the value, Second the low bound, its Second the high
    opNotBetween = 41,
    opNotLike = 42,
    opNotIn = 43,
    opNotInSubSelect = 44,
    opSubstring = 45,  // function; First the string, Second FROM, its Second FOR
    opReplace = 46,    // function; First the string, Second the search, its Second the replacement
    opPos = 47,        // function; First the string searched, Second the search string
    opOccurs = 48,
    opTrimLeading = 49,  // function; First the string, Second the trim character
    opTrimTrailing = 50,
    opTrimBoth = 51,
    opCast = 52,         // function; First the expression, Second/its Second the type arguments
    opExtractYear = 53,  // function; First (53 .. 59 in this order)
    opExtractMonth = 54,
    opExtractDay = 55,
    opExtractDayOfWeek = 56,
    opExtractHour = 57,
    opExtractMinute = 58,
    opExtractSecond = 59,
    opIf = 60,     // function; First the condition, Second THEN, Third ELSE
    opAbs = 61,    // function; First
    opRound = 62,  // function; First the value, Second the decimal places
};

// The value buffer grows in steps of this many bytes and never shrinks while the node lives.
inline constexpr std::int32_t kExpTokenGranularity = 255;
// Longest column or table name a node holds.
inline constexpr std::size_t kExpNameLength = 255;

// One node of an expression tree, and also the value an evaluation returns. The value buffer
// holds a value in the form a record stores it, so column values are copied without conversion:
// strings and memos zero-terminated, booleans and smallints int16, integers, dates and times
// int32, floats and timestamps doubles, BCD its int64 form, words uint16.
//
// Invariants: the capacity is 0 or a multiple of kExpTokenGranularity and at least Size; the
// value means something only while IsNull is false, and a NULL produced by an operator holds
// zero bytes. The operands own their subtrees, except after Assign, which shares them; a list
// of constants never changes once a node holds it, and Assign shares it too.
//
// Every byte of the buffer from the written mark to the capacity is zero. Copying, clearing and
// searching a value stop at the mark, so a short value in a node whose buffer an earlier use
// grew costs its own length, not the buffer's; each evaluated row copies and clears several.
class TExpToken {
public:
    TExpToken();
    ~TExpToken();
    TExpToken(const TExpToken&) = delete;
    TExpToken& operator=(const TExpToken&) = delete;

    // Engine objects live on the engine heap.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* block);

    // Grows the buffer to bytes rounded up to the granularity (new bytes zero); 0 or less frees it.
    void SetCapacity(std::int32_t bytes);
    // Sets Size, growing the buffer when the size changes; the contents stay.
    void SetDataSize(std::int32_t bytes);
    // Clears every field and zeroes the whole buffer, which stays allocated.
    void Reset();
    // Copies every field of source and its whole buffer; the operands are shared, not copied.
    void Assign(const TExpToken& source);
    // Makes the buffer source's, byte for byte, and zero beyond source's capacity.
    void CopyValue(const TExpToken& source);
    // Makes the buffer count bytes of bytes followed by zeros, growing it to hold one zero more.
    void StoreValue(const void* bytes, std::int32_t count);

    std::int32_t Capacity() const { return capacity_; }
    // Write access may change any byte, so the whole buffer counts as written from then on: the
    // hot paths write through Write, SetString, StoreValue or CopyValue instead.
    std::uint8_t* Data() {
        written_ = capacity_;
        return value_;
    }
    const std::uint8_t* Data() const { return value_; }
    const char* Chars() const { return reinterpret_cast<const char*>(value_); }
    char* Chars() { return reinterpret_cast<char*>(Data()); }

    // Reads or writes a fixed-size value at the start of the buffer (native order is the
    // stored order: the engine runs on little-endian machines only).
    template <class T>
    T Read() const {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (capacity_ >= static_cast<std::int32_t>(sizeof(T)))
            std::memcpy(&value, value_, sizeof(T));
        return value;
    }
    template <class T>
    void Write(T value) {
        static_assert(std::is_trivially_copyable_v<T>);
        constexpr auto bytes = static_cast<std::int32_t>(sizeof(T));
        if (capacity_ < bytes) SetCapacity(bytes);
        std::memcpy(value_, &value, sizeof(T));
        if (written_ < bytes) written_ = bytes;
    }
    // Stores text zero-terminated and sets Size to its length + 1.
    void SetString(std::string_view text);
    // The zero-terminated text of a string or memo value.
    std::string_view String() const;
    // Zero-fills the whole buffer.
    void ClearValue();

    std::string Text;  // as written; only error messages use it
    std::uint8_t Kind = ekNone;
    std::uint8_t Operator = opNone;
    std::array<std::uint8_t, 3> PlannerMarks{};  // the SQL planner's own
    std::string ColumnName;  // "*" for all columns; a string constant's text while tried as one
    std::int16_t FieldNumber = 0;
    std::string TableName;  // correlation or table name, without folder and extension
    sql::TSourceTable* BoundSource = nullptr;  // the SQL layer's own
    TSubQuerySource* SubQuery = nullptr;       // owned by the SQL statement, not by the node
    std::shared_ptr<const TConstantList> Constants;  // IN, NOT IN: the items, all constants
    bool IsNull = false;
    bool IsParameter = false;
    std::int32_t PrefixLength = 0;  // string comparison: leading bytes compared, 0 all
    bool CaseInsensitive = false;   // string comparison
    std::uint8_t Type = 0;          // field type of the value; 0 the untyped NULL literal
    std::uint8_t Subtype = 0;
    std::int32_t Size = 0;  // bytes as the type defines them (strings: length + 1)
    std::uint8_t Scale = 0;
    bool CameFromString = false;  // a string constant the checker took for a column
    std::uint8_t SavedType = 0;
    std::uint8_t SavedSubtype = 0;
    std::int32_t SavedSize = 0;
    std::uint8_t SavedScale = 0;
    TExpToken* Parent = nullptr;
    TExpToken* First = nullptr;
    TExpToken* Second = nullptr;
    TExpToken* Third = nullptr;

private:
    std::uint8_t* value_ = nullptr;
    std::int32_t capacity_ = 0;
    std::int32_t written_ = 0;  // bytes from here to the capacity are zero
};

static_assert(std::endian::native == std::endian::little,
              "expression values are kept in the stored (little-endian) order");

// Equal kind, operator, names (letter case ignored), flags, type, size and scale; for constants
// also equal null flags and value bytes, for lists of constants equal items. Text, field number
// and operands are not compared.
bool SameExpToken(const TExpToken& a, const TExpToken& b);

// The 16-bit boolean form stored everywhere: 0 and 1 stay, any other value becomes 1.
constexpr std::int16_t NormalizeBoolean(std::int16_t value) {
    return value == 0 ? 0 : 1;
}

// Turns node into the comparison (copy of node) = True in place, so that evaluation and index
// optimisation see an ordinary comparison and a NULL boolean counts as false. The parent link
// is kept, so references to node stay valid.
void BooleanToComparison(TExpToken& node);

}  // namespace koralind::engine
