/*
 * Swaps the notice and confirmation handlers as a pair and returns the previous pair, which can be
 * passed in again to restore it. The notice handler lives in prompts.h's slot, the confirmation
 * handler in a static here.
 */
#include "collection/common/message_seam.h"

#include <utility>

namespace koralind::collection {
namespace {

std::function<bool(const std::string& text)>& InstalledConfirm() {
    static std::function<bool(const std::string& text)> confirm;
    return confirm;
}

}  // namespace

TMessageSeam SetMessageSeam(TMessageSeam seam) {
    TMessageSeam previous;
    previous.ShowMessage = SetMessageHandler(std::move(seam.ShowMessage));
    previous.Confirm = std::exchange(InstalledConfirm(), std::move(seam.Confirm));
    return previous;
}

bool Confirm(const std::string& text) {
    return InstalledConfirm() ? InstalledConfirm()(text) : false;
}

}  // namespace koralind::collection
