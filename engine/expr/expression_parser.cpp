// The grammar of the expression language, from OR down to the primaries. Functions and data
// types are in expression_function_parser.cpp.

#include "engine/expr/expression_parser.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/path_helpers.h"
#include "engine/base/string_helpers.h"
#include "engine/expr/builtin_functions.h"
#include "engine/expr/constant_list.h"
#include "engine/expr/expression_tree.h"
#include "engine/expr/sub_query_source.h"
#include "engine/format/field_types.h"
#include "platform/date_time.h"
#include "platform/format_settings.h"
#include "platform/number_text.h"

namespace koralind::engine {

namespace {

// A bare word that names a built-in function is always the function.
bool IsFunctionName(std::string_view word) {
    return FindBuiltinFunction(word) != nullptr;
}

// Literal numbers read with "." whatever the language's decimal separator.
const platform::FormatSettings& LiteralFormat() {
    static const platform::FormatSettings settings{};
    return settings;
}

// Whether text is a well-formed number too large for a double. The standard reading also
// calls a number too close to zero out of range; the platform's takes that for zero.
bool PastDoubleRange(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    return read.ec == std::errc::result_out_of_range && read.ptr == end &&
           !platform::TryStrToFloat(text, value, LiteralFormat());
}

void AttachParsed(TExpToken& parent, TExpToken*& slot, ExpressionPtr child) {
    slot = child.release();
    slot->Parent = &parent;
}

// The depth of a tree, walked without recursion. The items of an IN list hang one below the
// other through Second, but every walker follows that chain in a loop, so they count as one level.
int TreeDepth(const TExpToken& root) {
    int deepest = 0;
    std::vector<std::pair<const TExpToken*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        const bool list =
            node->Kind == ekPredicate && (node->Operator == opIn || node->Operator == opNotIn);
        for (const TExpToken* operand : {node->First, node->Third}) {
            if (operand != nullptr) pending.emplace_back(operand, depth + 1);
        }
        if (list) {
            for (const TExpToken* item = node->Second; item != nullptr; item = item->Second) {
                if (item->First != nullptr) pending.emplace_back(item->First, depth + 2);
                if (item->Third != nullptr) pending.emplace_back(item->Third, depth + 2);
                deepest = std::max(deepest, depth + 1);
            }
        } else if (node->Second != nullptr) {
            pending.emplace_back(node->Second, depth + 1);
        }
    }
    return deepest;
}

}  // namespace

ExpressionPtr TExpressionParser::MakeNode(std::uint8_t kind, std::uint8_t op,
                                          std::uint8_t type) const {
    ExpressionPtr node(NewExpToken().release());
    node->Kind = kind;
    node->Operator = op;
    node->Type = type;
    return node;
}

void TExpressionParser::AttachNext(TExpToken& holder, ExpressionPtr next,
                                   std::string_view refusal) const {
    if (holder.Second != nullptr) Fail(refusal);
    AttachParsed(holder, holder.Second, std::move(next));
}

ExpressionPtr TExpressionParser::ParseExpression(std::uint8_t flags) {
    ExpressionPtr left = ParseAnd(flags);
    while (TokenIs("OR")) {
        ExpressionPtr node = MakeNode(ekBinary, opOr, fldBoolean);
        node->Text = TokenText();
        NextToken();
        AttachParsed(*node, node->First, std::move(left));
        AttachParsed(*node, node->Second, ParseAnd(flags));
        left = std::move(node);
    }
    if (TreeDepth(*left) > kMaxTreeDepth) Fail("Expression nested too deeply in ");
    return left;
}

ExpressionPtr TExpressionParser::ParseAnd(std::uint8_t flags) {
    ExpressionPtr left = ParseNot(flags);
    while (TokenIs("AND")) {
        ExpressionPtr node = MakeNode(ekBinary, opAnd, fldBoolean);
        node->Text = TokenText();
        NextToken();
        AttachParsed(*node, node->First, std::move(left));
        AttachParsed(*node, node->Second, ParseNot(flags));
        left = std::move(node);
    }
    return left;
}

ExpressionPtr TExpressionParser::ParseNot(std::uint8_t flags) {
    if (!TokenIs("NOT")) return ParseComparison(flags);
    ExpressionPtr node = MakeNode(ekUnary, opNot, fldBoolean);
    node->Text = TokenText();
    NextToken();
    AttachParsed(*node, node->First, ParseComparison(flags));
    return node;
}

