#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "script/delphi/opcodes.h"

namespace koralind::script::delphi {

// A jump target: a place in the code that jumps, calls and try blocks name by number until the
// fixups replace the numbers by addresses.
struct TIDLabelItem {
    std::int32_t position = 0;
    bool referenced = false;
    bool set = false;
};

// The code a compilation emits and its bookkeeping: targets, the operand places that hold target
// numbers (fixups), the statement jumps (for the jump optimisation), the constant and name tables.
class CodeList {
public:
    std::int32_t Size() const { return static_cast<std::int32_t>(code_.size()); }
    Instruction& operator[](std::int32_t index) { return code_[static_cast<std::size_t>(index)]; }
    const std::vector<Instruction>& Code() const { return code_; }
    std::vector<Instruction>& Code() { return code_; }

    std::int32_t Emit(std::int32_t opcode, std::int32_t a, std::int32_t b, std::int32_t line,
                      std::int32_t column);
    // Removes the last instructions down to size (a peephole that drops what it replaces).
    void TruncateTo(std::int32_t size);
    // Removes the instruction at index (which no fixup or statement jump names); the targets
    // set past it, the fixups and the jumps after it move back with the code.
    void EraseAt(std::int32_t index);

    std::int32_t NewTarget(bool referenced);
    void DefineTarget(std::int32_t target);
    TIDLabelItem& Target(std::int32_t target) { return targets_[static_cast<std::size_t>(target)]; }
    const std::vector<TIDLabelItem>& Targets() const { return targets_; }
    std::vector<TIDLabelItem>& Targets() { return targets_; }

    enum class Field : std::uint8_t { A, B };
    void AddFixup(std::int32_t instruction, Field field) {
        fixups_.push_back({instruction, field});
    }
    void AddJump(std::int32_t instruction) { jumps_.push_back(instruction); }

    // Every fixup place gets its target's position.
    void ApplyFixups();
    // Shortens jump chains: a jump to a jump takes that one's destination, a jump to opReturn
    // becomes opReturn, a jump to the next instruction becomes opNop.
    void OptimiseJumps();

    std::int32_t AddConstant(const platform::Variant& value);
    const std::vector<platform::Variant>& Constants() const { return constants_; }
    std::vector<platform::Variant>& Constants() { return constants_; }
    // The index of a name equal to name without regard to case, or a new one.
    std::int32_t AddName(const std::string& name);
    const std::vector<std::string>& Names() const { return names_; }

private:
    struct Fixup {
        std::int32_t instruction;
        Field field;
    };

    std::vector<Instruction> code_;
    std::vector<TIDLabelItem> targets_;
    std::vector<Fixup> fixups_;
    std::vector<std::int32_t> jumps_;
    std::vector<platform::Variant> constants_;
    std::vector<std::string> names_;
};

}  // namespace koralind::script::delphi
