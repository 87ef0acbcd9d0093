/*
 * Provides one shared settings object, built on first use.
 */
#include "platform/format_settings.h"

namespace koralind::platform {

FormatSettings& CurrentFormatSettings() {
    static FormatSettings settings;
    return settings;
}

}  // namespace koralind::platform
