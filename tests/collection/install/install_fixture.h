#pragma once

// A program database with its system tables, for installing templates and creating collections,
// and a record of everything in it that a failed operation must leave as it was.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "collection/install/collection_creation.h"
#include "collection/install/system_tables.h"
#include "collection/install/template_installation.h"
#include "tests/collection/support/database_fixture.h"

namespace koralind::collection::testing {

class InstallTest : public DatabaseTest {
protected:
    InstallTest() { CreateSystemTables(*database_); }

    void Install(std::string_view xml, const std::string& programFolder = {}) {
        InstallTemplate(*database_, {}, xml, programFolder);
    }
    std::int32_t Create(const std::string& templateId, const std::string& name = "Mine",
                        const TCreationOptions& options = {}) {
        return CreateCollection(*database_, templateId, name, options);
    }

    // Every row of every system table and the names of the folder's table files.
    std::string DatabaseState() {
        std::string state;
        for (const std::string& table : SystemTableNames()) {
            state += "[" + table + "]\n" + Select("SELECT * FROM " + table);
        }
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
            files.push_back(entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) state += file + "\n";
        return state;
    }
};

}  // namespace koralind::collection::testing
