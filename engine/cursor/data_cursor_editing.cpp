// Inserting, updating and deleting records with their keys, their "Sys Deleted" entry, the
// auto-increment counter and their BLOBs.
//
// Every change runs under the table's write lock and in an order that keeps the table whole on
// failure: everything that can refuse the change (read-only, validation, unique keys, a full
// table, BLOBs of different records) is checked before anything changes; the keys added or
// removed are journalled and put back should a later step fail; BLOBs are written as new chains
// beside the ones they replace; and the record itself is taken and written last. The record
// lock and the write lock are released on every path. Each index's key is built by that index's
// key object: the cursor's own index and position stay as they are until the change is done.
//
// The write lock is taken before the cursor operation begins: a change detected there makes the
// cursor read, which would open the reader bracket, and a header lock taken while this process
// holds an index reader inverts the lock order (and the writer lock then waits on our own
// reader).

#include <algorithm>
#include <array>
#include <cstring>
#include <memory_resource>
#include <optional>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/cursor/data_cursor_posting.h"
#include "engine/cursor/pinned_record.h"
#include "engine/format/data_header.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_tree.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

using TRecordBuffer = std::vector<std::uint8_t>;

std::array<std::uint8_t, kSysDeletedKeyLength> SysDeletedKey(std::uint8_t status, std::int32_t id) {
    std::array<std::uint8_t, kSysDeletedKeyLength> key{};
    key[0] = status;
    IntegerToKey(id, {key.data() + 1, kLogicalIdKeySize});
    return key;
}

// A statement's shared read lock (TDataCursor::BeginRead) holds the index and BLOB reader locks,
// which the writer locks cover: left in place, the write lock would wait on this process's own
// readers until it gives up. It is set aside for the change and taken again afterwards.
class ReadLockPause {
public:
    explicit ReadLockPause(TDataTable& table) : table_(table), paused_(table.ReadLockHeld()) {
        if (paused_) table_.EndRead();
    }
    ~ReadLockPause() {
        if (!paused_) return;
        try {
            table_.BeginRead();
        } catch (...) {
            // The change's own outcome is the one to report; the statement reads unlocked.
        }
    }
    ReadLockPause(const ReadLockPause&) = delete;
    ReadLockPause& operator=(const ReadLockPause&) = delete;

private:
    TDataTable& table_;
    bool paused_;
};

// The write bracket of one change. A transaction that holds the table's header lock needs none:
// no other process writes the table then, and the change stays in this process's caches until
// the commit, whose write-back takes the writer locks itself. Taking and giving them back around
// every change would cost a handful of lock calls per record and shut other processes' readers
// out of files that do not change.
class ChangeWriteBracket {
public:
    explicit ChangeWriteBracket(TDataTable& table) {
        if (!table.TransactionHoldsHeaderLock()) scope_.emplace(table);
    }
    bool Changed() const { return scope_ && scope_->Changed(); }

private:
    std::optional<TableWriteScope> scope_;
};

}  // namespace

// The start every change shares: the cursor open and writable, the statement's read lock set
// aside, the table's write lock held (outside a transaction) and the cursor operation begun, and
// the cursor back on its record when the table changed since its last operation.
class TDataCursor::RecordChange {
public:
    explicit RecordChange(TDataCursor& cursor)
        : cursor_(Writable(cursor)),
          pause_(*cursor.table_),
          write_(*cursor.table_),
          operation_(cursor) {
        // Not every change ends in a write-back (an exclusive table writes at its close), and
        // one that fails half-way may have changed records all the same.
        cursor_.table_->FilterResults().Forget();
        if (write_.Changed() || cursor_.TableChanged()) cursor_.ReturnToCurrentRecord();
    }
    RecordChange(const RecordChange&) = delete;
    RecordChange& operator=(const RecordChange&) = delete;

    // Ends the operation once the change's own holds are given back; raises when the table's
    // read lock cannot be released.
    void Finish() { operation_.End(); }

