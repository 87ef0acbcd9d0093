// Upgrading a table written by an earlier engine: the files are converted by TTableUpgrade, with
// the password checked once the stored one is known, and a full repair then rebuilds every index
// into the converted index file and gives the BLOB chains the ids their records now name.
//
// The guards run before any file is touched: a repair refused after the conversion would leave
// a converted table without indexes.

#include "engine/cursor/data_cursor.h"
#include "engine/maint/table_upgrade.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "platform/utf8.h"

namespace koralind::engine {
namespace {

// Bytes of one log line at most, as a repair's lines.
constexpr std::size_t kMaxLogLine = 255;

// The upgrade callbacks, and the repair callbacks that forward to them, go when the upgrade
// ends, however it ends.
class UpgradeEventsScope {
public:
    explicit UpgradeEventsScope(TCursorEvents& events) : events_(events) {}
    ~UpgradeEventsScope() {
        events_.UpgradeProgress = nullptr;
        events_.UpgradeLog = nullptr;
        events_.RepairProgress = nullptr;
        events_.RepairLog = nullptr;
    }
    UpgradeEventsScope(const UpgradeEventsScope&) = delete;
    UpgradeEventsScope& operator=(const UpgradeEventsScope&) = delete;

private:
    TCursorEvents& events_;
};

}  // namespace

void TDataCursor::UpgradeTable() {
    UpgradeEventsScope events(events_);
    RequireClosed();
    RequireExclusive();
    RequireWritable();
    TUpgradeTarget target;
    target.DataFileName = inMemory_ ? tableName_ : directory_.Path() + tableName_;
    target.TableName = tableName_;
    target.PrivateDir = inMemory_ ? std::string() : Session().GetPrivateDir();
    target.InMemory = inMemory_;
    TTableUpgrade upgrade(
        std::move(target),
        [this](const std::string& step, std::int32_t percent) { DoUpgradeProgress(step, percent); },
        [this](const std::string& line) { DoUpgradeLog(line); });
    upgrade.OpenDataFile();
    if (upgrade.Encrypted()) AskForPassword(upgrade.StoredPassword());
    if (!upgrade.BeginUpgrade()) return;
    upgrade.ConvertFiles();
    // The final repair reports as a step of the upgrade.
    events_.RepairProgress = [this](std::int32_t, std::int32_t percent) {
        DoUpgradeProgress("Repairing table " + tableName_, percent);
    };
    events_.RepairLog = [this](const std::string& line) { DoUpgradeLog(line); };
    RepairTable(false, true);
    DoUpgradeLog(UpgradeCompletedLine(tableName_, platform::Now()));
}

void TDataCursor::DoUpgradeProgress(const std::string& upgradeStep, std::int32_t percentDone) {
    if (events_.UpgradeProgress) events_.UpgradeProgress(upgradeStep, percentDone);
}

void TDataCursor::DoUpgradeLog(const std::string& message) {
    if (events_.UpgradeLog) events_.UpgradeLog(platform::Utf8Prefix(message, kMaxLogLine));
}

}  // namespace koralind::engine
