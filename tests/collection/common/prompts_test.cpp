#include "collection/common/prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <stdexcept>
#include <thread>

#include "platform/exception_handler.h"
#include "script/scripter/scripter_prompts.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::collection {
namespace {

// InstallWidgetPrompts installs the handler of reported failures too: a test that calls it puts
// the one before back, so that no later test meets a modal box.
class TKeptFailureHandler {
public:
    TKeptFailureHandler() : old_(platform::SetApplicationExceptionHandler({})) {}
    ~TKeptFailureHandler() { platform::SetApplicationExceptionHandler(old_); }
    TKeptFailureHandler(const TKeptFailureHandler&) = delete;
    TKeptFailureHandler& operator=(const TKeptFailureHandler&) = delete;

private:
    platform::TExceptionHandler old_;
};

TEST(Prompts, WithoutHandlersMessagesGoUnseenAndInputsAreCancelled) {
    const TMessageHandler oldMessage = SetMessageHandler({});
    const TInputHandler oldInput = SetInputHandler({});
    ShowMessage("nobody reads this");
    std::string value = "kept";
    EXPECT_FALSE(InputQuery("Caption", "Prompt", value));
    EXPECT_EQ(value, "kept");
    SetMessageHandler(oldMessage);
    SetInputHandler(oldInput);
}

TEST(Prompts, HandlersSeeTheQuestionAndOnlyOkChangesTheValue) {
    std::vector<std::string> messages;
    const TMessageHandler oldMessage =
        SetMessageHandler([&messages](const std::string& text) { messages.push_back(text); });
    TInputRequest seen;
    bool accept = true;
    const TInputHandler oldInput =
        SetInputHandler([&](const TInputRequest& request, std::string& value) {
            seen = request;
            value = "typed";
            return accept;
        });
    ShowMessage("one");
    EXPECT_EQ(messages, std::vector<std::string>{"one"});
    std::string value = "old";
    EXPECT_TRUE(InputQuery("Cap", "Prompt->", value));
    EXPECT_EQ(value, "typed");
    EXPECT_EQ(seen.Caption, "Cap");
    EXPECT_EQ(seen.Prompt, "Prompt->");
    EXPECT_EQ(seen.Value, "old");
    accept = false;
    value = "old";
    EXPECT_FALSE(InputQuery("Cap", "Prompt->", value));
    EXPECT_EQ(value, "old");
    SetMessageHandler(oldMessage);
    SetInputHandler(oldInput);
}

// The widget prompts are answered from inside their own modal loop, where the zero timer fires.
TEST(Prompts, TheWidgetPromptsAreQtDialogs) {
    testing::EnsureApplication();
    const TMessageHandler oldMessage = SetMessageHandler({});
    const TConfirmHandler oldConfirm = SetConfirmHandler({});
    const TInputHandler oldInput = SetInputHandler({});
    const TKeptFailureHandler keptFailures;
    InstallWidgetPrompts();

    QString shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = box->text();
        // Texts from outside (a service's reply) are never read as markup.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->accept();
    });
    ShowMessage("Not supported for <b>negative</b> values.");
    EXPECT_EQ(shown, "Not supported for <b>negative</b> values.");

    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(Confirm("Connect to <i>host</i>?"));

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "TolvaGraph");
        EXPECT_EQ(dialog->labelText(), "Header->");
        EXPECT_EQ(dialog->textValue(), "Header");
        dialog->setTextValue("Stamps");
        dialog->accept();
    });
    std::string value = "Header";
    EXPECT_TRUE(InputQuery("TolvaGraph", "Header->", value));
    EXPECT_EQ(value, "Stamps");

    SetMessageHandler(oldMessage);
    SetConfirmHandler(oldConfirm);
    SetInputHandler(oldInput);
}

