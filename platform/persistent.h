#pragma once

#include "platform/object.h"

namespace koralind::platform {

// An object whose state can be copied from another object of a compatible class. Assign asks
// the source to copy itself (AssignTo) unless the destination knows the source's class; a pair
// that neither side knows raises EConvertError "Cannot assign a <source> to a <destination>".
class TPersistent : public TObject {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Overrides handle the source classes they know and pass the others on to this version.
    virtual void Assign(const TPersistent& source);

protected:
    // Overrides handle the destination classes they know and pass the others on.
    virtual void AssignTo(TPersistent& destination) const;
};

}  // namespace koralind::platform
