/*
 * Holds the one settings object, built with its defaults at the first call.
 */
#include "engine/base/engine_settings.h"

namespace koralind::engine {

EngineSettings& CurrentEngineSettings() {
    static EngineSettings settings;
    return settings;
}

}  // namespace koralind::engine
