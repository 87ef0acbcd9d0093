#pragma once

#include <cstdint>

#include "platform/format_settings.h"

namespace koralind::engine {

// The process-wide format settings are read by every text conversion of the engine and the
// platform. Code that installs a language's settings holds this lock from saving the current
// settings until they are reinstalled. The lock is recursive: a conversion under a table's
// language may check another table's value under the same thread's lock.
void LockFormatSettings();
void UnlockFormatSettings();

// Copies the process-wide settings out, or installs a record as them. Call under the lock.
void SaveFormatSettings(platform::FormatSettings& settings);
void RestoreFormatSettings(const platform::FormatSettings& settings);

// Holds the format-settings lock with a language's settings installed for its lifetime; on
// every way out, exceptions included, reinstalls the settings found on entry and unlocks.
class LanguageFormatScope {
public:
    LanguageFormatScope(std::uint16_t language, std::uint16_t sort);
    ~LanguageFormatScope();
    LanguageFormatScope(const LanguageFormatScope&) = delete;
    LanguageFormatScope& operator=(const LanguageFormatScope&) = delete;

private:
    platform::FormatSettings saved_;
};

}  // namespace koralind::engine
