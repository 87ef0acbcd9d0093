#pragma once

#include <stdexcept>
#include <string>

#include "platform/class_info.h"

namespace koralind::platform {

// The root of the platform's classes: a polymorphic object that knows its run-time type
// information. Every class that publishes properties or that scripts must recognise overrides
// ClassInfo with its own StaticClassInfo.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }

    const std::string& ClassName() const { return ClassInfo().Name(); }
    bool InheritsFrom(const TClassInfo& other) const { return ClassInfo().InheritsFrom(other); }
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
