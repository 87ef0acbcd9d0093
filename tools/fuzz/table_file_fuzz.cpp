// libFuzzer harness of damaged table files. A small seed table (string, integer, date and memo
// fields; a primary and two secondary indexes; deleted records and BLOBs of many blocks, some of
// them freed) is built once. Each input patches bytes of its three files and may cut one short;
// the damaged table is then opened and walked, written to, verified, repaired and walked again.
// Engine errors are the expected answers to damage. A crash, a sanitizer report, any other
// exception, a walk that does not end, a verification that changes a byte, a verification that
// finds the table sound or a repair that claims success but leaves a table that does not open, is
// not consistent (pages in no tree aside, after a verification) or cannot be walked: each is a
// fault.
//
// Input: byte 0 chooses the mode (bit 0: patches stay in the files' header regions; bit 1: cut a
// file short, file and length in bytes 1..4). Then 5-byte patches: file (byte % 3), a 24-bit
// offset (taken modulo the file's or the header region's size) and the new byte.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_error.h"
#include "engine/blob/blob_buffer.h"
#include "engine/cursor/data_cursor.h"
#include "engine/format/field_types.h"
#include "engine/format/index_format.h"
#include "engine/format/record_layout.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/table_definition.h"
#include "tests/engine/cursor/table_consistency.h"

namespace {

using namespace koralind::engine;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kTable = "fuzz";
constexpr const char* kExtensions[3] = {".DAT", ".IDX", ".BLB"};
constexpr std::uint16_t kId = 1;
constexpr std::uint16_t kName = 2;
constexpr std::uint16_t kBorn = 3;
constexpr std::uint16_t kNote = 4;
constexpr std::uint16_t kCode = 5;
constexpr int kSeedRecords = 20;
// No file of the seed's size holds this many entries or records: a walk this long loops.
constexpr int kWalkLimit = 200000;

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "FAULT: %s\n", what.c_str());
    std::abort();
}

std::string g_root;
// Set TABLE_FUZZ_VERBOSE to see, on replay, the damage and the repair logs.
bool g_verbose = false;
Bytes g_seed[3];
std::size_t g_headerSize[3];

std::string FileName(const std::string& folder, int file) {
    return folder + "/" + kTable + kExtensions[file];
}

// A file's bytes, or its absence.
struct FileImage {
    bool Exists = false;
    Bytes Content;
    bool operator==(const FileImage&) const = default;
};

FileImage ReadImage(const std::string& name) {
    FileImage image;
    std::ifstream in(name, std::ios::binary);
    if (!in) return image;
    image.Exists = true;
    image.Content.assign(std::istreambuf_iterator<char>(in), {});
    return image;
}

void WriteImage(const std::string& name, const Bytes& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
}

TFieldDescriptor Field(std::uint16_t number, const char* name, std::uint8_t type,
                       std::uint8_t size) {
    TFieldDescriptor field;
    field.FieldNumber = number;
    field.FieldName = name;
    field.FieldType = type;
    field.Size = size;
    if (type == fldBlob) field.SubType = fldstMemo;
    SetStoredSize(field);
    return field;
}

TIndexDefinition Index(const char* name, std::vector<std::uint16_t> fields, bool unique,
                       const std::vector<TFieldDescriptor>& all) {
    TIndexDefinition index;
    index.Name = name;
    index.Unique = unique;
    index.FieldNumbers = fields;
    int length = unique ? 0 : kLogicalIdKeySize;
    for (std::uint16_t number : fields) length += all[number - 1].StoredSize + 1;
    index.KeyLength = static_cast<std::uint16_t>(length);
    return index;
}

TTableDefinition SeedDefinition() {
    TTableDefinition definition;
    definition.Data.Fields = {Field(kId, "Id", fldInteger, 0), Field(kName, "Name", fldString, 12),
                              Field(kBorn, "Born", fldDate, 0), Field(kNote, "Note", fldBlob, 0),
                              Field(kCode, "Code", fldInteger, 0)};
    AssignFieldOffsets(definition.Data.Fields);
    // The smallest blocks: a value of a few hundred bytes spans many of them.
    definition.Data.BlobBlockSize = 64;
    const auto& fields = definition.Data.Fields;
    definition.PrimaryIndex = Index("", {kId}, true, fields);
    definition.SecondaryIndexes = {Index("ByName", {kName, kBorn}, false, fields),
                                   Index("ByCode", {kCode}, true, fields)};
    return definition;
}

void SetInt(TDataCursor& cursor, Bytes& record, std::uint16_t field, std::int32_t value) {
    std::uint8_t bytes[4];
    PutI32(bytes, 0, value);
    cursor.SetField(field, record.data(), false, bytes);
}

