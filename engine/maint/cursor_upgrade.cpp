// Upgrading a table written by an earlier engine: the files are converted by TTableUpgrade, with
// the password checked once the stored one is known, and a full repair then rebuilds every index
// into the converted index file and gives the BLOB chains the ids their records now name.
//
// The guards run before any file is touched: a repair refused after the conversion would leave
// a converted table without indexes.

#include "engine/maint/cursor_upgrade.h"
#include "engine/cursor/cursor_maintenance.h"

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
    TCursorUpgrade(*this).Run();
}

TCursorUpgrade::TCursorUpgrade(TDataCursor& cursor) : cursor_(cursor) {}

void TCursorUpgrade::Run() {
    UpgradeEventsScope events(cursor_.Events());
    TCursorMaintenance(cursor_).RequireClosed();
    cursor_.RequireExclusive();
    cursor_.RequireWritable();
    TUpgradeTarget target;
    target.DataFileName =
        cursor_.InMemory() ? cursor_.TableName() : cursor_.Directory().Path() + cursor_.TableName();
    target.TableName = cursor_.TableName();
    target.PrivateDir = cursor_.InMemory() ? std::string() : cursor_.Session().GetPrivateDir();
    target.InMemory = cursor_.InMemory();
    TTableUpgrade upgrade(
        std::move(target),
        [this](const std::string& step, std::int32_t percent) {
            cursor_.DoUpgradeProgress(step, percent);
        },
        [this](const std::string& line) { cursor_.DoUpgradeLog(line); });
    upgrade.OpenDataFile();
    if (upgrade.Encrypted()) TCursorMaintenance(cursor_).AskForPassword(upgrade.StoredPassword());
    if (!upgrade.BeginUpgrade()) return;
    upgrade.ConvertFiles();
    // The final repair reports as a step of the upgrade.
    cursor_.Events().RepairProgress = [this](std::int32_t, std::int32_t percent) {
        cursor_.DoUpgradeProgress("Repairing table " + cursor_.TableName(), percent);
    };
    cursor_.Events().RepairLog = [this](const std::string& line) { cursor_.DoUpgradeLog(line); };
    cursor_.RepairTable(false, true);
    cursor_.DoUpgradeLog(UpgradeCompletedLine(cursor_.TableName(), platform::Now()));
}

void TDataCursor::DoUpgradeProgress(const std::string& upgradeStep, std::int32_t percentDone) {
    if (events_.UpgradeProgress) events_.UpgradeProgress(upgradeStep, percentDone);
}

void TDataCursor::DoUpgradeLog(const std::string& message) {
    if (events_.UpgradeLog) events_.UpgradeLog(platform::Utf8Prefix(message, kMaxLogLine));
}

}  // namespace koralind::engine
