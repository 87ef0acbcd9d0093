#pragma once

#include <functional>
#include <string>

#include "collection/common/prompts.h"

namespace koralind::collection {

// The message boxes of the controls: a notice (the message handler of prompts.h, so that one
// installed handler hears every notice of the collection layer) and a Yes/No confirmation. Without
// an installed handler a notice goes unseen and a confirmation answers No.
struct TMessageSeam {
    std::function<void(const std::string& text)> ShowMessage;
    // True for Yes.
    std::function<bool(const std::string& text)> Confirm;
};

// Installs seam and answers the one it replaces.
TMessageSeam SetMessageSeam(TMessageSeam seam);
bool Confirm(const std::string& text);

}  // namespace koralind::collection
