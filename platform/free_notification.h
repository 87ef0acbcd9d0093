#pragma once

#include <memory>

#include "platform/object.h"

namespace koralind::platform {

// Told when an object it watches is destroyed. The call comes from the object's TObject
// destructor, after every derived part is gone: a target must only forget the address.
class TFreeNotifyTarget {
public:
    virtual void ObjectFreed(TObject* object) = 0;

protected:
    ~TFreeNotifyTarget() = default;
};

// Free notification for any object, components or not (components also have their own, mutual
// one in TComponent). Targets are held weakly: a target that is destroyed without withdrawing
// its requests is simply not called. A target asks once per object; asking again adds nothing.
// Safe from any thread; targets are called without any lock of this service held, so a target
// may take its own locks and withdraw other requests while it is told.
class TFreeNotifications {
public:
    static void Add(TObject& object, std::weak_ptr<TFreeNotifyTarget> target);
    static void Remove(TObject& object, const TFreeNotifyTarget* target);

private:
    friend class TObject;
    static void ObjectDestroyed(TObject& object);
};

}  // namespace koralind::platform