    // The physical number of the record the cursor is on; 8709 when it is on none.
    std::int32_t CurrentRecord() const {
        const std::int32_t number = cursor_.CurrentRecordNumber();
        if (number <= 0 || cursor_.bof_ || cursor_.eof_) cursor_.Raise(errNoCurrentRecord);
        return number;
    }

private:
    static TDataCursor& Writable(TDataCursor& cursor) {
        cursor.RequireOpen();
        if (cursor.readOnly_) cursor.Raise(errAccessDenied);
        return cursor;
    }

    TDataCursor& cursor_;
    ReadLockPause pause_;
    ChangeWriteBracket write_;
    TCursorOperation operation_;
};

// Builds each index's key with that index's key object; the cursor's own index stays as it is.
class TDataCursor::PostingKeys {
public:
    explicit PostingKeys(TDataCursor& cursor) : cursor_(cursor) {}

    // The key of the record in the index; answers the index's key object. Only the index's key
    // length is written, and read by whoever takes the key: clearing the whole room of the
    // longest key, twice per index of every posted record, cost more than encoding it.
    const TIndexKey& Key(int index, const std::uint8_t* record, TKey& key) {
        const TIndexKeyCache::TKeyPtr& indexKey = cursor_.indexKeys_.Get(index);
        indexKey->Encode(record, key.data());
        return *indexKey;
    }

private:
    TDataCursor& cursor_;
};

// The keys a change has added and removed, put back in reverse unless the change is kept.
// A change notes a step or two per index, each as large as the longest key: they are kept on
// the stack, since a heap block of that size per posted record costs more than the change.
class TDataCursor::KeyJournal {
public:
    explicit KeyJournal(TDataCursor& cursor)
        : cursor_(cursor), arena_(stack_.data(), stack_.size()), steps_(&arena_) {
        steps_.reserve(kStepsOnStack);
    }
    ~KeyJournal() {
        if (!kept_) Undo();
    }
    KeyJournal(const KeyJournal&) = delete;
    KeyJournal& operator=(const KeyJournal&) = delete;

    void Add(int index, const std::uint8_t* key, int length, std::int32_t number,
             TEntryRef* placed = nullptr) {
        Insert(index, key, number, placed);
        Note(index, key, length, number, true);
    }
    void Remove(int index, const std::uint8_t* key, int length, std::int32_t number) {
        Delete(index, key);
        Note(index, key, length, number, false);
    }
    void Keep() { kept_ = true; }

private:
    // Only the key's own length is written: clearing and copying the whole buffer of the
    // longest key, once or twice per index, cost more than the rest of an append.
    struct Step {
        Step(int index, const std::uint8_t* key, int length, std::int32_t number, bool added)
            : Index(index), Number(number), Added(added) {
            std::memcpy(Key.data(), key, static_cast<std::size_t>(length));
        }
        int Index;
        TKey Key;
        std::int32_t Number;
        bool Added;
    };

    void Note(int index, const std::uint8_t* key, int length, std::int32_t number, bool added) {
        steps_.emplace_back(index, key, length, number, added);
    }

    void Insert(int index, const std::uint8_t* key, std::int32_t number,
                TEntryRef* placed = nullptr) {
        const TIndexKeyCache::TKeyPtr indexKey = cursor_.indexKeys_.Get(index);
        TIndexTree tree(cursor_.table_->IndexFile(), nullptr, *indexKey);
        if (!tree.Insert(key, number, placed)) cursor_.Raise(errRecordChanged);
    }

    void Delete(int index, const std::uint8_t* key) {
        const TIndexKeyCache::TKeyPtr indexKey = cursor_.indexKeys_.Get(index);
        TIndexTree tree(cursor_.table_->IndexFile(), nullptr, *indexKey);
        if (!tree.Delete(key)) cursor_.Raise(errRecordChanged);
    }

    // Best effort: the change is failing already, and its own error is the one to report.
    void Undo() noexcept {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            try {
                if (step->Added) {
                    Delete(step->Index, step->Key.data());
                } else {
                    Insert(step->Index, step->Key.data(), step->Number);
                }
            } catch (...) {
                // A tree that refuses its own undo is damaged; repair rebuilds it.
            }
        }
    }

    // Room for an insert into a table with the largest number of indexes usual in practice.
    static constexpr std::size_t kStepsOnStack = 7;

    TDataCursor& cursor_;
    alignas(Step) std::array<std::byte, kStepsOnStack * sizeof(Step) + 64> stack_;
    std::pmr::monotonic_buffer_resource arena_;
    std::pmr::vector<Step> steps_;
    bool kept_ = false;
};

