// Adding indexes to a table that holds records, and removing them.
//
// A new index is built in this order, so that a refusal changes nothing and a failure leaves no
// half-built index:
//  1. the definition is checked against the table and against a copy of the index header, which
//     gives the descriptor exactly as the header will store it;
//  2. a unique index's keys are built from every active record and sorted in memory: of the
//     records sharing a key, all but the one with the lowest physical number would have to go.
//     Those are deleted only when the data-lost callback lets each of them go, otherwise the
//     build is refused with 9729 before anything was written;
//  3. the index is defined, its tree built bottom up from the sorted keys of the active records
//     and the files written back. Should any of it fail (a full disk, a device gone), the table
//     is left as it was: the header without the index, none of its pages in the index file
//     (cut back to its length before), the cursor on its previous index, and the error
//     reported.

#include "engine/maint/index_builder.h"

#include <algorithm>
#include <optional>

#include "engine/base/engine_error.h"
#include "engine/cursor/cursor_maintenance.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/index_header.h"
#include "engine/format/index_key_order.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_tree_loader.h"
#include "engine/sort/key_sort.h"
#include "engine/table/data_table.h"
#include "engine/table/table_definition_check.h"
#include "platform/scoped_value.h"

namespace koralind::engine {
namespace {

// Whether the key field list names a field before the 0 that ends it.
bool HasKeyFields(const TIndexDefinition& definition) {
    return !definition.FieldNumbers.empty() && definition.FieldNumbers.front() != 0;
}

}  // namespace

void TDataCursor::AddPrimaryIndex(TIndexDefinition& definition) {
    TIndexBuilder(*this).AddPrimaryIndex(definition);
}

void TDataCursor::AddIndex(TIndexDefinition& definition) {
    TIndexBuilder(*this).AddIndex(definition);
}

void TDataCursor::DeleteIndex(std::string_view name, bool removeDescriptor) {
    TIndexBuilder(*this).DeleteIndex(name, removeDescriptor);
}

void TDataCursor::DeleteAllIndexes() {
    TIndexBuilder(*this).DeleteAllIndexes();
}

TIndexBuilder::TIndexBuilder(TDataCursor& cursor) : cursor_(cursor) {}

void TIndexBuilder::RequireIndexBuilding() const {
    TCursorMaintenance(cursor_).RequireOpen();
    if (!cursor_.Exclusive()) TCursorMaintenance(cursor_).Raise(errMustBeExclusive);
    if (cursor_.ReadOnly()) TCursorMaintenance(cursor_).Raise(errAccessDenied);
}

// ---- adding ------------------------------------------------------------------------------------

void TIndexBuilder::AddPrimaryIndex(TIndexDefinition& definition) {
    RequireIndexBuilding();
    // A primary index without fields is the header's way of saying there is none.
    std::vector<TIndexDefinition> checked{definition};
    CheckIndexDefinitions(!HasKeyFields(definition), checked, cursor_.Table()->TableFields(),
                          cursor_.TableName());
    definition = checked.front();
    TIndexHeader probe = cursor_.Table()->IndexFile().Header();
    if (int status = probe.SetPrimaryIndex(definition, cursor_.Table()->TableFields()); status < 0)
        RaiseEngineError(static_cast<std::uint16_t>(-status), cursor_.TableName(), {},
                         kPrimaryIndexDisplayName);
    BuildNewIndex(kPrimaryIndex, probe.Descriptor(kPrimaryIndex),
                  [&] { cursor_.Table()->IndexFile().SetPrimaryIndex(definition); });
}

void TIndexBuilder::AddIndex(TIndexDefinition& definition) {
    RequireIndexBuilding();
    if (TIndexHeader::IndexNameKey(definition.Name).empty())
        RaiseEngineError(errSecondaryIndexNameMissing, cursor_.TableName());
    // Checked behind a primary index without fields, which passes as "no primary index".
    std::vector<TIndexDefinition> checked{TIndexDefinition{}, definition};
    CheckIndexDefinitions(true, checked, cursor_.Table()->TableFields(), cursor_.TableName());
    definition = checked.back();
    TIndexHeader probe = cursor_.Table()->IndexFile().Header();
    if (int status = probe.AddSecondaryIndex(definition, cursor_.Table()->TableFields());
        status < 0)
        RaiseEngineError(static_cast<std::uint16_t>(-status), cursor_.TableName(), {},
                         definition.Name);
    const int index = probe.SecondaryCount();
    BuildNewIndex(index, probe.Descriptor(index),
                  [&] { cursor_.Table()->IndexFile().AddSecondaryIndex(definition); });
}

void TIndexBuilder::BuildNewIndex(int index, const TIndexDescriptor& descriptor,
                                  const std::function<void()>& define) {
    TCursorOperation operation(cursor_);
    {
        TableWriteScope write(*cursor_.Table());
        const int previous = cursor_.GetIndexNumber();
        std::vector<std::int32_t> duplicates;
        if (descriptor.Unique && descriptor.KeyLength > 0) {
            duplicates = FindDuplicateRecords(index, descriptor);
            const std::string name =
                index == kPrimaryIndex ? std::string(kPrimaryIndexDisplayName) : descriptor.Name;
            if (!duplicates.empty() && !LetDuplicatesGo(duplicates.size(), name))
                RaiseEngineError(errDuplicateKey, cursor_.TableName(), {}, name);
        }
        TIndexFile& file = cursor_.Table()->IndexFile();
        std::optional<TIndexHeader> before;
        std::int64_t sizeBefore = 0;
        std::optional<std::uint64_t> defining;
        try {
            DeleteRecords(duplicates);
            before = file.Header();
            sizeBefore = file.GetFileSize();
            define();
            defining = file.DescriptorGeneration();
            if (index != kPrimaryIndex || cursor_.Table()->HasPrimaryIndex()) FillIndex(index);
            PositionAfterIndexChange(previous);
            // The commit point: nothing after it reads or writes, so that no failure is
            // reported for an index that stays.
            cursor_.Table()->WriteBuffers(
                {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
        } catch (...) {
            UndoNewIndex(index, before, sizeBefore, defining, previous);
            throw;
        }
        TCursorMaintenance(cursor_).SaveChangeCounters();
    }
    operation.End();
}

// Each step on its own, quietly: one that fails (the device still gone) keeps none of the others
// from running, and the build's own error is the one reported. A failed write-back has put the
// files back and the table has read its headers from them again, without the index (the
// descriptor generation moved on); otherwise the header still holds it.
void TIndexBuilder::UndoNewIndex(int index, const std::optional<TIndexHeader>& before,
                                 std::int64_t sizeBefore, std::optional<std::uint64_t> defining,
                                 int previous) noexcept {
    TIndexFile& file = cursor_.Table()->IndexFile();
    const auto quietly = [](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
        }
    };
    if (defining) {
        if (file.DescriptorGeneration() == *defining)
            quietly([&] { file.TakeBackNewIndex(index, *before); });
        quietly([&] { file.CutBack(sizeBefore); });
    }
    quietly([&] { PositionAfterIndexChange(previous); });
}

// The key of every active record, in physical order, with its record number. The table is held
// exclusively, so a change reported on the way means the locks were broken.
void TIndexBuilder::CollectKeys(const TIndexKey& indexKey, std::vector<std::uint8_t>& keys,
                                std::vector<std::int32_t>& numbers, bool progress) {
    TDataFile& file = cursor_.Table()->DataFile();
    const auto length = static_cast<std::size_t>(indexKey.Length());
    const std::int32_t highest = file.RecordCount();
    // Room for every record's key at once: grown key by key, the buffer was copied at each
    // doubling and each key zero-filled before it was encoded.
    keys.resize(static_cast<std::size_t>(std::max(highest, 0)) * length);
    numbers.reserve(static_cast<std::size_t>(std::max(highest, 0)));
    std::size_t used = 0;
    // Read past the record cache: through it, each record took a slot from the one before.
    file.ScanRecords([&](std::int32_t number, const std::uint8_t* record) {
        if (record[kRecordStatusOffset] == kRecordActive) {
            indexKey.Encode(record, keys.data() + used);
            used += length;
            numbers.push_back(number);
        }
        if (progress) DoIndexProgress(number, highest);
    });
    keys.resize(used);
}

// The later records of each run of equal keys, in physical order.
std::vector<std::int32_t> TIndexBuilder::FindDuplicateRecords(int index,
                                                              const TIndexDescriptor& descriptor) {
    const TIndexKeyCache::TKeyPtr indexKey =
        TCursorMaintenance(cursor_).IndexKeys().Make(index, descriptor);
    const TIndexKeyOrder& order = indexKey->Order();
    const std::size_t length = descriptor.KeyLength;
    std::vector<std::uint8_t> keys;
    std::vector<std::int32_t> numbers;
    CollectKeys(*indexKey, keys, numbers, false);
    const int n = static_cast<int>(length);
    const auto key = [&](std::uint32_t at) { return keys.data() + at * length; };
    // Equal keys by position, so each run of equal keys starts with its lowest record number.
    const std::vector<std::uint32_t> sorted =
        SortKeyPositions(keys.data(), numbers.size(), n, order);
    std::vector<std::int32_t> duplicates;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (order.Compare(key(sorted[i - 1]), key(sorted[i]), n) == 0)
            duplicates.push_back(numbers[sorted[i]]);
    }
    std::sort(duplicates.begin(), duplicates.end());
    return duplicates;
}

// Asks the data-lost callback about each record, as a restructure does: until it stops asking,
// and no further once it declines. Without a callback nothing is let go.
bool TIndexBuilder::LetDuplicatesGo(std::size_t count, const std::string& indexName) {
    if (!cursor_.Events().DataLost) return false;
    bool goOn = true;
    bool stopAsking = false;
    for (std::size_t i = 0; i < count && !stopAsking; ++i) {
        cursor_.Events().DataLost(dlKeyViolation, indexName, goOn, stopAsking);
        if (!goOn) return false;
    }
    return true;
}

void TIndexBuilder::DeleteRecords(const std::vector<std::int32_t>& numbers) {
    if (numbers.empty()) return;
    platform::TScopedValue<bool> suspended(TCursorMaintenance(cursor_).RecomputeSuspended(), true);
    for (std::int32_t number : numbers) {
        TCursorMaintenance(cursor_).StandOnRecord(number);
        cursor_.DeleteRecord(nullptr, false);
    }
}

// The keys of every active record, sorted, then the tree built from them bottom up: a page is
// written once, full, instead of being searched for and split by one insert after another.
void TIndexBuilder::FillIndex(int index) {
    TCursorMaintenance(cursor_).SelectIndex(index);
    const TIndexKeyCache::TKeyPtr indexKey = TCursorMaintenance(cursor_).IndexKeys().Get(index);
    const auto length = static_cast<std::size_t>(indexKey->Length());
    std::vector<std::uint8_t> keys;
    std::vector<std::int32_t> numbers;
    CollectKeys(*indexKey, keys, numbers, true);
    // Keys were collected in record-number order: equal keys come out by record number.
    const std::vector<std::uint32_t> sorted =
        SortKeyPositions(keys.data(), numbers.size(), indexKey->Length(), indexKey->Order());
    TIndexTreeLoader loader(cursor_.Table()->IndexFile(), nullptr, index);
    for (std::uint32_t at : sorted) loader.Add(keys.data() + at * length, numbers[at]);
    loader.Finish();
}

void TIndexBuilder::DoIndexProgress(std::int32_t current, std::int32_t physicalCount) {
    if (!cursor_.Events().IndexProgress || physicalCount <= 0) return;
    cursor_.Events().IndexProgress(
        current, static_cast<std::int32_t>(std::int64_t{current} * 100 / physicalCount));
}

// ---- removing ----------------------------------------------------------------------------------

void TIndexBuilder::DeleteIndex(std::string_view name, bool removeDescriptor) {
    RequireIndexBuilding();
    const std::string wanted = TIndexHeader::IndexNameKey(name);
    const TIndexFile& file = cursor_.Table()->IndexFile();
    int found = -1;
    for (int index = 0; index <= file.SecondaryCount() && found < 0; ++index) {
        if (TIndexHeader::IndexNameKey(file.Descriptor(index).Name) == wanted) found = index;
    }
    if (found < 0) RaiseEngineError(errInvalidIndexName, cursor_.TableName(), {}, name);
    TCursorOperation operation(cursor_);
    {
        TableWriteScope write(*cursor_.Table());
        RemoveIndex(found, removeDescriptor);
        cursor_.Table()->WriteBuffers(
            {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
        TCursorMaintenance(cursor_).SaveChangeCounters();
        TCursorMaintenance(cursor_).ResetRange();
        PositionAfterIndexChange(kPrimaryIndex);
    }
    operation.End();
}

void TIndexBuilder::DeleteAllIndexes() {
    RequireIndexBuilding();
    TCursorOperation operation(cursor_);
    {
        TableWriteScope write(*cursor_.Table());
        for (int index = cursor_.Table()->IndexFile().SecondaryCount(); index >= 1; --index)
            RemoveIndex(index, true);
        RemoveIndex(kPrimaryIndex, true);
        cursor_.Table()->WriteBuffers(
            {.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
        TCursorMaintenance(cursor_).SaveChangeCounters();
        TCursorMaintenance(cursor_).ResetRange();
        PositionAfterIndexChange(kPrimaryIndex);
    }
    operation.End();
}

void TIndexBuilder::RemoveIndex(int index, bool removeDescriptor) {
    FreeIndexPages(index);
    TIndexFile& file = cursor_.Table()->IndexFile();
    // Removing the index drops its slot's cached pages unwritten: the freed ones must reach the
    // file first, or its free-page chain would lead through pages that still look like a tree.
    file.WritePages();
    file.DeleteIndex(index, removeDescriptor);
}

// Depth first, each page pushed on the slot's free-page chain. The root is cleared before the
// first page goes, so that a failure half-way leaves pages unused, never a tree half freed.
void TIndexBuilder::FreeIndexPages(int index) {
    TIndexFile& file = cursor_.Table()->IndexFile();
    const std::int32_t root = file.RootPage(index);
    if (root == 0) return;
    file.SetRoot(index, 0);
    const std::int64_t pagesInFile = file.NextFreePage() / kIndexPageSize;
    std::int64_t freed = 0;
    std::vector<std::int32_t> pending{root};
    while (!pending.empty()) {
        const std::int32_t offset = pending.back();
        pending.pop_back();
        // A tree with more pages than the file, or with a page on a free chain, loops.
        if (++freed >= pagesInFile) file.RaiseError(errIndexPagesCorrupt);
        TPage* taken = nullptr;
        if (!file.GetPage(nullptr, index, offset, false, taken))
            TCursorMaintenance(cursor_).Raise(errRecordChanged);
        HeldPage page(file, taken);
        if (page->Free()) file.RaiseError(errIndexPagesCorrupt);
        if (!page->IsLeaf()) {
            for (int position = page->Count(); position >= 1; --position)
                pending.push_back(page->PointerAt(position));
        }
        page->SetPreviousPage(0);
        file.FreePage(nullptr, page.get());
    }
}

void TIndexBuilder::PositionAfterIndexChange(int index) {
    TCursorMaintenance(cursor_).SelectIndex(index);
    TCursorMaintenance(cursor_).UpdateVisibleSetMode();
    TCursorMaintenance(cursor_).RecomputeVisibleState();
    cursor_.First();
}

}  // namespace koralind::engine
