/*
 * Ends the copy protocol: Assign hands the work to the source's AssignTo, and the version here
 * refuses the pair with an error naming both classes.
 */
#include "platform/persistent.h"

#include "platform/convert_error.h"

namespace koralind::platform {

const TClassInfo& TPersistent::StaticClassInfo() {
    static const TClassInfo info("TPersistent", &TObject::StaticClassInfo(), {});
    return info;
}

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& destination) const {
    throw EConvertError("Cannot assign a " + ClassName() + " to a " + destination.ClassName());
}

}  // namespace koralind::platform
