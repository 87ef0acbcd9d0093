/*
 * Drives a cursor with random edits and compares each engine answer with an in-memory map of the
 * records that should exist. Step predicts whether an insert or modify must be refused as a
 * duplicate key, makes the call, and changes the map only when the edit was due to succeed.
 * Changes and deletes fetch their record through Find first, and Verify walks the map through the
 * same lookup. The predictions see only this object's own records, so they hold only while nobody
 * else uses its range of ids and codes.
 */
#pragma once

// A random run of inserts, updates and deletes with BLOBs through one cursor, over the items
// table of the editing tests (1 Id primary, 2 Name, 3 Qty, 4 Note BLOB, 5 Code unique), kept to
// ids and codes from base + 1 to base + range so that two processes can run it on one table
// side by side. It keeps a model of its own records and reports the first result that
// disagrees with it. Used by the editing tests and by their peer process alike.

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/index_format.h"

namespace koralind::engine::workload {

class EditingWorkload {
public:
    static constexpr std::uint16_t kId = 1, kName = 2, kQty = 3, kNote = 4, kCode = 5;
    // Two runs on one table need bases at least this far apart: base 0 uses 1 to 200, base 200
    // uses 201 to 400.
    static constexpr std::int32_t kRange = 200;

    EditingWorkload(TDataCursor& cursor, std::uint32_t seed, std::int32_t base)
        : cursor_(cursor), rng_(seed), base_(base) {}

    // One random change; an empty text when its outcome matched the model.
    std::string Step() {
        // Kinds 0 to 4 insert, 5 to 7 modify and 8 or 9 delete, so the table tends to grow. An
        // empty model forces an insert, because AnyId needs a record to pick.
        const int kind = Random(0, 9);
        if (model_.empty() || kind < 5) return Insert();
        if (kind < 8) return Modify();
        return Delete();
    }

    std::size_t RecordCount() const { return model_.size(); }

    // Every record of the model read back through the primary index, BLOB included.
    std::string Verify() {
        // Walks the model and not the table, so records another process added do not count as
        // faults.
        for (const auto& [id, item] : model_) {
            const std::optional<Buffer> record = Find(id);
            if (!record) return "record " + std::to_string(id) + " missing";
            if (IntOf(*record, kQty) != item.qty || IntOf(*record, kCode) != item.code)
                return "record " + std::to_string(id) + " differs";
            if (NoteOf(*record) != item.note) return "note of " + std::to_string(id) + " differs";
        }
        return {};
    }

private:
    using Buffer = std::vector<std::uint8_t>;
    struct Item {
        std::int32_t qty = 0;
        std::int32_t code = 0;
        std::string note;
    };

    // Both bounds are included, and low must not exceed high.
    std::int32_t Random(std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(rng_);
    }
    // One note in three is empty; the others repeat a single letter 1 to 1200 times.
    std::string RandomNote() {
        if (Random(0, 2) == 0) return {};
        return std::string(static_cast<std::size_t>(Random(1, 1200)),
                           static_cast<char>('a' + Random(0, 25)));
    }
    // Looks for another record holding the code. The record with id except is passed over, so that
    // a change may keep its own code.
    bool CodeUsed(std::int32_t code, std::int32_t except) const {
        for (const auto& [id, item] : model_)
            if (id != except && item.code == code) return true;
        return false;
    }
    // Needs a model that is not empty: with no records the upper bound would be -1, below the
    // lower one.
    std::int32_t AnyId() {
        auto at = model_.begin();
        std::advance(at, Random(0, static_cast<std::int32_t>(model_.size()) - 1));
        return at->first;
    }

