#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/file_handler.h"

namespace koralind::engine {

// One run of the external sort: a temporary ".TMP" file holding sorted record images (scrambled
// as the table's are), the number of records in it and how many the merge has taken. The file
// is created exclusively under a fresh name and removed when the run is destroyed, so no run
// outlives its sort, whichever way the sort ends.
class TSortRun {
public:
    // Creates the file in folder (a disk folder, or "" in memory). 13060 when no free name is
    // found, any other failure of the creation as raised by the file layer.
    TSortRun(std::string_view folder, bool inMemory);
    ~TSortRun();
    TSortRun(const TSortRun&) = delete;
    TSortRun& operator=(const TSortRun&) = delete;

    const std::string& FileName() const { return file_.FileName(); }
    std::int32_t RecordCount() const { return recordCount_; }
    bool Exhausted() const { return taken_ >= recordCount_; }

    // Appends the records' images in one write.
    void Write(const std::uint8_t* images, std::int32_t records, std::uint16_t recordSize);
    // Back to the first record; nothing taken yet.
    void Rewind();
    // Reads the next record's image; the run must not be exhausted.
    void ReadNext(std::uint8_t* image, std::uint16_t recordSize);

private:
    void Create(std::string_view folder);
    void FillReadBuffer(std::uint16_t recordSize);

    TFileHandler file_;
    std::int32_t recordCount_ = 0;
    std::int32_t taken_ = 0;
    // The merge takes one record at a time from every run; they are read in blocks of records so
    // that a record costs no system call of its own.
    std::vector<std::uint8_t> readBuffer_;
    std::size_t readOffset_ = 0;
};

using TSortRuns = std::vector<std::unique_ptr<TSortRun>>;

}  // namespace koralind::engine
