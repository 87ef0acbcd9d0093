#pragma once

#include <cstdint>

#include "platform/format_settings.h"
#include "platform/mutex.h"

namespace koralind::engine {

// The engine's own conversions are given their language's settings (LanguageSettings) and never
// touch the process-wide ones. Code that must call a platform routine reading only the
// process-wide settings installs a language's settings with this lock held from saving the
// current settings until they are reinstalled. The lock is recursive: work under one language
// may install another's under the same thread's lock.
platform::RecursiveMutex& FormatSettingsLock();
void LockFormatSettings() ACQUIRE(FormatSettingsLock());
void UnlockFormatSettings() RELEASE(FormatSettingsLock());

// Copies the process-wide settings out, or installs a record as them. Call under the lock.
void SaveFormatSettings(platform::FormatSettings& settings) REQUIRES(FormatSettingsLock());
void RestoreFormatSettings(const platform::FormatSettings& settings) REQUIRES(FormatSettingsLock());

// Holds the format-settings lock with a language's settings installed for its lifetime; on
// every way out, exceptions included, reinstalls the settings found on entry and unlocks.
class SCOPED_CAPABILITY LanguageFormatScope {
public:
    LanguageFormatScope(std::uint16_t language, std::uint16_t sort) ACQUIRE(FormatSettingsLock());
    ~LanguageFormatScope() RELEASE();
    LanguageFormatScope(const LanguageFormatScope&) = delete;
    LanguageFormatScope& operator=(const LanguageFormatScope&) = delete;

private:
    platform::FormatSettings saved_;
};

}  // namespace koralind::engine
