// TDataFile::SortRecords: the sort key, its comparison, and the two ways through a sort. The
// request and the state are described in external_sort.h, the output in sort_output.h.
//
// Sort key of a record (KeyLength bytes):
//   per sort field   1 + stored size   null flag, then ValueToKey of the value (a descending
//                                       part of a table without a language inverted, null flag
//                                       included)
//   then             4                  IntegerToKey of the logical record id

#include <algorithm>
#include <string>

#include "engine/byte_order.h"
#include "engine/data_file.h"
#include "engine/data_session.h"
#include "engine/engine_error.h"
#include "engine/engine_error_codes.h"
#include "engine/engine_globals.h"
#include "engine/index_file.h"
#include "engine/index_format.h"
#include "engine/key_encoding.h"
#include "engine/language_support.h"
#include "engine/record_layout.h"
#include "engine/sort_output.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kIdKeySize = 4;

std::size_t KeyPartSize(const TFieldDescriptor& field) {
    return static_cast<std::size_t>(field.StoredSize) + 1;
}

// An auto-increment field shows the logical record id and has no null flag of its own.
std::size_t ValueOffset(const TFieldDescriptor& field) {
    return IsAutoIncField(field) ? kRecordIdOffset : field.Offset + 1u;
}

// The value lies inside the stored record, after its null flag, and is as long as its type needs.
bool SortFieldFits(const TFieldDescriptor& field, std::uint16_t recordSize) {
    const bool placed = IsAutoIncField(field) || field.Offset >= kFirstFieldOffset;
    return placed && field.StoredSize >= StoredSizeOf(field.FieldType, 0) &&
           ValueOffset(field) + field.StoredSize <= recordSize;
}

bool HasIndex(const TIndexFile& indexFile) {
    const bool primary = !indexFile.NoPrimary() && indexFile.Header().KeyLength(kPrimaryIndex) > 0;
    return primary || indexFile.SecondaryCount() > 0;
}

// Part by part: strings by the language's collation (ignoring accents), everything else by its
// bytes; a descending part, stored ascending under a language, reverses its own result.
int CompareLanguageParts(std::span<const TFieldDescriptor> fields, std::uint16_t language,
                         std::uint16_t sort, const std::uint8_t* a, const std::uint8_t* b) {
    for (const TFieldDescriptor& field : fields) {
        int order = 0;
        if (field.FieldType == fldString) {
            order = CompareBytes(a, b, 1, false);
            if (order == 0 && field.StoredSize > 0) {
                const std::string_view textA(reinterpret_cast<const char*>(a + 1),
                                             field.StoredSize);
                const std::string_view textB(reinterpret_cast<const char*>(b + 1),
                                             field.StoredSize);
                order = CompareStringsByLanguage(language, sort, textA, false, 0, textB);
            }
        } else {
            order = CompareBytes(a, b, KeyPartSize(field), false);
        }
        if (order != 0) return field.Descending ? -order : order;
        a += KeyPartSize(field);
        b += KeyPartSize(field);
    }
    return 0;
}

}  // namespace

// Frees the sort state however the sort ends: pooled records go back to the pool, the cache's
// stay where they are.
class TDataFile::SortStateScope {
public:
    explicit SortStateScope(TDataFile& file) : file_(file) {}
    ~SortStateScope() {
        TSortState& state = file_.sortState_;
        if (state.RecordsFromPool) file_.ReturnSortRecords();
        state.Records.Clear();
        state.Fields.clear();
        state.CaseInsensitive = false;
        state.KeyLength = 0;
        state.RecordsFromPool = false;
    }
    SortStateScope(const SortStateScope&) = delete;
    SortStateScope& operator=(const SortStateScope&) = delete;

private:
    TDataFile& file_;
};

void TDataFile::SortRecords(const TSortRequest& request, TIndexFile& indexFile) {
    SortStateScope scope(*this);
    PrepareSortState(request, indexFile);
    const bool allCached = header_.NextRecord == cache_.Count() + 1;
    const std::int32_t kept = allCached ? SortCachedRecords(request) : SortThroughRuns(request);
    if (request.Distinct || request.GroupFolding) EndAfterSortedRecords(kept, indexFile);
}

