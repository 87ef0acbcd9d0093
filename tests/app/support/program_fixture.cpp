/*
 * Builds and tears down a complete program for a test, with its outside contacts replaced by
 * handlers that lead back to the fixture. The constructor sets the environment and the handlers,
 * Seed fills the program folder, and Start creates the program, which Window and the SQL helpers
 * then need. Stop or the destructor ends it.
 */
#include "tests/app/support/program_fixture.h"

#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <filesystem>

#include "app/collections/collections_controller.h"
#include "app/common/modal_dialogs.h"
#include "app/common/shell_open.h"
#include "app/program/folder_seeding.h"
#include "app/program/scroll_bar_style.h"
#include "app/program/script_registration.h"
#include "app/shell/main_window.h"
#include "collection/common/prompts.h"
#include "collection/install/collection_creation.h"
#include "collection/install/database_access.h"
#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "tests/collection/support/qt_application.h"

namespace koralind::app::testing {
namespace fs = std::filesystem;
namespace {

// A program folder seeded once for the whole test program, copied into each test's folder.
const std::string& SeededFolder() {
    static engine::test::ScratchFolder folder;
    // The static initializer runs once, at the first call. Sessions are freed after seeding so
    // that none is left open on the folder when it is copied.
    static const bool seeded = [] {
        SeedProgramFolder(folder.Path() + "/");
        sql::FreeSessions();
        return true;
    }();
    (void)seeded;
    return folder.Path();
}

}  // namespace

ProgramTest::ProgramTest() {
    collection::testing::EnsureApplication();
    UseProgramStyle(*qApp);
    static const TScriptRegistration scripts;
    messages_.Answer = false;
    ::setenv("KORALIND_HOME", AppPath().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    // The handler looks at dialogs_ when a dialog comes up, not now, so a test may set or replace
    // it at any point.
    SetModalHandler([this](QDialog& dialog) {
        return dialogs_ ? dialogs_(dialog) : static_cast<int>(QDialog::Rejected);
    });
    collection::SetInputHandler([this](const collection::TInputRequest& request, std::string& value) {
        return inputs_ ? inputs_(request.Prompt, value) : false;
    });
    SetShellOpenHandler([this](const std::string& target) { opened_.push_back(target); });
}

// The program goes first, while its sessions and the handlers still exist. The handlers capture
// this fixture, so they must be cleared before it is gone.
ProgramTest::~ProgramTest() {
    program_.reset();
    sql::FreeSessions();
    SetModalHandler({});
    collection::SetInputHandler({});
    SetShellOpenHandler({});
}

// Call it once, before Start: the copy does not overwrite, so it throws if a file is already
// there.
void ProgramTest::Seed() {
    fs::copy(SeededFolder(), AppPath(), fs::copy_options::recursive);
}

// Call Stop before starting again, because the new program is built before the old one is
// released. A new start also gets an empty password store.
TProgram& ProgramTest::Start(const std::vector<std::string>& arguments) {
    auto passwords = std::make_unique<FakePasswordStore>();
    passwords_ = passwords.get();
    program_ = std::make_unique<TProgram>(AppPath(), ParseCommandLine(arguments), std::move(passwords));
    program_->Window().show();
    QCoreApplication::processEvents();  // the start-up steps wait for the shown window
    return *program_;
}

// Needs a started program. The store was handed to the program, so the pointer to it is dropped as
// well.
void ProgramTest::Stop() {
    program_->Window().close();
    program_.reset();
    passwords_ = nullptr;
}

std::int32_t ProgramTest::AddCollection(const std::string& templateId, const std::string& name) {
    const std::int32_t cid = collection::CreateCollection(*Window().Koralind, templateId, name);
    Groups().Collections->RefreshCollections();
    return cid;
}

void ProgramTest::OpenCollection(std::int32_t cid) {
    Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid));
    QCoreApplication::processEvents();
}

// Two fields of one row come out as "Penny Black|1840" and a line break; no rows give an empty
// string.
std::string ProgramTest::Select(const std::string& text) {
    auto query = collection::NewQuery(*Window().Koralind, text);
    query->Open();
    std::string rows;
    for (query->First(); !query->Eof(); query->Next()) {
        for (std::size_t i = 0; i < query->FieldCount(); ++i) {
            if (i > 0) rows += '|';
            rows += query->Fields()[i]->AsString();
        }
        rows += '\n';
    }
    return rows;
}

void ProgramTest::Exec(const std::string& text) { collection::NewQuery(*Window().Koralind, text)->ExecSQL(); }

}  // namespace koralind::app::testing
