// The record sort: the sort key, its comparison, and the two ways through a sort. The
// request and the state are described in external_sort.h, the output in sort_output.h.
//
// Sort key of a record (KeyLength bytes):
//   per sort field   1 + stored size   null flag, then ValueToKey of the value (a descending
//                                       part of a table without a language inverted, null flag
//                                       included)
//   then             4                  IntegerToKey of the logical record id

#include "engine/sort/record_sort.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/data/data_file.h"
#include "engine/format/index_format.h"
#include "engine/format/key_encoding.h"
#include "engine/format/record_layout.h"
#include "engine/index/index_file.h"
#include "engine/lang/language_support.h"
#include "engine/sort/key_sort.h"
#include "engine/sort/sort_output.h"
#include "engine/sort/sort_run.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kIdKeySize = 4;
// Records a row run is written in at a time.
constexpr std::size_t kRunWriteRecords = 2048;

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

// One sort of one data file. The state lives as long as the sort: pooled records go back to
// the pool however the sort ends, the cache's stay where they are.
class TRecordSort {
public:
    TRecordSort(TDataFile& file, TIndexFile& indexFile, const TSortRequest& request,
                std::string_view privateFolder)
        : file_(file), indexFile_(indexFile), request_(request), folder_(privateFolder) {}
    ~TRecordSort() {
        if (state_.RecordsFromPool) ReturnSortRecords();
    }
    TRecordSort(const TRecordSort&) = delete;
    TRecordSort& operator=(const TRecordSort&) = delete;

    void Run();
    std::size_t RecordSize() const { return file_.RecordSize(); }
    // WriteSortedRows' steps.
    void PrepareRows(std::vector<std::uint8_t>& rows) const;
    void SortRows(std::vector<std::uint8_t>& rows);
    void WriteRows(std::vector<std::uint8_t>& rows, std::int32_t numbered);
    // TSortedRowRuns' steps.
    void StartRowRuns();
    void WriteRowRun(std::span<std::uint8_t> rows, std::int32_t numberedBefore, TSortRuns& runs);
    void MergeRowRuns(TSortRuns& runs, std::int32_t numbered);

private:
    void RefuseUnlessEmptyAndUnindexed() const;
    void NumberRows(std::span<std::uint8_t> rows, std::int32_t numberedBefore) const;
    // The positions of the rows in sort order; keys receives their sort keys.
    std::vector<std::uint32_t> SortedOrder(std::span<const std::uint8_t> rows,
                                           std::vector<std::uint8_t>& keys) const;
    void PrepareSortState();
    // The sort key of every record of the sort list, and of one record image.
    void BuildSortKeys();
    void BuildSortKey(const std::uint8_t* image, std::uint8_t* key) const;
    // -1, 0 or 1. Without whole the logical record ids are left out: 0 means the same group.
    int CompareSortKeys(const std::uint8_t* a, const std::uint8_t* b, bool whole) const;
    void SortSortList();
    std::int32_t SortCachedRecords();
    std::int32_t SortThroughRuns();
    void WriteSortedRuns(TSortRuns& runs);
    std::int32_t MergeRuns(TSortRuns& runs);
    TSortOutput MakeOutput(std::int64_t bytes);
    void ReadRunRecord(TSortRun& run, TRecord& record);
    void InsertSorted(TRecord* record);
    void ReturnSortRecords();
    void RecycleSortRecord(TRecord* record) noexcept;
    void WriteSortOutput(std::int32_t first, const std::uint8_t* images, std::int64_t count);
    void EndAfterSortedRecords(std::int32_t kept);
    void EndAfterWrittenRows(std::int32_t kept, std::int32_t numbered);

    TDataFile& file_;
    TIndexFile& indexFile_;
    const TSortRequest& request_;
    std::string_view folder_;
    TSortState state_;
};

