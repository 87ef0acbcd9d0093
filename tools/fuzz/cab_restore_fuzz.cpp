// libFuzzer harness of cabinet archives as a restore reads them: the archive is listed, every
// entry extracted into a staging folder and checked whole, and, when every name stays inside
// the data folder, each file moved into a data folder, as File, Restore from Backup does before
// it replaces the tables. Unlike the restore, the extraction also runs for an archive with names
// that lead outside, since the archive reader refuses those itself.
//
// A damaged archive is answered by false from the reader or a failed whole-check; a crash, a
// sanitizer report, an exception out of the reader, a file or link written anywhere but the
// staging and data folders, a link in either, or a move that loses a file, is a fault. A move
// may raise std::system_error (for two entries whose names make one a folder of the other).
//
// Input: the archive's bytes.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "app/backup/cab_entry_names.h"
#include "app/backup/cab_file.h"
#include "app/backup/restore_staging.h"
#include "tests/engine/io/file_test_support.h"

namespace {

using namespace koralind::app::backup;
namespace fs = std::filesystem;

const koralind::engine::test::ScratchFolder& Scratch() {
    static const auto* folder = [] {
        auto* made = new koralind::engine::test::ScratchFolder;
        fs::create_directory(made->Path() + "/temp");
        return made;
    }();
    return *folder;
}

// Nothing in the scratch folder but the archive, the temp folder and the data folder, no link
// anywhere below it, and, while nothing was moved, nothing in the data folder.
void CheckNothingEscaped(const std::string& dataFolder, bool moved) {
    for (const fs::directory_entry& entry : fs::directory_iterator(Scratch().Path())) {
        const std::string name = entry.path().filename();
        if (name != "backup.cab" && name != "temp" && name != "data") std::abort();
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Scratch().Path())) {
        if (entry.is_symlink()) std::abort();
    }
    if (!moved && !fs::is_empty(dataFolder)) std::abort();
}

void MoveEverythingIn(const TCABFileContents& entries, const std::string& staging,
                      const std::string& data) {
    std::set<std::string> moved;
    for (const TCABFileEntry& entry : entries) {
        const std::string relative = EntryRelativePath(entry.Name);
        if (!moved.insert(relative).second) continue;
        try {
            MoveFileInto(staging, relative, data);
        } catch (const std::system_error&) {
            continue;
        }
        struct stat status {};
        if (::lstat((data + "/" + relative).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string archivePath = Scratch() / "backup.cab";
    koralind::engine::test::WriteWholeFile(
        archivePath, std::string(reinterpret_cast<const char*>(data), size));
    const std::string dataFolder = Scratch() / "data";
    fs::create_directory(dataFolder);

    TCABFile archive;
    archive.SetCABFile(archivePath);
    if (archive.ListContents() && archive.CABFileContents().Count() > 0) {
        bool allSafe = true;
        for (TCABFileEntry& entry : archive.CABFileContents()) {
            entry.Selected = true;
            allSafe = allSafe && IsSafeEntryName(entry.Name);
        }
        TStagingFolder staging(Scratch() / "temp");
        archive.SetTargetPath(staging.Path());
        const bool extracted = archive.ExtractSelected();
        if (extracted && !allSafe) std::abort();
        CheckNothingEscaped(dataFolder, false);
        if (extracted && staging.HoldsWhole(archive.CABFileContents())) {
            MoveEverythingIn(archive.CABFileContents(), staging.Path(), dataFolder);
            CheckNothingEscaped(dataFolder, true);
        }
    }
    std::error_code ignored;
    fs::remove_all(dataFolder, ignored);
    return 0;
}