// A comparison holds at most one operator: "a = b = c" stops before the second "=". The two
// characters of "<>", "<=" and ">=" are separate tokens, so blanks may stand between them.
ExpressionPtr TExpressionParser::ParseComparison(std::uint8_t flags) {
    ExpressionPtr left = ParseAdditive(flags);
    if (TokenIs("BETWEEN") || TokenIs("LIKE") || TokenIs("IN") || TokenIs("IS") || TokenIs("NOT")) {
        if ((flags & pfExtendedPredicates) == 0) {
            Fail("Extended predicate operators (LIKE, BETWEEN, IN, IS NULL) are not allowed in ");
        }
        return ParsePredicate(flags, std::move(left));
    }
    if (tokenKind_ != '=' && tokenKind_ != '<' && tokenKind_ != '>') return left;
    ExpressionPtr node = MakeNode(ekBinary, opEqual, fldBoolean);
    node->Text = TokenText();
    const std::uint8_t first = tokenKind_;
    NextToken();
    if (first == '<' && tokenKind_ == '>') {
        node->Operator = opNotEqual;
    } else if (first != '=' && tokenKind_ == '=') {
        node->Operator = first == '<' ? opLessEqual : opGreaterEqual;
    } else if (first != '=') {
        node->Operator = first == '<' ? opLess : opGreater;
    }
    if (node->Operator == opNotEqual || node->Operator == opLessEqual ||
        node->Operator == opGreaterEqual) {
        node->Text += " " + TokenText();
        NextToken();
    }
    AttachParsed(*node, node->First, std::move(left));
    AttachParsed(*node, node->Second, ParseAdditive(flags));
    return node;
}

ExpressionPtr TExpressionParser::ParsePredicate(std::uint8_t flags, ExpressionPtr left) {
    ExpressionPtr node = MakeNode(ekPredicate, opNone, fldBoolean);
    node->Text = TokenText();
    AttachParsed(*node, node->First, std::move(left));
    if (TokenIs("IS")) return ParseIsNull(std::move(node));
    bool negated = false;
    if (TokenIs("NOT")) {
        negated = true;
        NextToken();
        if (!TokenIs("BETWEEN") && !TokenIs("LIKE") && !TokenIs("IN")) {
            Fail("Unknown or unexpected symbol '" + TokenText() + "' in ");
        }
        node->Text = TokenIs("BETWEEN") ? node->Text + " " + TokenText() : TokenText();
    }
    if (TokenIs("IN")) return ParseInList(flags, std::move(node), negated);
    const bool between = TokenIs("BETWEEN");
    node->Operator =
        between ? (negated ? opNotBetween : opBetween) : (negated ? opNotLike : opLike);
    NextToken();
    AttachParsed(*node, node->Second, ParseAdditive(flags));
    if (between) {
        if (!TokenIs("AND"))
            FailFound("Expected AND operator in BETWEEN operator, instead found '");
        NextToken();
        AttachNext(*node->Second, ParseAdditive(flags),
                   "Constant expression expected after " +
                       std::string(negated ? "NOT BETWEEN" : "BETWEEN") +
                       " operator, instead found '" + node->Second->Text + "' in ");
    }
    return node;
}

ExpressionPtr TExpressionParser::ParseIsNull(ExpressionPtr node) {
    std::string text = node->Text;
    NextToken();
    bool negated = false;
    if (TokenIs("NOT")) {
        negated = true;
        text += " " + TokenText();
        NextToken();
    }
    if (!TokenIs("NULL")) Fail("Unknown or unexpected symbol '" + TokenText() + "' found in ");
    text += " " + TokenText();
    NextToken();
    node->Kind = ekBinary;
    node->Operator = negated ? opNotEqual : opEqual;
    node->Text = std::move(text);
    ExpressionPtr null = MakeNode(ekConstant, opNone, fldUnknown);
    null->Text = "NULL";
    null->IsNull = true;
    AttachParsed(*node, node->Second, std::move(null));
    return node;
}

