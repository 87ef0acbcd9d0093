// The SQL data types: their syntax (CAST and column definitions) and the checks of their
// arguments.

#include <string>

#include "engine/expr/expression_parser.h"
#include "engine/format/field_types.h"

namespace koralind::engine {

namespace {

// Maps one SQL keyword to the stored type and subtype it stands for. Several keywords may share a
// type: NUMERIC and FLOAT are the same thing here, and MONEY differs from them only by its
// subtype.
struct DataTypeSyntax {
    std::string_view keyword;
    std::uint8_t type;
    std::uint8_t subtype;
};

// Tried in this order.
constexpr DataTypeSyntax kDataTypes[] = {
    {"SMALLINT", fldSmallInt, 0}, {"WORD", fldWord, 0},
    {"INTEGER", fldInteger, 0},   {"AUTOINC", fldInteger, fldstAutoInc},
    {"DECIMAL", fldBCD, 0},       {"NUMERIC", fldFloat, 0},
    {"FLOAT", fldFloat, 0},       {"MONEY", fldFloat, fldstMoney},
    {"CHARACTER", fldString, 0},  {"CHAR", fldString, 0},
    {"VARCHAR", fldString, 0},    {"DATE", fldDate, 0},
    {"TIME", fldTime, 0},         {"TIMESTAMP", fldTimestamp, 0},
    {"BOOLEAN", fldBoolean, 0},   {"BYTES", fldBytes, 0},
    {"BLOB", fldBlob, 0},
};

// Refuses a missing node and a null constant, so callers can pass an absent argument directly and
// read the value after a successful test.
bool IsIntegerConstantToken(const TExpToken* node) {
    return node && node->Kind == ekConstant && node->Type == fldInteger && !node->IsNull;
}

// The longest CHAR, VARCHAR and BYTES a definition or CAST may give.
constexpr std::int32_t kMaxTypeLength = 250;
// This limit and the one below are inclusive and are repeated as digits in the error messages of
// CastArgumentCheck, so change both places together.
constexpr std::int32_t kMaxBcdScale = 4;
constexpr std::int32_t kMaxBlobKind = 7;
// Size of BYTES when neither an argument nor a CAST operand gives one.
constexpr std::int32_t kDefaultBytesSize = 10;

}  // namespace

// Sets the node's type from the current token, then parses the arguments that type allows. Only
// the syntax is settled here; ranges and the resulting size are left to CheckCastArguments.
bool TExpressionParser::ParseDataType(TExpToken& node, std::uint8_t flags, bool noError) {
    const DataTypeSyntax* found = nullptr;
    for (const DataTypeSyntax& syntax : kDataTypes) {
        if (TokenIs(syntax.keyword)) {
            found = &syntax;
            break;
        }
    }
    if (found == nullptr) {
        // Nothing has been consumed or written at this point, so a caller that passed noError can
        // try another reading of the same token.
        if (noError) return false;
        FailFound("SQL data type keyword expected, instead found '");
    }
    node.Type = found->type;
    node.Subtype = found->subtype;
    NextToken();
    switch (found->type) {
        case fldBCD:
        case fldFloat:
            // The subtype test keeps MONEY out: it is stored as a float too but takes no
            // arguments.
            if (found->subtype == 0) ParseTypeArguments(node, flags, found->keyword, false, true);
            break;
        case fldString: {
            // CHARACTER and CHAR share one wording in messages, while VARCHAR has its own. The
            // length is required for all three.
            const bool isChar = found->keyword != "VARCHAR";
            ParseTypeArguments(node, flags, isChar ? "CHARACTER or CHAR" : "VARCHAR", true, false);
            break;
        }
        case fldBytes:
            ParseTypeArguments(node, flags, "BYTES", false, false);
            break;
        case fldBlob:
            ParseTypeArguments(node, flags, "BLOB", true, true);
            break;
        // The other types take no arguments, so a parenthesis following them is left for the
        // caller.
        default:
            break;
    }
    return true;
}

// ( p [ , s ] ) after DECIMAL, NUMERIC and FLOAT (scale optional), ( n , k ) after BLOB,
// ( n ) after CHAR, VARCHAR and BYTES.
void TExpressionParser::ParseTypeArguments(TExpToken& node, std::uint8_t flags,
                                           std::string_view typeName, bool required,
                                           bool twoArguments) {
    const std::string name(typeName);
    if (tokenKind_ != '(') {
        if (required) {
            FailFound("Left parentheses expected after " + name + " data type, instead found '");
        }
        // Without parentheses the node gets no argument nodes, and the later check falls back on
        // defaults.
        return;
    }
    NextToken();
    // The first argument goes into Second and the second one is linked behind it, which keeps
    // First for the operand of a CAST. CastArgumentCheck::Run reads them from the same places.
    AttachOperand(node, node.Second, ParsePrimary(flags));
    // DECIMAL(10) may close after one argument, but BLOB must go on with a comma and its second
    // argument.
    const bool scaleOptional = twoArguments && node.Type != fldBlob;
    if (twoArguments && !(scaleOptional && tokenKind_ == ')')) {
        if (tokenKind_ != ',') {
            FailFound("Comma expected after first " + name + " argument, instead found '");
        }
        NextToken();
        AttachNext(*node.Second, ParsePrimary(flags),
                   node.Type == fldBlob
                       ? "First BLOB type argument must be an integer with the value of 1 in "
                       : "Length argument must be an integer in ");
    }
    ExpectClose("Right parentheses expected after " + name +
                " data type arguments, instead found '");
}

}  // namespace koralind::engine