void PutNote(TDataCursor& cursor, Bytes& record, const std::string& text) {
    cursor.OpenBlob(kNote, record.data(), true, false, TBlobBuffer::kOpenForWriting);
    cursor.TruncateBlob(kNote, record.data(), false, 0);
    cursor.WriteBlob(kNote, record.data(), false, static_cast<std::int32_t>(text.size()),
                     text.data(), 0);
}

Bytes SeedRecord(TDataCursor& cursor, std::int32_t n) {
    Bytes record(cursor.GetRecordSize());
    cursor.InitRecord(record.data());
    SetInt(cursor, record, kId, n);
    const std::string name = "Name " + std::to_string(n % 7);
    cursor.SetField(kName, record.data(), false,
                    reinterpret_cast<const std::uint8_t*>(name.c_str()));
    if (n % 4 != 0) SetInt(cursor, record, kBorn, 730000 + n * 17);
    SetInt(cursor, record, kCode, 1000 - n);
    if (n % 3 != 0) PutNote(cursor, record, std::string(40 + n * 37, static_cast<char>('a' + n)));
    return record;
}

bool FindId(TDataCursor& cursor, std::int32_t id, Bytes& found) {
    cursor.SetIndexNumber(kPrimaryIndex);
    Bytes key(cursor.GetRecordSize());
    cursor.InitRecord(key.data());
    SetInt(cursor, key, kId, id);
    found.assign(cursor.GetRecordSize(), 0);
    return cursor.FindKey(false, key.data(), 1, false, 0, found.data());
}

void FillSeed(TDataCursor& cursor) {
    for (std::int32_t n = 1; n <= kSeedRecords; ++n) {
        Bytes record = SeedRecord(cursor, n);
        cursor.InsertRecord(record.data(), false);
    }
    // Deleted records with BLOBs leave their blocks on the free chain.
    Bytes found;
    for (std::int32_t id : {2, 7, 11, 16}) {
        if (FindId(cursor, id, found)) cursor.DeleteRecord(found.data(), false);
    }
    if (FindId(cursor, 5, found)) {
        PutNote(cursor, found, std::string(90, 'z'));
        cursor.ModifyRecord(found.data(), true, false);
    }
}

// A cursor on the table; the lines of its repair log go to lines when given.
std::unique_ptr<TDataCursor> NewCursor(TDataDirectory& directory, bool exclusive,
                                       std::vector<std::string>* lines = nullptr) {
    auto cursor = std::make_unique<TDataCursor>(directory);
    cursor->SetTableName(kTable);
    cursor->SetExclusive(exclusive);
    cursor->SetRepairLogEvent([lines](const std::string& line) {
        if (g_verbose) std::fprintf(stderr, "  %s\n", line.c_str());
        if (lines != nullptr) lines->push_back(line);
    });
    return cursor;
}

