/*
 * Turns the text of a report's link into requests and carries out those that leave the program.
 * ParsePreviewLink only splits the text; OpenWebLink and RunExecLink act on the pieces. Addresses
 * and files pass through DecideLink before ShellOpen, also when they come from an "exec" link,
 * while programs go through StartProgram, where SetProgramStarter can put another function in
 * place of QProcess.
 */
#include "app/preview/preview_links.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <utility>

#include "app/common/shell_open.h"
#include "collection/common/prompts.h"
#include "collection/controls/lists/link_policy.h"

namespace koralind::app {
namespace {

// The word may stand anywhere, but the cut is counted from the start of the link. "OpenView:Loans"
// with 9 skipped gives "Loans", its case kept because only the search uses the lowered copy. A
// link too short for the cut, such as "exec" with 5, gives an empty string and not nullopt, so it
// still counts as a request.
std::optional<std::string> TextAfterWord(const std::string& href, const std::string& lowered,
                                         const char* word, std::size_t skipped) {
    if (lowered.find(word) == std::string::npos) return std::nullopt;
    return href.size() > skipped ? href.substr(skipped) : std::string();
}

// Hands out one shared starter by reference, so SetProgramStarter changes what StartProgram calls.
// It begins empty, which means QProcess is used.
TProgramStarter& Starter() {
    static TProgramStarter starter;
    return starter;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (Starter()) return Starter()(program, arguments);
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

void Open(const collection::TLinkDecision& decision) {
    if (!decision.Allowed) {
        collection::ShowMessage(decision.Refusal);
        return;
    }
    ShellOpen(decision.Url.isLocalFile() ? decision.Url.toLocalFile().toStdString()
                                         : decision.Url.toString(QUrl::FullyEncoded).toStdString());
}

// An "exec" text is opened like a link when it is a file that is no program or an address with
// one of the schemes a link may have; a bare word like "notepad" is a program, not a web site.
bool OpensAsLink(const QString& text) {
    const QFileInfo file(text);
    // For a path that exists the answer is settled here: a plain file opens as a link, a folder or
    // an executable file does not.
    if (!text.isEmpty() && file.exists()) return file.isFile() && !file.isExecutable();
    static const QRegularExpression linkScheme(QStringLiteral("^(https?|mailto):"),
                                               QRegularExpression::CaseInsensitiveOption);
    return linkScheme.match(text).hasMatch();
}

}  // namespace

TPreviewLink ParsePreviewLink(const std::string& href) {
    std::string lowered = href;
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // of non-ASCII text can be as plain char.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {TextAfterWord(href, lowered, "openview", 9), TextAfterWord(href, lowered, "weblink", 8),
            TextAfterWord(href, lowered, "exec", 5)};
}

void OpenWebLink(const std::string& target) {
    Open(collection::DecideLink(target));
}

void RunExecLink(const std::string& command) {
    if (!collection::Confirm("This report wants to run:\n\n" + command + "\n\nRun it?")) return;
    const QString text = QString::fromStdString(command).trimmed();
    if (OpensAsLink(text)) {
        // The user's consent doesn't replace the link rules: DecideLink can still refuse the
        // target.
        OpenWebLink(text.toStdString());
        return;
    }
    // Double quotes hold words together, so "my tool" -a b, with the quotes as written, gives the
    // program my tool and two arguments. A blank command gives no parts and is reported below.
    QStringList parts = QProcess::splitCommand(text);
    if (parts.isEmpty()) {
        collection::ShowMessage("There is no program to run: \"" + command + "\"");
        return;
    }
    const std::string program = parts.takeFirst().toStdString();
    std::vector<std::string> arguments;
    for (const QString& part : parts) arguments.push_back(part.toStdString());
    if (!StartProgram(program, arguments))
        collection::ShowMessage("The program could not be started: \"" + command + "\"");
}

// Hands back the starter that was in place, so a caller can restore it afterwards; an empty one
// brings QProcess back.
TProgramStarter SetProgramStarter(TProgramStarter starter) {
    return std::exchange(Starter(), std::move(starter));
}

}  // namespace koralind::app
