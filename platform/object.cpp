#include "platform/object.h"

namespace koralind::platform {

const TClassInfo& TObject::StaticClassInfo() {
    static const TClassInfo info("TObject", nullptr, {});
    return info;
}

EInvalidCast::EInvalidCast() : std::runtime_error("Invalid class typecast") {}

}  // namespace koralind::platform
