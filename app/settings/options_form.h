#pragma once

#include <QDialog>
#include <chrono>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace koralind::collection {
class TIniFile;
}

namespace koralind::app {

class TPasswordStore;
struct TSetting;

// The settings form ("Options"): its controls hold every user setting, and the rest of the
// program reads them there; nothing else keeps a copy. It lives as long as the main window and is
// only shown and hidden. Page 0 "Preferences", page 1 "Koralind Online".
class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* parent = nullptr);
    ~TfrmOptions() override;

    // Reads the settings (settings_table.h); a missing file or key leaves the control's default.
    // The password comes from the keyring; one found in the settings file (written by an older
    // program) moves to the keyring and leaves the file.
    void RestoreSettings(collection::TIniFile& settings, TPasswordStore& passwords);
    // Writes every setting, "FormVersion" and the form's placement; the password goes to the
    // keyring, and stays only in the form when the keyring cannot keep it (then false).
    bool SaveSettings(collection::TIniFile& settings, TPasswordStore& passwords);

    // The setting of a check box or radio button, or the text of an edit, by control name.
    bool Checked(const std::string& control) const;
    void SetChecked(const std::string& control, bool checked);
    std::string Text(const std::string& control) const;
    void SetText(const std::string& control, const std::string& text);

    // How long a report or add-in may run before it is stopped (edScriptTimeLimit, in seconds);
    // zero for no limit, and the default for a text that is no number of seconds.
    std::chrono::milliseconds ScriptTimeBudget() const;

    // Shows the form modally on page (0 or 1); the page last shown when page is -1. The first time
    // without a stored placement it stands centred over the main window. Done writes the settings
    // to the file the form read them from.
    void ShowOnPage(int page);

    QTabWidget* pages = nullptr;
    QLineEdit* edUserid = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* cbxShowTips = nullptr;
    QCheckBox* cbxCloseEditor = nullptr;
    QCheckBox* cbxOpenLastCollection = nullptr;
    QCheckBox* cbxOpenLastItem = nullptr;
    QCheckBox* cbxRememberColumns = nullptr;
    QRadioButton* rbDelphiScript = nullptr;
    QRadioButton* rbVBScript = nullptr;
    QRadioButton* rbJavaScript = nullptr;
    QRadioButton* rbRunReport = nullptr;
    QRadioButton* rbEditReport = nullptr;
    // How long a report or add-in script may run before it is stopped, in seconds (0: no limit).
    QLineEdit* edScriptTimeLimit = nullptr;
    QLineEdit* edLastCID = nullptr;
    QLineEdit* edLastItemID = nullptr;
    QLineEdit* edStampSize = nullptr;
    // The memory the thumbnail view's images may take, in MB.
    QLineEdit* edThumbMemoryMB = nullptr;
    QCheckBox* cbxCopyof = nullptr;
    QCheckBox* GroupVisible = nullptr;
    QCheckBox* cbConnRequired = nullptr;
    QCheckBox* cbWarnReports = nullptr;
    QCheckBox* cbxConfirmDelete = nullptr;
    QCheckBox* cbxPartialLoad = nullptr;
    // Scripts may call routines of native libraries (script/external_libraries.h); off unless
    // the user turns it on.
    QCheckBox* cbxAllowExternalCalls = nullptr;

private:
    QWidget* Control(const std::string& name) const;
    // A setting's control as the settings file holds it: its text, or "True" or "False".
    std::string SettingValue(const TSetting& setting) const;
    void SetSettingValue(const TSetting& setting, const std::string& value);

    // The form has a placement: restored from the settings file, or given when first shown.
    bool placed_ = false;
    // The store the settings were read with; confirming the form writes them back through it.
    TPasswordStore* passwords_ = nullptr;
    std::string settingsFile_;
};

}  // namespace koralind::app
