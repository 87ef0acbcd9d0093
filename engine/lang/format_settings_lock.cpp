#include "engine/lang/format_settings_lock.h"

#include <mutex>

#include "engine/lang/language_support.h"

namespace koralind::engine {

namespace {

// Never destroyed, so a conversion running while statics are torn down still finds it.
std::recursive_mutex& FormatSettingsMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

}  // namespace

void LockFormatSettings() {
    FormatSettingsMutex().lock();
}

void UnlockFormatSettings() {
    FormatSettingsMutex().unlock();
}

void SaveFormatSettings(platform::FormatSettings& settings) {
    settings = platform::CurrentFormatSettings();
}

void RestoreFormatSettings(const platform::FormatSettings& settings) {
    platform::CurrentFormatSettings() = settings;
}

LanguageFormatScope::LanguageFormatScope(std::uint16_t language, std::uint16_t sort) {
    TLanguageSettings wanted;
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
