/*
 * Builds an instruction list whose jumps may point to places not emitted yet. Operands first hold
 * target numbers; DefineTarget gives a target its position, ApplyFixups swaps numbers for
 * positions, and OptimiseJumps then shortens the resulting jumps. Erasing and truncating belong
 * before ApplyFixups, because they do not adjust positions already written into operands.
 */
#include "script/delphi/code_list.h"

#include "script/delphi/ident_list.h"

namespace koralind::script::delphi {

std::int32_t CodeList::Emit(std::int32_t opcode, std::int32_t a, std::int32_t b, std::int32_t line,
                            std::int32_t column) {
    code_.push_back({a, b, opcode, line, column});
    return Size() - 1;
}

// Entries are dropped from the back only, which relies on both lists being in ascending
// instruction order.
void CodeList::TruncateTo(std::int32_t size) {
    code_.resize(static_cast<std::size_t>(size));
    while (!fixups_.empty() && fixups_.back().instruction >= size) fixups_.pop_back();
    while (!jumps_.empty() && jumps_.back() >= size) jumps_.pop_back();
}

std::int32_t CodeList::NewTarget(bool referenced) {
    targets_.push_back({0, referenced, false});
    return static_cast<std::int32_t>(targets_.size()) - 1;
}

void CodeList::DefineTarget(std::int32_t target) {
    TIDLabelItem& item = Target(target);
    // The index of the next instruction to be emitted, which may equal the size of the list at its
    // end.
    item.position = Size();
    item.set = true;
}

void CodeList::EraseAt(std::int32_t index) {
    code_.erase(code_.begin() + index);
    for (TIDLabelItem& target : targets_) {
        // A target exactly at index stays, and so now marks the instruction that followed the
        // erased one.
        if (target.set && target.position > index) --target.position;
    }
    for (Fixup& fixup : fixups_) {
        if (fixup.instruction > index) --fixup.instruction;
    }
    for (std::int32_t& jump : jumps_) {
        if (jump > index) --jump;
    }
}

// Run it once: a second pass would take positions for target numbers and translate them again.
void CodeList::ApplyFixups() {
    for (const Fixup& fixup : fixups_) {
        Instruction& instruction = code_[static_cast<std::size_t>(fixup.instruction)];
        std::int32_t& place = fixup.field == Field::A ? instruction.a : instruction.b;
        if (place >= 0 && static_cast<std::size_t>(place) < targets_.size()) {
            place = targets_[static_cast<std::size_t>(place)].position;
        }
    }
}

void CodeList::OptimiseJumps() {
    for (const std::int32_t at : jumps_) {
        Instruction& jump = code_[static_cast<std::size_t>(at)];
        if (jump.opcode != opJump && jump.opcode != opGoto) continue;
        const std::int32_t destination = jump.a;
        if (destination < 0 || destination >= Size()) continue;
        const Instruction& there = code_[static_cast<std::size_t>(destination)];
        if (there.opcode == opJump || there.opcode == opGoto) {
            // Follows one hop per visit: if 2 jumps to 5 and 5 jumps to 9, then 2 jumps to 9. A
            // jump to itself is left unchanged and cannot loop here.
            jump.a = there.a;
            // A jump that leaves try blocks must keep running their finally parts: a plain goto
            // that takes the destination of such a jump becomes one.
            if (there.opcode == opJump) jump.opcode = opJump;
        } else if (there.opcode == opReturn) {
            jump.opcode = opReturn;
            jump.a = 0;
        } else if (destination == at + 1) {
            // Replaced, not erased, so that the positions already in other jumps stay right.
            jump.opcode = opNop;
            jump.a = 0;
        }
    }
}

std::int32_t CodeList::AddConstant(const platform::Variant& value) {
    constants_.push_back(value);
    return static_cast<std::int32_t>(constants_.size()) - 1;
}

std::int32_t CodeList::AddName(const std::string& name) {
    for (std::size_t k = 0; k < names_.size(); ++k) {
        // A name that matches an earlier one shares its index, and the first spelling is kept.
        if (SameName(names_[k], name)) return static_cast<std::int32_t>(k);
    }
    names_.push_back(name);
    return static_cast<std::int32_t>(names_.size()) - 1;
}

}  // namespace koralind::script::delphi