ExpressionPtr TExpressionParser::ParseInList(std::uint8_t flags, ExpressionPtr node, bool negated) {
    NextToken();
    if (tokenKind_ != '(') {
        FailFound(negated ? "Expected left parentheses for IN operator, instead found '"
                          : "Expected left parentheses after IN operator, instead found '");
    }
    NextToken();
    if (TokenIs("SELECT")) {
        if ((flags & pfSubSelects) == 0 || owner_ == nullptr) {
            Fail("Sub-select queries are not allowed in ");
        }
        node->Operator = negated ? opNotInSubSelect : opInSubSelect;
        ExpressionPtr select = MakeNode(ekSubSelect, opNone, fldUnknown);
        select->Text = TokenText();
        select->SubQuery = owner_->ParseSubQuery(*this, flags);
        AttachParsed(*node, node->Second, std::move(select));
    } else {
        node->Operator = negated ? opNotIn : opIn;
        ParseInItems(flags, *node, negated);
    }
    if (tokenKind_ != ')')
        FailFound("Expected right parentheses after IN operator, instead found '");
    NextToken();
    return node;
}

namespace {

// The constant of an item the list of constants can hold, or nil: a constant that is no
// parameter, or a number after a sign.
const TExpToken* ListConstant(const TExpToken& item) {
    const auto constant = [](const TExpToken* node) {
        return node != nullptr && node->Kind == ekConstant && !node->IsParameter;
    };
    if (constant(&item)) return &item;
    const bool signedNumber =
        item.Kind == ekUnary && (item.Operator == opNegate || item.Operator == opPlusSign) &&
        constant(item.First) && (item.First->Type == fldInteger || item.First->Type == fldFloat);
    return signedNumber ? item.First : nullptr;
}

}  // namespace

// The items go into one list of constants while they are constants; the first that is not
// turns the items before it into the nodes the grammar makes, and the list goes on as a chain
// through Second.
void TExpressionParser::ParseInItems(std::uint8_t flags, TExpToken& node, bool negated) {
    auto constants = std::make_shared<TConstantList>();
    // A search's list of found ids holds up to the whole table: grown step by step, it was copied
    // and its fresh memory faulted in again at every doubling. The commas up to the first ")"
    // count the items of a plain list; any other list only reserves more or less than it needs.
    const std::string_view items = std::string_view(text_).substr(
        tokenStart_, std::min(text_.find(')', tokenStart_), text_.size()) - tokenStart_);
    constants->Reserve(static_cast<std::size_t>(std::count(items.begin(), items.end(), ',')) + 1,
                       items.size());
    ExpTokenPtr scratch = NewExpToken();
    TExpToken* last = nullptr;
    for (bool more = true; more;) {
        if (last != nullptr) {
            AttachNext(*last, ParseAdditive(flags),
                       "Constant expression expected after " +
                           std::string(negated ? "NOT IN" : "IN") + " operator, instead found '" +
                           last->Text + "' in ");
            last = last->Second;
        } else if (!TakeConstantItem(*constants, *scratch)) {
            ExpressionPtr item = ParseAdditive(flags);
            if (const TExpToken* constant = ListConstant(*item)) {
                constants->Add(*constant,
                               constant == item.get() ? std::uint8_t{opNone} : item->Operator);
            } else {
                last = ChainItems(node, *constants, std::move(item));
            }
        }
        more = tokenKind_ == ',';
        if (more) NextToken();
    }
    if (last == nullptr) node.Constants = std::move(constants);
}

// A number, string or character code standing alone up to the next "," or ")" goes into list
// without a node of its own (scratch holds it on the way); anything else is left to the grammar,
// and the tokenizer goes back to where the item started.
bool TExpressionParser::TakeConstantItem(TConstantList& list, TExpToken& scratch) {
    if (nesting_ >= kMaxNesting) return false;
    if (tokenKind_ == tkInteger && TakePlainInteger(list)) return true;
    const TTokenState start = SaveTokenState();
    std::uint8_t sign = opNone;
    if (tokenKind_ == '+' || tokenKind_ == '-') {
        sign = tokenKind_ == '-' ? opNegate : opPlusSign;
        NextToken();
    }
    scratch.Reset();
    if (tokenKind_ == tkInteger || tokenKind_ == tkFloat) {
        ReadNumber(scratch);
    } else if (sign == opNone && tokenKind_ == tkString) {
        ReadStringConstant(scratch);
    } else if (sign == opNone && tokenKind_ == tkCharCode) {
        ReadCharCode(scratch);
    } else {
        RestoreTokenState(start);
        return false;
    }
    NextToken();
    if (tokenKind_ != ',' && tokenKind_ != ')') {
        RestoreTokenState(start);
        return false;
    }
    list.Add(scratch, sign);
    return true;
}