namespace koralind::engine {

namespace {

// Turns the parsed arguments into the Size, Scale and, for BLOB, Subtype of the node. It works on
// the node in place and stops with an error at the first argument it refuses.
class CastArgumentCheck {
public:
    CastArgumentCheck(std::uint16_t code, std::string_view table, std::string_view source,
                      TExpToken& node)
        : code_(code), table_(table), source_(source), node_(node) {}

    void Run() {
        TExpToken* first = node_.Second;
        TExpToken* second = first ? first->Second : nullptr;
        // Cleared for every type; CheckScale is the only step that may set it to something else.
        node_.Scale = 0;
        switch (node_.Type) {
            case fldSmallInt:
            case fldWord:
            case fldBoolean:
            case fldInteger:
            case fldDate:
            case fldTime:
            case fldTimestamp:
                node_.Size = FixedStoredSize(node_.Type);
                break;
            case fldBCD:
            case fldFloat:
                // Only the second argument has a say here; the stored size follows from the type.
                CheckScale(second);
                break;
            case fldString:
                // The extra byte is for the terminating zero: VARCHAR(20) gives 21. A missing
                // length is refused inside Length.
                node_.Size = Length(first) + 1;
                break;
            case fldBytes:
                // BYTES has no terminating zero, so BYTES(16) gives exactly 16. Without a length
                // it takes the operand's size, or 10 when there is no operand.
                node_.Size = first ? Length(first) : OperandSize(kDefaultBytesSize);
                break;
            case fldBlob:
                CheckBlob(first, second);
                break;
            default:
                break;
        }
    }

private:
    [[noreturn]] void Fail(std::string_view message) const {
        RaiseExpressionError(code_, table_, std::string(message) + std::string(source_));
    }

    // Relies on the operand having been checked already, as its Size is read as it stands. A node
    // without an operand gets the fallback.
    std::int32_t OperandSize(std::int32_t otherwise) const {
        return node_.First ? node_.First->Size : otherwise;
    }

    void CheckScale(const TExpToken* scale) {
        node_.Size = FixedStoredSize(node_.Type);
        // The scale is optional, and the zero set in Run then stands.
        if (scale == nullptr) return;
        if (!IsIntegerConstantToken(scale)) Fail("Scale argument must be an integer in ");
        const std::int32_t value = scale->Read<std::int32_t>();
        // Only DECIMAL, stored as fldBCD, has this limit: DECIMAL(10, 4) passes and DECIMAL(10, 5)
        // is refused.
        if (node_.Type == fldBCD && value > kMaxBcdScale) {
            Fail(
                "Scale argument must be an integer less than or equal to 4 for the BCD data "
                "type ");
        }
        node_.Scale = static_cast<std::uint8_t>(value);
    }

    // Accepts 1 to 250, both included, and refuses a missing argument with the same message as one
    // that is not an integer.
    std::int32_t Length(const TExpToken* length) const {
        if (!IsIntegerConstantToken(length)) Fail("Length argument must be an integer in ");
        const std::int32_t value = length->Read<std::int32_t>();
        if (value < 1 || value > kMaxTypeLength) {
            Fail(
                "Length argument must be an integer greater than 0 and less than or equal to "
                "250 in ");
        }
        return value;
    }

    // The first argument's value is not checked: the application's own definitions write 0.
    void CheckBlob(const TExpToken* first, const TExpToken* kind) {
        if (!IsIntegerConstantToken(first)) {
            Fail("First BLOB type argument must be an integer with the value of 1 in ");
        }
        if (!IsIntegerConstantToken(kind)) Fail("BLOB type argument must be an integer in ");
        const std::int32_t value = kind->Read<std::int32_t>();
        if (value < 1 || value > kMaxBlobKind) {
            Fail(
                "BLOB type argument must be an integer greater than 0 and less than or equal to "
                "7 in ");
        }
        // Depends on the BLOB subtypes being numbered directly after fldstMoney: kind 1 gives
        // fldstMoney + 1 and kind 7 gives fldstMoney + 7. This replaces the zero subtype from the
        // keyword table.
        node_.Subtype = static_cast<std::uint8_t>(fldstMoney + value);
        node_.Size = OperandSize(0);
    }

    std::uint16_t code_;
    std::string_view table_;
    std::string_view source_;
    TExpToken& node_;
};

}  // namespace

// Expects node.Type to be set and the arguments to be linked as ParseTypeArguments leaves them.
// For a CAST, the operand must be checked before this call.
void CheckCastArguments(std::uint16_t code, std::string_view table, std::string_view source,
                        TExpToken& node) {
    CastArgumentCheck(code, table, source, node).Run();
}

}  // namespace koralind::engine
