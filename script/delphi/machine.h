#pragma once

#include <cstdint>
#include <string>

#include "script/delphi/instruction_decoder.h"
#include "script/delphi/loaded_program.h"
#include "script/delphi/thread_state.h"

namespace koralind::script::delphi {

// One run of a program on one thread's state: the interpreter loop and the instructions.
class Machine {
public:
    Machine(LoadedProgram& program, ThreadState& state);

    // Runs until opHalt, a return out of the run, or Stop; an exception no try block takes
    // leaves it.
    void Run();

private:
    // Executes instructions until the run ends (false) or an exception leaves an instruction.
    void Loop();
    // The run loop's catch: records the error and hands it to the innermost try block; false
    // when no try block is open.
    bool Deliver(const std::string& message);
    bool DeliverToTryBlock();

    Cell* CellAt(std::int32_t code);
    std::int32_t ValidAddress(std::int32_t address) const;

    // The data words after the current instruction: three per instruction (opcode, a, b
    // fields). Finishing moves IP past a partly read instruction, so data instructions are
    // consumed whole.
    class DataWords {
    public:
        explicit DataWords(Machine& machine) : machine_(machine) {
            machine.thread_.DataWordIndex = 0;
        }
        DataWords(const DataWords&) = delete;
        DataWords& operator=(const DataWords&) = delete;
        ~DataWords() { Finish(); }

        std::int32_t Next() {
            std::int32_t& ip = machine_.thread_.IP;
            const Instruction& word = machine_.InstructionAt(ip);
            std::int32_t& index = machine_.thread_.DataWordIndex;
            const std::int32_t value = index == 0 ? word.opcode : index == 1 ? word.a : word.b;
            if (++index == 3) {
                index = 0;
                ++ip;
            }
            return value;
        }
        void Finish() {
            if (machine_.thread_.DataWordIndex != 0) {
                machine_.thread_.DataWordIndex = 0;
                ++machine_.thread_.IP;
            }
        }

    private:
        Machine& machine_;
    };
    const Instruction& InstructionAt(std::int32_t ip) const {
        if (ip < 0 || ip >= length_) RaiseInvalidOpcode();
        return program_.code[static_cast<std::size_t>(ip)];
    }
    [[noreturn]] static void RaiseInvalidOpcode();

    // A routine's frame: locals slots above the parameters the caller pushed.
    void Enter(std::int32_t locals, std::int32_t params);
    void LeaveFrame();
    bool Return();
    void Jump(std::int32_t target);
    bool EndFinally();
    void Try(std::int32_t handler, std::int32_t kind);
    void EndTry();