// The items of a search's list of found ids are digits alone up to the next "," or ")": they go
// from the text straight into the list, without the token's text, the scratch node and the look
// ahead of the general way, which took most of the time of parsing a list of 100,000 ids. Up to
// nine digits always fit 32 bits; a longer number, a sign or a comment goes the general way.
bool TExpressionParser::TakePlainInteger(TConstantList& list) {
    constexpr std::size_t kDigitsThatFit = 9;
    const std::string_view digits =
        std::string_view(text_).substr(tokenStart_, position_ - tokenStart_);
    if (digits.size() > kDigitsThatFit) return false;
    const unsigned char follower = At(BlanksEnd(position_));
    if (follower != ',' && follower != ')') return false;
    std::int32_t value = 0;
    for (const char digit : digits) value = value * 10 + (digit - '0');
    list.AddInteger(digits, value);
    NextToken();
    return true;
}

// The constants taken so far become nodes, in front of item, the first item that is none.
TExpToken* TExpressionParser::ChainItems(TExpToken& node, const TConstantList& list,
                                         ExpressionPtr item) const {
    TExpToken* last = &node;
    auto attach = [&](ExpressionPtr next) {
        TExpToken* const added = next.get();
        AttachParsed(*last, last->Second, std::move(next));
        last = added;
    };
    for (std::size_t i = 0; i < list.Count(); ++i) {
        ExpressionPtr constant = MakeNode(ekConstant, opNone, fldUnknown);
        list.Load(i, *constant);
        if (list.Sign(i) != opNone) {
            ExpressionPtr sign = MakeNode(ekUnary, list.Sign(i), constant->Type);
            sign->Text = list.Text(i);
            AttachParsed(*sign, sign->First, std::move(constant));
            constant = std::move(sign);
        }
        attach(std::move(constant));
    }
    attach(std::move(item));
    return last;
}

ExpressionPtr TExpressionParser::ParseAdditive(std::uint8_t flags) {
    ExpressionPtr left = ParseMultiplicative(flags);
    while (tokenKind_ == '+' || tokenKind_ == '-' || tokenKind_ == '|') {
        const std::uint8_t op = tokenKind_ == '-' ? opSubtract : opAdd;
        std::string text = TokenText();
        if (tokenKind_ == '|') {
            NextToken();
            if (tokenKind_ != '|') {
                FailFound(
                    "Second concatenation symbol '|' expected after first concatentation symbol, "
                    "instead found '");
            }
            text = "||";
        }
        NextToken();
        ExpressionPtr node = MakeNode(ekBinary, op, left->Type);
        node->Text = std::move(text);
        AttachParsed(*node, node->First, std::move(left));
        AttachParsed(*node, node->Second, ParseMultiplicative(flags));
        left = std::move(node);
    }
    return left;
}

ExpressionPtr TExpressionParser::ParseMultiplicative(std::uint8_t flags) {
    ExpressionPtr left = ParseUnary(flags);
    while (tokenKind_ == '*' || tokenKind_ == '/') {
        ExpressionPtr node =
            MakeNode(ekBinary, tokenKind_ == '*' ? opMultiply : opDivide, left->Type);
        node->Text = TokenText();
        NextToken();
        AttachParsed(*node, node->First, std::move(left));
        AttachParsed(*node, node->Second, ParseUnary(flags));
        left = std::move(node);
    }
    return left;
}

// A sign applies to a primary, so a second sign in a row is refused as an unexpected symbol.
ExpressionPtr TExpressionParser::ParseUnary(std::uint8_t flags) {
    if (tokenKind_ != '+' && tokenKind_ != '-') return ParsePrimary(flags);
    ExpressionPtr node = MakeNode(ekUnary, tokenKind_ == '-' ? opNegate : opPlusSign, 0);
    node->Text = TokenText();
    NextToken();
    AttachParsed(*node, node->First, ParsePrimary(flags));
    node->Type = node->First->Type;
    return node;
}

