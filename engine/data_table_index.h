#pragma once

#include <cstdint>
#include <string>

#include "engine/file_handler.h"
#include "engine/index_header.h"
#include "engine/table_definition.h"

namespace koralind::engine {

// Lock ranges of the index file, above the last possible page (next free page stays below
// 2,000,000,001). A reader locks one byte kIndexReaderLockTop - id (id 1..65534), inside the
// writer range: a writer excludes every reader, readers exclude a writer, and readers only
// collide when they draw the same id. Frozen: other processes lock the same bytes.
inline constexpr std::int64_t kIndexWriterLockStart = 0x7FFF0000;
inline constexpr std::int64_t kIndexWriterLockLength = 65535;
inline constexpr std::int64_t kIndexReaderLockTop = 0x7FFFFFFF;

// What the shared table needs of its ".IDX" file beyond the file itself: the header page with
// its change counter and descriptors, and the reader and writer locks with which processes
// coordinate. The page cache of the B-tree sits on top of this.
class TIndexHeaderFile : public TFileHandler {
public:
    explicit TIndexHeaderFile(std::string tableName);
    ~TIndexHeaderFile() override;

    void SetTableName(std::string tableName) { tableName_ = std::move(tableName); }
    // The table's pages and header page are stored scrambled.
    void SetScrambled(bool scrambled) { scrambled_ = scrambled; }

    // Opens the file and reads the header page: 8961 when it holds more than 30 secondary
    // indexes or another version.
    void Open() override;
    // A new file with a new header page holding the definition's indexes, written at once.
    void CreateIndexFile(const TTableDefinition& definition,
                         std::span<const TFieldDescriptor> fields);

    const TIndexHeader& Header() const { return header_; }
    std::int32_t ChangeCounter() const { return header_.ChangeCounter(); }
    bool HasPrimaryIndex() const { return !header_.NoPrimary() && header_.KeyLength(0) > 0; }

    void ReadHeader();
    // Re-reads the header page; a different change counter makes the read page current (true).
    bool HeaderChanged();
    // Writes the header page when forced or modified, its change counter raised by one.
    void WriteHeader(bool force);
    // A transaction's write-back: only the counter in memory moves.
    void BumpChangeCounter();
    // Cuts the file back to its header page, with no pages, trees or records.
    void EmptyFile();

    // 1 + (attempts - 1) retries 3 ms apart (the engine settings); false when all fail.
    bool LockWriter();
    bool UnlockWriter();
    // Draws a new id from 1..65534 before every attempt; gives back the id that succeeded.
    bool LockReader(std::uint16_t& id);
    bool UnlockReader(std::uint16_t id);

private:
    [[noreturn]] void RaiseError(std::uint16_t code) const;
    void ReadHeaderPage(TIndexHeader& header);

    std::string tableName_;
    bool scrambled_ = false;
    TIndexHeader header_;
};

}  // namespace koralind::engine
