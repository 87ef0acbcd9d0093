#include "script/vbscript/vbs_parser.h"

#include <set>
#include <utility>

#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_lexer.h"

namespace koralind::script::vbscript {

namespace {

// Deeper nesting than this is refused, so that hostile text cannot exhaust the parser's stack.
constexpr int kMaxNesting = 200;

enum Level {
    kImp,
    kEqv,
    kXor,
    kOr,
    kAnd,
    kNot,
    kCompare,
    kCat,
    kAdd,
    kMod,
    kIntDiv,
    kMul,
    kNeg,
    kPow
};

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::unique_ptr<ScriptUnit> Unit() {
        unit_ = std::make_unique<ScriptUnit>();
        SkipSeparators();
        if (Is(Keyword::Option)) {
            Advance();
            if (!IsWord("explicit")) Fail(kErrExpectedIdentifier);
            Advance();
            unit_->optionExplicit = true;
            EndStatement();
        }
        while (!At(TokenKind::EndOfText)) {
            if (AtTerminator()) Fail(kErrExpectedStatement);
            TopLevelItem();
        }
        return std::move(unit_);
    }

    ExprPtr SingleExpression() {
        ExprPtr expr = Expression();
        SkipSeparators();
        if (!At(TokenKind::EndOfText)) Fail(kErrExpectedEndOfStatement);
        return expr;
    }

private:
    // --- tokens ---
    const Token& Cur() const { return tokens_[pos_]; }
    const Token& Ahead(size_t n) const { return tokens_[std::min(pos_ + n, tokens_.size() - 1)]; }
    void Advance() {
        if (pos_ + 1 < tokens_.size()) ++pos_;
    }
    bool At(TokenKind kind) const { return Cur().kind == kind; }
    bool Is(Keyword keyword) const {
        return Cur().kind == TokenKind::Keyword && Cur().keyword == keyword;
    }
    bool IsSymbol(const char* text) const {
        return Cur().kind == TokenKind::Symbol && Cur().text == text;
    }
    bool IsWord(const char* key) const {
        return Cur().kind == TokenKind::Identifier && NameKey(Cur().text) == key;
    }
    bool Accept(Keyword keyword) {
        if (!Is(keyword)) return false;
        Advance();
        return true;
    }
    bool AcceptSymbol(const char* text) {
        if (!IsSymbol(text)) return false;
        Advance();
        return true;
    }
    void Expect(Keyword keyword, std::int32_t error) {
        if (!Accept(keyword)) Fail(error);
    }
    void ExpectSymbol(const char* text, std::int32_t error) {
        if (!AcceptSymbol(text)) Fail(error);
    }
    [[noreturn]] void Fail(std::int32_t error) const {
        RaiseSyntax(error, Cur().line, Cur().column);
    }

    bool AtEndOfStatement() const {
        return At(TokenKind::EndOfStatement) || At(TokenKind::EndOfText) ||
               (oneLineIf_ > 0 && Is(Keyword::Else));
    }
    void EndStatement() {
        if (At(TokenKind::EndOfText)) return;
        if (oneLineIf_ > 0 && Is(Keyword::Else)) return;
        if (!At(TokenKind::EndOfStatement)) Fail(kErrExpectedEndOfStatement);
        if (oneLineIf_ > 0 && Cur().text == "\n") return;
        Advance();
    }
    void SkipSeparators() {
        while (At(TokenKind::EndOfStatement)) Advance();
    }

    std::string Identifier() {
        if (!At(TokenKind::Identifier)) Fail(kErrExpectedIdentifier);
        std::string name = Cur().text;
        Advance();
        return name;
    }

    // After "." any word is a member name, reserved or not.
    std::string MemberName() {
        if (!At(TokenKind::Identifier) && !At(TokenKind::Keyword)) Fail(kErrExpectedIdentifier);
        std::string name = Cur().text;
        Advance();
        return name;
    }

    template <typename T>
    std::unique_ptr<T> Node(const Token& at) {
        auto node = std::make_unique<T>();
        node->line = at.line;
        node->column = at.column;
        return node;
    }