// Every descent into a deeper level of the grammar (parentheses, function arguments) passes
// through a primary; text nested deeper than this is refused before it exhausts the stack.
ExpressionPtr TExpressionParser::ParsePrimary(std::uint8_t flags) {
    if (nesting_ >= kMaxNesting) Fail("Expression nested too deeply in ");
    ++nesting_;
    struct LeaveLevel {
        int& nesting;
        ~LeaveLevel() { --nesting; }
    } leave{nesting_};
    return ParsePrimaryToken(flags);
}

ExpressionPtr TExpressionParser::ParsePrimaryToken(std::uint8_t flags) {
    switch (tokenKind_) {
        case tkSymbol:
            return ParseSymbol(flags);
        case tkBracketed:
        case tkString:
            return ParseNameOrString(flags);
        case tkCharCode:
            return ParseCharCode();
        case tkInteger:
        case tkFloat:
            return ParseNumber();
        case '(': {
            NextToken();
            ExpressionPtr inner = ParseExpression(flags);
            if (tokenKind_ != ')') FailFound("Right parentheses expected, instead found '");
            NextToken();
            return inner;
        }
        case '*': {
            if ((flags & pfAllColumns) == 0) Fail("* (all columns) symbol is not allowed in ");
            ExpressionPtr column = MakeNode(ekColumn, opNone, fldUnknown);
            column->Text = "*";
            column->ColumnName = "*";
            NextToken();
            return column;
        }
        case '?': {
            if ((flags & pfParameters) == 0) Fail("Parameters are not allowed in ");
            ExpressionPtr parameter = MakeNode(ekConstant, opNone, fldUnknown);
            parameter->Text = "?";
            parameter->IsParameter = true;
            NextToken();
            return parameter;
        }
        default:
            Fail("Unknown or unexpected symbol '" + TokenText() + "' found in ");
    }
}

ExpressionPtr TExpressionParser::ParseSymbol(std::uint8_t flags) {
    std::string word = TokenText();
    if (AggregateOpFromName(word) != opNone) {
        if ((flags & pfAggregates) == 0) Fail("Aggregate functions are not allowed in ");
        return ParseAggregate(flags, std::move(word));
    }
    if (IsFunctionName(word)) return ParseFunction(flags, std::move(word));
    if (ExpressionPtr constant = ParseConstantKeyword(word)) return constant;
    NextToken();
    if (tokenKind_ == '(') Fail("Unknown or unexpected function '" + word + "' found in ");
    if (tokenKind_ == '.') return ParseColumnAfterDot(flags, std::move(word));
    ExpressionPtr column = MakeNode(ekColumn, opNone, fldUnknown);
    column->Text = word;
    column->ColumnName = std::move(word);
    return column;
}

// A bracketed name is a column; a quoted string a constant. Either, followed by ".", is the
// correlation name of a column.
ExpressionPtr TExpressionParser::ParseNameOrString(std::uint8_t flags) {
    std::string text = TokenText();
    ExpressionPtr node;
    if (tokenKind_ == tkString) {
        node = ParseStringConstant();
    } else {
        NextToken();
    }
    if (tokenKind_ == '.') return ParseColumnAfterDot(flags, std::move(text));
    if (node) return node;
    node = MakeNode(ekColumn, opNone, fldUnknown);
    node->Text = text;
    node->ColumnName = std::move(text);
    return node;
}

ExpressionPtr TExpressionParser::ParseColumnAfterDot(std::uint8_t flags, std::string qualifier) {
    NextToken();
    std::string name;
    if (tokenKind_ == '*') {
        if ((flags & pfAllColumns) == 0) Fail("* (all columns) symbol is not allowed in ");
        name = "*";
    } else if (tokenKind_ == tkSymbol || tokenKind_ == tkString || tokenKind_ == tkBracketed) {
        name = TokenText();
    } else {
        FailFound(
            "Symbol or string expression expected after table correlation name separator '.', "
            "instead found '");
    }
    NextToken();
    ExpressionPtr column = MakeNode(ekColumn, opNone, fldUnknown);
    column->Text = qualifier + "." + name;
    column->TableName = TableNameFromPath(qualifier);
    column->ColumnName = std::move(name);
    return column;
}

