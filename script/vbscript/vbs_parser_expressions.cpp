/*
 * Parses expressions by operator precedence. Expression starts at the loosest level, Level calls
 * itself for the next tighter one, and the chain ends in Postfix and Primary, which read an
 * operand with its member accesses and calls. A finished step leaves the cursor on the first token
 * it did not use, where its caller goes on. An operand that was read too early waits in pending_,
 * and Primary hands it out before it looks at any token.
 */
#include "script/vbscript/vbs_parser_internal.h"

namespace koralind::script::vbscript {

// Separators may follow the expression: "1 + 2 :" parses, but "1 + 2 : 3" fails at the 3.
ExprPtr Parser::SingleExpression() {
    ExprPtr expr = Expression();
    SkipSeparators();
    if (!At(TokenKind::EndOfText)) Fail(kErrExpectedEndOfStatement);
    return expr;
}

ExprPtr Parser::Expression() {
    // Parentheses count twice, here and in Primary, while a call argument counts once. In Eval
    // text 99 nested pairs reach depth 199 and pass; with 100 pairs the innermost Expression would
    // be level 201 and is refused.
    Nesting nesting(*this);
    return Level(kImp);
}

// Tells whether the token is a binary operator of this level. op may be written even when the
// answer is false, so it has meaning only after true.
bool Parser::BinaryAt(int level, const Token& token, Op& op) {
    const bool sym = token.kind == TokenKind::Symbol;
    // The token must be a symbol, so a literal with the same text is not taken for an operator.
    const auto is = [&](const char* text) { return sym && token.text == text; };
    switch (level) {
        case kImp:
            op = Op::Imp;
            return token.keyword == Keyword::Imp;
        case kEqv:
            op = Op::Eqv;
            return token.keyword == Keyword::Eqv;
        case kXor:
            op = Op::Xor;
            return token.keyword == Keyword::Xor;
        case kOr:
            op = Op::Or;
            return token.keyword == Keyword::Or;
        case kAnd:
            op = Op::And;
            return token.keyword == Keyword::And;
        case kCompare:
            if (token.keyword == Keyword::Is && token.kind == TokenKind::Keyword) {
                op = Op::Is;
                return true;
            }
            if (is("="))
                op = Op::Eq;
            else if (is("<>"))
                op = Op::Ne;
            else if (is("<"))
                op = Op::Lt;
            else if (is(">"))
                op = Op::Gt;
            else if (is("<="))
                op = Op::Le;
            else if (is(">="))
                op = Op::Ge;
            else
                return false;
            return true;
        case kCat:
            op = Op::Cat;
            return is("&");
        case kAdd:
            if (is("+"))
                op = Op::Add;
            else if (is("-"))
                op = Op::Sub;
            else
                return false;
            return true;
        case kMod:
            op = Op::Mod;
            return token.keyword == Keyword::Mod && token.kind == TokenKind::Keyword;
        case kIntDiv:
            op = Op::IntDiv;
            return is("\\");
        case kMul:
            if (is("*"))
                op = Op::Mul;
            else if (is("/"))
                op = Op::Div;
            else
                return false;
            return true;
        case kPow:
            op = Op::Pow;
            return is("^");
        default:
            return false;
    }
}

ExprPtr Parser::Level(int level) {
    if (level == kNot) {
        // Not binds looser than comparison, so "Not a = b" negates the whole of a = b. A pending
        // operand stands before the cursor, so a Not found there cannot be its prefix.
        if (Is(Keyword::Not) && !pending_) {
            Nesting nesting(*this);
            auto node = Node<UnaryExpr>(Cur());
            Advance();
            node->op = Op::Not;
            node->operand = Level(kNot);
            return node;
        }
        return Level(kCompare);
    }
    if (level == kNeg) {
        // In "Foo (a) - 1" the (a) is pending and the cursor is on the minus, which has to be a
        // subtraction. Without the pending_ test it would be read as a sign, giving -(a) with the
        // 1 left over.
        if ((IsSymbol("-") || IsSymbol("+")) && !pending_) {
            // A run of signs such as - - - x recurses without passing through Expression, so it is
            // counted here.
            Nesting nesting(*this);
            const bool negate = IsSymbol("-");
            auto node = Node<UnaryExpr>(Cur());
            Advance();
            ExprPtr operand = Level(kNeg);
            // A plus leaves no node behind: +x gives the same tree as x.
            if (!negate) return operand;
            node->op = Op::Neg;
            node->operand = std::move(operand);
            return node;
        }
        return Postfix();
    }
    // The loop makes each level group from the left: 10 - 3 - 2 becomes (10 - 3) - 2, which is 5,
    // and 2 ^ 3 ^ 2 becomes (2 ^ 3) ^ 2, which is 64.
    ExprPtr left = Level(level + 1);
    Op op;
    while (BinaryAt(level, Cur(), op)) {
        auto node = Node<BinaryExpr>(Cur());
        Advance();
        node->op = op;
        node->left = std::move(left);
        node->right = Level(level + 1);
        left = std::move(node);
    }
    return left;
}

// Wraps the operand from the inside out: a.b(1)(2) becomes a member access, then a call with 1,
// then a call of that result with 2.
ExprPtr Parser::Postfix() {
    ExprPtr expr = Primary();
    while (true) {
        if (IsSymbol(".")) {
            auto node = Node<MemberExpr>(Cur());
            Advance();
            node->name = MemberName();
            node->key = NameKey(node->name);
            node->object = std::move(expr);
            expr = std::move(node);
        } else if (IsSymbol("(")) {
            auto node = Node<CallExpr>(Cur());
            Advance();
            ArgumentsInParens(node->args);
            // In (f)(x) and Call ((f)) (x) the parentheses only group the callee.
            while (expr->kind == ExprKind::Paren) {
                // The move assignment releases inner before it destroys the old ParenExpr, so the
                // callee outlives its wrapper.
                expr = std::move(static_cast<ParenExpr&>(*expr).inner);
            }
            node->callee = std::move(expr);
            expr = std::move(node);
        } else {
            return expr;
        }
    }
}

// A left-out argument becomes a null entry, also at the end: "()" gives no arguments, "(a,)" gives
// a and null, and "(,)" gives two nulls.
void Parser::ArgumentsInParens(std::vector<ExprPtr>& args) {
    if (AcceptSymbol(")")) return;
    while (true) {
        if (IsSymbol(",") || IsSymbol(")")) {
            args.push_back(nullptr);
        } else {
            args.push_back(Expression());
        }
        if (AcceptSymbol(")")) return;
        ExpectSymbol(",", kErrExpectedRParen);
    }
}

ExprPtr Parser::Primary() {
    // The move leaves pending_ null, so the operand is handed out once. The cursor stays put, as
    // it is already past that operand.
    if (pending_) return std::move(pending_);
    // The reference outlives Advance, which moves only the index and leaves the token list
    // unchanged.
    const Token& at = Cur();
    switch (at.kind) {
        case TokenKind::Literal: {
            auto node = Node<LiteralExpr>(at);
            node->value = at.value;
            Advance();
            return node;
        }
        case TokenKind::Identifier: {
            auto node = Node<NameExpr>(at);
            node->name = at.text;
            node->key = NameKey(at.text);
            Advance();
            return node;
        }
        case TokenKind::Keyword:
            return KeywordPrimary(at);
        case TokenKind::Symbol:
            if (at.text == "(") {
                Nesting nesting(*this);
                auto node = Node<ParenExpr>(at);
                Advance();
                node->inner = Expression();
                ExpectSymbol(")", kErrExpectedRParen);
                return node;
            }
            // A leading dot, as in .Name inside With, leaves object null. Postfix then adds any
            // further members or calls.
            if (at.text == ".") {
                auto node = Node<MemberExpr>(at);
                Advance();
                node->name = MemberName();
                node->key = NameKey(node->name);
                return node;
            }
            Fail(kErrExpectedExpression);
        default:
            Fail(kErrExpectedExpression);
    }
}

ExprPtr Parser::KeywordPrimary(const Token& at) {
    auto literal = [&](platform::Variant value) {
        auto node = Node<LiteralExpr>(at);
        node->value = std::move(value);
        Advance();
        return node;
    };
    switch (at.keyword) {
        case Keyword::True:
            return literal(platform::Variant(true));
        case Keyword::False:
            return literal(platform::Variant(false));
        case Keyword::Empty:
            return literal(platform::Variant());
        case Keyword::Null:
            return literal(platform::Variant::Null());
        case Keyword::Nothing:
            return literal(platform::Variant::FromDispatch(nullptr));
        case Keyword::Me: {
            // At top level Me may stand in code that Execute runs inside a method.
            if (proc_ != nullptr && proc_->owner == nullptr) Fail(kErrInvalidMe);
            // Built by hand because Node default-constructs its type, while a plain Expr is given
            // its kind here.
            auto node = std::make_unique<Expr>(ExprKind::Me);
            node->line = at.line;
            node->column = at.column;
            Advance();
            return node;
        }
        case Keyword::New: {
            auto node = Node<NewExpr>(at);
            Advance();
            // The class is not looked up here, so it may be declared further down in the text.
            node->className = Identifier();
            node->key = NameKey(node->className);
            return node;
        }
        default:
            Fail(kErrExpectedExpression);
    }
}

}  // namespace koralind::script::vbscript
