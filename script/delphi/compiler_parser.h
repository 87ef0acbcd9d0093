#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/delphi/hal_compiler.h"
#include "script/tokenizer/include_parser.h"

namespace koralind::script::delphi {

// The parsing side of THalCompiler: declarations, statements and expressions, each emitting its
// code as it is read.
class THalCompiler::Parser {
public:
    Parser(THalCompiler& compiler, const std::string& source);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The whole program; answers the address of the initialisation code.
    std::int32_t Program();

private:
    // An expression's outcome: a constant known now (nothing emitted), or the cell holding the
    // value at run time (a temporary, except where a peephole says otherwise).
    struct Operand {
        bool isConst = false;
        platform::Variant value;
        std::int32_t cell = 0;
        std::int32_t codeStart = 0;
    };

    struct PendingArray {
        std::int32_t cell;
        std::vector<ArrayBound> bounds;
    };

    // --- Tokens and errors
    void Next();
    std::int32_t PeekCode();
    bool Is(std::int32_t code) const { return tok_.code == code; }
    bool IsChar(char c) const { return tok_.code == CharToken(c); }
    bool IsIdentifier() const { return tok_.code == kTokIdentifier; }
    bool IsAssign();
    [[noreturn]] void Error(const std::string& message);
    [[noreturn]] void TokenizerError(const std::string& message);
    [[noreturn]] void Expected(std::string_view what);
    [[noreturn]] void ExpectedButFound(std::string_view what);
    [[noreturn]] void EitherExpected(std::string_view a, std::string_view b);
    void Expect(char c, std::string_view what);
    void ExpectWord(std::int32_t word, std::string_view what);

    // --- Emission
    std::int32_t Emit(std::int32_t opcode, std::int32_t a = 0, std::int32_t b = 0);
    void EmitDataWords(const std::vector<std::int32_t>& words);
    std::int32_t EmitJump(std::int32_t opcode, std::int32_t target);
    std::int32_t TakeSlot();
    void GiveBackSlot() { --compiler_.slots_; }
    std::int32_t Load(Operand& operand);
    bool IsPlainVariableRead(const Operand& operand) const;

    // --- Declarations
    void Declarations();
    void UsesClause();
    void ConstSection();
    void VarSection();
    void LabelSection();
    void TypeSection();
    void ClassBody(const std::string& className);
    std::vector<ArrayBound> ArrayType();
    std::int32_t DeclareVariable(const std::string& name, bool global);
    void Routine(bool headerOnly);
    struct Header {
        std::string name;
        bool isFunction = false;
        std::vector<ParamInfo> params;
        std::vector<std::int32_t> defaults;
    };
    void Parameters(Header& header);
    void Directives();
    TIdentListItem& DeclareRoutine(const Header& header);
    void RoutineBody(TIdentListItem& routine);
    void EmitPendingArrays(const std::vector<PendingArray>& arrays);

    // --- Names
    TIdentListItem* FindSymbol(const std::string& name);
    bool IsClassScope(const std::string& prefix) const;
    bool IsNamedItem(const std::string& name) const;

    // --- Statements
    void Sequence(std::initializer_list<std::int32_t> terminators);
    void Statement();
    void IdentifierStatement();
    bool BuiltinStatement(const std::string& name);
    void Assign(std::int32_t cell, Operand& value);
    bool InPlaceOnLocal(std::int32_t cell, const Operand& value);
    // Records that code emitted from here on names a variable's cell.
    void NoteVariableUse(std::int32_t cell);
    void IfStatement();
    void WhileStatement();
    void RepeatStatement();
    void ForStatement();
    void CaseStatement();
    void WithStatement();
    void TryStatement();
    void LoopJump(std::int32_t target, const char* outside);
    std::int32_t VariableOperand(const char* expectedWhat);

    // --- Expressions
    Operand Expression();
    Operand SimpleExpression();
    Operand Term();
    Operand Factor();
    Operand IdentifierFactor();
    Operand OpenArray();
    Operand ConstOperand(platform::Variant value);
    Operand ConstantExpression();
    void Binary(std::int32_t opcode, Operand& left, Operand& right);
    void ShortCircuit(std::int32_t opcode, Operand& left, Operand (Parser::*operand)());
    // Element reads and member chains after a value; answers the final operand. In a statement
    // (allowStore) an element or member followed by ":=" is stored into and the answer is none.
    bool Postfix(Operand& operand, bool allowStore);
    std::vector<std::int32_t> IndexList(char close);
    // A late-bound chain starting with a global name (global) or on the object chain's top.
    // In a statement, a final ":=" makes the last name a property put.
    Operand LateBoundChain(bool global, bool allowPut, bool& stored);
    std::vector<std::int32_t> LateBoundArguments(char close);
    Operand CallRoutine(TIdentListItem& routine);
    Operand CallExternal(std::int32_t variableCell);

    THalCompiler& compiler_;
    DelphiHost* host_;
    CodeList& code_;
    // Pascal tokens with conditional directives ("WIN32" and "VER130" defined) and include files.
    tokenizer::TQXIncludeParser lexer_;
    CompilerToken tok_;

    std::string prefix_;
    bool declaringGlobals_ = true;
    std::int32_t maxSlots_ = 0;
    std::int32_t breakTarget_ = -1;
    std::int32_t continueTarget_ = -1;
    std::vector<std::string> classScopes_;
    std::vector<PendingArray> pendingArrays_;
    struct RoutineEntry {
        std::string name;
        std::int32_t enterAddress;
    };
    std::vector<RoutineEntry> routineEntries_;
    int depth_ = 0;
    struct VariableUse {
        std::int32_t cell;
        std::int32_t at;  // the code size when it was named
    };
    std::vector<VariableUse> variableUses_;
};

}  // namespace koralind::script::delphi