// TRUE, FALSE, NULL and the current date and time; nothing for any other word.
ExpressionPtr TExpressionParser::ParseConstantKeyword(std::string_view word) {
    ExpressionPtr node = MakeNode(ekConstant, opNone, fldUnknown);
    node->Text = word;
    if (TokenIs("TRUE") || TokenIs("FALSE")) {
        node->Type = fldBoolean;
        node->SetDataSize(2);
        node->Write<std::int16_t>(TokenIs("TRUE") ? 1 : 0);
    } else if (TokenIs("NULL")) {
        node->IsNull = true;
    } else if (TokenIs("CURRENT_DATE") || TokenIs("CURRENT_TIME") || TokenIs("CURRENT_TIMESTAMP")) {
        const platform::TTimeStamp now = platform::DateTimeToTimeStamp(platform::Now());
        if (TokenIs("CURRENT_DATE")) {
            node->Type = fldDate;
            node->SetDataSize(4);
            node->Write<std::int32_t>(now.Date);
        } else if (TokenIs("CURRENT_TIME")) {
            node->Type = fldTime;
            node->SetDataSize(4);
            node->Write<std::int32_t>(now.Time);
        } else {
            node->Type = fldTimestamp;
            node->SetDataSize(8);
            node->Write<double>(platform::TimeStampToMSecs(now));
        }
    } else {
        return nullptr;
    }
    NextToken();
    return node;
}

ExpressionPtr TExpressionParser::ParseStringConstant() {
    ExpressionPtr node = MakeNode(ekConstant, opNone, fldString);
    ReadStringConstant(*node);
    NextToken();
    return node;
}

// An empty quoted string is the NULL constant (size 1, no characters).
void TExpressionParser::ReadStringConstant(TExpToken& node) const {
    node.Kind = ekConstant;
    node.Type = fldString;
    node.Text = TokenText();
    node.SetString(node.Text);
    node.IsNull = node.Text.empty();
}

ExpressionPtr TExpressionParser::ParseCharCode() {
    ExpressionPtr node = MakeNode(ekConstant, opNone, fldString);
    ReadCharCode(*node);
    NextToken();
    return node;
}

// "#n": the one character of code n (0 to 255), written in UTF-8.
void TExpressionParser::ReadCharCode(TExpToken& node) const {
    const std::string text = TokenText();
    std::int32_t code = -1;
    if (text.size() < 2 || !platform::TryStrToInt(std::string_view(text).substr(1), code) ||
        code < 0 || code > 255) {
        Fail("Character constants (#) must be within the range of 0 to 255 in ");
    }
    std::string character;
    if (code < 0x80) {
        character.push_back(static_cast<char>(code));
    } else {
        character.push_back(static_cast<char>(0xC0 | (code >> 6)));
        character.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
    node.Kind = ekConstant;
    node.Type = fldString;
    node.Text = text.substr(1);
    node.SetDataSize(static_cast<std::int32_t>(character.size()) + 1);
    std::memcpy(node.Data(), character.data(), character.size());
}

ExpressionPtr TExpressionParser::ParseNumber() {
    ExpressionPtr node = MakeNode(ekConstant, opNone, fldUnknown);
    ReadNumber(*node);
    NextToken();
    return node;
}

void TExpressionParser::ReadNumber(TExpToken& node) const {
    node.Kind = ekConstant;
    node.Text = TokenText();
    const std::string& text = node.Text;
    if (tokenKind_ == tkInteger) {
        // Integer constants are 32-bit: a longer one is a mistake in the expression, reported as
        // every other one is (10051 in a filter, 11949 in SQL), not as a conversion failure of
        // the platform.
        std::int32_t value = 0;
        if (!platform::TryStrToInt(text, value))
            FailFound(
                "Integer constant must be within the range of -2147483648 to 2147483647, "
                "instead found '");
        node.Type = fldInteger;
        node.SetDataSize(4);
        node.Write<std::int32_t>(value);
    } else {
        // A float constant past the range of a double (1e400) is refused as an integer one is;
        // one that is no number at all (1.2.3) stays the platform's conversion error.
        if (PastDoubleRange(text))
            FailFound(
                "Floating-point constant must be within the range of -1.7976931348623157E308 to "
                "1.7976931348623157E308, instead found '");
        node.Type = fldFloat;
        node.SetDataSize(8);
        node.Write<double>(platform::StrToFloat(text, LiteralFormat()));
    }
}

}  // namespace koralind::engine
