#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace koralind::bench {

// A size line of /proc/self/status ("VmRSS:", "VmHWM:", ...) in KiB; 0 when it is missing.
inline std::int64_t ProcessStatusKiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == field) {
            std::int64_t kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

}  // namespace koralind::bench
