#include "collection/common/message_seam.h"

#include <iostream>
#include <utility>

namespace koralind::collection {
namespace {

TMessageSeam& Installed() {
    static TMessageSeam seam;
    return seam;
}

}  // namespace

TMessageSeam SetMessageSeam(TMessageSeam seam) {
    return std::exchange(Installed(), std::move(seam));
}

void ShowMessage(const std::string& text) {
    if (Installed().ShowMessage) {
        Installed().ShowMessage(text);
    } else {
        std::cerr << text << '\n';
    }
}

bool Confirm(const std::string& text) {
    return Installed().Confirm ? Installed().Confirm(text) : false;
}

}  // namespace koralind::collection
