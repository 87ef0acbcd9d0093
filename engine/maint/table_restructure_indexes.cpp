// Rebuilding the changed indexes of a table in place, when its records keep their layout.
//
// A stopped or failed rebuild leaves every file as it was, so the work goes in this order:
//  1. only reading: the keys of the changed ("marked") indexes are built from every active
//     record in physical order. A record whose key another record already has in any marked
//     index would have to go: the data-lost callback is asked (dlKeyViolation, the index name),
//     and the record is kept out of every marked index. A stop here has written nothing;
//  2. the index file is copied to ".IBK" and the indexes rebuilt: surplus ones removed, changed
//     ones emptied and given their new descriptors, added ones appended, and the marked ones
//     filled from the records that stay. Nothing but the index file is written here, and any
//     failure copies ".IBK" back over it;
//  3. only once the indexes are complete, the records kept out are deleted (their keys leave
//     the unchanged indexes, the marked ones never had them), the field names and header
//     options stored, and the copy kept or deleted.

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "engine/base/engine_error.h"
#include "engine/cursor/cursor_maintenance.h"
#include "engine/format/index_header.h"
#include "engine/format/index_key_order.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_tree.h"
#include "engine/maint/index_builder.h"
#include "engine/maint/table_restructure.h"
#include "engine/table/data_table.h"

namespace koralind::engine {
namespace {

// A slot of a scratch header, that gives a definition's descriptor as the header will store it.
constexpr int kProvisionalSlot = kIndexSlotCount - 1;
static_assert(kProvisionalSlot != kPrimaryIndex && kProvisionalSlot != kSysDeletedIndex &&
              kProvisionalSlot > kMaxSecondaryIndexes);

using TKeyBytes = std::vector<std::uint8_t>;

// The descriptor the header will store for a definition.
TIndexDescriptor DescriptorOf(const TIndexDefinition& definition) {
    TIndexHeader probe;
    probe.StoreDescriptor(kProvisionalSlot, definition);
    return probe.Descriptor(kProvisionalSlot);
}

bool IndexHasKeyFields(const TIndexDefinition& definition) {
    return !definition.FieldNumbers.empty() && definition.FieldNumbers.front() != 0;
}

// The keys one marked index holds so far, in the index's own order.
class IndexKeys {
public:
    IndexKeys(TIndexKeyCache::TKeyPtr key, std::string name)
        : key_(std::move(key)),
          name_(std::move(name)),
          keys_(Less{&key_->Order(), key_->Length()}) {}
    IndexKeys(const IndexKeys&) = delete;
    IndexKeys& operator=(const IndexKeys&) = delete;

    const TIndexKey& Key() const { return *key_; }
    const std::string& Name() const { return name_; }
    bool Holds(const TKeyBytes& key) const { return keys_.contains(key); }
    void Add(TKeyBytes key) { keys_.insert(std::move(key)); }

private:
    struct Less {
        const TIndexKeyOrder* order;
        int length;
        bool operator()(const TKeyBytes& a, const TKeyBytes& b) const {
            return order->Compare(a.data(), b.data(), length) < 0;
        }
    };
    TIndexKeyCache::TKeyPtr key_;
    std::string name_;
    std::set<TKeyBytes, Less> keys_;
};

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Clears the cursor's list of indexes without the keys of the records it deletes, on every path.
class WithheldKeys {
public:
    WithheldKeys(std::vector<int>& list, const std::vector<int>& indexes) : list_(list) {
        list_ = indexes;
    }
    ~WithheldKeys() { list_.clear(); }
    WithheldKeys(const WithheldKeys&) = delete;
    WithheldKeys& operator=(const WithheldKeys&) = delete;

private:
    std::vector<int>& list_;
};

}  // namespace

void TTableRestructure::RebuildChangedIndexes(const TTableDefinitionRequest& definition,
                                              bool noBackup, TDataLossQuestion& loss) {
    TCursorOperation operation(cursor_);
    [&] {
        TableWriteScope write(*cursor_.Table());
        TCursorMaintenance(cursor_).SelectIndex(TDataCursor::kPhysicalOrder);
        const std::vector<int> marked = MarkChangedIndexes(definition);
        std::vector<int> filled;
        for (int index : marked) {
            if (IndexHasKeyFields(definition.Indexes[static_cast<std::size_t>(index)]))
                filled.push_back(index);
        }
        const std::vector<std::int32_t> leftOut = FindKeyViolations(definition, filled, loss);
        if (loss.Stopped()) return;

        cursor_.BackupIndexFile();
        try {
            RestructureIndexSlots(definition, marked);
            FillMarkedIndexes(filled, leftOut);
            cursor_.Table()->WriteBuffers({.ForceIndexHeader = true});
        } catch (...) {
            try {
                cursor_.RestoreIndexFile(false, true);
            } catch (const EOSTRELEngineError&) {
                // The rebuild's own failure is the one to report.
            }
            throw;
        }
        {
            WithheldKeys withheld(TCursorMaintenance(cursor_).KeysWithheld(), filled);
            TIndexBuilder(cursor_).DeleteRecords(leftOut);
        }
        TCursorMaintenance(cursor_).SelectIndex(TDataCursor::kPhysicalOrder);
        StoreFieldDescriptors(definition);
        StoreTableProperties(definition);
        cursor_.RestoreIndexFile(true, noBackup);
    }();
    operation.End();
}

// Slots are compared position by position; slots beyond the table's secondary indexes are new.
std::vector<int> TTableRestructure::MarkChangedIndexes(
    const TTableDefinitionRequest& definition) const {
    const int oldCount = cursor_.Table()->SecondaryIndexCount();
    const int newCount = static_cast<int>(definition.Indexes.size()) - 1;
    std::vector<int> marked;
    for (int index = 0; index <= newCount; ++index) {
        if (index > oldCount ||
            cursor_.IndexDefinitionChanged(cursor_.Table()->IndexFile().Descriptor(index),
                                           definition.Indexes[static_cast<std::size_t>(index)],
                                           definition.Fields))
            marked.push_back(index);
    }
    return marked;
}

// The records, in physical order, that share a key in one of the indexes with an earlier
// record that stays; incomplete when the callback stops the run.
std::vector<std::int32_t> TTableRestructure::FindKeyViolations(
    const TTableDefinitionRequest& definition, const std::vector<int>& filled,
    TDataLossQuestion& loss) {
    std::vector<std::unique_ptr<IndexKeys>> indexes;
    for (int index : filled) {
        const TIndexDescriptor descriptor =
            DescriptorOf(definition.Indexes[static_cast<std::size_t>(index)]);
        const std::string name =
            index == kPrimaryIndex ? std::string(kPrimaryIndexDisplayName) : descriptor.Name;
        indexes.push_back(std::make_unique<IndexKeys>(
            TCursorMaintenance(cursor_).IndexKeys().Make(index, descriptor), name));
    }
    std::vector<std::int32_t> leftOut;
    if (indexes.empty()) return leftOut;
    TDataFile& file = cursor_.Table()->DataFile();
    std::vector<std::uint8_t> image;
    std::vector<TKeyBytes> keys(indexes.size());
    for (std::int32_t number = 1; number <= file.RecordCount() && !loss.Stopped(); ++number) {
        if (!ReadActiveRecord(file, number, image, cursor_.TableName())) continue;
        const IndexKeys* violated = nullptr;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            const TIndexKey& key = indexes[i]->Key();
            keys[i].assign(static_cast<std::size_t>(key.Length()), 0);
            key.Encode(image.data(), keys[i].data());
            if (violated == nullptr && indexes[i]->Holds(keys[i])) violated = indexes[i].get();
        }
        if (violated != nullptr) {
            if (loss.Accept(dlKeyViolation, violated->Name())) leftOut.push_back(number);
            continue;
        }
        for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i]->Add(std::move(keys[i]));
    }
    TCursorMaintenance(cursor_).SelectIndex(TDataCursor::kPhysicalOrder);
    return leftOut;
}

