#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/sort/external_sort.h"

namespace koralind::engine {

class TRecord;

// The output side of a sort: records arrive in key order and leave as the table's new records
// 1..s, through an output buffer that is written to the data file when full and at the end.
// DISTINCT and group folding are applied on the way.
//
// The buffer holds plain images; each is scrambled (for a scrambled table) only as the buffer
// is written, so the callbacks always see plain rows. While a group is open its output row is
// the last row of the buffer: the buffer is written out only to make room for a new row, never
// after one is added, so the row stays there for the records still to be folded into it and
// for a HAVING test that may take it back.
class TSortOutput {
public:
    // Writes count bytes of record images as records first, first + 1, ... of the data file.
    using TWriter =
        std::function<void(std::int32_t first, std::uint8_t* images, std::int64_t count)>;
    // Whether two sort keys are equal without the logical record id.
    using TSameKey = std::function<bool(const std::uint8_t* a, const std::uint8_t* b)>;

    // buffer holds a whole number of records, at least one.
    TSortOutput(const TSortRequest& request, std::uint16_t recordSize, std::uint16_t keyLength,
                bool scrambled, std::span<std::uint8_t> buffer, TSameKey sameKey, TWriter writer);
    TSortOutput(const TSortOutput&) = delete;
    TSortOutput& operator=(const TSortOutput&) = delete;

    // The next record in key order, its sort key in its key buffer.
    void Add(TRecord& record);
    // The next row in key order: a plain record image and its sort key.
    void Add(std::uint8_t* image, const std::uint8_t* key);
    // Closes the last group and writes what the buffer holds.
    void Finish();
    // Records output so far (s).
    std::int32_t Count() const { return count_; }

private:
    void Output(const std::uint8_t* image);
    void CloseGroup();
    void WriteBuffer();
    std::uint8_t* Row(std::int32_t index) const;
    std::uint8_t* LastRow() const { return Row(buffered_ - 1); }

    const TSortRequest& request_;
    std::uint16_t recordSize_;
    bool scrambled_;
    std::span<std::uint8_t> buffer_;
    std::int32_t capacity_;
    TSameKey sameKey_;
    TWriter writer_;
    std::int32_t count_ = 0;
    std::int32_t buffered_ = 0;
    bool started_ = false;
    std::vector<std::uint8_t> previousKey_;
};

}  // namespace koralind::engine
