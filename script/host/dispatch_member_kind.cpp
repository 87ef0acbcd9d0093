#include "script/host/dispatch_member_kind.h"

#include <optional>

#include "script/comp_wrapper.h"
#include "script/dispid_table.h"

namespace koralind::script {

namespace {

// The object bridge's wrappers: a registered routine or method is a method; everything else
// they hand out (properties, owned components, host variables, constants, classes, the default
// value) is read.
DispMemberKind WrapperMemberKind(DispId id) {
    if (id == DISPID_VALUE || IsComponentDispId(id) || IsHostVarDispId(id)) {
        return DispMemberKind::Property;
    }
    std::optional<TEntryHandle> entry = FindEntry(id);
    if (!entry) return DispMemberKind::Unknown;
    return entry->Kind == TEntryKind::Method ? DispMemberKind::Method : DispMemberKind::Property;
}

}  // namespace

DispMemberKind GetDispMemberKind(IDispatch& object, DispId id) {
    if (auto* kinds = dynamic_cast<IDispatchMemberKind*>(&object)) return kinds->GetMemberKind(id);
    if (dynamic_cast<TQXCompWrapper*>(&object) != nullptr) return WrapperMemberKind(id);
    return DispMemberKind::Unknown;
}

}  // namespace koralind::script
