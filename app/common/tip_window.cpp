/*
 * Fills the tip list from a text file, one entry per line, blank lines included.
 */
#include "app/common/tip_window.h"

#include <fstream>

namespace koralind::app {

void TTipWindow::LoadFromFile(const std::string& fileName) {
    std::ifstream file(fileName);
    if (!file) return;
    Lines.clear();
    for (std::string line; std::getline(file, line);) {
        // getline removes only the newline, so CRLF files would leave a carriage return on each
        // tip.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Lines.push_back(line);
    }
}

}  // namespace koralind::app
