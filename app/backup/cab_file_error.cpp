/*
 * Turns a compression code into its text by table position, so the texts must stay in the order of
 * TCABErrorCode.
 */
#include "app/backup/cab_file_error.h"

#include <array>

namespace koralind::app::backup {

std::string CABErrorText(int code) {
    static constexpr std::array<const char*, 9> kTexts = {
        "No error",
        "Failure opening file to be stored in cabinet",
        "Failure reading file to be stored in cabinet",
        "Insufficient memory in FCI",
        "Could not create a temporary file",
        "Unknown compression type",
        "Could not create cabinet file",
        "Client requested abort",
        "Failure compressing data",
    };
    // Tested before the cast, which would turn -1 into a huge index.
    if (code < 0 || code >= static_cast<int>(kTexts.size())) return "Unknown error";
    return kTexts[static_cast<std::size_t>(code)];
}

}  // namespace koralind::app::backup
