// libFuzzer harness of collection templates, as a user installs one from a file or the online
// library and makes a collection from it: the template is installed into the program's database
// (its icon saved under the program folder), the collection's plan is read and checked whole,
// the SQL texts of its item tables are made, and the edit pages are built from it into a window
// (pictures decoded from their Base64 text).
//
// ETemplateError is the expected answer to a template that does not read or fails a check, and
// EComponentError to an edit, group or page whose name is no identifier or is taken when the
// pages are built (the window names its controls as the template does); a crash, a sanitizer
// report or any other exception is a fault, and so is a file written outside
// the icons folder, an installation that fails but leaves its row, or an item table's SQL text
// that is not exactly the one statement it is made for, on the table it names.
//
// Input: the template's XML text.

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "collection/install/collection_plan.h"
#include "collection/install/item_table_sql.h"
#include "collection/install/template_installation.h"
#include "collection/pages/koralind.h"
#include "collection/template/template_document.h"
#include "collection/template/template_error.h"
#include "platform/component.h"
#include "platform/db/database_error.h"
#include "tools/fuzz/support/one_statement.h"
#include "tools/fuzz/support/program_database.h"

namespace {

using namespace koralind;
using collection::ETemplateError;

fuzz::ProgramDatabase& Program() {
    static fuzz::ProgramDatabase* program = [] {
        auto* made = new fuzz::ProgramDatabase;
        std::filesystem::create_directory(made->Folder() + "/icons");
        return made;
    }();
    return *program;
}

// <UID>.ico; a template without a UID has the icon ".ico", which has no extension to
// std::filesystem.
bool IsIconName(const std::filesystem::path& path) {
    return path.filename().string().ends_with(".ico");
}

// The installation leaves one row and at most one icon, <UID>.ico in icons (none beside it);
// a failed one no row.
void Install(std::string_view xml) {
    fuzz::ProgramDatabase& program = Program();
    const std::string icons = program.Folder() + "/icons";
    bool installed = false;
    try {
        collection::InstallTemplate(program.Database(), {}, xml, program.Folder());
        installed = true;
    } catch (const ETemplateError&) {
    } catch (const platform::db::EDatabaseError&) {
    }
    if (program.Count("select count(*) from templates") != (installed ? 1 : 0)) std::abort();
    for (const auto& entry : std::filesystem::directory_iterator(program.Folder())) {
        if (IsIconName(entry.path())) std::abort();
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(icons)) {
        if (!entry.is_regular_file() || entry.path().parent_path() != icons ||
            !IsIconName(entry.path()))
            std::abort();
    }
    program.Exec("delete from templates");
    std::filesystem::remove_all(icons);
    std::filesystem::create_directory(icons);
}

void Plan(const collection::TTemplateDocument& document) {
    const collection::TCollectionPlan plan = collection::ReadCollectionPlan(document);
    for (const collection::TCollectionPlan::TItemTable& table : plan.Tables) {
        const std::string& name = table.Table->TableName;
        fuzz::CheckOneStatement(
            collection::CreateItemTableSql(name, collection::ItemColumnList(table.FieldList())),
            sql::qkCreateTable, name);
        fuzz::CheckOneStatement(collection::CreateItemIdIndexSql(name), sql::qkCreateIndex, name);
        fuzz::CheckOneStatement(collection::DropItemTableSql(name), sql::qkDropTable, name);
    }
}

void BuildPages(std::string_view xml) {
    platform::TComponent owner(nullptr);
    auto* engine = new collection::TKoralind(&owner);
    engine->SetUseDatabase(false);
    engine->Settemplatestring(std::string(xml));
    QWidget window;
    engine->BuildPages(window);
    engine->CloseCollection();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    Install(xml);
    try {
        Plan(collection::TTemplateDocument::Parse(xml));
    } catch (const ETemplateError&) {
    }
    try {
        BuildPages(xml);
    } catch (const ETemplateError&) {
    } catch (const platform::EComponentError&) {
    }
    return 0;
}
