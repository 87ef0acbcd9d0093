#pragma once

#include <functional>

#include "online/search/search_form.h"

class QWidget;

namespace koralind::online {

// What the command "Search Koralind Online" needs of the main window besides the search form's
// own host.
struct TOnlineSearchCommandHost {
    // Whether the open collection's template takes part in the online search and publishing.
    std::function<bool()> OnlineEnabled;
    // The main window's checks: a collection is open; the user agrees to go online.
    std::function<bool()> RequireOpenCollection;
    std::function<bool()> ConfirmConnection;
    // Shows the main window's "Preview" page and closes the collection's edit pages, so that the
    // record a download may add is not shown under pages of its own.
    std::function<void()> ShowPreviewPage;
    std::function<void()> CloseEditPages;
};

// The text shown for a collection that is not online enabled.
std::string NotOnlineEnabledMessage(const TOnlineSettings& settings);

// The main window's button and menu item "Search Koralind Online": checks, then the search form,
// modal. runForm shows it (a test answers it); by default it is executed.
void RunOnlineSearch(const TOnlineSearchCommandHost& command, const TSearchHost& search,
                     QWidget* parent, const std::function<void(TfrmSearch& form)>& runForm = {});

}  // namespace koralind::online
