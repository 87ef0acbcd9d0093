// libFuzzer harness of the online library's replies, as the HTTP GET hands them over: the three
// catalogues (and the file names their download plan takes from each entry's addresses), the
// report, view and add-in packages installed from a downloaded file into the program's database,
// the required-version reply, and the record search's reply and banner.
//
// EOnlineError is the expected answer to a reply that does not read, and an engine error to a
// package value the database refuses; a crash, a sanitizer report or any other exception is a
// fault, and so is a download name that could leave the temp folder, a package that fails but
// leaves its row or loses its file, or one installed without its row.
//
// Input: byte 0 picks the reply (modulo 9: catalogues of templates, reports and add-ins; report,
// view and add-in packages; version; search; banner); the rest is the reply.

#include <unistd.h>

#include <QByteArray>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "collection/toolbox/text_words.h"
#include "online/library/library_download.h"
#include "online/library/library_entry.h"
#include "online/library/library_installer.h"
#include "online/library/server_version.h"
#include "online/protocol/online_error.h"
#include "online/search/search_requests.h"
#include "platform/db/database_error.h"
#include "tests/engine/io/file_test_support.h"
#include "tools/fuzz/support/program_database.h"

namespace {

using namespace koralind;
using online::EOnlineError;
using online::TLibraryKind;

fuzz::ProgramDatabase& Program() {
    static fuzz::ProgramDatabase* program = [] {
        auto* made = new fuzz::ProgramDatabase;
        std::filesystem::create_directory(made->Folder() + "/temp");
        return made;
    }();
    return *program;
}

void ReadCatalogue(std::string_view reply, TLibraryKind kind) {
    for (const auto& entry : online::ParseCatalogue(reply, kind)) {
        for (const std::string& item : collection::toolbox::getlist(entry->Files, ",")) {
            const std::string name = collection::toolbox::ExtractURLFileName(
                collection::toolbox::Trim(item));
            if (!online::IsPlainFileName(name)) continue;
            const std::filesystem::path path = std::filesystem::path("/temp") / name;
            if (path.parent_path() != "/temp" || path.filename() != name) std::abort();
        }
    }
}

// The package installed from a downloaded file as the library's download does.
void InstallPackage(std::string_view reply, const char* extension, const char* table) {
    fuzz::ProgramDatabase& program = Program();
    const std::string path = program.Folder() + "/temp/package" + extension;
    engine::test::WriteWholeFile(path, std::string(reply));
    if (!online::TLibraryInstaller::CarriesScript(path)) std::abort();
    const std::string count = std::string("select count(*) from ") + table;
    const std::int32_t before = program.Count(count);
    online::TLibraryInstaller installer(program.Database(), 7, program.Folder());
    bool installed = false;
    try {
        installer.InstallFile(path);
        installed = true;
    } catch (const EOnlineError&) {
    } catch (const platform::db::EDatabaseError&) {
    }
    const std::int32_t after = program.Count(count);
    const bool fileStays = std::filesystem::exists(path);
    if (installed ? after != before + 1 || fileStays : after != before || !fileStays) std::abort();
    program.Exec(std::string("delete from ") + table);
    ::unlink(path.c_str());
}

void ReadVersion(std::string_view reply) {
    try {
        if (!std::isfinite(online::RequiredVersion(reply))) std::abort();
    } catch (const EOnlineError&) {
    }
}

void ReadSearch(std::string_view reply) {
    const online::TSearchReply read =
        online::ReadSearchReply(QByteArray(reply.data(), static_cast<qsizetype>(reply.size())));
    (void)read.Succeeded();
}

void ReadBanner(std::string_view reply) {
    online::TBanner banner;
    if (online::ReadBanner(std::string(reply), banner)) {
        online::IsWebAddress(banner.Link);
        online::IsWebAddress(banner.Picture);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 9) {
            case 0: ReadCatalogue(reply, TLibraryKind::Templates); break;
            case 1: ReadCatalogue(reply, TLibraryKind::Reports); break;
            case 2: ReadCatalogue(reply, TLibraryKind::AddIns); break;
            case 3: InstallPackage(reply, ".kvr", "reports"); break;
            case 4: InstallPackage(reply, ".kvp", "reports"); break;
            case 5: InstallPackage(reply, ".kva", "addins"); break;
            case 6: ReadVersion(reply); break;
            case 7: ReadSearch(reply); break;
            default: ReadBanner(reply); break;
        }
    } catch (const EOnlineError&) {
    }
    return 0;
}
