#pragma once

#include <functional>

#include "online/online_settings.h"
#include "online/submission/publish_target.h"

class QWidget;

namespace koralind::online {

// What the publish command needs of the main window.
struct TPublishHost {
    // Shows the main window's "no collection open" message and answers false when none is open.
    std::function<bool()> RequireOpenCollection;
    // The open collection (asked only after RequireOpenCollection passed).
    std::function<TPublishTarget()> OpenCollection;
    // Posts an edit in progress, so that it is marked and goes with the run.
    std::function<void()> SaveCurrentRecord;
    // The online account as the settings form holds it now.
    std::function<TOnlineAccount()> Account;
};

// The command "Publish Current Collection" of the online hub, with the state it keeps between
// runs: whether a run is in progress and whether Cancel was pressed.
//
// Publish checks, in order: an open collection, a service host, a user id (the password may be
// empty), ids that fit the request line; then, unless a run is in progress, saves the current
// record and runs TPublishRun. The run starts with Cancel cleared, so a Cancel left from an
// earlier run cannot stop it, and the parent window takes no input while it runs, so no record
// is edited between its sending and the clearing of its mark. A failure of the run is shown
// through the message box (collection::ShowMessage) with its text.
class TPublishController {
public:
    TPublishController(TOnlineSettings settings, TPublishHost host);

    void Publish(QWidget* parent);

    bool Publishing() const { return publishing_; }
    bool CancelRequested() const { return cancelPublish_; }
    const TOnlineSettings& Settings() const { return settings_; }

private:
    TOnlineSettings settings_;
    TPublishHost host_;
    bool publishing_ = false;
    bool cancelPublish_ = false;
};

inline constexpr const char* kUnsendableAccountMessage =
    "Your Koralind online user id and password, and the collection's template id, cannot hold a "
    "line break or a NUL character. Change them in program options (View->Options).";

}  // namespace koralind::online
