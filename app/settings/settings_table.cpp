/*
 * Lists the settings the options form keeps, with their kinds and defaults, and derives the key
 * each is stored under.
 */
#include "app/settings/settings_table.h"

namespace koralind::app {

const std::vector<TSetting>& Settings() {
    using enum TSettingKind;
    // Built once and never changed, so references and indices into it stay valid. A new row needs
    // a control of the same name on the form. Checked defaults must read exactly "True" to count
    // as set.
    static const std::vector<TSetting> settings = {
        {"edUserid", Text, ""},
        {"cbxShowTips", Checked, "False"},
        {"cbxCloseEditor", Checked, "True"},
        {"cbxOpenLastCollection", Checked, "False"},
        {"cbxOpenLastItem", Checked, "False"},
        {"cbxRememberColumns", Checked, "True"},
        {"rbDelphiScript", Checked, "True"},
        {"rbVBScript", Checked, "False"},
        {"rbJavaScript", Checked, "False"},
        {"rbRunReport", Checked, "True"},
        {"rbEditReport", Checked, "False"},
        {"edLastCID", Text, "-1"},
        {"edLastItemID", Text, "edLastItemID"},
        {"edStampSize", Text, "64 * 64"},
        {"edThumbMemoryMB", Text, "1024"},
        {"cbxCopyof", Checked, "True"},
        {"GroupVisible", Checked, "False"},
        {"cbConnRequired", Checked, "True"},
        {"cbWarnReports", Checked, "True"},
        {"cbxConfirmDelete", Checked, "True"},
        {"cbxPartialLoad", Checked, "False"},
        {"edScriptTimeLimit", Text, "60"},
        {"cbxAllowExternalCalls", Checked, "False"},
    };
    return settings;
}

// "edUserid" becomes "edUserid_Text" and "cbxCopyof" becomes "cbxCopyof_Checked". Changing a
// control's name or kind changes its key, and values saved under the old key are no longer read.
std::string SettingKey(const TSetting& setting) {
    return std::string(setting.Control) +
           (setting.Kind == TSettingKind::Text ? "_Text" : "_Checked");
}

}  // namespace koralind::app
