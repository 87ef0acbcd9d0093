#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "script/vbscript/vbs_ast.h"
#include "script/vbscript/vbs_error.h"
#include "script/vbscript/vbs_lexer.h"

namespace koralind::script::vbscript {

// The parser behind ParseScript and ParseExpression, by recursive descent over the token list:
// the unit and its declarations (vbs_parser_declarations.cpp), statements
// (vbs_parser_statements.cpp) and expressions (vbs_parser_expressions.cpp). Names are bound to
// a routine's slots as they are declared; the interpreter resolves the rest when they run.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    // The whole script text.
    std::unique_ptr<ScriptUnit> Unit();
    // The text of Eval: one expression and nothing after it.
    ExprPtr SingleExpression();

private:
    // Deeper nesting than this is refused, so that hostile text cannot exhaust the parser's stack.
    static constexpr int kMaxNesting = 200;

    // Binary operators from the loosest binding to the tightest; Level(level) reads the operands
    // of one level from those of the next.
    enum Precedence : int {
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
        kPow,
        kNeg  // a sign binds tighter than "^": -3 ^ 2 is 9
    };

    // Counts one level of nested statements or expressions; beyond kMaxNesting "Out of stack
    // space".
    class Nesting {
    public:
        explicit Nesting(Parser& parser);
        ~Nesting() { --parser_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& parser_;
    };

    // --- tokens (vbs_parser.cpp)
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
    // A statement ends at a separator, at the end of the text, at the Else of a one-line If, and
    // before an "End" that closes its block on the same line ("Sub s() x = 1 End Sub").
    bool AtEndOfStatement() const;
    void EndStatement();
    // The separator under the cursor ends the line, not only a statement.
    bool AtLineBreak() const {
        return At(TokenKind::EndOfStatement) && Cur().text.back() == '\n';
    }
    // What may follow a header (Sub, Case ...): a separator, or the first statement on its line.
    void EndHeader() {
        if (At(TokenKind::EndOfStatement) || At(TokenKind::EndOfText)) EndStatement();
    }
    void SkipSeparators();
    std::string Identifier();
    // After "." any word is a member name, reserved or not.
    std::string MemberName();
    template <typename T>
    std::unique_ptr<T> Node(const Token& at) {
        auto node = std::make_unique<T>();
        node->line = at.line;
        node->column = at.column;
        return node;
    }

    // --- declarations (vbs_parser_declarations.cpp)
    void TopLevelItem();
    // A Sub, Function or Class inside a block of top-level code is declared as if it stood at
    // top level, whatever the block's condition; in its place the block keeps an empty statement.
    StmtPtr NestedDeclaration(const Token& at);
    void ProcedureDecl(bool isPublic, ClassDecl* owner);
    void AddClassProcedure(ClassDecl& owner, std::unique_ptr<Procedure> proc);
    void ClassDeclaration();
    void ClassItem(ClassDecl& decl);
    void DeclareName(const std::string& name, bool isConst, const Token& at);
    // A constant of literal values is defined before any code of its scope runs, even in a
    // branch never taken: the statement moves to the front of the scope's body, and an empty
    // statement stays in its place.
    StmtPtr HoistConstant(std::unique_ptr<ConstStmt> stmt);
    static void PrependHoisted(Block& body, Block& hoisted);
    void NoteAssigned(const Expr& target);

    // --- statements (vbs_parser_statements.cpp)
    bool AtTerminator() const;
    Block BlockUntilEnd();
    StmtPtr Statement();
    StmtPtr StatementBody(const Token& at);
    StmtPtr Finish(StmtPtr stmt);
    StmtPtr AssignStatement(const Token& at, bool isSet);
    // An assignment, or a call without "Call": "Foo a, b", "Foo (a)" (a passed by value),
    // "obj.Method", "Foo (a) + 1, b".
    StmtPtr SimpleStatement(const Token& at);
    ExprPtr ByValue(ExprPtr inner);
    // "Foo a, , b": a left-out argument is a null entry.
    void ArgumentsWithoutParens(std::vector<ExprPtr>& args);
    std::unique_ptr<DimStmt> DimStatement(const Token& at);
    StmtPtr ReDimStatement();
    std::unique_ptr<ConstStmt> ConstStatement();
    StmtPtr EraseStatement();
    StmtPtr ExitStatement();
    StmtPtr OnErrorStatement();
    StmtPtr IfStatement();
    // The body of an ElseIf or Else of a block If, which may begin on the same line
    // ("ElseIf c Then x = 1").
    Block BranchBody();
    // If c Then a : b Else d : e — everything up to the end of the line.
    StmtPtr OneLineIf(std::unique_ptr<IfStmt> stmt, ExprPtr condition);
    Block OneLineStatements();
    StmtPtr SelectStatement();
    CaseTest CaseTestItem();
    StmtPtr DoStatement();
    StmtPtr WhileStatement();
    ExprPtr LoopVariable();
    StmtPtr ForStatement();
    StmtPtr WithStatement();

    // --- expressions (vbs_parser_expressions.cpp)
    ExprPtr Expression();
    static bool BinaryAt(int level, const Token& token, Op& op);
    ExprPtr Level(int level);
    ExprPtr Postfix();
    void ArgumentsInParens(std::vector<ExprPtr>& args);
    ExprPtr Primary();
    ExprPtr KeywordPrimary(const Token& at);

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    std::unique_ptr<ScriptUnit> unit_;
    Procedure* proc_ = nullptr;  // the routine being read; null at top level
    // The names the routine assigns without declaring them, and the slots of its constants.
    std::set<std::string> assigned_;
    std::vector<int> constSlots_;
    std::vector<int> fixedArraySlots_;
    Block hoistedConstants_;  // of the scope being read
    // In "Foo (a) + 1, b" the "(a)" was read as Foo's arguments before the "+" showed it to be
    // the start of the first argument: Primary answers it as the next operand.
    ExprPtr pending_;
    int depth_ = 0;
    int oneLineIf_ = 0;  // open one-line Ifs: their Else and line end close statements
    int doDepth_ = 0;    // open Do loops, for Exit Do
    int forDepth_ = 0;   // open For loops, for Exit For
};

}  // namespace koralind::script::vbscript
