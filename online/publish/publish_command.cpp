/*
 * Carries the publish command from its checks to the end of the run. A failed check returns before
 * the record is saved or anything is sent. The guard then holds publishing_ set for the length of
 * the run, which is what turns a second call away.
 */
#include "online/publish/publish_command.h"

#include <QPointer>
#include <QWidget>
#include <exception>
#include <utility>

#include "collection/common/prompts.h"
#include "online/publish/publish_exchange.h"
#include "online/publish/publish_run.h"

namespace koralind::online {
namespace {

// Marks the run in progress and keeps the parent from taking input until it ends, however it
// ends.
class TRunGuard {
public:
    TRunGuard(bool& publishing, QWidget* parent) : publishing_(publishing), parent_(parent) {
        publishing_ = true;
        if (parent_) parent_->setEnabled(false);
    }
    ~TRunGuard() {
        if (parent_) parent_->setEnabled(true);
        publishing_ = false;
    }
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;

private:
    bool& publishing_;
    // Becomes null if the parent is destroyed during the run, so the destructor does not touch a
    // dead widget.
    QPointer<QWidget> parent_;
};

}  // namespace

TPublishController::TPublishController(TOnlineSettings settings, TPublishHost host)
    : settings_(std::move(settings)), host_(std::move(host)) {}

void TPublishController::Publish(QWidget* parent) {
    if (!host_.RequireOpenCollection()) return;
    if (!RequireOnlineService(settings_)) return;
    const TOnlineAccount account = host_.Account();
    if (account.UserId.empty()) {
        collection::ShowMessage(kNoUserIdMessage);
        return;
    }
    // Must stand before the guard: a second guard would clear the flag of the first run when it
    // ends.
    if (publishing_) return;
    const TPublishTarget target = host_.OpenCollection();
    if (!FitsRequestLine(account.UserId) || !FitsRequestLine(account.Password) ||
        !FitsRequestLine(target.TemplateId)) {
        collection::ShowMessage(kUnsendableAccountMessage);
        return;
    }
    // Saved only after the checks, so a refused command leaves an edit in progress alone.
    host_.SaveCurrentRecord();

    TRunGuard guard(publishing_, parent);
    cancelPublish_ = false;
    // Caught while the guard still lives: the parent is enabled again only after the message was
    // shown.
    try {
        TPublishRun(target, settings_, account, cancelPublish_, parent).Run();
    } catch (const std::exception& error) {
        collection::ShowMessage(error.what());
    }
}

}  // namespace koralind::online