void SortRecords(TDataFile& file, TIndexFile& indexFile, const TSortRequest& request,
                 std::string_view privateFolder) {
    TRecordSort(file, indexFile, request, privateFolder).Run();
}

void WriteSortedRows(TDataFile& file, TIndexFile& indexFile, std::span<const TSortRequest> requests,
                     std::vector<std::uint8_t>& rows) {
    const TSortRequest noSort;
    TRecordSort writer(file, indexFile, noSort, {});
    writer.PrepareRows(rows);
    const auto numbered = static_cast<std::int32_t>(rows.size() / file.RecordSize());
    for (const TSortRequest& request : requests)
        TRecordSort(file, indexFile, request, {}).SortRows(rows);
    writer.WriteRows(rows, numbered);
}

TSortedRowRuns::TSortedRowRuns(TDataFile& file, TIndexFile& indexFile, const TSortRequest& request,
                               std::string_view privateFolder)
    : request_(request),
      folder_(privateFolder),
      sort_(std::make_unique<TRecordSort>(file, indexFile, request_, folder_)) {
    sort_->StartRowRuns();
}

TSortedRowRuns::~TSortedRowRuns() = default;

// A batch larger than an external run is cut into runs of that size: the keys and the order
// built for a run are several times the run's own size.
void TSortedRowRuns::AddBatch(std::vector<std::uint8_t>& rows) {
    const std::size_t size = sort_->RecordSize();
    const std::size_t perRun = std::max<std::int64_t>(
        1, CurrentExternalSortSettings().runBytes / static_cast<std::int64_t>(size));
    for (std::size_t at = 0; at < rows.size(); at += perRun * size) {
        const std::size_t bytes = std::min(rows.size() - at, perRun * size);
        sort_->WriteRowRun({rows.data() + at, bytes}, numbered_, runs_);
        numbered_ += runs_.back()->RecordCount();
    }
    rows.clear();
}

void TSortedRowRuns::Finish(std::vector<std::uint8_t>& rows) {
    if (!rows.empty()) AddBatch(rows);
    sort_->MergeRowRuns(runs_, numbered_);
    runs_.clear();
}

void TRecordSort::RefuseUnlessEmptyAndUnindexed() const {
    if (file_.owner_.HasPrimaryIndex() || HasIndex(indexFile_) || file_.RecordCount() != 0)
        file_.RaiseError(errIndexLimits);
}

void TRecordSort::PrepareRows(std::vector<std::uint8_t>& rows) const {
    RefuseUnlessEmptyAndUnindexed();
    NumberRows(rows, 0);
}

// Each row becomes an active record, its number and logical record id counting on from the rows
// numbered before.
void TRecordSort::NumberRows(std::span<std::uint8_t> rows, std::int32_t numberedBefore) const {
    const std::size_t size = file_.header_.RecordSize;
    const std::size_t count = rows.size() / size;
    if (count >= static_cast<std::size_t>(kRecordNumberLimit - numberedBefore))
        file_.RaiseError(errTableFull);
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<std::uint8_t> image(rows.data() + i * size, size);
        const auto number = numberedBefore + static_cast<std::int32_t>(i + 1);
        PutU8(image, kRecordStatusOffset, kRecordActive);
        PutI32(image, kRecordNumberOffset, number);
        PutI32(image, kRecordIdOffset, number);
    }
}

std::vector<std::uint32_t> TRecordSort::SortedOrder(std::span<const std::uint8_t> rows,
                                                    std::vector<std::uint8_t>& keys) const {
    const std::size_t size = file_.header_.RecordSize;
    const std::size_t keyLength = state_.KeyLength;
    const std::size_t count = rows.size() / size;
    keys.resize(count * keyLength);
    for (std::size_t i = 0; i < count; ++i)
        BuildSortKey(rows.data() + i * size, keys.data() + i * keyLength);
    // The whole key, record id included, compares as unsigned bytes without a language.
    if (file_.header_.LanguageID == 0)
        return SortKeyPositions(keys.data(), count, static_cast<int>(keyLength), TIndexKeyOrder());
    const auto key = [&](std::uint32_t row) { return keys.data() + row * keyLength; };
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareSortKeys(key(a), key(b), true) < 0;
    });
    return order;
}

