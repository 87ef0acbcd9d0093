#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cursor/data_cursor.h"

namespace koralind::engine {

// What table maintenance (index building, restructure, repair, copy, optimise, upgrade) reaches of
// a cursor beyond its public face: its key cache, field list and state switches, and the checks
// and steps it runs on the cursor's behalf. The cursor befriends this class alone, so everything
// maintenance may touch is listed here, and only maintenance code makes one.
class TCursorMaintenance {
public:
    explicit TCursorMaintenance(TDataCursor& cursor) : cursor_(cursor) {}

    TIndexKeyCache& IndexKeys() const { return cursor_.indexKeys_; }
    const std::vector<TFieldDescriptor>& OwnFields() const { return cursor_.ownFields_; }
    std::vector<int>& KeysWithheld() const { return cursor_.keysWithheld_; }
    // Switches a scoped value can hold for the length of a maintenance step.
    bool& RecomputeSuspended() const { return cursor_.visible_.Suspended(); }
    bool& RepairModeFlag() const { return cursor_.repairMode_; }

    // Puts the cursor on a physical record, neither at an end nor after a vanished one, so a
    // delete acts on that record.
    void StandOnRecord(std::int32_t number) const {
        cursor_.physicalRecord_ = number;
        cursor_.hasEntry_ = false;
        cursor_.bof_ = cursor_.eof_ = false;
        cursor_.afterVanished_ = false;
    }

    [[noreturn]] void Raise(std::uint16_t code, std::string_view extra = {}) const {
        cursor_.Raise(code, extra);
    }
    void RequireOpen() const { cursor_.RequireOpen(); }
    void RequireClosed() const { cursor_.RequireClosed(); }
    void AskForPassword(const std::string& password) const { cursor_.AskForPassword(password); }
    void CopyTableState() const { cursor_.CopyTableState(); }
    void SaveChangeCounters() const { cursor_.SaveChangeCounters(); }
    void SelectIndex(int index) const { cursor_.SelectIndex(index); }
    void ResetRange() const { cursor_.ResetRange(); }
    void UpdateVisibleSetMode() const { cursor_.UpdateVisibleSetMode(); }
    void RecomputeVisibleState() const { cursor_.RecomputeVisibleState(); }
    std::vector<int> KeyedIndexes() const {
        const TKeyedIndexes keyed = cursor_.KeyedIndexes();
        return {keyed.begin(), keyed.end()};
    }
    void CheckUniqueKey(const TIndexKey& index, const std::uint8_t* key) const {
        cursor_.CheckUniqueKey(index, key);
    }

private:
    TDataCursor& cursor_;
};

}  // namespace koralind::engine
