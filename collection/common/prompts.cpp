#include "collection/common/prompts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <utility>

#include "platform/exception_handler.h"
#include "script/scripter/scripter_prompts.h"

namespace koralind::collection {
namespace {

TMessageHandler& InstalledMessageHandler() {
    static TMessageHandler handler;
    return handler;
}

TConfirmHandler& InstalledConfirmHandler() {
    static TConfirmHandler handler;
    return handler;
}

TInputHandler& InstalledInputHandler() {
    static TInputHandler handler;
    return handler;
}

// Messages carry texts from outside (a file's contents, an online service's reply): shown as
// plain text, markup in them is never interpreted.
int ExecPlainTextBox(QMessageBox::Icon icon, const std::string& text,
                     QMessageBox::StandardButtons buttons,
                     QMessageBox::StandardButton enterButton) {
    QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(enterButton);
    return box.exec();
}

// Shows a reported failure, unless the same one is on screen already: the box takes the focus
// from the edit control whose value was refused, and the control, writing its value as it loses
// the focus, reports the failure again.
void ShowFailureOnce(const std::string& text) {
    static const std::string* shown = nullptr;
    if (shown != nullptr && *shown == text) return;
    const std::string* outer = std::exchange(shown, &text);
    try {
        ShowMessage(text);
    } catch (...) {
        shown = outer;
        throw;
    }
    shown = outer;
}

// A failure an operation reports instead of passing on (a value the field refuses as an edit
// control writes it) is shown to the user; one reported on another thread is shown once the
// window's thread takes it.
void ShowReportedFailure(std::exception_ptr exception) {
    std::string text = platform::ExceptionMessage(exception, "An unknown error occurred.");
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        ShowFailureOnce(text);
        return;
    }
    QMetaObject::invokeMethod(
        application, [text = std::move(text)] { ShowFailureOnce(text); }, Qt::QueuedConnection);
}

}  // namespace

TMessageHandler SetMessageHandler(TMessageHandler handler) {
    return std::exchange(InstalledMessageHandler(), std::move(handler));
}

TConfirmHandler SetConfirmHandler(TConfirmHandler handler) {
    return std::exchange(InstalledConfirmHandler(), std::move(handler));
}

TInputHandler SetInputHandler(TInputHandler handler) {
    return std::exchange(InstalledInputHandler(), std::move(handler));
}

void ShowMessage(const std::string& text) {
    if (const TMessageHandler& handler = InstalledMessageHandler()) handler(text);
}

bool Confirm(const std::string& text) {
    const TConfirmHandler& handler = InstalledConfirmHandler();
    return handler ? handler(text) : false;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    const TInputHandler& handler = InstalledInputHandler();
    if (!handler) return false;
    std::string entered = value;
    if (!handler(TInputRequest{caption, prompt, value}, entered)) return false;
    value = std::move(entered);
    return true;
}

int InputBoxWidth(const QFontMetrics& metrics) {
    constexpr int kWidthInCharacters = 45;
    return kWidthInCharacters * metrics.averageCharWidth();
}

void InstallWidgetPrompts() {
    // Scripts' ShowMessage goes through the same message handler, so a test's recorder or the
    // application's box sees it alike.
    script::SetScriptMessageHandler([](const std::string& text) { ShowMessage(text); });
    platform::SetApplicationExceptionHandler(ShowReportedFailure);
    SetMessageHandler([](const std::string& text) {
        ExecPlainTextBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
    });
    // Enter answers No: the questions ask before deleting, overwriting or running something, and
    // an Enter meant for the window behind must not say Yes to one the user has not read.
    SetConfirmHandler([](const std::string& text) {
        return ExecPlainTextBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
    });
    SetInputHandler([](const TInputRequest& request, std::string& value) {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(QString::fromStdString(request.Caption));
        dialog.setLabelText(QString::fromStdString(request.Prompt));
        dialog.setTextValue(QString::fromStdString(request.Value));
        // The dialog's layout sizes it to its contents, so the width is given to the edit box.
        if (auto* edit = dialog.findChild<QLineEdit*>())
            edit->setMinimumWidth(InputBoxWidth(dialog.fontMetrics()));
        if (dialog.exec() != QDialog::Accepted) return false;
        value = dialog.textValue().toStdString();
        return true;
    });
}

}  // namespace koralind::collection
