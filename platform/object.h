#pragma once

#include <atomic>
#include <stdexcept>
#include <string>

#include "platform/class_info.h"

namespace koralind::platform {

// The root of the platform's classes: a polymorphic object that knows its run-time type
// information. Every class that publishes properties or that scripts must recognise overrides
// ClassInfo with its own StaticClassInfo. Whoever must hear of an object's destruction asks for it
// through platform/free_notification.h; a copy is a new object that nobody watches yet.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) noexcept {}
    TObject& operator=(const TObject&) noexcept { return *this; }
    virtual ~TObject();

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }

    const std::string& ClassName() const { return ClassInfo().Name(); }
    bool InheritsFrom(const TClassInfo& other) const { return ClassInfo().InheritsFrom(other); }

private:
    friend class TFreeNotifications;
    // Set once somebody asked to hear of this object's destruction, so that only watched objects
    // look up their watchers when they die.
    std::atomic<bool> watched_{false};
};

// The platform's failed type cast, "Invalid class typecast".
class EInvalidCast : public std::runtime_error {
public:
    EInvalidCast();
};

// object as a T; raises EInvalidCast when it is none.
template <typename T>
T& CheckedCast(TObject& object) {
    T* result = dynamic_cast<T*>(&object);
    if (result == nullptr) throw EInvalidCast();
    return *result;
}

}  // namespace koralind::platform
