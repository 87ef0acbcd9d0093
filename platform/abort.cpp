/*
 * Throws EAbort, whose message is fixed here for every caller.
 */
#include "platform/abort.h"

namespace koralind::platform {

EAbort::EAbort() : std::runtime_error("Operation aborted") {}

void Abort() {
    throw EAbort();
}

}  // namespace koralind::platform