// The input box is as wide as the old one, whatever its prompt, so that its caption shows in
// the title bar; Enter takes the text typed and Escape leaves the value as it was.
TEST(Prompts, TheInputBoxIsWideEnoughForItsCaptionAndAnswersEnterAndEscape) {
    testing::EnsureApplication();
    const TInputHandler oldInput = SetInputHandler({});
    const TKeptFailureHandler keptFailures;
    InstallWidgetPrompts();
    struct Answer {
        Qt::Key Key;
        bool Accepted;
        std::string Value;
    };
    for (const Answer& answer :
         {Answer{Qt::Key_Return, true, "My Stamps"}, Answer{Qt::Key_Escape, false, "kept"}}) {
        QTimer::singleShot(0, [key = answer.Key] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            const QFontMetrics metrics = dialog->fontMetrics();
            EXPECT_GE(dialog->width(), 45 * metrics.averageCharWidth());
            EXPECT_GT(dialog->width(), 2 * metrics.horizontalAdvance(dialog->windowTitle()));
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            QTest::keyClicks(edit, "My Stamps");
            QTest::keyClick(edit, key);
        });
        std::string value = "kept";
        EXPECT_EQ(InputQuery("Name Collection", "New Collection Name:", value), answer.Accepted);
        EXPECT_EQ(value, answer.Value);
    }
    SetInputHandler(oldInput);
}

// Enter and Escape both answer a question No; only Yes itself says Yes.
TEST(Prompts, AQuestionIsAnsweredYesOnlyByItsYesButton) {
    testing::EnsureApplication();
    const TConfirmHandler oldConfirm = SetConfirmHandler({});
    const TKeptFailureHandler keptFailures;
    InstallWidgetPrompts();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTimer::singleShot(0, [key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                      box->button(QMessageBox::No));
            QTest::keyClick(box, key);
        });
        EXPECT_FALSE(Confirm("Delete selected record?")) << "key " << static_cast<int>(key);
    }
    SetConfirmHandler(oldConfirm);
}

TEST(Prompts, ScriptMessagesGoToTheMessageHandler) {
    testing::EnsureApplication();
    const script::TScriptMessageHandler oldScript = script::SetScriptMessageHandler({});
    const TMessageHandler oldMessage = SetMessageHandler({});
    const TConfirmHandler oldConfirm = SetConfirmHandler({});
    const TInputHandler oldInput = SetInputHandler({});
    const TKeptFailureHandler keptFailures;
    InstallWidgetPrompts();
    std::vector<std::string> messages;
    SetMessageHandler([&messages](const std::string& text) { messages.push_back(text); });
    script::ShowScriptMessage("Report written");
    EXPECT_EQ(messages, std::vector<std::string>{"Report written"});
    SetMessageHandler(oldMessage);
    SetConfirmHandler(oldConfirm);
    SetInputHandler(oldInput);
    script::SetScriptMessageHandler(oldScript);
}

// A failure an operation reports to the application (a value a field refuses as an edit control
// writes it) is shown, not only written to standard error, and once while its box is up; one
// reported on another thread is shown on the window's thread.
TEST(Prompts, AReportedFailureIsShownOnTheWindowsThread) {
    testing::EnsureApplication();
    const TKeptFailureHandler keptFailures;
    const TMessageHandler oldMessage = SetMessageHandler({});
    const TConfirmHandler oldConfirm = SetConfirmHandler({});
    const TInputHandler oldInput = SetInputHandler({});
    const script::TScriptMessageHandler oldScript = script::SetScriptMessageHandler({});
    InstallWidgetPrompts();
    std::vector<std::pair<std::string, bool>> shown;
    SetMessageHandler([&shown](const std::string& text) {
        shown.emplace_back(text, QThread::currentThread() == qApp->thread());
        // The box takes the focus from the refusing control, which writes and fails again.
        if (text.starts_with("Face value"))
            platform::ApplicationHandleException(std::make_exception_ptr(std::runtime_error(text)));
    });
    platform::ApplicationHandleException(std::make_exception_ptr(
        std::runtime_error("Face value: '1d' is not a valid floating point value")));
    std::thread([] {
        platform::ApplicationHandleException(std::make_exception_ptr(std::runtime_error("late")));
    }).join();
    QCoreApplication::processEvents();
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Face value: '1d' is not a valid floating point value", true}, {"late", true}};
    EXPECT_EQ(shown, expected);
    SetMessageHandler(oldMessage);
    SetConfirmHandler(oldConfirm);
    SetInputHandler(oldInput);
    script::SetScriptMessageHandler(oldScript);
}

}  // namespace
}  // namespace koralind::collection
