/*
 * Swaps a language's format settings into the process-wide record and back under one recursive
 * lock. LanguageFormatScope ties the steps together: lock, save, install, then reinstall and
 * unlock in its destructor.
 */
#include "engine/lang/format_settings_lock.h"

#include "engine/lang/language_support.h"

namespace koralind::engine {

// Never destroyed, so a conversion running while statics are torn down still finds it.
platform::RecursiveMutex& FormatSettingsLock() {
    static auto* lock = new platform::RecursiveMutex;
    return *lock;
}

void LockFormatSettings() {
    FormatSettingsLock().lock();
}

void UnlockFormatSettings() {
    FormatSettingsLock().unlock();
}

void SaveFormatSettings(platform::FormatSettings& settings) {
    settings = platform::CurrentFormatSettings();
}

void RestoreFormatSettings(const platform::FormatSettings& settings) {
    platform::CurrentFormatSettings() = settings;
}

LanguageFormatScope::LanguageFormatScope(std::uint16_t language, std::uint16_t sort) {
    TLanguageSettings wanted;
    // Done before locking, so the locale lookups hold up no other thread and an exception here
    // leaves nothing to undo.
    GetLanguageSettings(language, sort, wanted);
    LockFormatSettings();
    try {
        SaveFormatSettings(saved_);
    } catch (...) {
        UnlockFormatSettings();
        throw;
    }
    try {
        RestoreFormatSettings(wanted);
    } catch (...) {
        // The destructor does not run when a constructor throws, so a half-copied record is put
        // back here.
        RestoreFormatSettings(saved_);
        UnlockFormatSettings();
        throw;
    }
}

LanguageFormatScope::~LanguageFormatScope() {
    RestoreFormatSettings(saved_);
    UnlockFormatSettings();
}

}  // namespace koralind::engine
