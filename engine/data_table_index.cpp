/*
 * Keeps the header page of a table's index file in memory, moves it to and from the first page of
 * the file, and takes the file region locks for writers and readers. Changes are made to the
 * header in memory and reach the file only through WriteHeader. Another process's changes are
 * noticed by comparing the change counter in the file with the one held here.
 */
#include "engine/data_table_index.h"

#include <chrono>
#include <random>
#include <thread>

#include "engine/engine_error.h"
#include "engine/engine_error_codes.h"
#include "engine/engine_settings.h"
#include "engine/scrambler.h"

namespace koralind::engine {
namespace {

void PauseBetweenAttempts() {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(CurrentEngineSettings().structuralLockWaitMs));
}

std::uint16_t DrawReaderId() {
    // One generator per thread, so drawing needs no lock.
    thread_local std::minstd_rand generator{std::random_device{}()};
    // The remainder is 0 to 65534 and 0 becomes 1, so ids run from 1 to 65534.
    const auto id = static_cast<std::uint16_t>(generator() % 65535);
    return id == 0 ? 1 : id;
}

}  // namespace

TIndexHeaderFile::TIndexHeaderFile(std::string tableName) : tableName_(std::move(tableName)) {}

TIndexHeaderFile::~TIndexHeaderFile() {
    Close();
}

void TIndexHeaderFile::RaiseError(std::uint16_t code) const {
    RaiseEngineError(code, tableName_);
}

void TIndexHeaderFile::Open() {
    if (IsOpen()) return;
    TFileHandler::Open();
    try {
        ReadHeader();
        if (header_.Version() != kIndexFileVersion ||
            header_.SecondaryCount() > kMaxSecondaryIndexes)
            RaiseError(errHeaderCorrupt);
    } catch (...) {
        // A file whose header can't be read or is refused must not stay open, or the next Open
        // would return early and accept it.
        Close();
        throw;
    }
}

void TIndexHeaderFile::CreateIndexFile(const TTableDefinition& definition,
                                       std::span<const TFieldDescriptor> fields) {
    // The header is built completely before the file is touched, so a definition that is refused
    // leaves an existing file as it was.
    TIndexHeader header = TIndexHeader::NewFile();
    int result = header.SetPrimaryIndex(definition.PrimaryIndex, fields);
    for (const TIndexDefinition& index : definition.SecondaryIndexes) {
        if (result != 0) break;
        result = header.AddSecondaryIndex(index, fields);
    }
    // The header methods return negated error codes: -8961 is raised as 8961.
    if (result != 0) RaiseError(static_cast<std::uint16_t>(-result));
    Close();
    TFileHandler::CreateFile();
    header_ = header;
    WriteHeader(true);
}

// A page shorter than 4096 bytes is a damaged file (8961), not a failed read.
void TIndexHeaderFile::ReadHeaderPage(TIndexHeader& header) {
    std::array<std::uint8_t, kIndexPageSize> page{};
    std::int64_t read = 0;
    {
        // The read depends on the position the seek leaves, so both stay in one section.
        FileHandlerSection section(*this);
        if (Seek(0, 0) != 0) RaiseError(errReadFailed);
        read = Read(page.data(), kIndexPageSize, true);
    }
    if (read < kIndexPageSize) RaiseError(errHeaderCorrupt);
    if (scrambled_) UnscrambleBuffer(page.data(), kIndexPageSize, CurrentEngineSettings().dataSeed);
    header.TakeOverImage(page);
}

void TIndexHeaderFile::ReadHeader() {
    ReadHeaderPage(header_);
}

bool TIndexHeaderFile::HeaderChanged() {
    TIndexHeader read;
    ReadHeaderPage(read);
    if (read.ChangeCounter() == header_.ChangeCounter()) return false;
    // Replaces the whole header, including changes not yet written, so callers must write theirs
    // before they check.
    header_ = read;
    return true;
}

void TIndexHeaderFile::WriteHeader(bool force) {
    if (!force && !header_.Modified()) return;
    header_.PrepareForWrite();
    std::array<std::uint8_t, kIndexPageSize> page{};
    // Scrambling works on this copy; header_ stays plain.
    std::copy(header_.Image().begin(), header_.Image().end(), page.begin());
    if (scrambled_) ScrambleBuffer(page.data(), kIndexPageSize, CurrentEngineSettings().dataSeed);
    {
        FileHandlerSection section(*this);
        if (Seek(0, 0) != 0) RaiseError(errWriteFailed);
        Write(page.data(), kIndexPageSize);
    }
    // Reached only when nothing was raised, so after a failed seek the header still counts as
    // modified and a later call writes it.
    header_.SetModified(false);
}

void TIndexHeaderFile::BumpChangeCounter() {
    header_.BumpChangeCounter();
}

void TIndexHeaderFile::EmptyFile() {
    {
        FileHandlerSection section(*this);
        // Cutting at 4096 drops every page but the header's.
        if (Seek(kIndexPageSize, 0) != kIndexPageSize) RaiseError(errWriteFailed);
        Truncate();
    }
    // Resets the trees in memory only; the file's header page keeps the old ones until WriteHeader
    // runs.
    header_.ResetTrees();
}

bool TIndexHeaderFile::LockWriter() {
    const int attempts = CurrentEngineSettings().structuralLockAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // No pause before the first attempt: 3 attempts wait at most twice, and 0 attempts fail at
        // once.
        if (attempt > 0) PauseBetweenAttempts();
        if (LockRegion(kIndexWriterLockStart, kIndexWriterLockLength, true)) return true;
    }
    return false;
}

bool TIndexHeaderFile::UnlockWriter() {
    return LockRegion(kIndexWriterLockStart, kIndexWriterLockLength, false);
}

bool TIndexHeaderFile::LockReader(std::uint16_t& id) {
    const int attempts = CurrentEngineSettings().structuralLockAttempts;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) PauseBetweenAttempts();
        // Draws a new id each time, since another reader may hold the byte of the last one. The
        // caller keeps the id for UnlockReader, which finds the byte by it.
        id = DrawReaderId();
        if (LockRegion(kIndexReaderLockTop - id, 1, true)) return true;
    }
    return false;
}

bool TIndexHeaderFile::UnlockReader(std::uint16_t id) {
    return LockRegion(kIndexReaderLockTop - id, 1, false);
}

}  // namespace koralind::engine
