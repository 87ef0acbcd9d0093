/*
 * Builds the Options dialog and moves its values between the controls, the settings file and the
 * password store. Each control listed in Settings() carries an object name equal to its table
 * entry, and the accessors find it by that name, so the constructor, RestoreSettings and
 * SaveSettings can all walk the same table. RestoreSettings has to run before a confirmed dialog
 * can be written back, because it hands over the store and the file name that ShowOnPage uses. The
 * controls are the live settings, so a cancelled dialog puts back the values it opened with.
 */
#include "app/settings/options_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/common/modal_dialogs.h"
#include "app/settings/form_placement.h"
#include "app/settings/password_store.h"
#include "app/settings/settings_table.h"
#include "collection/common/enter_button.h"
#include "collection/common/ini_file.h"
#include "collection/common/prompts.h"
#include "script/external_libraries.h"

namespace koralind::app {
namespace {

constexpr const char* kPasswordNotKeptMessage =
    "The password could not be kept: Koralind keeps it in the desktop's keyring, and no keyring "
    "answered. It is used until Koralind closes; type it again after the next start.";
constexpr int kMaxScriptSeconds = 24 * 60 * 60;
// Equal to the default of edScriptTimeLimit in Settings(); keep the two in step, so that an
// unreadable text gives the same limit as an untouched one.
constexpr int kDefaultScriptSeconds = 60;

// Sets the object name by which Control looks widgets up, and returns the pointer in its own type
// so that creation and naming fit in one expression. For a setting, the name must be spelled as in
// Settings().
template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QCheckBox* CheckBox(const char* name, const char* caption) {
    return Named(new QCheckBox(QString::fromUtf8(caption)), name);
}

QRadioButton* RadioButton(const char* name, const char* caption) {
    return Named(new QRadioButton(QString::fromUtf8(caption)), name);
}

// The parent owns the edit and makes it findable by name. The explicit hide matters: Qt shows a
// form's other children together with the form.
QLineEdit* HiddenEdit(const char* name, QWidget* parent) {
    QLineEdit* edit = Named(new QLineEdit(parent), name);
    edit->hide();
    return edit;
}

QCheckBox* HiddenCheckBox(const char* name, QWidget* parent) {
    QCheckBox* box = Named(new QCheckBox(parent), name);
    box->hide();
    return box;
}

}  // namespace

// Most controls are made without a parent and adopted by the widget whose layout takes them, so
// they end up below the form, where Control's recursive search reaches them.
TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    layout->addWidget(pages);

