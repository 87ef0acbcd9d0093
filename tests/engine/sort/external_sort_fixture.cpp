/*
 * Builds a small table through the data file alone, has the engine sort it by a chosen path, and
 * reads the result back. The calls go in one order: CreateTable, AddRow or AddRows, Ready, Sort,
 * then the readers. Ready selects the path through the state it leaves: all records cached, none
 * cached with a lowered run size, or the rows moved to batchRows_ and the file emptied. Sort
 * follows inBatches_ to one of two engine entry points. Neither of those members is reset, so a
 * fixture serves one path.
 */
#include "tests/engine/sort/external_sort_fixture.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/base/engine_error_codes.h"
#include "engine/format/record_layout.h"
#include "engine/io/file_list.h"
#include "engine/io/table_file_routines.h"
#include "engine/sort/record_sort.h"
#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "tests/engine/data/data_file_test_support.h"

namespace koralind::engine::sort_testing {

// The counter stops at zero, so with 2 two writes of data go through and each later one raises; a
// negative value never fails. Writes of no bytes are passed on uncounted.
std::int64_t FaultyDataFile::Write(const void* buffer, std::int64_t count) {
    if (count > 0 && writesBeforeFailure >= 0) {
        if (writesBeforeFailure == 0) RaiseEngineError(errWriteFailed, FileName());
        --writesBeforeFailure;
    }
    return TDataFile::Write(buffer, count);
}

// The settings are shared, so they are copied whole before the body lowers one of them, and the
// destructor puts the copy back. Overlapping objects would have to end in reverse order.
SmallRuns::SmallRuns(std::int32_t records) : saved_(CurrentExternalSortSettings()) {
    CurrentExternalSortSettings().maxRunRecords = records;
}

SmallRuns::~SmallRuns() {
    CurrentExternalSortSettings() = saved_;
}

std::string PathName(const ::testing::TestParamInfo<SortPath>& info) {
    switch (info.param) {
        case SortPath::Cached:
            return "Cached";
        case SortPath::Runs:
            return "Runs";
        case SortPath::RowBatches:
            return "RowBatches";
    }
    return "Unknown";
}

// A flag byte marking a value comes first and the integer follows it: a field at offset 40 has its
// flag at 40 and its value in 41 to 44.
void PutInt(std::span<std::uint8_t> image, const TFieldDescriptor& field, std::int32_t value) {
    PutU8(image, field.Offset, kValueFlag);
    PutI32(image, field.Offset + 1u, value);
}

std::int32_t GetInt(std::span<const std::uint8_t> image, const TFieldDescriptor& field) {
    return GetI32(image, field.Offset + 1u);
}

SortFixture::SortFixture() {
    InitializeEngine();
    session_ = CreateEngineSession();
    session_->SetPrivateDir(privateFolder_.Path());
    SetEngineSession(session_);
}

SortFixture::~SortFixture() {
    smallRuns_.reset();
    // Asked before Close, because an in-memory file has to be deleted by name once it is closed.
    // The name is empty when no table was created.
    const bool inMemory = file_.InMemory();
    const std::string name = file_.FileName();
    file_.Close();
    if (inMemory && !name.empty()) ProcessFileList().DeleteFile(name, true);
    FreeEngineSession(session_);
}

void SortFixture::CreateTable(const TableOptions& options) {
    static std::atomic<int> tables{0};
    std::vector<TFieldDescriptor> fields = {
        testing::Field(1, "Name", fldString, 20), testing::Field(2, "Qty", fldInteger),
        testing::Field(3, "Total", fldInteger), testing::Field(4, "Count", fldInteger),
        testing::Field(5, "Avg", fldFloat)};
    for (int i = 0; i < options.fillerFields; ++i)
        fields.push_back(testing::Field(0, "Filler" + std::to_string(i), fldString, 250));
    fields_ = testing::Numbered(fields);
    indexTable_.fields = fields_;

    file_.SetInMemory(options.inMemory);
    // The in-memory names need a counter that spans fixtures (SORT1.DAT, SORT2.DAT); on disk each
    // fixture has a folder of its own.
    file_.SetFileName(options.inMemory ? "SORT" + std::to_string(++tables) + ".DAT"
                                       : tableFolder_ / "RESULT.DAT");
    TDataFileDefinition definition;
    definition.LanguageID = options.language;
    definition.SortID = options.sortId;
    definition.Fields = fields_;
    definition.Encrypted = options.scrambled;
    definition.Password = "secret";
    file_.CreateDataFile(definition);
    file_.WriteHeader(true);
    file_.WriteDescriptors();
}

void SortFixture::AddRow(const std::string& name, std::int32_t qty) {
    TRecord* record = nullptr;
    ASSERT_TRUE(file_.GetRecord(nullptr, file_.NextRecord(), record, true, false, false));
    record->Clear(true);
    PutStringValue(record->Image(), Field("Name"), name);
    PutInt(record->Image(), Field("Qty"), qty);
    record->SetModified(true);
    file_.ReleaseRecord(record);
}

void SortFixture::AddRows(const std::vector<std::pair<std::string, std::int32_t>>& rows) {
    for (const auto& [name, qty] : rows) AddRow(name, qty);
}

void SortFixture::Ready(SortPath path) {
    // Both writes come before the cache is cleared, or rows that exist only there would be lost.
    file_.FlushRecords();
    file_.WriteHeader(false);
    if (path == SortPath::RowBatches) {
        for (std::int32_t n = 1; n <= file_.RecordCount(); ++n) {
            TRecord* record = nullptr;
            ASSERT_TRUE(file_.GetRecord(nullptr, n, record, true, false, false));
            const auto image = record->Image();
            // The images are laid end to end, so batchRows_ ends up RecordCount times RecordSize
            // bytes long, which Sort relies on when it cuts batches.
            batchRows_.insert(batchRows_.end(), image.begin(), image.end());
            file_.ReleaseRecord(record);
        }
        file_.ClearCache();
        file_.EmptyFile();
        file_.WriteHeader(true);
        inBatches_ = true;
    } else if (path == SortPath::Runs) {
        // With nothing cached the sort can't take the in-memory path. The lowered run size lasts
        // until the fixture is destroyed.
        file_.ClearCache();
        smallRuns_.emplace(kRunRecords);
    } else {
        ASSERT_EQ(file_.CachedCount(), file_.RecordCount()) << "the table must be all cached";
    }
}

void SortFixture::Sort(const TSortRequest& request) {
    if (!inBatches_) {
        SortRecords(file_, index_.file, request, session_->GetPrivateDir());
        return;
    }
    TSortedRowRuns runs(file_, index_.file, request, session_->GetPrivateDir());
    const std::size_t batchBytes = std::size_t{kRunRecords} * file_.RecordSize();
    std::vector<std::uint8_t> batch;
    for (std::size_t at = 0; at < batchRows_.size(); at += batchBytes) {
        // Each batch is held back until another follows, so that the last one goes to Finish and
        // not to AddBatch: 23 rows give four batches of 5 and a Finish with 3. Without rows the
        // loop does not run and Finish gets an empty batch.
        if (!batch.empty()) runs.AddBatch(batch);
        const std::size_t end = std::min(batchRows_.size(), at + batchBytes);
        batch.assign(batchRows_.begin() + static_cast<std::ptrdiff_t>(at),
                     batchRows_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    runs.Finish(batch);
}

std::vector<Row> SortFixture::Rows() {
    std::vector<Row> rows;
    for (std::int32_t n = 1; n <= file_.RecordCount(); ++n) {
        TRecord* record = nullptr;
        // ASSERT can't be used in a function that returns a value, so a failure goes on to the
        // null test below, which ends the loop.
        EXPECT_TRUE(file_.GetRecord(nullptr, n, record, true, false, false));
        if (record == nullptr) break;
        const auto image = record->Image();
        rows.push_back({GetStringValue(image, Field("Name")), GetInt(image, Field("Qty")),
                        GetInt(image, Field("Total")), GetInt(image, Field("Count")),
                        record->AutoIncValue()});
        file_.ReleaseRecord(record);
    }
    return rows;
}

std::vector<std::string> SortFixture::Names() {
    std::vector<std::string> names;
    for (const Row& row : Rows()) names.push_back(row.name);
    return names;
}

std::int32_t SortFixture::StoredNumber(std::int32_t n) {
    std::uint8_t bytes[4] = {};
    const auto offset = static_cast<std::int64_t>(
        RecordFileOffset(file_.FieldCount(), file_.RecordSize(), n) + kRecordNumberOffset);
    file_.Seek(offset, 0);
    file_.Read(bytes, 4);
    return GetI32(bytes, 0);
}

std::string SortFixture::RecordAreaBytes() {
    const auto start = static_cast<std::int64_t>(DataAreaOffset(file_.FieldCount()));
    // The area runs to the end of the file. An empty table gives an empty string, and the read is
    // then skipped.
    std::string bytes(static_cast<std::size_t>(file_.GetFileSize() - start), '\0');
    file_.Seek(start, 0);
    if (!bytes.empty()) file_.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

std::int64_t SortFixture::DataAreaEnd() {
    return file_.GetFileSize();
}

std::vector<std::string> SortFixture::RunFiles() const {
    std::vector<std::string> names;
    if (file_.InMemory()) {
        ListTableFiles(names, "*.TMP", true);
        return names;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(privateFolder_.Path(), error)) {
        // is_regular_file follows links, so a link to an ordinary file has to be excluded
        // separately.
        if (entry.path().extension() == ".TMP" && entry.is_regular_file() && !entry.is_symlink())
            names.push_back(entry.path().filename());
    }
    return names;
}

const TFieldDescriptor& SortFixture::Field(const std::string& name) const {
    for (const TFieldDescriptor& field : fields_)
        if (field.FieldName == name) return field;
    throw std::invalid_argument("no field " + name);
}

TSortRequest SortFixture::SortBy(std::vector<std::pair<std::string, bool>> fieldsDescending) const {
    TSortRequest request;
    for (const auto& [name, descending] : fieldsDescending) {
        // A copy, so Descending is set for this request alone and fields_ stays as created. The
        // first pair becomes the most significant key.
        TFieldDescriptor field = Field(name);
        field.Descending = descending;
        request.Fields.push_back(field);
    }
    return request;
}

}  // namespace koralind::engine::sort_testing
