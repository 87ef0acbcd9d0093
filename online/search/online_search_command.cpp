/*
 * Runs the checks that come before an online search and then opens the search form, stopping at
 * the first check that fails.
 */
#include "online/search/online_search_command.h"

#include "collection/common/prompts.h"

namespace koralind::online {

std::string NotOnlineEnabledMessage(const TOnlineSettings& settings) {
    return "This collection is not online enabled (for search and publish). For a list of "
           "collection templates visit " +
           settings.OnlineServiceHost;
}

void RunOnlineSearch(const TOnlineSearchCommandHost& command, const TSearchHost& search,
                     QWidget* parent, const std::function<void(TfrmSearch& form)>& runForm) {
    if (!RequireOnlineService(search.Settings)) return;
    // A callback that is not set counts as passed, here and in the checks below; an unset page
    // callback is skipped.
    if (command.OnlineEnabled && !command.OnlineEnabled()) {
        collection::ShowMessage(NotOnlineEnabledMessage(search.Settings));
        return;
    }
    if (command.RequireOpenCollection && !command.RequireOpenCollection()) return;
    if (command.ConfirmConnection && !command.ConfirmConnection()) return;
    // The main window is changed only after the last check, so a refused search leaves its pages
    // alone.
    if (command.ShowPreviewPage) command.ShowPreviewPage();
    if (command.CloseEditPages) command.CloseEditPages();
    TfrmSearch form(search, parent);
    if (runForm) {
        runForm(form);
    } else {
        form.exec();
    }
}

}  // namespace koralind::online