// The keys are built once, the rows put in order through their numbers, and the output (with
// DISTINCT or group folding applied) written into a buffer that holds every row, so that it is
// handed over once, at the end.
void TRecordSort::SortRows(std::vector<std::uint8_t>& rows) {
    PrepareSortState();
    const std::size_t size = file_.header_.RecordSize;
    const std::size_t keyLength = state_.KeyLength;
    const std::size_t count = rows.size() / size;
    std::vector<std::uint8_t> keys;
    const std::vector<std::uint32_t> order = SortedOrder(rows, keys);
    const auto key = [&](std::uint32_t row) { return keys.data() + row * keyLength; };
    std::vector<std::uint8_t> output(std::max<std::size_t>(count, 1) * size);
    std::vector<std::uint8_t> kept;
    TSortOutput sorted(
        request_, file_.header_.RecordSize, state_.KeyLength, false, output,
        [this](const std::uint8_t* a, const std::uint8_t* b) {
            return CompareSortKeys(a, b, false) == 0;
        },
        [&kept](std::int32_t, std::uint8_t* images, std::int64_t bytes) {
            kept.assign(images, images + bytes);
        });
    for (std::uint32_t row : order) sorted.Add(rows.data() + row * size, key(row));
    sorted.Finish();
    rows.swap(kept);
}

void TRecordSort::WriteRows(std::vector<std::uint8_t>& rows, std::int32_t numbered) {
    const std::size_t size = file_.header_.RecordSize;
    const auto count = static_cast<std::int32_t>(rows.size() / size);
    if (file_.header_.Encrypted) {
        for (std::int32_t i = 0; i < count; ++i)
            ScrambleRecordImage({rows.data() + static_cast<std::size_t>(i) * size, size});
    }
    file_.ClearCache();
    if (count > 0) WriteSortOutput(1, rows.data(), static_cast<std::int64_t>(rows.size()));
    EndAfterWrittenRows(count, numbered);
}

void TRecordSort::StartRowRuns() {
    RefuseUnlessEmptyAndUnindexed();
    PrepareSortState();
}

// The batch in sort order, written to a run of its own with one write.
void TRecordSort::WriteRowRun(std::span<std::uint8_t> rows, std::int32_t numberedBefore,
                              TSortRuns& runs) {
    NumberRows(rows, numberedBefore);
    const std::size_t size = file_.header_.RecordSize;
    std::vector<std::uint8_t> keys;
    const std::vector<std::uint32_t> order = SortedOrder(rows, keys);
    keys = {};
    const bool inMemory = file_.InMemory();
    runs.push_back(std::make_unique<TSortRun>(inMemory ? std::string_view() : folder_, inMemory));
    // Written through a buffer of a few records, not a sorted copy of the batch.
    std::vector<std::uint8_t> buffer(std::min(order.size(), kRunWriteRecords) * size);
    std::size_t buffered = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::span<std::uint8_t> image(buffer.data() + buffered * size, size);
        std::memcpy(image.data(), rows.data() + std::size_t{order[i]} * size, size);
        if (file_.header_.Encrypted) ScrambleRecordImage(image);
        if (++buffered * size < buffer.size() && i + 1 < order.size()) continue;
        runs.back()->Write(buffer.data(), static_cast<std::int32_t>(buffered),
                           file_.header_.RecordSize);
        buffered = 0;
    }
}

