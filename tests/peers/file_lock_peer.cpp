// A second process for the file-sharing tests: it holds one table file handler and answers one
// line per command read from standard input, until standard input closes.
//
//   open <path> shared|exclusive   -> 0 or the engine error code
//   create <path>                  -> 0 or the engine error code
//   lock|unlock <start> <length>   -> 1 granted, 0 refused
//   delete <path>                  -> 0 or the engine error code
//   rename <path> <new path>       -> 0 or the engine error code
//   close                          -> 0

#include <iostream>
#include <sstream>
#include <string>

#include "engine/base/engine_error.h"
#include "engine/io/file_handler.h"

namespace {

using koralind::engine::EOSTRELEngineError;
using koralind::engine::TFileHandler;

template <class Action>
int CodeOf(Action action) {
    try {
        action();
    } catch (const EOSTRELEngineError& error) {
        return error.ErrorCode();
    }
    return 0;
}

int Run(TFileHandler& handler, std::istringstream& words) {
    std::string command;
    std::string path;
    words >> command;
    if (command == "open" || command == "create") {
        std::string mode;
        words >> path >> mode;
        handler.Close();
        handler.SetFileName(path);
        handler.SetExclusive(mode == "exclusive");
        return CodeOf([&] { command == "open" ? handler.Open() : handler.CreateFile(); });
    }
    if (command == "lock" || command == "unlock") {
        std::int64_t start = 0;
        std::int64_t length = 0;
        words >> start >> length;
        return handler.LockRegion(start, length, command == "lock") ? 1 : 0;
    }
    if (command == "delete" || command == "rename") {
        std::string newPath;
        words >> path >> newPath;
        TFileHandler other;
        other.SetFileName(path);
        return CodeOf([&] { command == "delete" ? other.Delete() : other.Rename(newPath); });
    }
    handler.Close();
    return 0;
}

}  // namespace

int main() {
    TFileHandler handler;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::cout << Run(handler, words) << std::endl;
    }
    return 0;
}
