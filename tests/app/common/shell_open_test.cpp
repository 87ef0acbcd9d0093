// Help pages and web addresses open through the desktop; on a machine where nothing opens them
// the user is told, where before only standard error heard of it.

#include "app/common/shell_open.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <string>
#include <vector>

#include "collection/controls/lists/link_policy.h"
#include "tests/collection/support/message_recorder.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::app {
namespace {

TEST(ShellOpen, WhatNothingOpenedIsSaid) {
    collection::testing::EnsureApplication();
    collection::testing::MessageRecorder messages;
    // With an empty handler set, the calls below reach the URL opener, which records them instead
    // of starting a program.
    const TShellOpenHandler previousHandler = SetShellOpenHandler({});
    std::vector<std::string> asked;
    // Captured by reference, so changing it between calls changes what the opener reports.
    bool opens = false;
    const collection::TUrlOpener previousOpener = collection::SetUrlOpener([&](const QUrl& url) {
        asked.push_back(url.toString().toStdString());
        return opens;
    });
    ShellOpen("https://example.org/help");
    ShellOpen("/tmp/collection.html");
    opens = true;
    ShellOpen("https://example.org/contact");
    // Both replacements are undone before the checks; the opener refers to locals of this test and
    // must not stay installed after it returns.
    collection::SetUrlOpener(previousOpener);
    SetShellOpenHandler(previousHandler);

    // The plain path reaches the opener as a file URL, while the message below quotes it as the
    // caller gave it.
    EXPECT_EQ(asked, (std::vector<std::string>{"https://example.org/help",
                                               "file:///tmp/collection.html",
                                               "https://example.org/contact"}));
    // Three calls give two messages: the last one was opened, so nothing is said. The wording
    // differs between a web address and a file.
    EXPECT_EQ(messages.Messages,
              (std::vector<std::string>{
                  "Nothing on this computer opened \"https://example.org/help\": no web browser "
                  "is set. Open the address in a browser yourself, or set a default browser in "
                  "the desktop's settings.",
                  "Nothing on this computer opened \"/tmp/collection.html\": no program is set "
                  "for this kind of file."}));
}

}  // namespace
}  // namespace koralind::app