    auto* preferences = new QWidget;
    auto* preferencesLayout = new QVBoxLayout(preferences);
    auto* general = new QGroupBox(QStringLiteral("General"));
    auto* generalLayout = new QVBoxLayout(general);
    cbxShowTips = CheckBox("cbxShowTips", "Show Tips at Startup");
    cbxCloseEditor = CheckBox("cbxCloseEditor",
                              "Close editing window when in preview mode (strongly recommend)");
    cbxOpenLastCollection = CheckBox("cbxOpenLastCollection", "Open last collection when Koralind runs");
    cbxRememberColumns = CheckBox("cbxRememberColumns", "Remember grid column sizes");
    cbxCopyof = CheckBox("cbxCopyof", "Prepend \"Copy of\" when duplicating records (CTRL-D)");
    cbxConfirmDelete = CheckBox("cbxConfirmDelete", "Confirm Record Deletions");
    for (QWidget* box : {static_cast<QWidget*>(cbxShowTips), static_cast<QWidget*>(cbxCloseEditor),
                         static_cast<QWidget*>(cbxOpenLastCollection),
                         static_cast<QWidget*>(cbxRememberColumns), static_cast<QWidget*>(cbxCopyof),
                         static_cast<QWidget*>(cbxConfirmDelete)}) {
        generalLayout->addWidget(box);
    }
    auto* memory = new QGroupBox(QStringLiteral("Memory"));
    auto* memoryLayout = new QVBoxLayout(memory);
    cbxPartialLoad = CheckBox("cbxPartialLoad",
                              "Standard Grid Mode. Will disable some grid features (i.e. Column "
                              "Sort). Check for large collections.");
    memoryLayout->addWidget(cbxPartialLoad);
    auto* reports = new QGroupBox(QStringLiteral("Reports"));
    auto* reportsLayout = new QVBoxLayout(reports);
    reportsLayout->addWidget(new QLabel(QStringLiteral("Default Scripting Language for new reports:")));
    // Radio buttons exclude one another among the children of one parent. A container for each row
    // keeps the language apart from the double-click choice; in a shared parent, picking "Edit the
    // report" would clear the language.
    auto* languages = new QWidget;
    auto* languagesLayout = new QHBoxLayout(languages);
    rbDelphiScript = RadioButton("rbDelphiScript", "DelphiScript");
    rbVBScript = RadioButton("rbVBScript", "VBScript");
    rbJavaScript = RadioButton("rbJavaScript", "JavaScript");
    for (QRadioButton* button : {rbDelphiScript, rbVBScript, rbJavaScript}) {
        languagesLayout->addWidget(button);
    }
    languagesLayout->addStretch();
    reportsLayout->addWidget(languages);
    reportsLayout->addWidget(new QLabel(QStringLiteral("When a report is double-clicked:")));
    auto* doubleClick = new QWidget;
    auto* doubleClickLayout = new QHBoxLayout(doubleClick);
    rbRunReport = RadioButton("rbRunReport", "Run the report");
    rbEditReport = RadioButton("rbEditReport", "Edit the report");
    doubleClickLayout->addWidget(rbRunReport);
    doubleClickLayout->addWidget(rbEditReport);
    doubleClickLayout->addStretch();
    reportsLayout->addWidget(doubleClick);
    auto* timeLimit = new QWidget;
    auto* timeLimitLayout = new QHBoxLayout(timeLimit);
    timeLimitLayout->addWidget(
        new QLabel(QStringLiteral("Stop a report or add-in that runs longer than (seconds, 0 for never):")));
    edScriptTimeLimit = Named(new QLineEdit, "edScriptTimeLimit");
    // Limits typing only, to 0 through 86400. Qt does not validate a text set by setText, as
    // RestoreSettings does, so ScriptTimeBudget tests the range again.
    edScriptTimeLimit->setValidator(new QIntValidator(0, kMaxScriptSeconds, edScriptTimeLimit));
    edScriptTimeLimit->setMaximumWidth(60);
    timeLimitLayout->addWidget(edScriptTimeLimit);
    timeLimitLayout->addStretch();
    reportsLayout->addWidget(timeLimit);
    cbxAllowExternalCalls =
        CheckBox("cbxAllowExternalCalls",
                 "Allow reports, add-ins and templates to call routines of native libraries");
    reportsLayout->addWidget(cbxAllowExternalCalls);
    auto* externalCallsRisk = new QLabel(QStringLiteral(
        "A script allowed this can do anything your user account can, outside the program's "
        "control: turn it on only while you run scripts you trust."));
    externalCallsRisk->setWordWrap(true);
    externalCallsRisk->setIndent(20);
    reportsLayout->addWidget(externalCallsRisk);
    // Fires on each change of state, whether by a click, by RestoreSettings or by ShowOnPage
    // taking a change back, so the script layer follows the box at once and does not wait for
    // Done.
    connect(cbxAllowExternalCalls, &QCheckBox::toggled, this,
            [](bool allowed) { script::SetExternalCallsAllowed(allowed); });
    preferencesLayout->addWidget(general);
    preferencesLayout->addWidget(memory);
    preferencesLayout->addWidget(reports);
    preferencesLayout->addStretch();
    pages->addTab(preferences, QStringLiteral("Preferences"));

