#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/index_descriptor.h"
#include "engine/format/index_header.h"
#include "engine/format/index_key.h"

namespace koralind::engine {

class TDataCursor;
class TDataTable;

// Adds indexes to a table that holds records and removes them, on an open, exclusive and
// writable cursor (10253, 11013 otherwise); the cursor keeps AddPrimaryIndex, AddIndex,
// DeleteIndex and DeleteAllIndexes as calls of this class. Restructure uses the steps below to
// refill and remove the indexes it changes.
class TIndexBuilder {
public:
    explicit TIndexBuilder(TDataCursor& cursor);

    void AddPrimaryIndex(TIndexDefinition& definition);
    void AddIndex(TIndexDefinition& definition);
    void DeleteIndex(std::string_view name, bool removeDescriptor);
    void DeleteAllIndexes();

    // 10253 unless exclusive, 11013 when read-only.
    void RequireIndexBuilding() const;
    // Inserts the key of every active record into the index's (empty) tree.
    void FillIndex(int index);
    // Frees the index's pages, then drops its descriptor (removeDescriptor) or its tree only.
    void RemoveIndex(int index, bool removeDescriptor);
    void FreeIndexPages(int index);
    // Each record goes as a delete of the cursor would take it: BLOBs, keys, "Sys Deleted"
    // entry, free list and count, all or nothing per record.
    void DeleteRecords(const std::vector<std::int32_t>& numbers);
    // The cursor on the index, its visible records computed again, on the first record.
    void PositionAfterIndexChange(int index);

private:
    void BuildNewIndex(int index, const TIndexDescriptor& descriptor,
                       const std::function<void()>& define);
    void UndoNewIndex(int index, const std::optional<TIndexHeader>& before, std::int64_t sizeBefore,
                      std::optional<std::uint64_t> defining, int previous) noexcept;
    void CollectKeys(const TIndexKey& indexKey, std::vector<std::uint8_t>& keys,
                     std::vector<std::int32_t>& numbers, bool progress);
    std::vector<std::int32_t> FindDuplicateRecords(int index, const TIndexDescriptor& descriptor);
    bool LetDuplicatesGo(std::size_t count, const std::string& indexName);
    void DoIndexProgress(std::int32_t current, std::int32_t physicalCount);

    TDataCursor& cursor_;
};

}  // namespace koralind::engine
