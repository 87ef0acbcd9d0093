/*
 * Formats the message of EConvertError and throws it.
 */
#include "platform/convert_error.h"

namespace koralind::platform {

void RaiseInvalidText(std::string_view text, std::string_view what) {
    std::string message;
    // The fixed text takes 18 characters, within the 20 reserved.
    message.reserve(text.size() + what.size() + 20);
    message.append("'").append(text).append("' is not a valid ").append(what);
    throw EConvertError(message);
}

}  // namespace koralind::platform