    auto* online = new QWidget;
    auto* onlineLayout = new QVBoxLayout(online);
    onlineLayout->addWidget(new QLabel(QStringLiteral("Userid")));
    edUserid = Named(new QLineEdit, "edUserid");
    onlineLayout->addWidget(edUserid);
    onlineLayout->addWidget(new QLabel(QStringLiteral("Password")));
    edPassword = Named(new QLineEdit, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    onlineLayout->addWidget(edPassword);
    cbConnRequired = CheckBox("cbConnRequired",
                              "Show \"Connection Required\" warning when attempting online actions");
    onlineLayout->addWidget(cbConnRequired);
    onlineLayout->addStretch();
    pages->addTab(online, QStringLiteral("Koralind Online"));

    // Settings kept with the others that the user never sees here.
    cbxOpenLastItem = HiddenCheckBox("cbxOpenLastItem", this);
    GroupVisible = HiddenCheckBox("GroupVisible", this);
    cbWarnReports = HiddenCheckBox("cbWarnReports", this);
    edLastCID = HiddenEdit("edLastCID", this);
    edLastItemID = HiddenEdit("edLastItemID", this);
    edStampSize = HiddenEdit("edStampSize", this);
    edThumbMemoryMB = HiddenEdit("edThumbMemoryMB", this);

    auto* buttons = new QDialogButtonBox;
    QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("btnDone"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    collection::SetEnterButton(*this, done);

    // Comes last because each listed control must exist by now: an entry without a control of its
    // name makes Control throw out of the constructor. Keys missing from the settings file later
    // keep these values.
    for (const TSetting& setting : Settings()) SetSettingValue(setting, setting.Default);
}

TfrmOptions::~TfrmOptions() {
    // The setting lives with the form that holds it.
    script::SetExternalCallsAllowed(false);
}

// Searches all descendants, so a control is found on whichever tab it sits. An unknown name is a
// programming error and throws instead of returning null, which lets the callers use the result
// unchecked.
QWidget* TfrmOptions::Control(const std::string& name) const {
    auto* control = findChild<QWidget*>(QString::fromStdString(name));
    if (control == nullptr) throw std::invalid_argument("The options have no setting " + name);
    return control;
}

// The cast is not checked at run time: the name must be that of a check box or radio button. Text
// and SetText ask the same of line edits.
bool TfrmOptions::Checked(const std::string& control) const {
    return static_cast<QAbstractButton*>(Control(control))->isChecked();
}

void TfrmOptions::SetChecked(const std::string& control, bool checked) {
    auto* button = static_cast<QAbstractButton*>(Control(control));
    // Radio buttons read from a file are set one by one, each apart from its group.
    const bool exclusive = button->autoExclusive();
    // In an exclusive group Qt ignores unchecking the checked button, and checking one clears its
    // siblings. With exclusivity off, each button takes just the value given, whatever the order.
    // A caller that picks one radio button here must therefore clear the others itself.
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

std::string TfrmOptions::Text(const std::string& control) const {
    return static_cast<QLineEdit*>(Control(control))->text().toStdString();
}

void TfrmOptions::SetText(const std::string& control, const std::string& text) {
    static_cast<QLineEdit*>(Control(control))->setText(QString::fromStdString(text));
}

// The exact inverse of SetSettingValue, so a value read here can be stored in the file or in
// ShowOnPage's snapshot and set again unchanged.
std::string TfrmOptions::SettingValue(const TSetting& setting) const {
    if (setting.Kind == TSettingKind::Text) return Text(setting.Control);
    return Checked(setting.Control) ? "True" : "False";
}

void TfrmOptions::SetSettingValue(const TSetting& setting, const std::string& value) {
    if (setting.Kind == TSettingKind::Text) {
        SetText(setting.Control, value);
    } else {
        // Only the exact text "True" checks the box; "true", "1" or an empty value unchecks it.
        SetChecked(setting.Control, value == "True");
    }
}

void TfrmOptions::RestoreSettings(collection::TIniFile& settings, TPasswordStore& passwords) {
    for (const TSetting& setting : Settings()) {
        const std::optional<std::string> value =
            settings.ReadValue(kOptionsSection, SettingKey(setting));
        if (value) SetSettingValue(setting, *value);
    }
    // The password is not in Settings(), so its key is put together here in the form SettingKey
    // uses: "edPassword_Text".
    const std::string passwordKey = std::string(kPasswordControl) + "_Text";
    // An empty value counts as none. That is how the blanked key reads on later starts, which then
    // ask the store.
    if (const auto stale = settings.ReadValue(kOptionsSection, passwordKey); stale && !stale->empty()) {
        passwords.Save(*stale);
        settings.WriteString(kOptionsSection, passwordKey, "");
        edPassword->setText(QString::fromStdString(*stale));
    } else {
        edPassword->setText(QString::fromStdString(passwords.Load().value_or(std::string())));
    }
    // When this is false, the first ShowOnPage centres the form instead.
    placed_ = RestorePlacement(settings, kOptionsSection, *this);
    // Only the pointer is kept, so the store must outlive every later ShowOnPage. The file is kept
    // by name and opened again when the form is confirmed.
    passwords_ = &passwords;
    settingsFile_ = settings.FileName();
}

// The result speaks of the password alone; the other settings are written whatever becomes of it.
bool TfrmOptions::SaveSettings(collection::TIniFile& settings, TPasswordStore& passwords) {
    for (const TSetting& setting : Settings()) {
        settings.WriteString(kOptionsSection, SettingKey(setting), SettingValue(setting));
    }
    settings.WriteString(kOptionsSection, "FormVersion", "0");
    // A form never shown has no placement of its own to keep.
    if (placed_) SavePlacement(settings, kOptionsSection, *this);
    return passwords.Save(edPassword->text().toStdString());
}

// Examples: "90" gives 90 seconds, "0" gives zero, and an empty text, "abc" or "90000" (above
// 86400) gives the default 60 seconds.
std::chrono::milliseconds TfrmOptions::ScriptTimeBudget() const {
    bool number = false;
    const int seconds = edScriptTimeLimit->text().trimmed().toInt(&number);
    if (!number || seconds < 0 || seconds > kMaxScriptSeconds) {
        return std::chrono::seconds(kDefaultScriptSeconds);
    }
    return std::chrono::seconds(seconds);
}

// Snapshots the controls, runs the dialog, then either puts the snapshot back or saves. A negative
// page leaves the current tab alone.
void TfrmOptions::ShowOnPage(int page) {
    if (page >= 0) pages->setCurrentIndex(page);
    if (!placed_ && parentWidget() != nullptr) {
        resize(sizeHint());
        // Centre minus half the form's size gives its top left corner: with the main window
        // centred on (700, 500), a form of 500 by 400 has its own centre at (249, 199) and moves
        // to (451, 301).
        move(parentWidget()->window()->frameGeometry().center() - rect().center());
    }
    // Set before the dialog runs, so that the save after Done already includes the placement. It
    // stays set after a cancel, and later showings keep the position.
    placed_ = true;
    std::vector<std::string> shownValues;
    // Stored in table order; the restore below pairs values with settings by index, which holds
    // because Settings() returns the same vector each time.
    for (const TSetting& setting : Settings()) shownValues.push_back(SettingValue(setting));
    const QString shownPassword = edPassword->text();
    if (ExecModal(*this) != QDialog::Accepted) {
        // Escape or the close box: the controls are the settings the program reads, so what was
        // changed here is taken back rather than left in force unconfirmed.
        for (std::size_t i = 0; i < shownValues.size(); ++i) SetSettingValue(Settings()[i], shownValues[i]);
        // The password needs its own step, since the table walked above leaves it out.
        edPassword->setText(shownPassword);
        return;
    }
    // Without an earlier RestoreSettings there is no store or file to write to, and the confirmed
    // values stay in the controls only.
    if (passwords_ == nullptr) return;
    // Written now, not only at a clean exit: a program killed later keeps what was confirmed.
    collection::TIniFile settings(settingsFile_);
    // The old password is compared below so that one the keyring already failed to keep does not
    // bring the message up again at each Done.
    const bool passwordKept = SaveSettings(settings, *passwords_);
    // A password typed here that the keyring cannot keep is gone at the next start: the user
    // hears of it now, while it can still be noted elsewhere.
    if (!passwordKept && !edPassword->text().isEmpty() && edPassword->text() != shownPassword)
        collection::ShowMessage(kPasswordNotKeptMessage);
}

}  // namespace koralind::app
