#pragma once

namespace koralind::engine {

class TDataCursor;

// The upgrade of a closed cursor's table written by an earlier engine (TDataCursor::UpgradeTable):
// the files converted by TTableUpgrade, the password asked for once the stored one is known,
// then a repair that rebuilds every index, its progress and log passed on as the upgrade's.
class TCursorUpgrade {
public:
    explicit TCursorUpgrade(TDataCursor& cursor);
    void Run();

private:
    TDataCursor& cursor_;
};

}  // namespace koralind::engine
