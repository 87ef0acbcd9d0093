#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/cursor/data_cursor_events.h"

namespace koralind::platform {
class TObject;
}

namespace koralind::sql {

// The table component's maintenance events. Each handler gets the table as sender; the engine's
// texts arrive as strings and its percentages as 0..100.

using engine::TDataLossCause;

// Index build, copy, optimise, restructure and repair progress.
using TProgressEvent = std::function<void(platform::TObject* sender, std::int32_t currentRecord,
                                          std::uint16_t percentDone)>;
// Repair and upgrade log lines.
using TLogEvent = std::function<void(platform::TObject* sender, const std::string& logMessage)>;
using TUpgradeProgressEvent = std::function<void(
    platform::TObject* sender, const std::string& upgradeStep, std::uint16_t percentDone)>;
// A restructure that cannot carry a value over asks whether to go on; the two flags are the
// engine's own, so the handler's answer decides the restructure's course.
using TDataLostEvent = std::function<void(platform::TObject* sender, TDataLossCause cause,
                                          const std::string& contextInfo, bool& continueRestructure,
                                          bool& stopAsking)>;

}  // namespace koralind::sql