// Refuses what the sort cannot do safely before anything is touched: an indexed table, a sort
// field outside the stored record, a key longer than a key buffer can be.
void TDataFile::PrepareSortState(const TSortRequest& request, const TIndexFile& indexFile) {
    if (owner_.HasPrimaryIndex() || HasIndex(indexFile)) RaiseError(errIndexLimits);
    std::size_t keyLength = kIdKeySize;
    for (const TFieldDescriptor& field : request.Fields) {
        if (!SortFieldFits(field, header_.RecordSize))
            RaiseEngineError(errInvalidField, owner_.TableName(), field.FieldName);
        keyLength += KeyPartSize(field);
    }
    if (keyLength > UINT16_MAX) RaiseError(errInvalidKeySize);
    sortState_.Fields = request.Fields;
    sortState_.CaseInsensitive = request.CaseInsensitive;
    sortState_.KeyLength = static_cast<std::uint16_t>(keyLength);
}

void TDataFile::BuildSortKeys() {
    TSystemList<TRecord>& records = sortState_.Records;
    for (std::int32_t i = 0; i < records.Count(); ++i) {
        TRecord* record = records[i];
        record->SetKeySize(sortState_.KeyLength);
        BuildSortKey(record->Buffer(), record->KeyBuffer());
    }
}

void TDataFile::BuildSortKey(const std::uint8_t* image, std::uint8_t* key) const {
    std::uint8_t* part = key;
    for (const TFieldDescriptor& field : sortState_.Fields) {
        part[0] = IsAutoIncField(field) ? kValueFlag : image[field.Offset];
        ValueToKey(field, {image + ValueOffset(field), field.StoredSize},
                   {part, KeyPartSize(field)}, header_.SortID, header_.LanguageID, field.Descending,
                   sortState_.CaseInsensitive);
        part += KeyPartSize(field);
    }
    const std::int32_t id = GetI32({image, kFirstFieldOffset}, kRecordIdOffset);
    IntegerToKey(id, {part, kIdKeySize});
}

int TDataFile::CompareSortKeys(const std::uint8_t* a, const std::uint8_t* b, bool whole) const {
    const std::size_t fieldBytes = sortState_.KeyLength - kIdKeySize;
    const int order =
        header_.LanguageID == 0
            ? CompareBytes(a, b, fieldBytes, false)
            : CompareLanguageParts(sortState_.Fields, header_.LanguageID, header_.SortID, a, b);
    if (order != 0 || !whole) return order;
    return CompareBytes(a + fieldBytes, b + fieldBytes, kIdKeySize, false);
}

void TDataFile::SortSortList() {
    sortState_.Records.Sort([this](const TRecord* a, const TRecord* b) {
        return CompareSortKeys(a->keyBuffer_, b->keyBuffer_, true);
    });
}

// Every record is cached: sorted in the cache's own records and written back with one write.
// The cached records are left unchanged until then, so a failing callback leaves the table as
// it was; afterwards the cache no longer matches the file and is dropped.
std::int32_t TDataFile::SortCachedRecords(const TSortRequest& request) {
    TSystemList<TRecord>& records = sortState_.Records;
    records.SetCapacity(cache_.Count());
    for (std::int32_t i = 0; i < cache_.Count(); ++i) records.Add(cache_[i]);
    BuildSortKeys();
    SortSortList();
    const std::int64_t size = header_.RecordSize;
    const std::int64_t bytes = std::max<std::int64_t>(records.Count(), 1) * size;
    GrowBuffer(bytes, kBufferGranularity, writeBuffer_, writeAllocated_);
    TSortOutput output(
        request, header_.RecordSize, sortState_.KeyLength, header_.Encrypted,
        {writeBuffer_, static_cast<std::size_t>(bytes)},
        [this](const std::uint8_t* a, const std::uint8_t* b) {
            return CompareSortKeys(a, b, false) == 0;
        },
        [this](std::int32_t first, std::uint8_t* images, std::int64_t count) {
            WriteSortOutput(first, images, count);
        });
    for (std::int32_t i = 0; i < records.Count(); ++i) output.Add(*records[i]);
    output.Finish();
    records.SetCount(0);
    ClearCache();
    return output.Count();
}

std::int32_t TDataFile::SortThroughRuns(const TSortRequest& request) {
    FlushRecords();
    ClearCache();
    TSortRuns runs;
    WriteSortedRuns(runs);
    return MergeRuns(request, runs);
}

