/*
 * Judges a link's text and hands what passes to a URL opener. The deciding functions open nothing:
 * they return either the finished URL or the message to show. The caller checks Allowed and then
 * passes the URL to OpenUrl or OpenUrlOrSay, which do not judge it again. The opener is one
 * function shared by the whole process; while it is empty, Qt's desktop services do the work.
 */
#include "collection/controls/lists/link_policy.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

#include "collection/common/prompts.h"
#include "collection/controls/common/qt_text.h"

namespace koralind::collection {
namespace {

TLinkDecision Refused(std::string message) {
    return {false, {}, std::move(message)};
}

TUrlOpener& Opener() {
    static TUrlOpener opener;
    return opener;
}

}  // namespace

TLinkDecision DecideWebLink(const std::string& text) {
    const QString trimmed = ToQString(text).trimmed();
    if (trimmed.isEmpty()) return Refused("There is no address to open.");
    // A scheme is a name before ":" that is not followed by a port number ("host:8080").
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?![0-9])"));
    const QString address =
        scheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("http://") + trimmed;
    const QUrl url(address, QUrl::StrictMode);
    const QString kind = url.scheme().toLower();
    if (!url.isValid() || (kind != QLatin1String("http") && kind != QLatin1String("https") &&
                           kind != QLatin1String("mailto"))) {
        return Refused("Only web (http, https) and mail (mailto) addresses can be opened: \"" +
                       text + "\"");
    }
    if (kind != QLatin1String("mailto") && url.host().isEmpty()) {
        return Refused("The address has no host: \"" + text + "\"");
    }
    return {true, url, {}};
}

TLinkDecision DecideFileLink(const std::string& path) {
    const QString name = ToQString(path);
    const QFileInfo file(name);
    if (name.isEmpty() || !file.exists()) return Refused("The file \"" + path + "\" does not exist.");
    // Directories usually carry the execute permission, so this test comes before the one for
    // programs.
    if (!file.isFile()) return Refused("\"" + path + "\" is not a file.");
    if (file.isExecutable()) {
        return Refused("\"" + path + "\" is a program; programs are not started from a link.");
    }
    return {true, QUrl::fromLocalFile(file.absoluteFilePath()), {}};
}

TLinkDecision DecideLink(const std::string& text) {
    // An existing directory also takes this path and is refused as not being a file, rather than
    // tried as an address.
    if (!text.empty() && QFileInfo::exists(ToQString(text))) return DecideFileLink(text);
    return DecideWebLink(text);
}

TUrlOpener SetUrlOpener(TUrlOpener opener) {
    // The previous opener goes back to the caller, who can install it again later.
    return std::exchange(Opener(), std::move(opener));
}

bool OpenUrl(const QUrl& url) {
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}

void OpenUrlOrSay(const QUrl& url) {
    if (OpenUrl(url)) return;
    const std::string target =
        (url.isLocalFile() ? url.toLocalFile() : url.toString()).toStdString();
    ShowMessage("Nothing on this computer opened \"" + target + "\": " +
                (url.isLocalFile() ? "no program is set for this kind of file."
                                   : "no web browser is set. Open the address in a browser "
                                     "yourself, or set a default browser in the desktop's "
                                     "settings."));
}

}  // namespace koralind::collection