    struct Nesting {
        explicit Nesting(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxNesting) {
                VbsError error(kErrOutOfStack, VbsErrorText(kErrOutOfStack), kCompileErrorSource);
                error.SetPosition(parser.Cur().line, parser.Cur().column);
                throw error;
            }
        }
        ~Nesting() { --parser.depth_; }
        Parser& parser;
    };

    // --- declarations ---
    void TopLevelItem() {
        const bool isPublic = Is(Keyword::Public);
        const bool isPrivate = Is(Keyword::Private);
        if (isPublic || isPrivate) {
            const Token& next = Ahead(1);
            const bool declaresProc =
                next.keyword == Keyword::Sub || next.keyword == Keyword::Function ||
                (next.kind == TokenKind::Identifier &&
                 (NameKey(next.text) == "property" || NameKey(next.text) == "default"));
            if (declaresProc) {
                Advance();
                ProcedureDecl(isPublic || !isPrivate, nullptr);
                return;
            }
            if (next.keyword == Keyword::Const) {
                Advance();
                unit_->body.push_back(ConstStatement());
                EndStatement();
                return;
            }
            Advance();
            unit_->body.push_back(DimStatement(Cur()));
            EndStatement();
            return;
        }
        if (Is(Keyword::Sub) || Is(Keyword::Function)) {
            ProcedureDecl(true, nullptr);
            return;
        }
        if (Is(Keyword::Class)) {
            ClassDeclaration();
            return;
        }
        unit_->body.push_back(Statement());
    }

    void ProcedureDecl(bool isPublic, ClassDecl* owner) {
        bool isDefault = false;
        if (IsWord("default")) {
            if (!isPublic) Fail(kErrSyntax);
            isDefault = true;
            Advance();
        }
        auto proc = std::make_unique<Procedure>();
        proc->line = Cur().line;
        proc->column = Cur().column;
        proc->isPublic = isPublic;
        proc->isDefault = isDefault;
        proc->owner = owner;
        proc->optionExplicit = unit_->optionExplicit;
        Keyword closing = Keyword::Sub;
        std::int32_t closingError = kErrExpectedSub;
        if (Accept(Keyword::Sub)) {
            proc->kind = ProcKind::Sub;
        } else if (Accept(Keyword::Function)) {
            proc->kind = ProcKind::Function;
            closing = Keyword::Function;
            closingError = kErrExpectedFunction;
        } else if (IsWord("property")) {
            if (owner == nullptr) Fail(kErrSyntax);
            Advance();
            if (IsWord("get")) {
                proc->kind = ProcKind::PropertyGet;
            } else if (IsWord("let")) {
                proc->kind = ProcKind::PropertyLet;
            } else if (Is(Keyword::Set)) {
                proc->kind = ProcKind::PropertySet;
            } else {
                Fail(kErrExpectedPropertyKind);
            }
            Advance();
            closing = Keyword::None;
            closingError = kErrExpectedProperty;
        } else {
            Fail(kErrSyntax);
        }
        proc->name = Identifier();
        proc->key = NameKey(proc->name);
        if (AcceptSymbol("(")) {
            if (!AcceptSymbol(")")) {
                do {
                    Param param;
                    if (Accept(Keyword::ByVal)) {
                        param.byVal = true;
                    } else {
                        Accept(Keyword::ByRef);
                    }
                    param.name = Identifier();
                    if (AcceptSymbol("(")) {
                        ExpectSymbol(")", kErrExpectedRParen);
                        param.isArray = true;
                    }
                    if (proc->slots.count(NameKey(param.name)) != 0) Fail(kErrNameRedefined);
                    proc->slots.emplace(NameKey(param.name), proc->slotCount++);
                    proc->params.push_back(std::move(param));
                } while (AcceptSymbol(","));
                ExpectSymbol(")", kErrExpectedRParen);
            }
        }
        if ((proc->kind == ProcKind::PropertyLet || proc->kind == ProcKind::PropertySet) &&
            proc->params.empty()) {
            Fail(kErrPropertyNeedsArgument);
        }
        if (proc->kind == ProcKind::Function || proc->kind == ProcKind::PropertyGet) {
            proc->resultSlot = proc->slotCount++;
        }
        EndStatement();
        Procedure* saved = proc_;
        proc_ = proc.get();
        assigned_.clear();
        proc->body = BlockUntilEnd();
        Expect(Keyword::End, closingError);
        if (closing == Keyword::None) {
            if (!IsWord("property")) Fail(kErrExpectedProperty);
            Advance();
        } else {
            Expect(closing, closingError);
        }
        EndStatement();
        for (const std::string& key : assigned_) {
            if (proc->slots.count(key) == 0 && key != proc->key) {
                proc->implicitSlots.emplace(key, proc->slotCount++);
            }
        }
        proc->constSlots.resize(proc->slotCount, false);
        for (int slot : constSlots_) proc->constSlots[slot] = true;
        constSlots_.clear();
        proc_ = saved;
        if (owner != nullptr) {
            AddClassProcedure(*owner, std::move(proc));
        } else {
            unit_->procedures.push_back(std::move(proc));
        }
    }