// The record lock a change holds from its start to its end.
class TDataCursor::RecordLockHold {
public:
    RecordLockHold(TDataCursor& cursor, std::int32_t number) : cursor_(cursor), number_(number) {
        cursor_.LockRecord(number_);
    }
    ~RecordLockHold() {
        try {
            cursor_.UnlockRecord(number_);
        } catch (...) {
            // The change's own outcome is the one to report; the table releases its locks at
            // its last close.
        }
    }
    RecordLockHold(const RecordLockHold&) = delete;
    RecordLockHold& operator=(const RecordLockHold&) = delete;

private:
    TDataCursor& cursor_;
    std::int32_t number_;
};

TKeyedIndexes TDataCursor::KeyedIndexes() const {
    TKeyedIndexes indexes;
    if (table_->HasPrimaryIndex()) indexes.Add(kPrimaryIndex);
    const int secondary = std::min(table_->SecondaryIndexCount(), kMaxSecondaryIndexes);
    for (int index = 1; index <= secondary; ++index) indexes.Add(index);
    return indexes;
}

void TDataCursor::CheckUniqueKey(const TIndexKey& index, const std::uint8_t* key) {
    TIndexTree tree(table_->IndexFile(), nullptr, index);
    TExactSearch found;
    if (!tree.FindExact(key, index.Length(), found)) Raise(errRecordChanged);
    if (found.Found) RaiseEngineError(errDuplicateKey, tableName_, {}, index.Descriptor().Name);
}

void TDataCursor::FlushAfterChange(WriteBackOptions options) {
    if (!exclusive_ && !filesReadOnly_) table_->WriteBuffers(options);
    SaveChangeCounters();
}

// Every change of this cursor ends here (a delete in AfterRecordDeleted), repositioned or not:
// the counts and visible records were computed before the change. The changed record alone is
// tested again against the filters; the other records keep their verdicts. The ranks of index
// entries move with every insert and delete.
void TDataCursor::AfterRecordChange(std::int32_t recordNumber, const std::uint8_t* written,
                                    const std::uint8_t* before) {
    if (!KeepsVisibleRecords()) return;
    if (written != nullptr) {
        KeepVisibleAfterWrite(recordNumber, written, before);
    } else {
        KeepVisibleAfterChange(recordNumber, before);
    }
}

// A deleted record passes no filter: it need not be read back to tell.
void TDataCursor::AfterRecordDeleted(std::int32_t recordNumber) {
    if (KeepsVisibleRecords()) KeepVisibleAfterDelete(recordNumber);
}

// Whether the visible records go on from the verdicts before a change, the ranks computed anew;
// else they are computed anew here.
bool TDataCursor::KeepsVisibleRecords() {
    if (!visible_.On() || !visible_.CanRecompute()) {
        RecomputeVisibleState();
        return false;
    }
    ComputeRangeRanks();
    return true;
}

void TDataCursor::RepositionOn(const std::uint8_t* stored, std::int32_t recordNumber,
                               const TEntryRef* placed) {
    std::memcpy(recordImage_.data(), stored, recordImage_.size());
    physicalRecord_ = recordNumber;
    bof_ = eof_ = false;
    if (placed != nullptr && TakePlacedEntry(*placed, recordNumber)) {
        ReadCurrentRecord(true);
        return;
    }
    Resync();
}