// Each run's next row waits in a slot of its own, its key beside it; a heap of the slots by key
// gives the smallest, and the slot takes its run's next row once the output has the row.
void TRecordSort::MergeRowRuns(TSortRuns& runs, std::int32_t numbered) {
    const std::size_t size = file_.header_.RecordSize;
    const std::size_t keyLength = state_.KeyLength;
    std::vector<std::uint8_t> heads(runs.size() * size);
    std::vector<std::uint8_t> keys(runs.size() * keyLength);
    const auto head = [&](std::size_t run) { return heads.data() + run * size; };
    const auto key = [&](std::size_t run) { return keys.data() + run * keyLength; };
    const auto readNext = [&](std::size_t run) {
        runs[run]->ReadNext(head(run), file_.header_.RecordSize);
        if (file_.header_.Encrypted) UnscrambleRecordImage({head(run), size});
        BuildSortKey(head(run), key(run));
    };
    // A heap keeps its greatest first: the comparison is turned round.
    const auto later = [&](std::size_t a, std::size_t b) {
        return CompareSortKeys(key(a), key(b), true) > 0;
    };
    std::vector<std::size_t> waiting;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        runs[run]->Rewind();
        if (runs[run]->Exhausted()) continue;
        readNext(run);
        waiting.push_back(run);
    }
    std::make_heap(waiting.begin(), waiting.end(), later);
    file_.ClearCache();
    const std::int64_t outputRecords =
        std::clamp<std::int64_t>(numbered, 1, SortRunRecords(file_.header_.RecordSize));
    TSortOutput output = MakeOutput(outputRecords * static_cast<std::int64_t>(size));
    while (!waiting.empty()) {
        std::pop_heap(waiting.begin(), waiting.end(), later);
        const std::size_t run = waiting.back();
        output.Add(head(run), key(run));
        if (runs[run]->Exhausted()) {
            waiting.pop_back();
            continue;
        }
        readNext(run);
        std::push_heap(waiting.begin(), waiting.end(), later);
    }
    output.Finish();
    EndAfterWrittenRows(output.Count(), numbered);
}

void TRecordSort::Run() {
    PrepareSortState();
    const bool allCached = file_.header_.NextRecord == file_.CachedCount() + 1;
    const std::int32_t kept = allCached ? SortCachedRecords() : SortThroughRuns();
    if (request_.Distinct || request_.GroupFolding) EndAfterSortedRecords(kept);
}

// Refuses what the sort cannot do safely before anything is touched: an indexed table, a sort
// field outside the stored record, a key longer than a key buffer can be.
void TRecordSort::PrepareSortState() {
    if (file_.owner_.HasPrimaryIndex() || HasIndex(indexFile_)) file_.RaiseError(errIndexLimits);
    std::size_t keyLength = kIdKeySize;
    for (const TFieldDescriptor& field : request_.Fields) {
        if (!SortFieldFits(field, file_.header_.RecordSize))
            RaiseEngineError(errInvalidField, file_.owner_.TableName(), field.FieldName);
        keyLength += KeyPartSize(field);
    }
    if (keyLength > UINT16_MAX) file_.RaiseError(errInvalidKeySize);
    state_.Fields = request_.Fields;
    state_.CaseInsensitive = request_.CaseInsensitive;
    state_.KeyLength = static_cast<std::uint16_t>(keyLength);
}

void TRecordSort::BuildSortKeys() {
    TSystemList<TRecord>& records = state_.Records;
    for (std::int32_t i = 0; i < records.Count(); ++i) {
        TRecord* record = records[i];
        record->SetKeySize(state_.KeyLength);
        BuildSortKey(record->Buffer(), record->KeyBuffer());
    }
}

void TRecordSort::BuildSortKey(const std::uint8_t* image, std::uint8_t* key) const {
    const TDataHeader& header = file_.header_;
    std::uint8_t* part = key;
    for (const TFieldDescriptor& field : state_.Fields) {
        part[0] = IsAutoIncField(field) ? kValueFlag : image[field.Offset];
        ValueToKey(field, {image + ValueOffset(field), field.StoredSize},
                   {part, KeyPartSize(field)}, header.SortID, header.LanguageID, field.Descending,
                   state_.CaseInsensitive);
        part += KeyPartSize(field);
    }
    const std::int32_t id = GetI32({image, kFirstFieldOffset}, kRecordIdOffset);
    IntegerToKey(id, {part, kIdKeySize});
}

