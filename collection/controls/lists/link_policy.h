#pragma once

#include <QUrl>
#include <functional>
#include <string>

namespace koralind::collection {

// What a link field may open. Its text comes from records that others may have published, so
// only plain web and mail addresses open (http, https, mailto; a text without a scheme is taken
// as an http address), and of files only an existing regular file that is not executable. Opening
// goes through the desktop's URL handler, never a shell.
struct TLinkDecision {
    bool Allowed = false;
    QUrl Url;             // what is opened when allowed
    std::string Refusal;  // the message for the user otherwise
};

TLinkDecision DecideWebLink(const std::string& text);
TLinkDecision DecideFileLink(const std::string& path);
// A text that names an existing file is a file link; anything else an address.
TLinkDecision DecideLink(const std::string& text);

// The desktop's URL handler; a test installs its own. Answers whether the URL was opened.
using TUrlOpener = std::function<bool(const QUrl& url)>;
TUrlOpener SetUrlOpener(TUrlOpener opener);
bool OpenUrl(const QUrl& url);
// Opens url, or says that nothing on this computer opens it (no web browser, no program for the
// file), where before only the desktop's handler wrote to standard error.
void OpenUrlOrSay(const QUrl& url);

}  // namespace koralind::collection