// The entry a change just placed or left alone, taken where it is instead of searched for by
// its key: a search would descend the tree once more for every posted record. Anything the
// search would treat otherwise (a record out of sight, a key outside the range) is left to it.
bool TDataCursor::TakePlacedEntry(const TEntryRef& placed, std::int32_t recordNumber) {
    if (!Visible(recordNumber)) return false;
    TIndexWalker& walker = Walker();
    HeldPage leaf(table_->IndexFile());
    TEntryRef at = placed;
    if (walker.FetchLeaf(at.Page, leaf) != TWalk::Found) return false;
    if (at.Position > leaf->Count()) {
        at.Position -= leaf->Count();
        at.Page = leaf->NextPage();
        if (walker.FetchLeaf(at.Page, leaf) != TWalk::Found) return false;
    }
    if (at.Position < 1 || at.Position > leaf->Count() ||
        leaf->PointerAt(at.Position) != recordNumber) {
        return false;
    }
    const std::uint8_t* key = leaf->KeyAt(at.Position);
    if (range_.BelowStart(walker, key, keyLength_) || range_.AboveEnd(walker, key, keyLength_))
        return false;
    TakeEntry(*leaf, at);
    return true;
}

// ---- insert ----------------------------------------------------------------------------------

void TDataCursor::InsertRecord(std::uint8_t* record, bool reposition) {
    RecordChange change(*this);
    {
        TDataFile& file = table_->DataFile();
        const std::int32_t number = file.GetFreeHead();
        const bool reused = number != file.NextRecord();
        if (!reused && !CanAppendRecord(number, file.RecordSize())) Raise(errTableFull);
        // A record appended inside a transaction that holds the header lock is out of every
        // other process's sight until the commit, whose end gives its lock back anyway: locking
        // it would cost two lock calls for nothing.
        std::optional<RecordLockHold> lock;
        if (reused || !table_->TransactionHoldsHeaderLock()) lock.emplace(*this, number);
        TRecordImage buffer(record, static_cast<std::size_t>(recordSize_));
        Validate(buffer.data());
        const bool suppress = suppressAutoIncValues_ && hasAutoIncField_;
        if (!suppress) SetRecordID(buffer.data(), NextLogicalId(file.LastAutoInc()));
        const std::int32_t id = GetRecordID(buffer.data());

        PostingKeys indexes(*this);
        const TKeyedIndexes keyed = KeyedIndexes();
        TKey key;
        if (ChecksUniqueKeys()) {
            for (int index : keyed) {
                const TIndexKey& indexKey = indexes.Key(index, buffer.data(), key);
                if (indexKey.Descriptor().Unique) CheckUniqueKey(indexKey, key.data());
            }
        }
        BlobPosting blobs(*this, buffer.data());
        blobs.Check();
        TPinnedRecord target(file);
        if (reused) {
            target.Read(number, tableName_, false);
            // A free list that names a live record would hand it out for overwriting.
            if (target->Status() != kRecordDeleted) Raise(errRecordBuffersCorrupt);
        }

        KeyJournal journal(*this);
        // Where the record's entry goes in the cursor's own index, for the cursor to stand on.
        std::optional<TEntryRef> placed;
        for (int index : keyed) {
            const int length = indexes.Key(index, buffer.data(), key).Length();
            const bool own = reposition && !PhysicalOrder() && index == currentIndex_;
            journal.Add(index, key.data(), length, number, own ? &placed.emplace() : nullptr);
        }
        if (reused) {
            const auto old = SysDeletedKey(kRecordDeleted, target->AutoIncValue());
            journal.Remove(kSysDeletedIndex, old.data(), kSysDeletedKeyLength, number);
        }
        const auto added = SysDeletedKey(kRecordActive, id);
        journal.Add(kSysDeletedIndex, added.data(), kSysDeletedKeyLength, number);
        blobs.Write();
        blobs.FreeReplaced(nullptr);

        // Nothing from here on refuses the change.
        if (reused) {
            target.Release();
            if (!file.GetFreeRecord(nullptr, target.Slot())) Raise(errRecordChanged);
        } else {
            target.Read(number, tableName_, false);
            target->Clear(false);
        }
        file.SetLastAutoInc(suppress ? std::max(NextLogicalId(file.LastAutoInc()), id) : id);
        blobs.Commit();
        target->SetStatus(kRecordActive);
        target->SetNumber(number);
        target->SetAutoIncValue(id);
        target->CopyFields(buffer.data());
        std::memcpy(buffer.data(), target->Buffer(), buffer.size());
        table_->IndexFile().IncrementRecordCount();
        journal.Keep();
        std::memcpy(record, buffer.data(), buffer.size());
        std::memcpy(recordImage_.data(), buffer.data(), recordImage_.size());
        target.Release();
        FlushAfterChange({});
        // The new record as stored is at hand: it need not be read back.
        AfterRecordChange(number, buffer.size() == file.RecordSize() ? buffer.data() : nullptr);
        if (reposition) RepositionOn(buffer.data(), number, placed ? &*placed : nullptr);
    }
    change.Finish();
}

