// Functions and aggregates of the expression grammar.

#include <string>

#include "engine/expr/builtin_functions.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/expression_tree.h"
#include "engine/format/field_types.h"

namespace koralind::engine {

namespace {

// The parser calls these only for a word that names a function.
const TBuiltinFunction& FindFunction(std::string_view name) {
    const TBuiltinFunction* function = FindBuiltinFunction(name);
    // The fallback guarantees a valid reference for any name, provided the function table has an
    // UPPER entry.
    return function != nullptr ? *function : *FindBuiltinFunction("UPPER");
}

// The order is tied to the operator codes: ParseExtract adds the index to opExtractYear, so a new
// part must take the same place here and among the codes.
constexpr std::string_view kExtractParts[] = {"YEAR", "MONTH",  "DAY",   "DAYOFWEEK",
                                              "HOUR", "MINUTE", "SECOND"};

}  // namespace

// Steps over the opening parenthesis. The function is looked up again only on failure, to word the
// message.
void TExpressionParser::ExpectFunctionOpen(std::string_view name) {
    if (tokenKind_ == '(') {
        NextToken();
        return;
    }
    const TBuiltinFunction& function = FindFunction(name);
    // JoinedMessage drops the space before "after" for functions whose message is written that
    // way. The text ends in an open quote for FailFound to complete with the token it met.
    FailFound("Left parentheses expected" + std::string(function.JoinedMessage ? "" : " ") +
              "after " + std::string(function.Name) + " keyword, instead found '");
}

void TExpressionParser::ExpectKeyword(std::string_view keyword, std::string_view message) {
    // Relies on FailFound not returning; otherwise the next call would step over the wrong token.
    if (!TokenIs(keyword)) FailFound(message);
    NextToken();
}

void TExpressionParser::ExpectClose(std::string_view message) {
    if (tokenKind_ != ')') FailFound(message);
    NextToken();
}

// Entered with the aggregate's name as the current token. The result type stays unknown at this
// point because it depends on the argument.
ExpressionPtr TExpressionParser::ParseAggregate(std::uint8_t flags, std::string name) {
    ExpressionPtr node = MakeNode(ekFunction, AggregateOpFromName(name), fldUnknown);
    // Copied, not moved, since the messages below still need the name.
    node->Text = name;
    NextToken();
    if (tokenKind_ != '(') {
        FailFound("Left parentheses expectedafter aggregate function '" + name +
                  "', instead found '");
    }
    NextToken();
    // Parsed at the additive level, so a comparison or an AND has to stand in parentheses of its
    // own to appear as the argument.
    AttachOperand(*node, node->First, ParseAdditive(flags));
    ExpectClose("Right parentheses expected after aggregate " + name +
                " function argument, instead found '");
    return node;
}

// The table entry supplies the operator code and a first result type, and its form picks the
// helper for the argument grammar. Each helper starts just after the opening parenthesis, consumes
// the closing one, and hands back the node it was given.
ExpressionPtr TExpressionParser::ParseFunction(std::uint8_t flags, std::string name) {
    const TBuiltinFunction& function = FindFunction(name);
    ExpressionPtr node = MakeNode(ekFunction, function.Op, function.Type);
    // The parameter is empty after this move, so everything below uses function.Name.
    node->Text = std::move(name);
    NextToken();
    ExpectFunctionOpen(function.Name);
    switch (function.Form) {
        case TFunctionForm::Case:
        case TFunctionForm::Abs: {
            AttachOperand(*node, node->First, ParseAdditive(flags));
            ExpectClose("Right parentheses expected after " + std::string(function.Name) +
                        " function argument, instead found '");
            return node;
        }
        case TFunctionForm::Substring:
            return ParseSubstring(flags, std::move(node));
        case TFunctionForm::Replace:
            return ParseReplace(flags, std::move(node));
        case TFunctionForm::Search:
            return ParseSearch(flags, std::move(node));
        case TFunctionForm::Cast:
            return ParseCast(flags, std::move(node));
        case TFunctionForm::Trim:
            return ParseTrim(flags, std::move(node));
        case TFunctionForm::Extract:
            return ParseExtract(flags, std::move(node));
        case TFunctionForm::Round:
            return ParseRound(flags, std::move(node));
        // Leaves the switch, so that the function ends in a return whatever the form is.
        case TFunctionForm::If:
            break;
    }
    return ParseIf(flags, std::move(node));
}

// Operand layout: First is the text, Second the start, and the FOR count is chained behind the
// start. EvaluateSubstring reads them from exactly these places.
ExpressionPtr TExpressionParser::ParseSubstring(std::uint8_t flags, ExpressionPtr node) {
    AttachOperand(*node, node->First, ParseAdditive(flags));
    ExpectKeyword("FROM",
                  "FROM keyword expected after first SUBSTRING function argument, instead found '");
    AttachOperand(*node, node->Second, ParsePrimary(flags));
    if (TokenIs("FOR")) {
        NextToken();
        // Chaining uses the start node's own Second link, so that node cannot have operands
        // itself; the message covers a start that is not a plain constant.
        AttachNext(*node->Second, ParsePrimary(flags),
                   "FROM argument of SUBSTRING function must be an integer constant in ");
    }
    ExpectClose("Right parentheses expected after SUBSTRING function arguments, instead found '");
    return node;
}

ExpressionPtr TExpressionParser::ParseReplace(std::uint8_t flags, ExpressionPtr node) {
    // The search text is written first but stored in Second, because the evaluator expects the
    // text being worked on in First, as with the other functions.
    AttachOperand(*node, node->Second, ParseAdditive(flags));
    ExpectKeyword("WITH",
                  "WITH keyword expected after first REPLACE function argument, instead found '");
    // The replacement is chained behind the search text, which therefore has to be a constant
    // without operands.
    AttachNext(*node->Second, ParseAdditive(flags),
               "Search argument of REPLACE function must be a string constant in ");
    ExpectKeyword("IN",
                  "IN keyword expected after second REPLACE function argument, instead found '");
    AttachOperand(*node, node->First, ParsePrimary(flags));
    ExpectClose("Right parentheses expected after REPLACE function arguments, instead found '");
    return node;
}

// POS and OCCURS: ( search IN x ).
ExpressionPtr TExpressionParser::ParseSearch(std::uint8_t flags, ExpressionPtr node) {
    // The two functions share this grammar, so the operator is used to name the right one in the
    // messages.
    const std::string name = node->Operator == opPos ? "POS" : "OCCURS";
    // Stored in Second although it is read first: First is kept for the text being searched.
    AttachOperand(*node, node->Second, ParseAdditive(flags));
    ExpectKeyword(
        "IN", "IN keyword expected after first " + name + " function argument, instead found '");
    AttachOperand(*node, node->First, ParsePrimary(flags));
    ExpectClose("Right parentheses expected after " + name +
                " function arguments, instead found '");
    return node;
}

ExpressionPtr TExpressionParser::ParseCast(std::uint8_t flags, ExpressionPtr node) {
    // Accepts a full expression, conditions included, unlike most functions, which take an
    // additive one.
    AttachOperand(*node, node->First, ParseExpression(flags));
    ExpectKeyword("AS", "AS keyword expected after first CAST function argument, instead found '");
    // The target type is written into the CAST node itself, and EvaluateCast later takes Type,
    // Size and Scale from there.
    ParseDataType(*node, flags, false);
    ExpectClose("Right parentheses expected after CAST function arguments, instead found '");
    return node;
}

ExpressionPtr TExpressionParser::ParseTrim(std::uint8_t flags, ExpressionPtr node) {
    // The keyword is mandatory and replaces the operator that came from the function table, so
    // EvaluateTrim needs only the operator to know which ends to trim.
    if (TokenIs("LEADING")) {
        node->Operator = opTrimLeading;
    } else if (TokenIs("TRAILING")) {
        node->Operator = opTrimTrailing;
    } else if (TokenIs("BOTH")) {
        node->Operator = opTrimBoth;
    } else {
        FailFound(
            "LEADING, TRAILING, or BOTH keyword expected after TRIM keyword, instead found '");
    }
    NextToken();
    // The character to trim comes first in the text but goes to Second; the string being trimmed
    // goes to First.
    AttachOperand(*node, node->Second, ParsePrimary(flags));
    ExpectKeyword("FROM",
                  "FROM keyword expected after second TRIM function argument, instead found '");
    AttachOperand(*node, node->First, ParseAdditive(flags));
    ExpectClose("Right parentheses expected after TRIM function arguments, instead found '");
    return node;
}

ExpressionPtr TExpressionParser::ParseExtract(std::uint8_t flags, ExpressionPtr node) {
    std::uint8_t op = opNone;
    // The loop ends at the first match, as soon as op is no longer opNone. That requires every
    // part code to differ from opNone.
    for (std::size_t i = 0; i < std::size(kExtractParts) && op == opNone; ++i) {
        // HOUR has index 4 and so becomes opExtractYear + 4; the codes must be consecutive in the
        // order of the table.
        if (TokenIs(kExtractParts[i])) op = static_cast<std::uint8_t>(opExtractYear + i);
    }
    if (op == opNone) {
        FailFound(
            "YEAR, MONTH, DAY, DAYOFWEEK, HOUR, MINUTE, or SECOND keyword expected after EXTRACT "
            "keyword, instead found '");
    }
    // Replaces the table's operator with the one for the chosen part, which is what ExtractPart
    // tests.
    node->Operator = op;
    NextToken();
    ExpectKeyword("FROM",
                  "FROM keyword expected after second EXTRACT function argument, instead found '");
    AttachOperand(*node, node->First, ParsePrimary(flags));
    ExpectClose("Right parentheses expected after EXTRACT function arguments, instead found '");
    return node;
}

ExpressionPtr TExpressionParser::ParseRound(std::uint8_t flags, ExpressionPtr node) {
    AttachOperand(*node, node->First, ParseAdditive(flags));
    // TO is optional. Without it Second stays null, and EvaluateRound takes that as 0 places.
    if (TokenIs("TO")) {
        NextToken();
        AttachOperand(*node, node->Second, ParseAdditive(flags));
    }
    ExpectClose("Right parentheses expected after ROUND function arguments, instead found '");
    return node;
}

ExpressionPtr TExpressionParser::ParseIf(std::uint8_t flags, ExpressionPtr node) {
    // The condition may be a full logical expression, while both branches are additive ones.
    // Condition, THEN and ELSE values go to First, Second and Third, where EvaluateFunction picks
    // one branch.
    AttachOperand(*node, node->First, ParseExpression(flags));
    ExpectKeyword("THEN",
                  "THEN keyword expected after first IF function argument, instead found '");
    AttachOperand(*node, node->Second, ParseAdditive(flags));
    ExpectKeyword("ELSE",
                  "ELSE keyword expected after second IF function argument, instead found '");
    AttachOperand(*node, node->Third, ParseAdditive(flags));
    ExpectClose("Right parentheses expected after IF function arguments, instead found '");
    return node;
}

}  // namespace koralind::engine