int TRecordSort::CompareSortKeys(const std::uint8_t* a, const std::uint8_t* b, bool whole) const {
    const TDataHeader& header = file_.header_;
    const std::size_t fieldBytes = state_.KeyLength - kIdKeySize;
    const int order =
        header.LanguageID == 0
            ? CompareBytes(a, b, fieldBytes, false)
            : CompareLanguageParts(state_.Fields, header.LanguageID, header.SortID, a, b);
    if (order != 0 || !whole) return order;
    return CompareBytes(a + fieldBytes, b + fieldBytes, kIdKeySize, false);
}

void TRecordSort::SortSortList() {
    state_.Records.Sort([this](const TRecord* a, const TRecord* b) {
        return CompareSortKeys(a->KeyBuffer(), b->KeyBuffer(), true);
    });
}

// The output writes into the file's write buffer, grown to bytes.
TSortOutput TRecordSort::MakeOutput(std::int64_t bytes) {
    GrowIoBuffer(bytes, TDataFile::kBufferGranularity, file_.writeBuffer_, file_.writeAllocated_);
    return TSortOutput(
        request_, file_.header_.RecordSize, state_.KeyLength, file_.header_.Encrypted,
        {file_.writeBuffer_, static_cast<std::size_t>(bytes)},
        [this](const std::uint8_t* a, const std::uint8_t* b) {
            return CompareSortKeys(a, b, false) == 0;
        },
        [this](std::int32_t first, std::uint8_t* images, std::int64_t count) {
            WriteSortOutput(first, images, count);
        });
}

// Every record is cached: sorted in the cache's own records and written back with one write.
// The cached records are left unchanged until then, so a failing callback leaves the table as
// it was; afterwards the cache no longer matches the file and is dropped.
std::int32_t TRecordSort::SortCachedRecords() {
    TSystemList<TRecord>& records = state_.Records;
    records.SetCapacity(file_.CachedCount());
    file_.CollectInNumberOrder(records, false);
    BuildSortKeys();
    SortSortList();
    const std::int64_t size = file_.header_.RecordSize;
    TSortOutput output = MakeOutput(std::max<std::int64_t>(records.Count(), 1) * size);
    for (std::int32_t i = 0; i < records.Count(); ++i) output.Add(*records[i]);
    output.Finish();
    records.SetCount(0);
    file_.ClearCache();
    return output.Count();
}

std::int32_t TRecordSort::SortThroughRuns() {
    file_.FlushRecords();
    file_.ClearCache();
    TSortRuns runs;
    WriteSortedRuns(runs);
    return MergeRuns(runs);
}

// Runs of at most SortRunRecords records, each read with one read, sorted and written to a run
// file of its own with one write. The runs keep the table's scrambling.
void TRecordSort::WriteSortedRuns(TSortRuns& runs) {
    const std::int32_t total = file_.RecordCount();
    const std::int32_t perRun = SortRunRecords(file_.header_.RecordSize);
    const std::int64_t size = file_.header_.RecordSize;
    GrowIoBuffer(perRun * size, TDataFile::kBufferGranularity, file_.readBuffer_,
                 file_.readAllocated_);
    GrowIoBuffer(perRun * size, TDataFile::kBufferGranularity, file_.writeBuffer_,
                 file_.writeAllocated_);
    const bool inMemory = file_.InMemory();
    const std::string_view folder = inMemory ? std::string_view() : folder_;
    TSystemList<TRecord>& records = state_.Records;
    state_.RecordsFromPool = true;
    for (std::int32_t first = 1; first <= total; first += perRun) {
        const std::int32_t count = std::min(perRun, total - first + 1);
        file_.ReadAt(static_cast<std::int64_t>(file_.RecordOffset(first)), file_.readBuffer_,
                     count * size);
        for (std::int32_t i = 0; i < count; ++i) {
            records.Add(file_.pool_.Pop());
            records.Last()->LoadFromImage(file_.readBuffer_ + i * size);
        }
        BuildSortKeys();
        SortSortList();
        for (std::int32_t i = 0; i < count; ++i)
            records[i]->SaveToImage(file_.writeBuffer_ + i * size);
        runs.push_back(std::make_unique<TSortRun>(folder, inMemory));
        runs.back()->Write(file_.writeBuffer_, count, file_.header_.RecordSize);
        ReturnSortRecords();
    }
}