    void AddClassProcedure(ClassDecl& owner, std::unique_ptr<Procedure> proc) {
        if (proc->key == "class_initialize" || proc->key == "class_terminate") {
            if (!proc->params.empty())
                RaiseSyntax(kErrClassEventArguments, proc->line, proc->column);
            (proc->key == "class_initialize" ? owner.initialize : owner.terminate) = proc.get();
        }
        auto found = owner.memberIndex.find(proc->key);
        int index;
        if (found == owner.memberIndex.end()) {
            index = static_cast<int>(owner.members.size());
            owner.members.emplace_back();
            owner.members.back().name = proc->name;
            owner.memberIndex.emplace(proc->key, index);
        } else {
            index = found->second;
        }
        ClassMember& member = owner.members[index];
        const Procedure** place = nullptr;
        switch (proc->kind) {
            case ProcKind::Sub:
            case ProcKind::Function:
                place = &member.method;
                break;
            case ProcKind::PropertyGet:
                place = &member.get;
                break;
            case ProcKind::PropertyLet:
                place = &member.let;
                break;
            case ProcKind::PropertySet:
                place = &member.set;
                break;
        }
        const bool isProperty = proc->kind == ProcKind::PropertyGet ||
                                proc->kind == ProcKind::PropertyLet ||
                                proc->kind == ProcKind::PropertySet;
        if (*place != nullptr || member.fieldIndex >= 0 ||
            (isProperty ? member.method != nullptr : (member.get || member.let || member.set))) {
            RaiseSyntax(kErrNameRedefined, proc->line, proc->column);
        }
        member.isPublic = member.isPublic && proc->isPublic;
        if (proc->isPublic) member.isPublic = true;
        if (proc->isDefault) {
            if (owner.defaultMember >= 0 && owner.defaultMember != index) {
                RaiseSyntax(kErrMultipleDefault, proc->line, proc->column);
            }
            owner.defaultMember = index;
        }
        *place = proc.get();
        owner.procedures.push_back(std::move(proc));
    }

    void ClassDeclaration() {
        const Token& at = Cur();
        Advance();
        auto decl = std::make_unique<ClassDecl>();
        decl->name = Identifier();
        decl->key = NameKey(decl->name);
        EndStatement();
        SkipSeparators();
        while (!Is(Keyword::End)) {
            if (At(TokenKind::EndOfText)) RaiseSyntax(kErrExpectedEnd, at.line, at.column);
            ClassItem(*decl);
            SkipSeparators();
        }
        Advance();
        Expect(Keyword::Class, kErrExpectedClass);
        EndStatement();
        SkipSeparators();
        unit_->classes.push_back(std::move(decl));
    }