// ---- update ----------------------------------------------------------------------------------

void TDataCursor::ModifyRecord(std::uint8_t* record, bool unlock, bool reposition) {
    RecordChange change(*this);
    {
        const std::int32_t number = change.CurrentRecord();
        TDataFile& file = table_->DataFile();
        TPinnedRecord target(file, number, tableName_, false);
        if (target->Status() != kRecordActive) Raise(errRecordChanged);
        // The old keys are those of the record as stored, whatever image the cursor kept.
        const TRecordImage old(target->Buffer(), static_cast<std::size_t>(file.RecordSize()));
        TRecordImage buffer(record, static_cast<std::size_t>(recordSize_));
        Validate(buffer.data());
        const bool suppress = suppressAutoIncValues_ && hasAutoIncField_;
        if (!suppress) SetRecordID(buffer.data(), GetRecordID(old.data()));
        const std::int32_t id = GetRecordID(buffer.data());

        PostingKeys indexes(*this);
        const TKeyedIndexes keyed = KeyedIndexes();
        TKey oldKey;
        TKey newKey;
        std::vector<int> changed;
        for (int index : keyed) {
            const int length = indexes.Key(index, old.data(), oldKey).Length();
            const TIndexKey& indexKey = indexes.Key(index, buffer.data(), newKey);
            if (std::memcmp(oldKey.data(), newKey.data(), static_cast<std::size_t>(length)) == 0)
                continue;
            if (ChecksUniqueKeys() && indexKey.Descriptor().Unique)
                CheckUniqueKey(indexKey, newKey.data());
            changed.push_back(index);
        }
        BlobPosting blobs(*this, buffer.data());
        blobs.Check();
        // A change that leaves the key of the cursor's own index alone leaves its entry where
        // the cursor found it: taken there, it needs no search by key.
        const bool entryStays =
            !PhysicalOrder() && hasEntry_ &&
            std::find(changed.begin(), changed.end(), currentIndex_) == changed.end();
        const TEntryRef entry = current_;

        KeyJournal journal(*this);
        for (int index : changed) {
            const int length = indexes.Key(index, old.data(), oldKey).Length();
            indexes.Key(index, buffer.data(), newKey);
            journal.Remove(index, oldKey.data(), length, number);
            journal.Add(index, newKey.data(), length, number);
        }
        const std::int32_t oldId = GetRecordID(old.data());
        const bool idChanged = id != oldId;
        if (idChanged) {
            const auto removed = SysDeletedKey(kRecordActive, oldId);
            const auto added = SysDeletedKey(kRecordActive, id);
            journal.Remove(kSysDeletedIndex, removed.data(), kSysDeletedKeyLength, number);
            journal.Add(kSysDeletedIndex, added.data(), kSysDeletedKeyLength, number);
        }
        blobs.Write();
        blobs.FreeReplaced(old.data());

        // Nothing from here on refuses the change.
        if (suppress) file.SetLastAutoInc(std::max(file.LastAutoInc(), id));
        blobs.Commit();
        target->SetAutoIncValue(id);
        target->CopyFields(buffer.data());
        std::memcpy(buffer.data(), target->Buffer(), buffer.size());
        journal.Keep();
        std::memcpy(record, buffer.data(), buffer.size());
        std::memcpy(recordImage_.data(), buffer.data(), recordImage_.size());
        target.Release();
        file.SetHeaderModified();
        const bool keyChanged = !changed.empty() || idChanged;
        // The data header's new counter tells other processes of the change. The BLOB header is
        // written only when a BLOB changed: rewritten for every edit, it had to be journaled too,
        // and made every other process drop the BLOB blocks it held.
        FlushAfterChange({.ForceDataHeader = true,
                          .ForceIndexHeader = keyChanged || table_->IndexFile().HeaderModified()});
        if (unlock && table_->IsCursorLocked(number)) UnlockRecord(number);
        AfterRecordChange(number, nullptr, old.data());
        if (reposition) RepositionOn(buffer.data(), number, entryStays ? &entry : nullptr);
    }
    change.Finish();
}