// One record per run in the sort list, kept in order; the smallest goes out and its run's next
// record takes its place. The output buffer holds one record per run.
std::int32_t TRecordSort::MergeRuns(TSortRuns& runs) {
    TSystemList<TRecord>& records = state_.Records;
    const std::int64_t size = file_.header_.RecordSize;
    GrowIoBuffer(size, TDataFile::kBufferGranularity, file_.readBuffer_, file_.readAllocated_);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i]->Rewind();
        records.Add(file_.pool_.Pop());
        records.Last()->SetRunIndex(static_cast<std::int32_t>(i));
        ReadRunRecord(*runs[i], *records.Last());
    }
    SortSortList();
    TSortOutput output =
        MakeOutput(static_cast<std::int64_t>(std::max<std::size_t>(runs.size(), 1)) * size);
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

void TRecordSort::ReadRunRecord(TSortRun& run, TRecord& record) {
    run.ReadNext(file_.readBuffer_, file_.header_.RecordSize);
    record.LoadFromImage(file_.readBuffer_);
    record.SetKeySize(state_.KeyLength);
    BuildSortKey(record.Buffer(), record.KeyBuffer());
}

void TRecordSort::InsertSorted(TRecord* record) {
    TSystemList<TRecord>& records = state_.Records;
    std::int32_t low = 0;
    std::int32_t high = records.Count();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (CompareSortKeys(records[middle]->KeyBuffer(), record->KeyBuffer(), true) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    records.Insert(low, record);
}

void TRecordSort::ReturnSortRecords() {
    TSystemList<TRecord>& records = state_.Records;
    for (std::int32_t i = 0; i < records.Count(); ++i) RecycleSortRecord(records[i]);
    records.SetCount(0);
}

// Should the pool's idle list fail to grow, the record is freed rather than lost.
void TRecordSort::RecycleSortRecord(TRecord* record) noexcept {
    try {
        file_.pool_.Push(record);
    } catch (...) {
        file_.pool_.Free(record);
    }
}

void TRecordSort::WriteSortOutput(std::int32_t first, const std::uint8_t* images,
                                  std::int64_t count) {
    file_.WriteAt(static_cast<std::int64_t>(file_.RecordOffset(first)), images, count);
    file_.owner_.MarkModified();
}

// The file holds the records kept; the logical record ids given out run to the rows numbered,
// as they would had the rows been added one by one.
void TRecordSort::EndAfterWrittenRows(std::int32_t kept, std::int32_t numbered) {
    file_.header_.NextRecord = kept + 1;
    file_.header_.LastAutoInc = numbered;
    file_.header_.Modified = true;
    indexFile_.SetRecordCount(kept);
    file_.owner_.MarkModified();
}

// The file ends after the records kept, and the table counts them as its active records.
void TRecordSort::EndAfterSortedRecords(std::int32_t kept) {
    file_.TruncateAt(static_cast<std::int64_t>(file_.RecordOffset(kept + 1)));
    file_.header_.NextRecord = kept + 1;
    file_.header_.Modified = true;
    indexFile_.SetRecordCount(kept);
    file_.owner_.MarkModified();
}

}  // namespace koralind::engine
