/*
 * Builds the unit: routines and classes are stored in lists of their own, and other top-level code
 * becomes the unit's body. Unit loops over top-level items, and ProcedureDecl reads a routine
 * whether it stands at top level, in a block or in a class. While a routine's body is read, proc_
 * points to it and shared lists collect its assigned names, special slots and hoisted constants;
 * ProcedureDecl turns these into slot tables after the closing End. Unit has to create unit_
 * first, since the other methods write straight into it.
 */
#include "script/vbscript/vbs_parser_internal.h"

namespace koralind::script::vbscript {

std::unique_ptr<ScriptUnit> Parser::Unit() {
    unit_ = std::make_unique<ScriptUnit>();
    SkipSeparators();
    // Option Explicit is recognized only ahead of the first item. It has to be read before any
    // routine, because ProcedureDecl copies the flag into the routine.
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
    // Done after the whole text, since a block anywhere in top-level code may have added a
    // constant.
    PrependHoisted(unit_->body, hoistedConstants_);
    return std::move(unit_);
}

void Parser::TopLevelItem() {
    const bool isPublic = Is(Keyword::Public);
    const bool isPrivate = Is(Keyword::Private);
    if (isPublic || isPrivate) {
        // One token of lookahead tells "Private Sub" from "Private x". Property and Default arrive
        // as identifiers, so they are compared by name rather than by keyword.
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
            unit_->body.push_back(HoistConstant(ConstStatement()));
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

StmtPtr Parser::NestedDeclaration(const Token& at) {
    if (Is(Keyword::Class)) {
        ClassDeclaration();
    } else {
        // Without a modifier the routine is public; accepting Public only steps over the word.
        const bool isPrivate = Accept(Keyword::Private);
        if (!isPrivate) Accept(Keyword::Public);
        ProcedureDecl(!isPrivate, nullptr);
    }
    return Node<NopStmt>(at);
}

// Slots are numbered in one run: parameters, then the result, then names declared in the body,
// then names that are only assigned. For Function f(a, b) with Dim c and an assignment to d, a is
// 0, b is 1, the result 2, c 3 and d 4, and slotCount ends at 5.
void Parser::ProcedureDecl(bool isPublic, ClassDecl* owner) {
    bool isDefault = false;
    if (IsWord("default")) {
        if (!isPublic) Fail(kErrSyntax);
        isDefault = true;
        Advance();
    }
    auto proc = std::make_unique<Procedure>();
    // The position is that of Sub, Function or Property, after any Default. AddClassProcedure
    // reports its errors there.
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
        // Property has no keyword of its own, so None tells the closing code to compare the word
        // after End as an identifier.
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
                // Slots and params grow in step, so a parameter's slot equals its position in the
                // list. A repeated name is refused before it takes a slot.
                if (proc->slots.count(NameKey(param.name)) != 0) Fail(kErrNameRedefined);
                proc->slots.emplace(NameKey(param.name), proc->slotCount++);
                proc->params.push_back(std::move(param));
            } while (AcceptSymbol(","));
            ExpectSymbol(")", kErrExpectedRParen);
        }
    }
    // Let and Set need at least one parameter, the one that receives the assigned value.
    if ((proc->kind == ProcKind::PropertyLet || proc->kind == ProcKind::PropertySet) &&
        proc->params.empty()) {
        Fail(kErrPropertyNeedsArgument);
    }
    if (proc->kind == ProcKind::Function || proc->kind == ProcKind::PropertyGet) {
        proc->resultSlot = proc->slotCount++;
    }
    EndHeader();
    // A routine declared inside a block of top-level code starts a scope of its own: the
    // enclosing loops and one-line If do not reach into it.
    Procedure* saved = proc_;
    const int savedOneLineIf = std::exchange(oneLineIf_, 0);
    const int savedDoDepth = std::exchange(doDepth_, 0);
    const int savedForDepth = std::exchange(forDepth_, 0);
    // The outer scope's constants are set aside so that this routine's own go into its own body. A
    // moved-from container has no promised contents, hence the clear.
    Block outerConstants = std::move(hoistedConstants_);
    hoistedConstants_.clear();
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
    // Waits for the end of the body, because a declaration may come after the first assignment to
    // its name. Names that have a slot by now are skipped, and so is the routine's own name, which
    // never becomes an implicit variable.
    for (const std::string& key : assigned_) {
        if (proc->slots.count(key) == 0 && key != proc->key) {
            proc->implicitSlots.emplace(key, proc->slotCount++);
        }
    }
    // Sized only now that slotCount is final, so that every slot has an entry. The slot lists are
    // emptied for the next routine.
    proc->constSlots.resize(proc->slotCount, false);
    for (int slot : constSlots_) proc->constSlots[slot] = true;
    constSlots_.clear();
    proc->fixedArraySlots.resize(proc->slotCount, false);
    for (int slot : fixedArraySlots_) proc->fixedArraySlots[slot] = true;
    fixedArraySlots_.clear();
    // Has to run before the outer constants return to the same member on the next line.
    PrependHoisted(proc->body, hoistedConstants_);
    hoistedConstants_ = std::move(outerConstants);
    proc_ = saved;
    oneLineIf_ = savedOneLineIf;
    doDepth_ = savedDoDepth;
    forDepth_ = savedForDepth;
    if (owner != nullptr) {
        AddClassProcedure(*owner, std::move(proc));
    } else {
        unit_->procedures.push_back(std::move(proc));
    }
}