// One session with one directory on a folder.
class Workspace {
public:
    explicit Workspace(const std::string& folder) {
        session_.LockRetryCount = 0;
        session_.LockWaitTime = 0;
        directory_ = session_.OpenDirectory("fuzz", folder);
    }
    ~Workspace() { session_.CloseDirectory(directory_); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    TDataDirectory& Directory() { return *directory_; }

private:
    TDataSession session_;
    TDataDirectory* directory_ = nullptr;
};

void BuildSeed(const std::string& folder) {
    Workspace space(folder);
    int result = 0;
    TDataTable* table =
        space.Directory().CreateTable(kTable, false, false, SeedDefinition(), result);
    if (result != 0 || table == nullptr) Fault("seed table not created");
    space.Directory().CloseTable(table, false);
    auto cursor = NewCursor(space.Directory(), true);
    cursor->Open();
    FillSeed(*cursor);
    g_headerSize[0] = DataAreaOffset(cursor->GetFieldCount());
    cursor->Close();
}

// ---- the checks on a damaged table ------------------------------------------------------------

void ReadNote(TDataCursor& cursor, Bytes record) {
    if (cursor.OpenBlob(kNote, record.data(), false, false, TBlobBuffer::kOpenForReading) != 0)
        return;
    std::int32_t size = 0;
    if (cursor.GetBlobSize(kNote, record.data(), false, size) == 0 && size > 0) {
        std::string value(static_cast<std::size_t>(std::min(size, 1 << 20)), '\0');
        std::int32_t read = 0;
        cursor.ReadBlob(kNote, record.data(), false, read, static_cast<std::int32_t>(value.size()),
                        value.data(), 0);
    }
    cursor.CloseBlob(kNote, record.data(), false);
}

// Whether the fields are the seed's: the finds, BLOB reads and edits use them by number and type
// (a repair may have taken a field of unknown type away, or found fewer fields).
bool HasSeedFields(const TDataCursor& cursor) {
    constexpr std::uint8_t kTypes[] = {fldInteger, fldString, fldDate, fldBlob, fldInteger};
    if (cursor.GetFieldCount() != std::size(kTypes)) return false;
    for (std::uint16_t n = 1; n <= std::size(kTypes); ++n)
        if (cursor.GetFieldDesc(n).FieldType != kTypes[n - 1]) return false;
    return true;
}

void Walk(TDataCursor& cursor, int index, bool forward) {
    const bool readNotes = forward && index == TDataCursor::kPhysicalOrder && HasSeedFields(cursor);
    cursor.SetIndexNumber(index);
    Bytes record(cursor.GetRecordSize());
    if (forward) {
        cursor.First();
    } else {
        cursor.Last();
    }
    for (int steps = 0;; ++steps) {
        if (steps > kWalkLimit) Fault("walk of index " + std::to_string(index) + " does not end");
        const int status = forward ? cursor.Next(record.data()) : cursor.Prior(record.data());
        if (status != 0) return;
        if (readNotes) ReadNote(cursor, record);
    }
}

// Every index both ways, physical order with the BLOBs, and a few finds.
void WalkAll(TDataCursor& cursor) {
    std::vector<int> indexes = {TDataCursor::kPhysicalOrder, kSysDeletedIndex};
    if (cursor.HasPrimaryIndex()) indexes.push_back(kPrimaryIndex);
    for (int index = 1; index <= cursor.GetIndexCount(); ++index) indexes.push_back(index);
    for (int index : indexes) {
        Walk(cursor, index, true);
        Walk(cursor, index, false);
    }
    if (!cursor.HasPrimaryIndex() || !HasSeedFields(cursor)) return;
    Bytes found;
    for (std::int32_t id : {1, 5, 13, kSeedRecords, 99})
        if (FindId(cursor, id, found)) ReadNote(cursor, found);
}

// A new record with a BLOB, one changed and one deleted: the free chain and the trees in use.
// The cursor stands on the new record where the insert put it, as a table component's does.
void Edit(TDataCursor& cursor) {
    if (!cursor.HasPrimaryIndex() || !HasSeedFields(cursor)) return;
    Bytes found;
    if (!FindId(cursor, kSeedRecords + 1, found)) {
        Bytes record = SeedRecord(cursor, kSeedRecords + 1);
        cursor.InsertRecord(record.data(), true);
    }
    if (FindId(cursor, 4, found)) {
        PutNote(cursor, found, std::string(300, 'q'));
        cursor.ModifyRecord(found.data(), true, false);
    }
    if (FindId(cursor, 8, found)) cursor.DeleteRecord(found.data(), false);
}

// Open, walk and edit, as far as the damage lets the engine go.
void Use(TDataDirectory& directory, bool edit) {
    try {
        auto cursor = NewCursor(directory, false);
        cursor->Open();
        WalkAll(*cursor);
        if (edit) Edit(*cursor);
        cursor->Close();
    } catch (const EOSTRELEngineError&) {
    }
}

std::vector<FileImage> Images(const std::string& folder) {
    std::vector<FileImage> images;
    for (int file = 0; file < 3; ++file) images.push_back(ReadImage(FileName(folder, file)));
    return images;
}

// Whether the verification found the table sound (it ran to the end and logged no fault, each
// of which ends "error not fixed" or "error cannot be fixed"); a verification must leave every
// byte as it was.
bool VerifyWritesNothing(TDataDirectory& directory, const std::string& folder) {
    const std::vector<FileImage> before = Images(folder);
    std::vector<std::string> lines;
    bool sound = false;
    try {
        NewCursor(directory, true, &lines)->RepairTable(true, false);
        sound = std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("error not fixed") != std::string::npos ||
                   line.find("error cannot be fixed") != std::string::npos;
        });
    } catch (const EOSTRELEngineError&) {
    }
    const std::vector<FileImage> after = Images(folder);
    for (int file = 0; file < 3; ++file)
        if (!(before[file] == after[file]))
            Fault(std::string("verification changed ") + kExtensions[file]);
    return sound;
}

// Whether the repair said it fixed everything; nothing when it raised an engine error.
std::optional<bool> Repair(TDataDirectory& directory) {
    try {
        return NewCursor(directory, true)->RepairTable(false, false);
    } catch (const EOSTRELEngineError&) {
        return std::nullopt;
    }
}