    // A late-bound instruction at IP - 1: a kept routine called straight, or else the name
    // looked up and invoked.
    void LateBound(std::int32_t opcode, std::int32_t a, std::int32_t b) {
        if (opcode != opPutMember && CallKeptRoutine(opcode, a, b)) return;
        LateBoundByName(opcode, a, b);
    }
    void LateBoundByName(std::int32_t opcode, std::int32_t a, std::int32_t b);
    // A late-bound call or read at IP - 1 whose site holds a registered routine on a wrapper
    // of the bridge, still the one the name leads to, that takes its arguments by value:
    // called straight with the arguments' values. False, with nothing done, otherwise.
    bool CallKeptRoutine(std::int32_t opcode, std::int32_t a, std::int32_t b);
    struct LateBoundArguments;
    bool GlobalLookup(std::int32_t site, const std::string& name, std::uint16_t flags,
                      LateBoundArguments& args, platform::Variant& result, ExcepInfo& info,
                      HRESULT& status, std::shared_ptr<IDispatch>& found);
    bool InvokeOne(CallSiteCache* cache, const std::shared_ptr<IDispatch>& object,
                   const std::string& name, std::uint16_t flags, LateBoundArguments& args,
                   platform::Variant& result, ExcepInfo& info, HRESULT& status);
    // Invokes the member cache found on object, which the caller checked to be the object the
    // cache was filled for: the kept entry when the cache holds one for the object's binding.
    // args null: no arguments.
    static HRESULT InvokeResolved(const CallSiteCache& cache, IDispatch& object,
                                  std::uint16_t flags, LateBoundArguments* args,
                                  platform::Variant& result, ExcepInfo& info);
    // Keeps in cache the entry of id on object, when object is a wrapper of the bridge whose
    // names do not follow the thread or its object's components.
    static void KeepEntry(CallSiteCache& cache, IDispatch& object, DispId id);
    // The routine the site's kept entry stands for while the registry is unchanged, when it
    // converts its argCount arguments itself; null otherwise.
    static const TMethodInfo* KeptRoutine(const CallSiteCache& cache, std::int32_t argCount);
    // What every late-bound instruction does after its invocation: the object chain gets the
    // result's object, cell a (but for opPutMember) the result, and a failed lookup or call is
    // reported.
    void FinishLateBound(std::int32_t opcode, std::int32_t a, const std::string& name, bool found,
                         HRESULT status, platform::Variant& result, ExcepInfo& info,
                         std::shared_ptr<IDispatch> namedItem);
    // A kept call's or read's successful end when the opPopObj that closes its chain follows and
    // its result holds no object: cell gets the result, and the chain's empty entry is neither
    // pushed nor popped (IP moves past the opPopObj). False, with nothing done, otherwise.
    bool FinishKeptCall(std::int32_t cell, platform::Variant& result);
    void ReportLateBindingError(ExcepInfo& info);
    // The named item a global name's site found last, while the runner's items are as they were
    // and no with-object is open; null otherwise.
    std::shared_ptr<IDispatch> CachedNamedItem(const CallSiteCache& cache) const;
    // opGetName cell, n; opGetMember cell, member at IP - 1 and IP, when the name's site found a
    // named item: the member of that item read without the item passing through cell. False,
    // with nothing done, when the site holds no named item.
    bool GetMemberOfNamedItem(std::int32_t cell, std::int32_t member);
    // GetMemberOfNamedItem when the member's site holds a registered entry of the item's wrapper
    // still: read without a reference to the item taken. False, with nothing done, otherwise.
    bool ReadKeptMemberOfNamedItem(std::int32_t cell, std::int32_t member);
    CallSiteCache& SiteCache(std::int32_t site);

    void IndexN(std::int32_t count, std::int32_t container);
    void IndexStoreN(std::int32_t count, std::int32_t container);
    void IndexStoreOne(std::int32_t index, std::int32_t container);
    void ArrayInit(std::int32_t index, std::int32_t value);
    void NewArray(std::int32_t cell, std::int32_t dimensions);
    void CallExternal(std::int32_t cell, std::int32_t argc);
    void Raise(std::int32_t cell);
    const std::string& NameAt(std::int32_t index);

    // The arguments of a late-bound call: a slot holding a reference is passed by reference (to a
    // copy that is written back after the call, so that the callee never holds the address of a
    // slot). Kept by the machine so that calls reuse the buffers instead of allocating.
    // A variable that the routine a site found last takes by value goes as its value: no copy to
    // pass by reference and none to write back.
    struct LateBoundArguments {
        std::vector<Cell*> slots;
        std::vector<platform::Variant> values;  // dispatch order: the last argument first
        std::vector<platform::Variant> byRefTargets;
        std::vector<std::pair<std::size_t, Cell*>> writeBack;
        // The routine the values were built for; null when every variable goes by reference.
        const TMethodInfo* builtFor = nullptr;

        void Build(const TMethodInfo* routine);
        // The values for a call of entry (null: of a member not known as an entry), built again
        // with every variable by reference when they were built for another routine.
        std::vector<platform::Variant>& For(const TEntryHandle* entry);
        void WriteBack();
    };

    LoadedProgram& program_;
    // The state of the thread this run is on: instruction pointer, stacks, try blocks.
    ThreadState& thread_;
    LateBoundArguments arguments_;
    const DecodedInstruction* code_;
    std::int32_t length_;
    std::int64_t jumpsLeft_;
};

}  // namespace koralind::script::delphi