    void SetInt(Buffer& record, std::uint16_t field, std::int32_t value) {
        std::uint8_t bytes[4];
        PutI32(bytes, 0, value);
        cursor_.SetField(field, record.data(), false, bytes);
    }
    std::int32_t IntOf(const Buffer& record, std::uint16_t field) const {
        bool isNull = true;
        std::uint8_t bytes[4] = {};
        cursor_.GetField(field, record.data(), isNull, bytes);
        // A null field reads as -1, which no stored quantity (0 to 1000) equals, so Verify reports
        // it as a difference.
        return isNull ? -1 : GetI32(bytes, 0);
    }
    // Takes the record by value, so that the BLOB calls work on a private copy and the caller's
    // const record stays untouched.
    std::string NoteOf(Buffer record) {
        std::int32_t size = 0;
        // Model notes are empty or made of lower-case letters, so "?" matches none of them and a
        // failed open shows up as a differing note.
        if (cursor_.OpenBlob(kNote, record.data(), false, false, 1) != 0 ||
            cursor_.GetBlobSize(kNote, record.data(), false, size) != 0)
            return "?";
        // Starts out as zero bytes, so a short read leaves some behind and the comparison fails.
        std::string note(static_cast<std::size_t>(size), '\0');
        std::int32_t read = 0;
        cursor_.ReadBlob(kNote, record.data(), false, read, size, note.data(), 0);
        cursor_.CloseBlob(kNote, record.data(), false);
        return note;
    }
    // Truncates before writing, or a shorter note would keep the tail of the old one. The BLOB
    // stays open on return; the caller releases it with FreeBlobs once the record is posted.
    bool WriteNote(Buffer& record, const std::string& note) {
        return cursor_.OpenBlob(kNote, record.data(), true, false, 2) == 0 &&
               cursor_.TruncateBlob(kNote, record.data(), false, 0) == 0 &&
               cursor_.WriteBlob(kNote, record.data(), false,
                                 static_cast<std::int32_t>(note.size()), note.data(), 0) == 0;
    }
    // Switches the cursor to the primary index, then searches with a blank record in which only Id
    // is set. Gives nullopt when the id is absent.
    std::optional<Buffer> Find(std::int32_t id) {
        cursor_.SetIndexNumber(kPrimaryIndex);
        Buffer key(cursor_.GetRecordSize());
        cursor_.InitRecord(key.data());
        SetInt(key, kId, id);
        Buffer found(cursor_.GetRecordSize());
        if (!cursor_.FindKey(false, key.data(), 1, false, 0, found.data())) return std::nullopt;
        return found;
    }
    // Turns a raised engine error into its code, 0 when nothing was raised. Other exception types
    // pass through to the caller.
    static int CodeOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EOSTRELEngineError& error) {
            return error.ErrorCode();
        }
        return 0;
    }
    static std::string Mismatch(const char* what, std::int32_t id, int code) {
        return std::string(what) + " " + std::to_string(id) + " answered " + std::to_string(code);
    }

    std::string Insert() {
        const std::int32_t id = base_ + Random(1, kRange);
        // The braces fix the order of the random draws from left to right, so a seed gives the
        // same item on each run.
        Item item{Random(0, 1000), base_ + Random(1, kRange), RandomNote()};
        Buffer record(cursor_.GetRecordSize());
        cursor_.InitRecord(record.data());
        SetInt(record, kId, id);
        SetInt(record, kQty, item.qty);
        SetInt(record, kCode, item.code);
        cursor_.SetField(kName, record.data(), false, reinterpret_cast<const std::uint8_t*>("w"));
        if (!item.note.empty() && !WriteNote(record, item.note)) return "note not written";
        // Decided before the call, while the model still shows the old state. With record 7
        // holding code 12, inserting id 9 with code 12 must answer errDuplicateKey. Passing 0
        // excludes no record as long as the base is not negative.
        const bool clash = model_.contains(id) || CodeUsed(item.code, 0);
        const int code = CodeOf([&] { cursor_.InsertRecord(record.data(), Random(0, 1) == 0); });
        // Runs after a refused insert too, since WriteNote left the BLOB open either way.
        cursor_.FreeBlobs(true);
        if (code != (clash ? errDuplicateKey : 0)) return Mismatch("insert", id, code);
        if (!clash) model_[id] = item;
        return {};
    }

    std::string Modify() {
        const std::int32_t id = AnyId();
        std::optional<Buffer> record = Find(id);
        if (!record) return "record " + std::to_string(id) + " not found";
        Item item = model_[id];
        // One time in four the id is drawn again. The draw may return the same id, which is why
        // the clash test below checks newId != id.
        const std::int32_t newId = Random(0, 3) == 0 ? base_ + Random(1, kRange) : id;
        if (Random(0, 3) == 0) item.code = base_ + Random(1, kRange);
        item.qty = Random(0, 1000);
        SetInt(*record, kId, newId);
        SetInt(*record, kQty, item.qty);
        SetInt(*record, kCode, item.code);
        // Half of the changes leave the note alone; the model then keeps the old text, so Verify
        // also proves that the BLOB survived.
        if (Random(0, 1) == 0) {
            item.note = RandomNote();
            if (!WriteNote(*record, item.note)) return "note not written";
        }
        const bool clash = (newId != id && model_.contains(newId)) || CodeUsed(item.code, id);
        const int code = CodeOf([&] { cursor_.ModifyRecord(record->data(), false, true); });
        cursor_.FreeBlobs(true);
        if (code != (clash ? errDuplicateKey : 0)) return Mismatch("modify", id, code);
        // A refused change must leave the stored record as it was, so the model keeps the old item
        // for Verify to compare.
        if (clash) return {};
        // Erase comes first: when newId equals id, the other order would remove the entry just
        // stored.
        model_.erase(id);
        model_[newId] = item;
        return {};
    }

    std::string Delete() {
        const std::int32_t id = AnyId();
        const std::optional<Buffer> record = Find(id);
        if (!record) return "record " + std::to_string(id) + " not found";
        // Removing a record cannot create a duplicate, so any code but 0 is a mismatch.
        const int code = CodeOf([&] { cursor_.DeleteRecord(record->data(), Random(0, 1) == 0); });
        if (code != 0) return Mismatch("delete", id, code);
        model_.erase(id);
        return {};
    }

    TDataCursor& cursor_;
    std::mt19937 rng_;
    std::int32_t base_;
    // Ordered by id, so AnyId's pick depends only on the content and the random draw, not on
    // insertion history.
    std::map<std::int32_t, Item> model_;
};

}  // namespace koralind::engine::workload
