/*
 * Parses VBScript statements by recursive descent and builds the tree nodes for them. Statement()
 * picks a method by the current token; compound statements read their bodies through
 * BlockUntilEnd, which calls Statement() again and leaves the closing word for its caller to
 * check. Single-line statements are ended by Finish, while the block statements call EndStatement
 * themselves after their header and after their closing words. The methods share the token
 * position, the current procedure in proc_, and the counters doDepth_, forDepth_ and oneLineIf_,
 * which must be lowered again once a body is read.
 */
#include "script/vbscript/vbs_parser_internal.h"

namespace koralind::script::vbscript {

// Lists the words that close or split some block, not the ones that fit the block being read. A
// stray Wend in a Do body therefore ends that body, and it is the Do's own check for Loop that
// turns it away.
bool Parser::AtTerminator() const {
    return Is(Keyword::End) || Is(Keyword::Else) || Is(Keyword::ElseIf) || Is(Keyword::Case) ||
           Is(Keyword::Loop) || Is(Keyword::Next) || Is(Keyword::Wend) || At(TokenKind::EndOfText);
}

// Returns an empty block when a terminator comes first. The terminator is left as the current
// token, since the caller decides whether it is the right one.
Block Parser::BlockUntilEnd() {
    Block block;
    SkipSeparators();
    while (!AtTerminator()) {
        block.push_back(Statement());
        SkipSeparators();
    }
    return block;
}

StmtPtr Parser::Statement() {
    // Lives until StatementBody returns, so it spans the statements nested inside this one.
    Nesting nesting(*this);
    // Nodes are still built from this reference after Advance() has moved on, so a token must stay
    // in place while later ones are read.
    const Token& at = Cur();
    StmtPtr stmt = StatementBody(at);
    return stmt;
}

StmtPtr Parser::StatementBody(const Token& at) {
    if (At(TokenKind::Keyword)) {
        switch (Cur().keyword) {
            case Keyword::Dim:
                Advance();
                return Finish(DimStatement(at));
            case Keyword::ReDim:
                return Finish(ReDimStatement());
            case Keyword::Const:
                // The statement that goes into the block is what HoistConstant returns, not the
                // ConstStmt itself.
                return Finish(HoistConstant(ConstStatement()));
            case Keyword::Erase:
                return Finish(EraseStatement());
            case Keyword::Set: {
                Advance();
                auto stmt = AssignStatement(at, true);
                return Finish(std::move(stmt));
            }
            case Keyword::Call: {
                Advance();
                auto stmt = Node<CallStmt>(at);
                // The argument keeps the form Postfix gives it: "Call f(x)" does not get the
                // by-value wrapping that SimpleStatement gives "f(x)".
                stmt->call = Postfix();
                return Finish(std::move(stmt));
            }
            case Keyword::If:
                return IfStatement();
            case Keyword::Select:
                return SelectStatement();
            case Keyword::Do:
                return DoStatement();
            case Keyword::While:
                return WhileStatement();
            case Keyword::For:
                return ForStatement();
            case Keyword::With:
                return WithStatement();
            case Keyword::Exit:
                return Finish(ExitStatement());
            case Keyword::On:
                return Finish(OnErrorStatement());
            case Keyword::Stop:
                Advance();
                return Finish(Node<NopStmt>(at));
            case Keyword::Me:
                // Leaves the switch, not the method: Me begins an assignment or a call and goes on
                // to SimpleStatement below. Other keywords without a case fail in the default
                // branch.
                break;
            case Keyword::Private:
            case Keyword::Public:
                if (proc_ != nullptr) Fail(kErrExpectedStatement);
                // Looks ahead without consuming the modifier, so NestedDeclaration still finds
                // Private or Public as the current token.
                if (Ahead(1).keyword == Keyword::Sub || Ahead(1).keyword == Keyword::Function) {
                    return NestedDeclaration(at);
                }
                Advance();
                if (Is(Keyword::Const)) return Finish(HoistConstant(ConstStatement()));
                return Finish(DimStatement(at));
            case Keyword::Option:
                // There is no break here, so this case counts on Fail not returning; otherwise it
                // would run on into the Sub case.
                Fail(kErrMustBeFirstStatement);
            case Keyword::Sub:
            case Keyword::Function:
            case Keyword::Class:
                if (proc_ != nullptr) Fail(kErrSyntax);
                return NestedDeclaration(at);
            default:
                Fail(kErrExpectedStatement);
        }
    }
    // A word, not a keyword, so it can also be a variable's name. "Let x = 1" has an identifier
    // after it and is an assignment; "let = 1" does not and falls through to SimpleStatement.
    if (IsWord("let") && Ahead(1).kind == TokenKind::Identifier) {
        Advance();
        return Finish(AssignStatement(at, false));
    }
    if (At(TokenKind::Identifier) || Is(Keyword::Me) || IsSymbol(".")) {
        return Finish(SimpleStatement(at));
    }
    Fail(kErrExpectedStatement);
}

// The argument has been parsed in full before this body runs, so EndStatement looks at the token
// right behind the statement.
StmtPtr Parser::Finish(StmtPtr stmt) {
    EndStatement();
    return stmt;
}

// The caller has already consumed Set or Let; the "at" token still gives the node its position.
StmtPtr Parser::AssignStatement(const Token& at, bool isSet) {
    auto stmt = Node<AssignStmt>(at);
    stmt->isSet = isSet;
    // Read with Postfix because Expression would take the "=" as a comparison and swallow the
    // value as well.
    stmt->target = Postfix();
    NoteAssigned(*stmt->target);
    ExpectSymbol("=", kErrExpectedEquals);
    stmt->value = Expression();
    return stmt;
}

// Postfix reads the leading name, member or call, and the token after it decides: "=" makes an
// assignment, the end of the statement a call as it stands, and anything else the start of
// arguments written without parentheses.
StmtPtr Parser::SimpleStatement(const Token& at) {
    ExprPtr target = Postfix();
    if (IsSymbol("=")) {
        Advance();
        auto stmt = Node<AssignStmt>(at);
        NoteAssigned(*target);
        stmt->target = std::move(target);
        stmt->value = Expression();
        return stmt;
    }
    auto stmt = Node<CallStmt>(at);
    if (AtEndOfStatement()) {
        if (target->kind == ExprKind::Call) {
            auto& call = static_cast<CallExpr&>(*target);
            // In "f(x)" as a statement the parentheses belong to the argument and pass it by
            // value, so it is wrapped. "f(x, y)" has a real argument list and is left alone, as is
            // an omitted argument, which is null.
            if (call.args.size() == 1 && call.args[0])
                call.args[0] = ByValue(std::move(call.args[0]));
        }
        stmt->call = std::move(target);
        return stmt;
    }
    auto call = Node<CallExpr>(at);
    const bool oneParenArg = target->kind == ExprKind::Call &&
                             static_cast<CallExpr&>(*target).args.size() == 1 &&
                             static_cast<CallExpr&>(*target).args[0] != nullptr;
    // In "f (a) + 1, b" Postfix has already read "(a)" as the argument list of f, though it is
    // just the start of the first argument. The call is taken apart: f becomes the callee, and
    // "(a)" is put in pending_ for the Expression() that follows to continue from, which gives the
    // arguments "(a) + 1" and "b".
    if (oneParenArg) {
        auto& inner = static_cast<CallExpr&>(*target);
        call->callee = std::move(inner.callee);
        pending_ = ByValue(std::move(inner.args[0]));
        call->args.push_back(Expression());
        if (AcceptSymbol(",")) ArgumentsWithoutParens(call->args);
    } else {
        call->callee = std::move(target);
        ArgumentsWithoutParens(call->args);
    }
    stmt->call = std::move(call);
    return stmt;
}

// Marks an argument as passed by value by wrapping it in a ParenExpr with the same position. An
// expression already in parentheses comes back unchanged, so "f((x))" is not wrapped twice.
ExprPtr Parser::ByValue(ExprPtr inner) {
    if (inner->kind == ExprKind::Paren) return inner;
    auto paren = std::make_unique<ParenExpr>();
    paren->line = inner->line;
    paren->column = inner->column;
    paren->inner = std::move(inner);
    return paren;
}

// Appends to args, with null for an omitted argument. "f , 2" gives null and 2; "f 1, , 3" gives
// 1, null and 3; "f 1," gives 1 and null, because a comma at the end of the statement still
// announces one more argument.
void Parser::ArgumentsWithoutParens(std::vector<ExprPtr>& args) {
    while (true) {
        if (AcceptSymbol(",")) {
            args.push_back(nullptr);
            if (AtEndOfStatement()) {
                args.push_back(nullptr);
                return;
            }
            continue;
        }
        args.push_back(Expression());
        if (!AcceptSymbol(",")) return;
        if (AtEndOfStatement()) {
            args.push_back(nullptr);
            return;
        }
    }
}

// Also reads the variables after Private or Public; the caller has consumed the leading word in
// both cases.
std::unique_ptr<DimStmt> Parser::DimStatement(const Token& at) {
    auto stmt = Node<DimStmt>(at);
    do {
        DimVar var;
        const Token& nameAt = Cur();
        auto name = Node<NameExpr>(nameAt);
        name->name = Identifier();
        name->key = NameKey(name->name);
        DeclareName(name->name, false, nameAt);
        if (AcceptSymbol("(")) {
            // "Dim a()" is an array with no bounds, "Dim a(2, 3)" one with two.
            var.isArray = true;
            if (!AcceptSymbol(")")) {
                do {
                    var.bounds.push_back(Expression());
                } while (AcceptSymbol(","));
                ExpectSymbol(")", kErrExpectedRParen);
                // An array declared with bounds inside a procedure has its slot recorded; "Dim
                // a()" does not get here. The lookup needs the key to be present, so DeclareName
                // has to run first.
                if (proc_ != nullptr) fixedArraySlots_.push_back(proc_->slots.at(name->key));
            }
        }
        var.target = std::move(name);
        stmt->vars.push_back(std::move(var));
    } while (AcceptSymbol(","));
    return stmt;
}

StmtPtr Parser::ReDimStatement() {
    auto stmt = Node<ReDimStmt>(Cur());
    Advance();
    if (IsWord("preserve")) {
        stmt->preserve = true;
        Advance();
    }
    do {
        DimVar var;
        // "a(5)" reads as a call, so Postfix parses it and the node is then split: its callee
        // becomes the target and its arguments the bounds.
        var.target = Postfix();
        if (var.target->kind != ExprKind::Call) Fail(kErrExpectedLParen);
        auto& call = static_cast<CallExpr&>(*var.target);
        var.bounds = std::move(call.args);
        for (const ExprPtr& bound : var.bounds) {
            // An omitted argument is null in a call's list; a bound may not be left out, so "ReDim
            // a(1, , 2)" fails here.
            if (!bound) Fail(kErrExpectedExpression);
        }
        // The assignment to var.target below destroys the node that "call" refers to, so whatever
        // is needed from it must be moved out before.
        ExprPtr callee = std::move(call.callee);
        var.target = std::move(callee);
        var.isArray = true;
        if (var.target->kind == ExprKind::Name) {
            const auto& name = static_cast<const NameExpr&>(*var.target);
            // Outside a procedure a plain name is added to the unit's globals, with no check here
            // for one already listed. Inside one it counts as assigned, like the target of "=". A
            // target such as "o.items" takes neither path.
            if (proc_ == nullptr) {
                unit_->globalNames.push_back(name.name);
            } else {
                NoteAssigned(*var.target);
            }
        }
        stmt->vars.push_back(std::move(var));
    } while (AcceptSymbol(","));
    return stmt;
}

std::unique_ptr<ConstStmt> Parser::ConstStatement() {
    auto stmt = Node<ConstStmt>(Cur());
    Advance();
    do {
        const Token& nameAt = Cur();
        auto name = Node<NameExpr>(nameAt);
        name->name = Identifier();
        name->key = NameKey(name->name);
        ExpectSymbol("=", kErrExpectedEquals);
        // The value is parsed before the name is declared, so a constant is not yet known as one
        // inside its own value.
        ExprPtr value = Expression();
        DeclareName(name->name, true, nameAt);
        stmt->items.emplace_back(std::move(name), std::move(value));
    } while (AcceptSymbol(","));
    return stmt;
}

StmtPtr Parser::EraseStatement() {
    auto stmt = Node<EraseStmt>(Cur());
    Advance();
    do {
        stmt->targets.push_back(Postfix());
    } while (AcceptSymbol(","));
    return stmt;
}

// Checks that there is something to leave. The loop counters need not refer to the innermost loop:
// Exit Do is accepted in a For that stands inside a Do.
StmtPtr Parser::ExitStatement() {
    auto stmt = Node<ExitStmt>(Cur());
    Advance();
    if (Is(Keyword::Do)) {
        if (doDepth_ == 0) Fail(kErrInvalidExit);
        Advance();
        stmt->what = ExitStmt::What::Do;
    } else if (Is(Keyword::For)) {
        if (forDepth_ == 0) Fail(kErrInvalidExit);
        Advance();
        stmt->what = ExitStmt::What::For;
    } else {
        ProcKind kind = ProcKind::Sub;
        if (Is(Keyword::Sub)) {
            kind = ProcKind::Sub;
        } else if (Is(Keyword::Function)) {
            kind = ProcKind::Function;
        } else if (IsWord("property")) {
            // Stands for any of the three property kinds, since the source says just "Property";
            // inProperty below widens the comparison to match.
            kind = ProcKind::PropertyGet;
        } else {
            Fail(kErrInvalidExit);
        }
        const bool inProperty = proc_ != nullptr && (proc_->kind == ProcKind::PropertyGet ||
                                                     proc_->kind == ProcKind::PropertyLet ||
                                                     proc_->kind == ProcKind::PropertySet);
        // Outside a procedure nothing matches, and Exit Sub inside a Function fails as well.
        const bool matches =
            proc_ != nullptr && (kind == ProcKind::PropertyGet ? inProperty : proc_->kind == kind);
        if (!matches) Fail(kErrInvalidExit);
        Advance();
        stmt->what = ExitStmt::What::Procedure;
    }
    return stmt;
}

// The words error, resume and goto are not keywords and are compared as text, while Next is one.
// Both forms build the same node and differ in resumeNext alone.
StmtPtr Parser::OnErrorStatement() {
    auto stmt = Node<OnErrorStmt>(Cur());
    Advance();
    if (!IsWord("error")) Fail(kErrSyntax);
    Advance();
    if (IsWord("resume")) {
        Advance();
        Expect(Keyword::Next, kErrExpectedNext);
        stmt->resumeNext = true;
    } else if (IsWord("goto")) {
        Advance();
        if (!At(TokenKind::Literal) || platform::VarIsStr(Cur().value)) Fail(kErrSyntax);
        Advance();
    } else {
        Fail(kErrSyntax);
    }
    return stmt;
}

StmtPtr Parser::IfStatement() {
    auto stmt = Node<IfStmt>(Cur());
    Advance();
    ExprPtr condition = Expression();
    Expect(Keyword::Then, kErrExpectedThen);
    // A statement or a ":" after Then makes a one-line If ("If c Then :" has an empty body); a
    // line break a block.
    const bool colonFirst = At(TokenKind::EndOfStatement) && Cur().text.front() == ':';
    if ((!At(TokenKind::EndOfStatement) && !At(TokenKind::EndOfText)) || colonFirst) {
        return OneLineIf(std::move(stmt), std::move(condition));
    }
    EndStatement();
    Block body = BlockUntilEnd();
    stmt->branches.emplace_back(std::move(condition), std::move(body));
    // Conditions and bodies are kept in source order, the If's own first.
    while (Is(Keyword::ElseIf)) {
        Advance();
        ExprPtr next = Expression();
        Expect(Keyword::Then, kErrExpectedThen);
        Block branch = BranchBody();
        stmt->branches.emplace_back(std::move(next), std::move(branch));
    }
    if (Accept(Keyword::Else)) stmt->elseBlock = BranchBody();
    // An ElseIf or a second Else after the Else part stops BranchBody and is then rejected here,
    // because End is the one word accepted.
    Expect(Keyword::End, kErrExpectedEnd);
    Expect(Keyword::If, kErrExpectedIf);
    EndStatement();
    return stmt;
}

// The body after an ElseIf's Then or after Else may begin on the same line, as in "Else x = 1",
// and go on over the next lines. That first statement ends itself, so EndStatement is needed just
// for the empty rest of the line.
Block Parser::BranchBody() {
    Block block;
    if (!At(TokenKind::EndOfStatement) && !At(TokenKind::EndOfText)) {
        block.push_back(Statement());
    } else {
        EndStatement();
    }
    // The temporary block lives until the loop is over, so its statements can be moved out one at
    // a time.
    for (StmtPtr& stmt : BlockUntilEnd()) block.push_back(std::move(stmt));
    return block;
}

StmtPtr Parser::OneLineIf(std::unique_ptr<IfStmt> stmt, ExprPtr condition) {
    // A counter rather than a flag, because one-line Ifs nest: in "If a Then If b Then x = 1" the
    // inner one lowers it from 2 to 1 and the outer one is still in force.
    ++oneLineIf_;
    Block body = OneLineStatements();
    stmt->branches.emplace_back(std::move(condition), std::move(body));
    if (Accept(Keyword::Else)) stmt->elseBlock = OneLineStatements();
    // Lowered before EndStatement below, so this statement's own end is judged by the state of
    // whatever encloses it.
    --oneLineIf_;
    // "If c Then x = 1 End If": the line may close with End If.
    if (Is(Keyword::End) && Ahead(1).keyword == Keyword::If) {
        Advance();
        Advance();
    }
    EndStatement();
    return stmt;
}

// Colons are stepped over, so an empty part gives an empty block; a line break stops the list and
// is not consumed here. In a nested one-line If the Else goes to the innermost If, which is still
// being read when the word turns up.
Block Parser::OneLineStatements() {
    Block block;
    while (!At(TokenKind::EndOfText) && !Is(Keyword::Else) && !Is(Keyword::End)) {
        if (At(TokenKind::EndOfStatement)) {
            if (AtLineBreak()) break;
            Advance();
            continue;
        }
        block.push_back(Statement());
    }
    return block;
}

StmtPtr Parser::SelectStatement() {
    auto stmt = Node<SelectStmt>(Cur());
    Advance();
    Expect(Keyword::Case, kErrExpectedCase);
    stmt->subject = Expression();
    EndStatement();
    SkipSeparators();
    // Accepts a Select with no Case at all, which goes straight to End Select.
    while (Accept(Keyword::Case)) {
        CaseClause clause;
        if (!Accept(Keyword::Else)) {
            do {
                clause.tests.push_back(CaseTestItem());
            } while (AcceptSymbol(","));
        }
        EndHeader();
        clause.body = BlockUntilEnd();
        // The loop above adds at least one test for an ordinary Case, so an empty list marks Case
        // Else. It must come last: a Case after it fails the check for End.
        const bool isElse = clause.tests.empty();
        stmt->clauses.push_back(std::move(clause));
        if (isElse) break;
    }
    Expect(Keyword::End, kErrExpectedEnd);
    Expect(Keyword::Select, kErrExpectedSelect);
    EndStatement();
    return stmt;
}

// Reads one item of a Case list: "Is > 5" becomes a Compare with Gt and 5, "1 To 10" a Range with
// both ends, and a plain value keeps the kind CaseTest starts with.
CaseTest Parser::CaseTestItem() {
    CaseTest test;
    if (Accept(Keyword::Is)) {
        static constexpr std::pair<const char*, Op> kOps[] = {{"=", Op::Eq},  {"<>", Op::Ne},
                                                              {"<", Op::Lt},  {">", Op::Gt},
                                                              {"<=", Op::Le}, {">=", Op::Ge}};
        bool found = false;
        for (const auto& [text, op] : kOps) {
            if (IsSymbol(text)) {
                test.op = op;
                found = true;
            }
        }
        if (!found) Fail(kErrSyntax);
        // Consumed after the loop, because moving on inside it would compare the remaining table
        // entries with the next token.
        Advance();
        test.kind = CaseTest::Kind::Compare;
        // Reads the operand from Level(kCat), not as a full Expression() like the other two forms.
        test.first = Level(kCat);
        return test;
    }
    test.first = Expression();
    if (Accept(Keyword::To)) {
        test.kind = CaseTest::Kind::Range;
        test.last = Expression();
    }
    return test;
}

// The condition may stand after Do or after Loop, but not at both. With neither, condition stays
// null.
StmtPtr Parser::DoStatement() {
    auto stmt = Node<DoStmt>(Cur());
    Advance();
    if (Accept(Keyword::While)) {
        stmt->test = DoStmt::Test::WhileBefore;
        stmt->condition = Expression();
    } else if (Accept(Keyword::Until)) {
        stmt->test = DoStmt::Test::UntilBefore;
        stmt->condition = Expression();
    }
    EndStatement();
    ++doDepth_;
    stmt->body = BlockUntilEnd();
    --doDepth_;
    Expect(Keyword::Loop, kErrExpectedLoop);
    if (Accept(Keyword::While)) {
        // A condition that is already set came from the Do line, so a second one is an error.
        if (stmt->condition) Fail(kErrExpectedEndOfStatement);
        stmt->test = DoStmt::Test::WhileAfter;
        stmt->condition = Expression();
    } else if (Accept(Keyword::Until)) {
        if (stmt->condition) Fail(kErrExpectedEndOfStatement);
        stmt->test = DoStmt::Test::UntilAfter;
        stmt->condition = Expression();
    }
    EndStatement();
    return stmt;
}

// Builds the same node as "Do While c", so later stages need no separate While.
StmtPtr Parser::WhileStatement() {
    auto stmt = Node<DoStmt>(Cur());
    Advance();
    stmt->test = DoStmt::Test::WhileBefore;
    stmt->condition = Expression();
    EndStatement();
    // doDepth_ is not raised here: an Exit Do in this body needs a Do around it.
    stmt->body = BlockUntilEnd();
    Expect(Keyword::Wend, kErrExpectedWend);
    EndStatement();
    return stmt;
}

// Takes a plain name alone; for "For a.b = 1" it returns a, and the missing "=" is reported by the
// caller. The name counts as assigned because the loop writes to it.
ExprPtr Parser::LoopVariable() {
    if (!At(TokenKind::Identifier)) Fail(kErrInvalidForVariable);
    auto name = Node<NameExpr>(Cur());
    name->name = Cur().text;
    name->key = NameKey(name->name);
    Advance();
    NoteAssigned(*name);
    return name;
}

StmtPtr Parser::ForStatement() {
    // Kept from before Advance() because the node type is known only after looking for Each, and
    // both nodes take their position from the For.
    const Token& at = Cur();
    Advance();
    if (Accept(Keyword::Each)) {
        auto stmt = Node<ForEachStmt>(at);
        stmt->variable = LoopVariable();
        Expect(Keyword::In, kErrExpectedIn);
        stmt->collection = Expression();
        EndStatement();
        ++forDepth_;
        stmt->body = BlockUntilEnd();
        --forDepth_;
        Expect(Keyword::Next, kErrExpectedNext);
        EndStatement();
        return stmt;
    }
    auto stmt = Node<ForStmt>(at);
    stmt->variable = LoopVariable();
    ExpectSymbol("=", kErrExpectedEquals);
    stmt->from = Expression();
    Expect(Keyword::To, kErrExpectedTo);
    stmt->to = Expression();
    // Another plain word rather than a keyword. Without it step stays null.
    if (IsWord("step")) {
        Advance();
        stmt->step = Expression();
    }
    EndStatement();
    ++forDepth_;
    stmt->body = BlockUntilEnd();
    --forDepth_;
    Expect(Keyword::Next, kErrExpectedNext);
    // A name after Next is skipped without being compared with the loop variable. The For Each
    // form above does not take one.
    if (At(TokenKind::Identifier)) Advance();
    EndStatement();
    return stmt;
}

StmtPtr Parser::WithStatement() {
    auto stmt = Node<WithStmt>(Cur());
    Advance();
    stmt->object = Expression();
    EndStatement();
    // Statements in the body may begin with ".", which StatementBody passes to SimpleStatement.
    stmt->body = BlockUntilEnd();
    Expect(Keyword::End, kErrExpectedEnd);
    Expect(Keyword::With, kErrExpectedWith);
    EndStatement();
    return stmt;
}

}  // namespace koralind::script::vbscript
