#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "script/delphi/variant_stack.h"
#include "script/dispatch.h"
#include "script/dispid_table.h"
#include "script/method_info.h"

namespace koralind::script::delphi {

// One open try block (opTry .. opEndTry or its delivery).
struct TryFrame {
    std::int32_t TryIP = 0;      // the address after opTry
    std::int32_t HandlerIP = 0;  // the handler address opTry gave
    std::int32_t CallDepth = 0;  // entries on CallStack at opTry
    std::int32_t StackSize = 0;  // VarStack size at opTry
    std::int32_t FrameBase = 0;
    std::int32_t FrameDepth = 0;  // entries on FrameStack at opTry
    std::int32_t DebugDepth = 0;
    bool IsFinally = false;
};

// A transfer of control waiting for a finally block to end; opEndFinally continues it.
enum class PendingKind : std::uint8_t { None = 0, Jump = 1, Return = 2, Exception = 3 };

// A late-bound call site's last resolution: the object and the member id it found. Kept only
// while the object is the same one (compared by ownership, so a new object at a freed object's
// address never matches) and, for a global lookup, while the runner's items are unchanged and no
// with-object is open.
struct CallSiteCache {
    enum class Target : std::uint8_t { None, Object, NamedItem, GlobalMember };
    Target target = Target::None;
    std::weak_ptr<IDispatch> object;  // Object, NamedItem
    IDispatch* address = nullptr;     // object's, good while it has not expired
    std::size_t itemIndex = 0;        // GlobalMember: its place among the host's items
    DispId id = 0;
    std::uint64_t generation = 0;
    // Object, GlobalMember: the registry's generation the id was found under; a name registered
    // or unregistered since may lead elsewhere.
    std::uint64_t registryGeneration = 0;
    // Object, GlobalMember, when the object is a wrapper of the bridge and the id stands for a
    // registered entry: the entry and the object the wrapper stood for, kept while the wrapper's
    // instance epoch is the one read with them, so that a call goes to the entry without the
    // wrapper looking up either again.
    std::optional<TEntryHandle> entry;
    TInstance instance;
    std::uint64_t instanceEpoch = 0;
    // The entry's routine when it converts its own arguments, takes few and only reads their
    // values (null otherwise): good, as the entry, while the registry's generation is the one
    // above.
    const TMethodInfo* valueRoutine = nullptr;
};

// The state of one thread running a program. Nested runs on one thread share the stacks of
// values, frames, objects and with-objects; Execute saves and restores the rest.
struct ThreadState {
    std::thread::id ThreadID;
    std::int32_t IP = 0;
    VariantStack VarStack;
    std::int32_t FrameBase = 0;
    IntStack FrameStack;  // per active routine: saved frame base, then its drop count
    IntStack CallStack;   // return addresses
    std::vector<std::shared_ptr<IDispatch>> ObjectChain;
    std::vector<std::shared_ptr<IDispatch>> WithList;
    IntStack HandlerStack;
    std::vector<TryFrame> TryFrames;
    PendingKind PendingState = PendingKind::None;
    std::int32_t PendingTarget = 0;
    std::string LastMessage;
    std::int32_t ErrorIP = -1;
    std::int32_t DataWordIndex = 0;

    // Nested Execute calls on this thread, for the attach count and the depth limit.
    std::int32_t ExecuteDepth = 0;
    std::vector<CallSiteCache> CallSites;
};

// What Execute saves of a thread's state when a run starts and puts back when it ends.
struct SavedRunState {
    std::int32_t IP = 0;
    std::int32_t PendingTarget = 0;
    PendingKind PendingState = PendingKind::None;
    std::vector<TryFrame> TryFrames;
    IntStack HandlerStack;
    IntStack CallStack;
    // Not in a run's snapshot of old: after an error leaves a nested run these bring the shared
    // stacks back to where the nested run found them.
    std::int32_t StackSize = 0;
    std::int32_t FrameBase = 0;
    std::int32_t FrameDepth = 0;
};

}  // namespace koralind::script::delphi
