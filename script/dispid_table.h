#pragma once

#include <optional>

#include "script/dispatch.h"

namespace koralind::script {

// What an entry handle stands for.
enum class TEntryKind {
    RegisteredClass,    // const platform::TClassInfo*
    Method,             // const TMethodInfo*
    Property,           // const TPropertyInfo*
    Variable,           // const TVarInfo*
    Constant,           // const TRegisteredConstInfo*
    PublishedProperty,  // const platform::TPropInfo*
};

struct TEntryHandle {
    TEntryKind Kind;
    const void* Entry;
};

// The DISPIDs that stand for entries: small ids taken from a table, never addresses. An entry
// keeps its id for as long as it exists; ids are never reused, so an id that a script kept after
// its entry was unregistered finds nothing. Ids stay outside the ranges the bridge reserves
// (-65511 to 65535). Safe from any thread.
DispId EntryDispId(TEntryKind kind, const void* entry);
// The entry of an id; none for an id never handed out or whose entry is gone.
std::optional<TEntryHandle> FindEntry(DispId id);
// Called when an entry is freed.
void ForgetEntry(const void* entry);

// The ranges the bridge reserves.
inline constexpr DispId kFirstComponentDispId = 1;
inline constexpr DispId kLastComponentDispId = 65535;
inline constexpr DispId kFirstHostVarDispId = -2;     // host variable index 0
inline constexpr DispId kLastHostVarDispId = -65511;  // host variable index 65509

inline bool IsComponentDispId(DispId id) {
    return id >= kFirstComponentDispId && id <= kLastComponentDispId;
}
inline bool IsHostVarDispId(DispId id) {
    return id <= kFirstHostVarDispId && id >= kLastHostVarDispId;
}

}  // namespace koralind::script
