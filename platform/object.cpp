/*
 * Supplies the root class's type information, which has no parent, and tells the watchers of a
 * dying object, if it has any.
 */
#include "platform/object.h"

#include "platform/free_notification.h"

namespace koralind::platform {

TObject::~TObject() {
    if (watched_.load()) TFreeNotifications::ObjectDestroyed(*this);
}

const TClassInfo& TObject::StaticClassInfo() {
    static const TClassInfo info("TObject", nullptr, {});
    return info;
}

EInvalidCast::EInvalidCast() : std::runtime_error("Invalid class typecast") {}

}  // namespace koralind::platform
