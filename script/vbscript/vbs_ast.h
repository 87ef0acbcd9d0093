#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/variant.h"

namespace koralind::script {
class TDispatchCallSite;
}

namespace koralind::script::vbscript {

// The syntax tree the parser builds and the interpreter walks. Names keep their spelling for
// messages and carry a lower-case key; a name's meaning is found on its first evaluation and
// kept in the node (Binding), so that later evaluations go straight to the slot or member.

struct Procedure;
struct ClassDecl;
struct BlockCode;

enum class BindingKind : std::uint8_t {
    Unresolved,
    Local,           // slot of the frame
    FunctionResult,  // the function's own name inside it: the result slot, or a recursive call
    Global,          // global variable or constant
    Procedure,       // a global Sub or Function
    Builtin,         // a run-time library routine or constant
    ClassField,      // a variable of Me
    ClassMember,     // a method or property of Me
    NamedItem,       // an object the host added
    ItemMember,      // a member of an item added with global members
    Extra,           // a variable made by Execute inside a procedure
};

struct Binding {
    BindingKind kind = BindingKind::Unresolved;
    std::uint32_t generation = 0;  // the interpreter's name generation it was found in
    int index = 0;
    std::int32_t dispId = 0;
    const Procedure* procedure = nullptr;
};

enum class ExprKind : std::uint8_t { Literal, Name, Me, Member, Call, Unary, Binary, Paren, New };

enum class Op : std::uint8_t {
    Neg,
    Not,  // unary
    Imp,
    Eqv,
    Xor,
    Or,
    And,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    Cat,
    Add,
    Sub,
    Mod,
    IntDiv,
    Mul,
    Div,
    Pow,
};

struct Expr {
    explicit Expr(ExprKind k) : kind(k) {}
    virtual ~Expr() = default;
    ExprKind kind;
    int line = 0;
    int column = 0;
};
using ExprPtr = std::unique_ptr<Expr>;

struct LiteralExpr : Expr {
    LiteralExpr() : Expr(ExprKind::Literal) {}
    platform::Variant value;
};

struct NameExpr : Expr {
    NameExpr() : Expr(ExprKind::Name) {}
    std::string name;
    std::string key;
    mutable Binding binding;
};

// The member id a native object gave for a name, and which object gave it.
// object.name; no object: the object of the innermost With.
struct MemberExpr : Expr {
    MemberExpr() : Expr(ExprKind::Member) {}
    ExprPtr object;
    std::string name;
    std::string key;
    // Made on the first use: the member's resolution, kept while the object's class and the
    // registry stay as they were.
    mutable std::shared_ptr<TDispatchCallSite> site;
};

// callee(args): a call, an array element or a default member; a null argument was left out.
struct CallExpr : Expr {
    CallExpr() : Expr(ExprKind::Call) {}
    ExprPtr callee;
    std::vector<ExprPtr> args;
};

struct UnaryExpr : Expr {
    UnaryExpr() : Expr(ExprKind::Unary) {}
    Op op = Op::Neg;
    ExprPtr operand;
};

struct BinaryExpr : Expr {
    BinaryExpr() : Expr(ExprKind::Binary) {}
    Op op = Op::Add;
    ExprPtr left;
    ExprPtr right;
};

// (expr): a value, never a reference, even as a ByRef argument.
struct ParenExpr : Expr {
    ParenExpr() : Expr(ExprKind::Paren) {}
    ExprPtr inner;
};

struct NewExpr : Expr {
    NewExpr() : Expr(ExprKind::New) {}
    std::string className;
    std::string key;
};

enum class StmtKind : std::uint8_t {
    Assign,
    Call,
    Dim,
    ReDim,
    Erase,
    Const,
    If,
    Select,
    Do,
    For,
    ForEach,
    Exit,
    With,
    OnError,
    Nop,
};

struct Stmt {
    explicit Stmt(StmtKind k) : kind(k) {}
    virtual ~Stmt() = default;
    StmtKind kind;
    int line = 0;
    int column = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct AssignStmt : Stmt {
    AssignStmt() : Stmt(StmtKind::Assign) {}
    bool isSet = false;
    ExprPtr target;
    ExprPtr value;
};

struct CallStmt : Stmt {
    CallStmt() : Stmt(StmtKind::Call) {}
    ExprPtr call;  // a CallExpr, or a name or member called without arguments
};

// Dim x, a(3, 4): declared when the scope is made; an array is made when the statement runs.
struct DimVar {
    ExprPtr target;  // a NameExpr
    std::vector<ExprPtr> bounds;
    bool isArray = false;  // Dim a() is a dynamic array: Empty until ReDim
};

struct DimStmt : Stmt {
    DimStmt() : Stmt(StmtKind::Dim) {}
    std::vector<DimVar> vars;
};

struct ReDimStmt : Stmt {
    ReDimStmt() : Stmt(StmtKind::ReDim) {}
    bool preserve = false;
    std::vector<DimVar> vars;
};

struct EraseStmt : Stmt {
    EraseStmt() : Stmt(StmtKind::Erase) {}
    std::vector<ExprPtr> targets;
};

struct ConstStmt : Stmt {
    ConstStmt() : Stmt(StmtKind::Const) {}
    std::vector<std::pair<ExprPtr, ExprPtr>> items;  // name, value
};

struct IfStmt : Stmt {
    IfStmt() : Stmt(StmtKind::If) {}
    std::vector<std::pair<ExprPtr, Block>> branches;
    Block elseBlock;
};

struct CaseTest {
    enum class Kind : std::uint8_t { Value, Range, Compare } kind = Kind::Value;
    Op op = Op::Eq;
    ExprPtr first;
    ExprPtr last;
};

struct CaseClause {
    std::vector<CaseTest> tests;  // empty: Case Else
    Block body;
};

struct SelectStmt : Stmt {
    SelectStmt() : Stmt(StmtKind::Select) {}
    ExprPtr subject;
    std::vector<CaseClause> clauses;
};

struct DoStmt : Stmt {
    DoStmt() : Stmt(StmtKind::Do) {}
    enum class Test : std::uint8_t { None, WhileBefore, UntilBefore, WhileAfter, UntilAfter };
    Test test = Test::None;
    ExprPtr condition;
    Block body;
};

struct ForStmt : Stmt {
    ForStmt() : Stmt(StmtKind::For) {}
    ExprPtr variable;
    ExprPtr from;
    ExprPtr to;
    ExprPtr step;
    Block body;
};

struct ForEachStmt : Stmt {
    ForEachStmt() : Stmt(StmtKind::ForEach) {}
    ExprPtr variable;
    ExprPtr collection;
    Block body;
};

struct ExitStmt : Stmt {
    ExitStmt() : Stmt(StmtKind::Exit) {}
    enum class What : std::uint8_t { Do, For, Procedure } what = What::Do;
};

struct WithStmt : Stmt {
    WithStmt() : Stmt(StmtKind::With) {}
    ExprPtr object;
    Block body;
};

struct OnErrorStmt : Stmt {
    OnErrorStmt() : Stmt(StmtKind::OnError) {}
    bool resumeNext = false;
};

struct NopStmt : Stmt {
    NopStmt() : Stmt(StmtKind::Nop) {}
};

enum class ProcKind : std::uint8_t { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct Param {
    std::string name;
    bool byVal = false;
    bool isArray = false;
};

// A Sub, Function or Property. Its frame has one slot per parameter, then the result slot of a
// Function or Property Get, then its Dim and Const names, then the names it assigns without
// declaring them (used only when they name nothing else when first met).
struct Procedure {
    std::string name;
    std::string key;
    ProcKind kind = ProcKind::Sub;
    bool isPublic = true;
    bool isDefault = false;
    bool optionExplicit = false;
    std::vector<Param> params;
    int resultSlot = -1;
    int slotCount = 0;
    std::unordered_map<std::string, int> slots;          // declared names
    std::unordered_map<std::string, int> implicitSlots;  // assigned but not declared
    std::vector<bool> constSlots;
    std::vector<bool> fixedArraySlots;  // Dim a(4): ReDim refuses them
    const ClassDecl* owner = nullptr;
    Block body;
    int line = 0;
    int column = 0;
    // The body compiled, made on the first call.
    mutable std::shared_ptr<const BlockCode> code;

    bool HasResult() const { return resultSlot >= 0; }
};

struct ClassMember {
    std::string name;
    bool isPublic = true;
    int fieldIndex = -1;  // a variable
    std::vector<ExprPtr> fieldBounds;
    bool fieldIsArray = false;
    const Procedure* method = nullptr;  // a Sub or Function
    const Procedure* get = nullptr;
    const Procedure* let = nullptr;
    const Procedure* set = nullptr;
};

struct ClassDecl {
    std::string name;
    std::string key;
    std::vector<ClassMember> members;
    std::unordered_map<std::string, int> memberIndex;
    int fieldCount = 0;
    int defaultMember = -1;
    const Procedure* initialize = nullptr;
    const Procedure* terminate = nullptr;
    std::vector<std::unique_ptr<Procedure>> procedures;
};

// One parsed text: its top-level code, its procedures and classes, and the global names its
// top level declares.
struct ScriptUnit {
    bool optionExplicit = false;
    Block body;
    std::vector<std::unique_ptr<Procedure>> procedures;
    std::vector<std::unique_ptr<ClassDecl>> classes;
    std::vector<std::string> globalNames;  // Dim, ReDim and Const at top level, as written
    std::vector<std::string> constNames;
};

}  // namespace koralind::script::vbscript
