#include "script/host/dispatch_member_kind.h"

namespace koralind::script {

DispMemberKind GetDispMemberKind(IDispatch& object, DispId id) {
    if (auto* kinds = dynamic_cast<IDispatchMemberKind*>(&object)) return kinds->GetMemberKind(id);
    return DispMemberKind::Unknown;
}

}  // namespace koralind::script