    void ClassItem(ClassDecl& decl) {
        bool isPublic = true;
        if (Accept(Keyword::Private)) {
            isPublic = false;
        } else {
            Accept(Keyword::Public);
        }
        if (Is(Keyword::Sub) || Is(Keyword::Function) || IsWord("property") || IsWord("default")) {
            ProcedureDecl(isPublic, &decl);
            return;
        }
        Accept(Keyword::Dim);
        do {
            const std::string name = Identifier();
            const std::string key = NameKey(name);
            if (decl.memberIndex.count(key) != 0) Fail(kErrNameRedefined);
            ClassMember member;
            member.name = name;
            member.isPublic = isPublic;
            member.fieldIndex = decl.fieldCount++;
            if (AcceptSymbol("(")) {
                member.fieldIsArray = true;
                if (!AcceptSymbol(")")) {
                    do {
                        member.fieldBounds.push_back(Expression());
                    } while (AcceptSymbol(","));
                    ExpectSymbol(")", kErrExpectedRParen);
                }
            }
            decl.memberIndex.emplace(key, static_cast<int>(decl.members.size()));
            decl.members.push_back(std::move(member));
        } while (AcceptSymbol(","));
        EndStatement();
    }

    void DeclareName(const std::string& name, bool isConst, const Token& at) {
        const std::string key = NameKey(name);
        if (proc_ != nullptr) {
            if (proc_->slots.count(key) != 0 || key == proc_->key) {
                RaiseSyntax(kErrNameRedefined, at.line, at.column);
            }
            const int slot = proc_->slotCount++;
            proc_->slots.emplace(key, slot);
            if (isConst) constSlots_.push_back(slot);
            return;
        }
        (isConst ? unit_->constNames : unit_->globalNames).push_back(name);
    }

    void NoteAssigned(const Expr& target) {
        if (proc_ == nullptr || target.kind != ExprKind::Name) return;
        assigned_.insert(static_cast<const NameExpr&>(target).key);
    }

    // --- statements ---
    bool AtTerminator() const {
        return Is(Keyword::End) || Is(Keyword::Else) || Is(Keyword::ElseIf) || Is(Keyword::Case) ||
               Is(Keyword::Loop) || Is(Keyword::Next) || Is(Keyword::Wend) ||
               At(TokenKind::EndOfText);
    }

    Block BlockUntilEnd() {
        Block block;
        SkipSeparators();
        while (!AtTerminator()) {
            block.push_back(Statement());
            SkipSeparators();
        }
        return block;
    }

    StmtPtr Statement() {
        Nesting nesting(*this);
        const Token& at = Cur();
        StmtPtr stmt = StatementBody(at);
        return stmt;
    }

    StmtPtr StatementBody(const Token& at) {
        if (At(TokenKind::Keyword)) {
            switch (Cur().keyword) {
                case Keyword::Dim:
                    Advance();
                    return Finish(DimStatement(at));
                case Keyword::ReDim:
                    return Finish(ReDimStatement());
                case Keyword::Const:
                    return Finish(ConstStatement());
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
                    break;
                case Keyword::Private:
                case Keyword::Public:
                    if (proc_ != nullptr) Fail(kErrExpectedStatement);
                    Advance();
                    if (Is(Keyword::Const)) return Finish(ConstStatement());
                    return Finish(DimStatement(at));
                case Keyword::Option:
                    Fail(kErrMustBeFirstStatement);
                case Keyword::Sub:
                case Keyword::Function:
                case Keyword::Class:
                    Fail(kErrSyntax);
                default:
                    Fail(kErrExpectedStatement);
            }
        }
        if (IsWord("let") && Ahead(1).kind == TokenKind::Identifier) {
            Advance();
            return Finish(AssignStatement(at, false));
        }
        if (At(TokenKind::Identifier) || Is(Keyword::Me) || IsSymbol(".")) {
            return Finish(SimpleStatement(at));
        }
        Fail(kErrExpectedStatement);
    }

    StmtPtr Finish(StmtPtr stmt) {
        EndStatement();
        return stmt;
    }

