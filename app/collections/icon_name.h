#pragma once

#include <string>

namespace koralind::app {

// The name a chosen icon file is kept under in the program folder's icons/ and stored in a
// collection's row: the file's name without its folder, double quotes removed and blanks made
// "_" ("/home/me/my icon.ico" -> "my_icon.ico").
std::string StoredIconName(const std::string& chosenFile);

}  // namespace koralind::app
