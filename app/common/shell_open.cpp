/*
 * Passes a target to the installed handler or, without one, turns it into a URL for OpenUrlOrSay.
 */
#include "app/common/shell_open.h"

#include <QUrl>
#include <utility>

#include "collection/controls/lists/link_policy.h"

namespace koralind::app {
namespace {

TShellOpenHandler& ShellOpenHandler() {
    static TShellOpenHandler handler;
    return handler;
}

}  // namespace

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
    return std::exchange(ShellOpenHandler(), std::move(handler));
}

void ShellOpen(const std::string& target) {
    if (ShellOpenHandler()) {
        ShellOpenHandler()(target);
        return;
    }
    const QString text = QString::fromStdString(target);
    // Only a leading slash marks a file. Its path must go through fromLocalFile, since parsing
    // "/tmp/a#1.html" as a URL would cut the name at the #.
    collection::OpenUrlOrSay(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text)
                                                               : QUrl(text));
}

}  // namespace koralind::app