// Runs of at most SortRunRecords records, each read with one read, sorted and written to a run
// file of its own with one write. The runs keep the table's scrambling.
void TDataFile::WriteSortedRuns(TSortRuns& runs) {
    const std::int32_t total = RecordCount();
    const std::int32_t perRun = SortRunRecords(header_.RecordSize);
    const std::int64_t size = header_.RecordSize;
    GrowBuffer(perRun * size, kBufferGranularity, readBuffer_, readAllocated_);
    GrowBuffer(perRun * size, kBufferGranularity, writeBuffer_, writeAllocated_);
    const std::string folder = InMemory() ? std::string() : GetEngineSession()->GetPrivateDir();
    TSystemList<TRecord>& records = sortState_.Records;
    sortState_.RecordsFromPool = true;
    for (std::int32_t first = 1; first <= total; first += perRun) {
        const std::int32_t count = std::min(perRun, total - first + 1);
        {
            FileHandlerSection section(*this);
            SeekOrRaise(RecordOffset(first), errReadFailed);
            Read(readBuffer_, count * size);
        }
        for (std::int32_t i = 0; i < count; ++i) {
            records.Add(pool_.Pop());
            records.Last()->LoadFromImage(readBuffer_ + i * size);
        }
        BuildSortKeys();
        SortSortList();
        for (std::int32_t i = 0; i < count; ++i) records[i]->SaveToImage(writeBuffer_ + i * size);
        runs.push_back(std::make_unique<TSortRun>(folder, InMemory()));
        runs.back()->Write(writeBuffer_, count, header_.RecordSize);
        ReturnSortRecords();
    }
}

// One record per run in the sort list, kept in order; the smallest goes out and its run's next
// record takes its place. The output buffer holds one record per run.
std::int32_t TDataFile::MergeRuns(const TSortRequest& request, TSortRuns& runs) {
    TSystemList<TRecord>& records = sortState_.Records;
    const std::int64_t size = header_.RecordSize;
    GrowBuffer(size, kBufferGranularity, readBuffer_, readAllocated_);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i]->Rewind();
        records.Add(pool_.Pop());
        records.Last()->SetRunIndex(static_cast<std::int32_t>(i));
        ReadRunRecord(*runs[i], *records.Last());
    }
    SortSortList();
    const std::int64_t bytes =
        static_cast<std::int64_t>(std::max<std::size_t>(runs.size(), 1)) * size;
    GrowBuffer(bytes, kBufferGranularity, writeBuffer_, writeAllocated_);
    TSortOutput output(
        request, header_.RecordSize, sortState_.KeyLength, header_.Encrypted,
        {writeBuffer_, static_cast<std::size_t>(bytes)},
        [this](const std::uint8_t* a, const std::uint8_t* b) {
            return CompareSortKeys(a, b, false) == 0;
        },
        [this](std::int32_t first, std::uint8_t* images, std::int64_t count) {
            WriteSortOutput(first, images, count);
        });
    while (records.Count() > 0) {
        TRecord* next = records.First();
        output.Add(*next);
        TSortRun& run = *runs[static_cast<std::size_t>(next->RunIndex())];
        if (run.Exhausted()) {
            records.Delete(0);
            RecycleSortRecord(next);
            continue;
        }
        ReadRunRecord(run, *next);
        records.Delete(0);
        InsertSorted(next);
    }
    output.Finish();
    return output.Count();
}

void TDataFile::ReadRunRecord(TSortRun& run, TRecord& record) {
    run.ReadNext(readBuffer_, header_.RecordSize);
    record.LoadFromImage(readBuffer_);
    record.SetKeySize(sortState_.KeyLength);
    BuildSortKey(record.Buffer(), record.KeyBuffer());
}

void TDataFile::InsertSorted(TRecord* record) {
    TSystemList<TRecord>& records = sortState_.Records;
    std::int32_t low = 0;
    std::int32_t high = records.Count();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (CompareSortKeys(records[middle]->keyBuffer_, record->keyBuffer_, true) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    records.Insert(low, record);
}

void TDataFile::ReturnSortRecords() {
    TSystemList<TRecord>& records = sortState_.Records;
    for (std::int32_t i = 0; i < records.Count(); ++i) RecycleSortRecord(records[i]);
    records.SetCount(0);
}

// Should the pool's idle list fail to grow, the record is freed rather than lost.
void TDataFile::RecycleSortRecord(TRecord* record) noexcept {
    try {
        pool_.Push(record);
    } catch (...) {
        pool_.Free(record);
    }
}

void TDataFile::WriteSortOutput(std::int32_t first, const std::uint8_t* images,
                                std::int64_t count) {
    FileHandlerSection section(*this);
    SeekOrRaise(RecordOffset(first), errWriteFailed);
    Write(images, count);
    owner_.MarkModified();
}

// The file ends after the records kept, and the table counts them as its active records.
void TDataFile::EndAfterSortedRecords(std::int32_t kept, TIndexFile& indexFile) {
    {
        FileHandlerSection section(*this);
        SeekOrRaise(RecordOffset(kept + 1), errWriteFailed);
        Write(nullptr, 0);
    }
    header_.NextRecord = kept + 1;
    header_.Modified = true;
    indexFile.SetRecordCount(kept);
    owner_.MarkModified();
}

}  // namespace koralind::engine