// ---- delete ----------------------------------------------------------------------------------

void TDataCursor::DeleteRecord(const std::uint8_t* seen, bool reposition) {
    RecordChange change(*this);
    {
        const std::int32_t number = change.CurrentRecord();
        TDataFile& file = table_->DataFile();
        TPinnedRecord target(file, number, tableName_, false);
        TRecordImage stored(target->Buffer(), static_cast<std::size_t>(file.RecordSize()));
        // Compared with the record as stored, not the cursor's image, which another cursor of the
        // process may have outdated without a header write.
        const std::size_t compared = std::min<std::size_t>(stored.size(), recordSize_);
        const bool seenDiffers =
            !exclusive_ && seen != nullptr && std::memcmp(seen, stored.data(), compared) != 0;
        if (target->Status() != kRecordActive || seenDiffers) Raise(errRecordChanged);
        RecordLockHold lock(*this, number);

        PostingKeys indexes(*this);
        TKey key{};
        KeyJournal journal(*this);
        for (int index : KeyedIndexes()) {
            if (std::find(keysWithheld_.begin(), keysWithheld_.end(), index) != keysWithheld_.end())
                continue;
            const int length = indexes.Key(index, stored.data(), key).Length();
            journal.Remove(index, key.data(), length, number);
        }
        const std::int32_t id = GetRecordID(stored.data());
        const auto active = SysDeletedKey(kRecordActive, id);
        const auto deleted = SysDeletedKey(kRecordDeleted, id);
        journal.Remove(kSysDeletedIndex, active.data(), kSysDeletedKeyLength, number);
        journal.Add(kSysDeletedIndex, deleted.data(), kSysDeletedKeyLength, number);

        if (table_->BlobInUse() && CanFreeStoredBlobs()) {
            FreeStoredBlobs(stored.data());
        } else {
            std::vector<std::int32_t> opened;
            try {
                BlobPosting blobs(*this, stored.data());
                if (table_->BlobInUse()) {
                    ClearRecordBlobs(stored.data(), opened);
                    blobs.Write();
                    blobs.FreeReplaced(target->Buffer());
                }
                blobs.Commit();
            } catch (...) {
                for (std::int32_t handle : opened) openBlobs_.Drop(handle);
                throw;
            }
        }

        // Nothing from here on refuses the change.
        file.DeleteRecord(*target);
        target->SetModified(true);
        table_->IndexFile().DecrementRecordCount();
        journal.Keep();
        target.Release();
        FlushAfterChange({});
        AfterRecordDeleted(number);
        if (reposition) {
            std::memcpy(recordImage_.data(), stored.data(),
                        std::min(recordImage_.size(), stored.size()));
            Resync();
        }
    }
    change.Finish();
}

// ---- copy for a new record -------------------------------------------------------------------

int TDataCursor::CopyCurrentRecord(std::uint8_t* record) {
    RequireOpen();
    TCursorOperation operation(*this);
    if (bof_ && eof_) return operation.Finish(errNoCurrentRecord);
    ReadCurrentRecord(true);
    TRecordBuffer source(recordImage_);
    ClearRecord(record);
    const TDataFile& file = table_->DataFile();
    for (std::uint16_t number = 1; number <= file.FieldCount(); ++number) {
        const TFieldDescriptor& field = file.GetFieldDescriptor(number);
        if (!HasRecordPlace(field) || source[field.Offset] == kNullFlag) continue;
        if (field.FieldType != fldBlob) {
            std::memcpy(record + field.Offset, source.data() + field.Offset, field.StoredSize + 1u);
            continue;
        }
        CopyBlobValue(number, source.data(), record);
    }
    if (suppressAutoIncValues_ && hasAutoIncField_) SetRecordID(record, GetRecordID(source.data()));
    return operation.Finish(0);
}

}  // namespace koralind::engine