// Which check passed the table. Deleting an index leaves its pages in no tree and no free chain,
// and a secondary count lowered by damage looks just like it: the verification rightly finds
// such a table sound. A repair makes the index file anew and leaves no page lost.
struct SoundState {
    const char* Name;
    bool LostPagesAllowed;
};
constexpr SoundState kVerified{"verified", true};
constexpr SoundState kRepaired{"repaired", false};

std::vector<std::string> ConsistencyFaults(TDataCursor& cursor, const SoundState& state) {
    std::vector<std::string> faults =
        koralind::engine::editing_testing::CheckTableConsistency(cursor);
    if (state.LostPagesAllowed)
        std::erase_if(faults, [](const std::string& fault) {
            return fault.find("belongs to nothing") != std::string::npos;
        });
    return faults;
}

// A table the verification found sound, or the repair says it mended, opens, passes the
// consistency check and walks.
void CheckSound(TDataDirectory& directory, const SoundState& sound) {
    const std::string state = sound.Name;
    auto cursor = NewCursor(directory, false);
    try {
        cursor->Open();
    } catch (const EOSTRELEngineError& error) {
        Fault(state + " table does not open: " + std::string(error.what()));
    }
    try {
        const std::vector<std::string> faults = ConsistencyFaults(*cursor, sound);
        if (!faults.empty()) Fault(state + " table not consistent: " + faults.front());
        WalkAll(*cursor);
    } catch (const EOSTRELEngineError& error) {
        Fault(state + " table fails: " + std::string(error.what()));
    }
    // A repair mends structure, not values: a record may still break a rule (a damaged but
    // valid maximum, say) and refuse the edit.
    try {
        Edit(*cursor);
    } catch (const EOSTRELEngineError&) {
    }
}

// ---- input ------------------------------------------------------------------------------------

struct Damage {
    Bytes Files[3];
};

std::uint32_t Take(const std::uint8_t*& data, std::size_t& size, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) value = value << 8 | *data;
    return value;
}

Damage Decode(const std::uint8_t* data, std::size_t size) {
    Damage damage;
    for (int file = 0; file < 3; ++file) damage.Files[file] = g_seed[file];
    const std::uint32_t mode = Take(data, size, 1);
    const bool headersOnly = (mode & 1) != 0;
    std::uint32_t cut = 0;
    int cutFile = -1;
    if ((mode & 2) != 0) {
        cutFile = static_cast<int>(Take(data, size, 1) % 3);
        cut = Take(data, size, 3);
    }
    while (size >= 5) {
        const int file = static_cast<int>(Take(data, size, 1) % 3);
        const std::uint32_t offset = Take(data, size, 3);
        const auto value = static_cast<std::uint8_t>(Take(data, size, 1));
        Bytes& bytes = damage.Files[file];
        const std::size_t span =
            headersOnly ? std::min(g_headerSize[file], bytes.size()) : bytes.size();
        if (span == 0) continue;
        if (g_verbose)
            std::fprintf(stderr, "patch %s at %zu: %u -> %u\n", kExtensions[file], offset % span,
                         bytes[offset % span], value);
        bytes[offset % span] = value;
    }
    if (cutFile >= 0) {
        Bytes& bytes = damage.Files[cutFile];
        bytes.resize(cut % (bytes.size() + 1));
        if (g_verbose) std::fprintf(stderr, "cut %s to %zu\n", kExtensions[cutFile], bytes.size());
    }
    return damage;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/dev/shm/koralind-fuzz-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr) Fault("no scratch folder");
    g_root = root;
    g_verbose = std::getenv("TABLE_FUZZ_VERBOSE") != nullptr;
    std::filesystem::create_directories(g_root + "/seed");
    std::filesystem::create_directories(g_root + "/work");
    BuildSeed(g_root + "/seed");
    for (int file = 0; file < 3; ++file)
        g_seed[file] = ReadImage(FileName(g_root + "/seed", file)).Content;
    g_headerSize[1] = kIndexPageSize;
    g_headerSize[2] = 512;
    std::atexit([] { std::filesystem::remove_all(g_root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Damage damage = Decode(data, size);
    const std::string folder = g_root + "/work";
    for (int file = 0; file < 3; ++file) WriteImage(FileName(folder, file), damage.Files[file]);
    Workspace space(folder);
    Use(space.Directory(), false);
    // The edits may have changed the files: the checks below start from the damage again.
    for (int file = 0; file < 3; ++file) WriteImage(FileName(folder, file), damage.Files[file]);
    Use(space.Directory(), true);
    if (VerifyWritesNothing(space.Directory(), folder)) {
        CheckSound(space.Directory(), kVerified);
        return 0;
    }
    if (Repair(space.Directory()).value_or(false)) CheckSound(space.Directory(), kRepaired);
    return 0;
}
