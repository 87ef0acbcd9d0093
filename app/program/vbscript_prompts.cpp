/*
 * Shows real dialogs for a script's MsgBox and InputBox. The flags of a request are split by bit
 * mask into button set, icon and default button, the box runs modally, and the Qt button clicked
 * is turned back into the number VBScript expects. Installing hands both functions to the
 * interpreter as its default prompts; removing hands it an empty pair.
 */
#include "app/program/vbscript_prompts.h"

// Before Qt's headers: the interpreter's headers use "slots" as a name, which Qt defines away.
#include "script/vbscript/vbs_interpreter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdint>
#include <optional>
#include <string>

#include "app/common/modal_dialogs.h"
#include "collection/common/prompts.h"

namespace koralind::app {
namespace {

// VBScript's answers (vbOK ... vbNo).
constexpr std::int32_t kVbOK = 1;
constexpr std::int32_t kVbCancel = 2;
constexpr std::int32_t kVbAbort = 3;
constexpr std::int32_t kVbRetry = 4;
constexpr std::int32_t kVbIgnore = 5;
constexpr std::int32_t kVbYes = 6;
constexpr std::int32_t kVbNo = 7;

// The low four bits choose the button set: for flags 35 (32 + 3) the mask leaves 3, so Yes, No and
// Cancel. Values outside 1 to 5, 0 included, give OK alone.
QMessageBox::StandardButtons ButtonsOf(std::int32_t flags) {
    switch (flags & 0x0F) {
        case 1:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case 2:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case 3:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case 4:
            return QMessageBox::Yes | QMessageBox::No;
        case 5:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

// Bits 4 to 6 choose the icon, so flags 35 leave 32, the question mark. A mix such as 80 matches
// no case and shows no icon.
QMessageBox::Icon IconOf(std::int32_t flags) {
    switch (flags & 0x70) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// OK has no case of its own: it and any button not listed here give kVbOK, so a script never
// receives 0.
std::int32_t AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Cancel:
            return kVbCancel;
        case QMessageBox::Abort:
            return kVbAbort;
        case QMessageBox::Retry:
            return kVbRetry;
        case QMessageBox::Ignore:
            return kVbIgnore;
        case QMessageBox::Yes:
            return kVbYes;
        case QMessageBox::No:
            return kVbNo;
        default:
            return kVbOK;
    }
}

std::int32_t ShowMsgBox(const script::vbscript::MsgBoxRequest& request) {
    QMessageBox box(IconOf(request.buttons),
                    QString::fromStdString(request.title.empty() ? "Koralind" : request.title),
                    QString::fromStdString(request.prompt), ButtonsOf(request.buttons),
                    QApplication::activeWindow());
    // Without this Qt would guess the format, and a prompt containing tags could be shown as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    // vbDefaultButton1 .. 3 pick the button Enter presses.
    const QList<QAbstractButton*> buttons = box.buttons();
    // Bits 8 and 9 are a zero-based index into buttons: flags 256 give 1. An index past the end,
    // such as 1 for a box with OK alone, leaves the choice to Qt.
    const auto defaultIndex = static_cast<qsizetype>((request.buttons >> 8) & 0x03);
    if (defaultIndex < buttons.size()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[defaultIndex]));
    }
    ExecModal(box);
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr) {
        // Closed without a button: the box's Escape answer, OK for a box with OK alone.
        return box.escapeButton() != nullptr ? AnswerOf(box.standardButton(box.escapeButton()))
                                             : kVbOK;
    }
    return AnswerOf(box.standardButton(clicked));
}

std::optional<std::string> AskInputBox(const script::vbscript::InputBoxRequest& request) {
    // The prompt edits value in place, starting from the default text. A refused prompt gives
    // nullopt, which differs from an accepted empty string.
    std::string value = request.defaultText;
    if (!collection::InputQuery(request.title.empty() ? "Koralind" : request.title, request.prompt,
                                value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

void InstallVbScriptPrompts() {
    script::vbscript::SetDefaultVbsPrompts({&ShowMsgBox, &AskInputBox});
}

void RemoveVbScriptPrompts() {
    script::vbscript::SetDefaultVbsPrompts({});
}

}  // namespace koralind::app
