#include "app/common/shell_open.h"

#include <QDesktopServices>
#include <QUrl>
#include <utility>

namespace koralind::app {
namespace {

TShellOpenHandler& Handler() {
    static TShellOpenHandler handler;
    return handler;
}

}  // namespace

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void ShellOpen(const std::string& target) {
    if (Handler()) {
        Handler()(target);
        return;
    }
    const QString text = QString::fromStdString(target);
    QDesktopServices::openUrl(text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text)
                                                                 : QUrl(text));
}

}  // namespace koralind::app
