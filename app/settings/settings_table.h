#pragma once

#include <string>
#include <vector>

namespace koralind::app {

// The settings the options form keeps: each one control of TfrmOptions, stored under the key
// "<control>_Text" or "<control>_Checked" of the section "TfrmOptions" of the settings file, with
// the value the control holds when the key is absent ("True"/"False" for check boxes and radio
// buttons). The online password is the one control not stored there (password_store.h).
enum class TSettingKind { Text, Checked };

struct TSetting {
    const char* Control;
    TSettingKind Kind;
    const char* Default;
};

const std::vector<TSetting>& Settings();
std::string SettingKey(const TSetting& setting);

inline constexpr const char kSettingsFileName[] = "koralind.INI";
inline constexpr const char kOptionsSection[] = "TfrmOptions";
inline constexpr const char kPasswordControl[] = "edPassword";

}  // namespace koralind::app
