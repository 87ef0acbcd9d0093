#pragma once

#include <functional>
#include <string>

namespace koralind::collection {

// The message boxes of the collection layer. Controls tell the user things through here, so that
// the application shows them in its dialogs and a test reads them; without an installed handler a
// message goes to standard error and a confirmation answers No.
struct TMessageSeam {
    std::function<void(const std::string& text)> ShowMessage;
    // True for Yes.
    std::function<bool(const std::string& text)> Confirm;
};

// Installs seam and answers the one it replaces.
TMessageSeam SetMessageSeam(TMessageSeam seam);
void ShowMessage(const std::string& text);
bool Confirm(const std::string& text);

}  // namespace koralind::collection