// Files a routine under its name in the class. Get, Let and Set of one property share a single
// ClassMember, found through memberIndex. The raw pointers stored here stay valid because moving
// the unique_ptr into owner.procedures does not move the Procedure itself.
void Parser::AddClassProcedure(ClassDecl& owner, std::unique_ptr<Procedure> proc) {
    // The two class events take no parameters. They are noted on the class and then also indexed
    // below like other members.
    if (proc->key == "class_initialize" || proc->key == "class_terminate") {
        if (!proc->params.empty()) RaiseSyntax(kErrClassEventArguments, proc->line, proc->column);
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
    // Refuses the same kind declared twice, a field of that name, and a method mixed with a
    // property. Property Let X after Property Get X passes, since only get is filled; a Sub X
    // after them fails.
    if (*place != nullptr || member.fieldIndex >= 0 ||
        (isProperty ? member.method != nullptr : (member.get || member.let || member.set))) {
        RaiseSyntax(kErrNameRedefined, proc->line, proc->column);
    }
    member.isPublic = member.isPublic && proc->isPublic;
    if (proc->isPublic) member.isPublic = true;
    if (proc->isDefault) {
        // A second Default is accepted on the same member, as with the Get and Let of one
        // property.
        if (owner.defaultMember >= 0 && owner.defaultMember != index) {
            RaiseSyntax(kErrMultipleDefault, proc->line, proc->column);
        }
        owner.defaultMember = index;
    }
    *place = proc.get();
    owner.procedures.push_back(std::move(proc));
}

void Parser::ClassDeclaration() {
    // Kept so that a class without its End is reported at the word Class and not at the end of the
    // text.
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

void Parser::ClassItem(ClassDecl& decl) {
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
        // fieldIndex counts fields alone, while memberIndex counts methods and properties too.
        // After Sub S, the line "Dim a, b(3)" makes members 1 and 2 but fields 0 and 1.
        member.fieldIndex = decl.fieldCount++;
        if (AcceptSymbol("(")) {
            member.fieldIsArray = true;
            // Empty parentheses mark an array without bounds; b(2, 3) stores two bound
            // expressions, which are not evaluated here.
            if (!AcceptSymbol(")")) {
                do {
                    member.fieldBounds.push_back(Expression());
                } while (AcceptSymbol(","));
                ExpectSymbol(")", kErrExpectedRParen);
            }
        }
        // The index is the size before push_back, so these two lines must keep their order.
        decl.memberIndex.emplace(key, static_cast<int>(decl.members.size()));
        decl.members.push_back(std::move(member));
    } while (AcceptSymbol(","));
    EndStatement();
}

// In a routine the name takes the next slot and may not repeat a parameter, an earlier declaration
// or the routine's own name. At top level it is only listed in the unit and takes no slot.
void Parser::DeclareName(const std::string& name, bool isConst, const Token& at) {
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

namespace {

// Accepts a literal, also in parentheses or negated: -(5) passes, while 1 + 2 and Not True do not.
// +5 passes too, because the expression parser drops a plus sign.
bool IsLiteralValue(const Expr& expr) {
    switch (expr.kind) {
        case ExprKind::Literal:
            return true;
        case ExprKind::Paren:
            return IsLiteralValue(*static_cast<const ParenExpr&>(expr).inner);
        case ExprKind::Unary:
            return static_cast<const UnaryExpr&>(expr).op == Op::Neg &&
                   IsLiteralValue(*static_cast<const UnaryExpr&>(expr).operand);
        default:
            return false;
    }
}

}  // namespace

// A single item that is not a literal keeps the whole statement where it is: "Const A = 1, B = A"
// is not moved, because B refers to a name.
StmtPtr Parser::HoistConstant(std::unique_ptr<ConstStmt> stmt) {
    for (const auto& item : stmt->items) {
        if (!IsLiteralValue(*item.second)) return stmt;
    }
    // The placeholder copies the position while stmt is still owned here; the move below empties
    // it.
    auto placeholder = std::make_unique<NopStmt>();
    placeholder->line = stmt->line;
    placeholder->column = stmt->column;
    hoistedConstants_.push_back(std::move(stmt));
    return placeholder;
}

// Keeps the constants in source order and empties the list, so that they cannot be inserted twice.
void Parser::PrependHoisted(Block& body, Block& hoisted) {
    body.insert(body.begin(), std::make_move_iterator(hoisted.begin()),
                std::make_move_iterator(hoisted.end()));
    hoisted.clear();
}

// Only a plain name can become an implicit variable; a target such as a(1) or o.x adds nothing.
// Top-level code has no slots to give, so it is skipped.
void Parser::NoteAssigned(const Expr& target) {
    if (proc_ == nullptr || target.kind != ExprKind::Name) return;
    assigned_.insert(static_cast<const NameExpr&>(target).key);
}

}  // namespace koralind::script::vbscript