// Surplus indexes go from the highest down; changed ones are emptied and take their new
// descriptors; unchanged ones take their new names; added ones follow, when every slot before
// them has its final name.
void TTableRestructure::RestructureIndexSlots(const TTableDefinitionRequest& definition,
                                              const std::vector<int>& marked) {
    TIndexFile& file = cursor_.Table()->IndexFile();
    const int oldCount = file.SecondaryCount();
    const int newCount = static_cast<int>(definition.Indexes.size()) - 1;
    for (int index = oldCount; index > newCount; --index)
        TIndexBuilder(cursor_).RemoveIndex(index, true);
    for (int index = 0; index <= std::min(oldCount, newCount); ++index) {
        const TIndexDefinition& wanted = definition.Indexes[static_cast<std::size_t>(index)];
        if (Contains(marked, index)) {
            TIndexBuilder(cursor_).FreeIndexPages(index);
            file.WritePages();
            cursor_.SetIndexDescriptor(index, wanted);
        } else if (file.Descriptor(index).Name != wanted.Name) {
            cursor_.SetIndexNameAndFields(index, wanted);
        }
    }
    for (int index = oldCount + 1; index <= newCount; ++index)
        file.AddSecondaryIndex(definition.Indexes[static_cast<std::size_t>(index)]);
}

void TTableRestructure::FillMarkedIndexes(const std::vector<int>& filled,
                                          const std::vector<std::int32_t>& leftOut) {
    if (filled.empty()) return;
    TDataFile& file = cursor_.Table()->DataFile();
    TIndexFile& indexFile = cursor_.Table()->IndexFile();
    std::vector<TIndexKeyCache::TKeyPtr> keys;
    std::vector<std::unique_ptr<TIndexTree>> trees;
    for (int index : filled) {
        keys.push_back(TCursorMaintenance(cursor_).IndexKeys().Get(index));
        trees.push_back(std::make_unique<TIndexTree>(indexFile, nullptr, *keys.back()));
    }
    std::vector<std::uint8_t> image;
    std::array<std::uint8_t, kMaxKeyLength> key{};
    const std::int32_t highest = file.RecordCount();
    for (std::int32_t number = 1; number <= highest; ++number) {
        const bool kept = !std::binary_search(leftOut.begin(), leftOut.end(), number);
        if (kept && ReadActiveRecord(file, number, image, cursor_.TableName())) {
            for (std::size_t i = 0; i < trees.size(); ++i) {
                key.fill(0);
                keys[i]->Encode(image.data(), key.data());
                if (!trees[i]->Insert(key.data(), number))
                    TCursorMaintenance(cursor_).Raise(errRecordChanged);
            }
        }
        cursor_.DoRestructureProgress(number, highest);
    }
    TCursorMaintenance(cursor_).SelectIndex(TDataCursor::kPhysicalOrder);
}

}  // namespace koralind::engine
