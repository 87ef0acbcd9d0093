#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koralind::app {

// What a link in a report asks for. The link's text as written in the page (not normalised as an
// address) is searched, in lower case, for each word in turn, so one link can ask for several:
// "openview" switches the preview to the report named by the text after its first 9 characters,
// "weblink" opens the text after 8, "exec" runs the text after 5.
struct TPreviewLink {
    std::optional<std::string> OpenView;
    std::optional<std::string> WebLink;
    std::optional<std::string> Exec;
};
TPreviewLink ParsePreviewLink(const std::string& href);

// Reports come from others, so their links open only what a link field may open: web and mail
// addresses and existing files that are not programs, through the desktop's URL handler (never a
// shell). A refusal is shown to the user, naming the target.
void OpenWebLink(const std::string& target);

// Runs what an "exec" link names, once the user has seen the text and agreed: an address or a
// file as OpenWebLink does, else a program with its arguments split as a command line would be,
// started directly (no shell reads the text).
void RunExecLink(const std::string& command);

// Starts a program with its arguments and answers whether it started; tests install a fake.
using TProgramStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;
TProgramStarter SetProgramStarter(TProgramStarter starter);

}  // namespace koralind::app
