#pragma once

// The program on a scratch program folder and settings folder ($KORALIND_HOME and
// $XDG_CONFIG_HOME point at them), with every message, question, input, modal dialog, password
// and shell open answered by the test.

#include <gtest/gtest.h>

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program/command_groups.h"
#include "app/program/program.h"
#include "app/settings/password_store.h"
#include "tests/collection/support/message_recorder.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app::testing {

// A keyring that keeps the password in memory, or keeps nothing when Available is false.
class FakePasswordStore : public TPasswordStore {
public:
    std::optional<std::string> Load() override { return Available ? Stored : std::nullopt; }
    bool Save(const std::string& password) override {
        if (!Available) return false;
        Stored = password;
        return true;
    }
    bool Available = true;
    std::optional<std::string> Stored;
};

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest();
    ~ProgramTest() override;

    // The program folder, with its trailing "/".
    std::string AppPath() const { return home_.Path() + "/k/"; }
    std::string SettingsFile() const { return config_.Path() + "/koralind/koralind.INI"; }
    // Copies a folder seeded once per test program into the program folder.
    void Seed();
    // Makes the program on the program folder and shows its window (the start-up steps run).
    TProgram& Start(const std::vector<std::string>& arguments = {});
    // Closes the window (the shutdown runs) and destroys the program.
    void Stop();
    TForm1& Window() { return program_->Window(); }
    TCommandGroups& Groups() { return program_->Groups(); }

    // Adds a collection of a sample template ("koralind-stamps" or "koralind-trading-cards")
    // while the program runs, and rebuilds the list; answers its CID.
    std::int32_t AddCollection(const std::string& templateId, const std::string& name);
    // Opens the collection as the list's Enter or double click does, then serves the window's
    // posted work once, as its event loop does next: the preview, the add-ins menu and the search
    // names follow the grid's first page.
    void OpenCollection(std::int32_t cid);
    // Rows of a SELECT in the program's database, fields separated by "|", one line per row.
    std::string Select(const std::string& text);
    void Exec(const std::string& text);

    collection::testing::MessageRecorder messages_;
    // Answers each modal dialog; without it a dialog is cancelled.
    std::function<int(QDialog&)> dialogs_;
    // Answers each input box; without it the input is cancelled.
    std::function<bool(const std::string& prompt, std::string& value)> inputs_;
    std::vector<std::string> opened_;
    FakePasswordStore* passwords_ = nullptr;

private:
    engine::test::ScratchFolder home_;
    engine::test::ScratchFolder config_;
    std::unique_ptr<TProgram> program_;
};

}  // namespace koralind::app::testing