    StmtPtr AssignStatement(const Token& at, bool isSet) {
        auto stmt = Node<AssignStmt>(at);
        stmt->isSet = isSet;
        stmt->target = Postfix();
        NoteAssigned(*stmt->target);
        ExpectSymbol("=", kErrExpectedEquals);
        stmt->value = Expression();
        return stmt;
    }

    // An assignment, or a call without "Call": "Foo a, b", "Foo (a)" (a passed by value),
    // "obj.Method", "Foo (a) + 1, b".
    StmtPtr SimpleStatement(const Token& at) {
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

    ExprPtr ByValue(ExprPtr inner) {
        if (inner->kind == ExprKind::Paren) return inner;
        auto paren = std::make_unique<ParenExpr>();
        paren->line = inner->line;
        paren->column = inner->column;
        paren->inner = std::move(inner);
        return paren;
    }

    // "Foo a, , b": a left-out argument is a null entry.
    void ArgumentsWithoutParens(std::vector<ExprPtr>& args) {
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

    std::unique_ptr<DimStmt> DimStatement(const Token& at) {
        auto stmt = Node<DimStmt>(at);
        do {
            DimVar var;
            const Token& nameAt = Cur();
            auto name = Node<NameExpr>(nameAt);
            name->name = Identifier();
            name->key = NameKey(name->name);
            DeclareName(name->name, false, nameAt);
            if (AcceptSymbol("(")) {
                var.isArray = true;
                if (!AcceptSymbol(")")) {
                    do {
                        var.bounds.push_back(Expression());
                    } while (AcceptSymbol(","));
                    ExpectSymbol(")", kErrExpectedRParen);
                }
            }
            var.target = std::move(name);
            stmt->vars.push_back(std::move(var));
        } while (AcceptSymbol(","));
        return stmt;
    }

    StmtPtr ReDimStatement() {
        auto stmt = Node<ReDimStmt>(Cur());
        Advance();
        if (IsWord("preserve")) {
            stmt->preserve = true;
            Advance();
        }
        do {
            DimVar var;
            var.target = Postfix();
            if (var.target->kind != ExprKind::Call) Fail(kErrExpectedLParen);
            auto& call = static_cast<CallExpr&>(*var.target);
            var.bounds = std::move(call.args);
            for (const ExprPtr& bound : var.bounds) {
                if (!bound) Fail(kErrExpectedExpression);
            }
            ExprPtr callee = std::move(call.callee);
            var.target = std::move(callee);
            var.isArray = true;
            if (var.target->kind == ExprKind::Name) {
                const auto& name = static_cast<const NameExpr&>(*var.target);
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

    StmtPtr ConstStatement() {
        auto stmt = Node<ConstStmt>(Cur());
        Advance();
        do {
            const Token& nameAt = Cur();
            auto name = Node<NameExpr>(nameAt);
            name->name = Identifier();
            name->key = NameKey(name->name);
            ExpectSymbol("=", kErrExpectedEquals);
            ExprPtr value = Expression();
            DeclareName(name->name, true, nameAt);
            stmt->items.emplace_back(std::move(name), std::move(value));
        } while (AcceptSymbol(","));
        return stmt;
    }

    StmtPtr EraseStatement() {
        auto stmt = Node<EraseStmt>(Cur());
        Advance();
        do {
            stmt->targets.push_back(Postfix());
        } while (AcceptSymbol(","));
        return stmt;
    }

    StmtPtr ExitStatement() {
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
                kind = ProcKind::PropertyGet;
            } else {
                Fail(kErrInvalidExit);
            }
            const bool inProperty = proc_ != nullptr && (proc_->kind == ProcKind::PropertyGet ||
                                                         proc_->kind == ProcKind::PropertyLet ||
                                                         proc_->kind == ProcKind::PropertySet);
            const bool matches = proc_ != nullptr &&
                                 (kind == ProcKind::PropertyGet ? inProperty : proc_->kind == kind);
            if (!matches) Fail(kErrInvalidExit);
            Advance();
            stmt->what = ExitStmt::What::Procedure;
        }
        return stmt;
    }

    StmtPtr OnErrorStatement() {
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

    StmtPtr IfStatement() {
        auto stmt = Node<IfStmt>(Cur());
        Advance();
        ExprPtr condition = Expression();
        Expect(Keyword::Then, kErrExpectedThen);
        // A statement after Then on its line makes a one-line If; a line break or ":" a block.
        if (!At(TokenKind::EndOfStatement) && !At(TokenKind::EndOfText)) {
            return OneLineIf(std::move(stmt), std::move(condition));
        }
        EndStatement();
        Block body = BlockUntilEnd();
        stmt->branches.emplace_back(std::move(condition), std::move(body));
        while (Is(Keyword::ElseIf)) {
            Advance();
            ExprPtr next = Expression();
            Expect(Keyword::Then, kErrExpectedThen);
            Block branch = BranchBody();
            stmt->branches.emplace_back(std::move(next), std::move(branch));
        }
        if (Accept(Keyword::Else)) stmt->elseBlock = BranchBody();
        Expect(Keyword::End, kErrExpectedEnd);
        Expect(Keyword::If, kErrExpectedIf);
        EndStatement();
        return stmt;
    }

    // The body of an ElseIf or Else of a block If, which may begin on the same line
    // ("ElseIf c Then x = 1").
    Block BranchBody() {
        Block block;
        if (!At(TokenKind::EndOfStatement) && !At(TokenKind::EndOfText)) {
            block.push_back(Statement());
        } else {
            EndStatement();
        }
        for (StmtPtr& stmt : BlockUntilEnd()) block.push_back(std::move(stmt));
        return block;
    }

    // If c Then a : b Else d : e — everything up to the end of the line.
    StmtPtr OneLineIf(std::unique_ptr<IfStmt> stmt, ExprPtr condition) {
        ++oneLineIf_;
        Block body = OneLineStatements();
        stmt->branches.emplace_back(std::move(condition), std::move(body));
        if (Accept(Keyword::Else)) stmt->elseBlock = OneLineStatements();
        --oneLineIf_;
        if (Is(Keyword::End) && Ahead(1).keyword == Keyword::If) {
            Advance();
            Advance();
        }
        EndStatement();
        return stmt;
    }

    Block OneLineStatements() {
        Block block;
        while (!At(TokenKind::EndOfText) && !Is(Keyword::Else)) {
            if (At(TokenKind::EndOfStatement)) {
                if (Cur().text == "\n") break;
                Advance();
                continue;
            }
            block.push_back(Statement());
        }
        return block;
    }

    StmtPtr SelectStatement() {
        auto stmt = Node<SelectStmt>(Cur());
        Advance();
        Expect(Keyword::Case, kErrExpectedCase);
        stmt->subject = Expression();
        EndStatement();
        SkipSeparators();
        while (Accept(Keyword::Case)) {
            CaseClause clause;
            if (!Accept(Keyword::Else)) {
                do {
                    clause.tests.push_back(CaseTestItem());
                } while (AcceptSymbol(","));
            }
            EndStatement();
            clause.body = BlockUntilEnd();
            const bool isElse = clause.tests.empty();
            stmt->clauses.push_back(std::move(clause));
            if (isElse) break;
        }
        Expect(Keyword::End, kErrExpectedEnd);
        Expect(Keyword::Select, kErrExpectedSelect);
        EndStatement();
        return stmt;
    }

    CaseTest CaseTestItem() {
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
            Advance();
            test.kind = CaseTest::Kind::Compare;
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

    StmtPtr DoStatement() {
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

    StmtPtr WhileStatement() {
        auto stmt = Node<DoStmt>(Cur());
        Advance();
        stmt->test = DoStmt::Test::WhileBefore;
        stmt->condition = Expression();
        EndStatement();
        stmt->body = BlockUntilEnd();
        Expect(Keyword::Wend, kErrExpectedWend);
        EndStatement();
        return stmt;
    }

    ExprPtr LoopVariable() {
        if (!At(TokenKind::Identifier)) Fail(kErrInvalidForVariable);
        auto name = Node<NameExpr>(Cur());
        name->name = Cur().text;
        name->key = NameKey(name->name);
        Advance();
        NoteAssigned(*name);
        return name;
    }

    StmtPtr ForStatement() {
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
        if (IsWord("step")) {
            Advance();
            stmt->step = Expression();
        }
        EndStatement();
        ++forDepth_;
        stmt->body = BlockUntilEnd();
        --forDepth_;
        Expect(Keyword::Next, kErrExpectedNext);
        if (At(TokenKind::Identifier)) Advance();
        EndStatement();
        return stmt;
    }

    StmtPtr WithStatement() {
        auto stmt = Node<WithStmt>(Cur());
        Advance();
        stmt->object = Expression();
        EndStatement();
        stmt->body = BlockUntilEnd();
        Expect(Keyword::End, kErrExpectedEnd);
        Expect(Keyword::With, kErrExpectedWith);
        EndStatement();
        return stmt;
    }

    // --- expressions ---
    ExprPtr Expression() {
        Nesting nesting(*this);
        return Level(kImp);
    }

    static bool BinaryAt(int level, const Token& token, Op& op) {
        const bool sym = token.kind == TokenKind::Symbol;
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
            default:
                return false;
        }
    }

    ExprPtr Level(int level) {
        if (level == kNot) {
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
            if ((IsSymbol("-") || IsSymbol("+")) && !pending_) {
                Nesting nesting(*this);
                const bool negate = IsSymbol("-");
                auto node = Node<UnaryExpr>(Cur());
                Advance();
                ExprPtr operand = Level(kNeg);
                if (!negate) return operand;
                node->op = Op::Neg;
                node->operand = std::move(operand);
                return node;
            }
            return Level(kPow);
        }
        if (level == kPow) {
            ExprPtr left = Postfix();
            while (IsSymbol("^")) {
                auto node = Node<BinaryExpr>(Cur());
                Advance();
                node->op = Op::Pow;
                node->left = std::move(left);
                node->right = PowerOperand();
                left = std::move(node);
            }
            return left;
        }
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

    // 2 ^ -1: a sign may stand right after "^".
    ExprPtr PowerOperand() {
        if (IsSymbol("-") || IsSymbol("+")) {
            Nesting nesting(*this);
            const bool negate = IsSymbol("-");
            auto node = Node<UnaryExpr>(Cur());
            Advance();
            ExprPtr operand = PowerOperand();
            if (!negate) return operand;
            node->op = Op::Neg;
            node->operand = std::move(operand);
            return node;
        }
        return Postfix();
    }

    ExprPtr Postfix() {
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
                node->callee = std::move(expr);
                expr = std::move(node);
            } else {
                return expr;
            }
        }
    }

    void ArgumentsInParens(std::vector<ExprPtr>& args) {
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

    ExprPtr Primary() {
        if (pending_) return std::move(pending_);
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

    ExprPtr KeywordPrimary(const Token& at) {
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
                auto node = std::make_unique<Expr>(ExprKind::Me);
                node->line = at.line;
                node->column = at.column;
                Advance();
                return node;
            }
            case Keyword::New: {
                auto node = Node<NewExpr>(at);
                Advance();
                node->className = Identifier();
                node->key = NameKey(node->className);
                return node;
            }
            default:
                Fail(kErrExpectedExpression);
        }
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    std::unique_ptr<ScriptUnit> unit_;
    Procedure* proc_ = nullptr;
    std::set<std::string> assigned_;
    std::vector<int> constSlots_;
    ExprPtr pending_;
    int depth_ = 0;
    int oneLineIf_ = 0;
    int doDepth_ = 0;
    int forDepth_ = 0;
};

}  // namespace

std::unique_ptr<ScriptUnit> ParseScript(std::string_view text, int firstLine) {
    return Parser(Tokenize(text, firstLine)).Unit();
}

ExprPtr ParseExpression(std::string_view text) {
    return Parser(Tokenize(text)).SingleExpression();
}

}  // namespace koralind::script::vbscript
