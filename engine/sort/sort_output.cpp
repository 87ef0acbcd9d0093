/*
 * Turns rows arriving in key order into the final records, numbered from 1. Add compares each key
 * with the one before it, then appends, folds or drops the row. Output stages kept rows in the
 * buffer and WriteBuffer hands full blocks to the writer. Finish must follow the last Add, or the
 * rows still buffered are never written.
 */
#include "engine/sort/sort_output.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/data/data_record.h"
#include "engine/format/record_layout.h"

namespace koralind::engine {

// The request and buffer are referenced, not copied, so both must outlive this object.
TSortOutput::TSortOutput(const TSortRequest& request, std::uint16_t recordSize,
                         std::uint16_t keyLength, bool scrambled, std::span<std::uint8_t> buffer,
                         TSameKey sameKey, TWriter writer)
    : request_(request),
      recordSize_(recordSize),
      scrambled_(scrambled),
      buffer_(buffer),
      capacity_(recordSize == 0 ? 0 : static_cast<std::int32_t>(buffer.size() / recordSize)),
      sameKey_(std::move(sameKey)),
      writer_(std::move(writer)),
      previousKey_(keyLength) {}

std::uint8_t* TSortOutput::Row(std::int32_t index) const {
    return buffer_.data() + static_cast<std::size_t>(index) * recordSize_;
}

void TSortOutput::Add(TRecord& record) {
    Add(record.Buffer(), record.KeyBuffer());
}

void TSortOutput::Add(std::uint8_t* image, const std::uint8_t* key) {
    // previousKey_ starts zero-filled, so without started_ a first key of zeros could pass for a
    // duplicate.
    const bool sameAsPrevious = started_ && sameKey_(previousKey_.data(), key);
    if (request_.GroupFolding) {
        if (sameAsPrevious) {
            if (request_.Accumulate != nullptr)
                request_.Accumulate(request_.Query, false, image, LastRow());
        } else {
            // Closing comes before Output, which may write the buffer and takes its number from
            // count_.
            if (started_) CloseGroup();
            Output(image);
            if (request_.Accumulate != nullptr)
                request_.Accumulate(request_.Query, true, LastRow(), LastRow());
        }
    } else if (!request_.Distinct || !sameAsPrevious) {
        Output(image);
    }
    std::copy_n(key, previousKey_.size(), previousKey_.begin());
    started_ = true;
}

// The row starts a new group or is a record of its own: this is the one moment the buffer may
// be written, since no open group's row can be in it any more.
void TSortOutput::Output(const std::uint8_t* image) {
    if (buffered_ == capacity_) WriteBuffer();
    std::uint8_t* row = Row(buffered_);
    std::memcpy(row, image, recordSize_);
    const std::span<std::uint8_t> output(row, recordSize_);
    if (GetU8(output, kRecordStatusOffset) == kRecordActive)
        PutI32(output, kRecordNumberOffset, count_ + 1);
    ++buffered_;
    ++count_;
}

void TSortOutput::CloseGroup() {
    if (buffered_ == 0) return;
    if (request_.FinishOn && request_.Finish != nullptr) request_.Finish(request_.Query, LastRow());
    if (request_.HavingOn && request_.Having != nullptr &&
        !request_.Having(request_.Query, LastRow())) {
        // The rejected row's slot and number go to the next group: if row 5 fails, the next group
        // becomes record 5.
        --buffered_;
        --count_;
    }
}

void TSortOutput::Finish() {
    // started_ is false on empty input, when no group is open.
    if (request_.GroupFolding && started_) CloseGroup();
    WriteBuffer();
}

void TSortOutput::WriteBuffer() {
    if (buffered_ == 0) return;
    if (scrambled_)
        for (std::int32_t i = 0; i < buffered_; ++i) ScrambleRecordImage({Row(i), recordSize_});
    // With 250 rows output and 50 buffered, the block starts at record 201.
    const std::int32_t first = count_ - buffered_ + 1;
    writer_(first, buffer_.data(), static_cast<std::int64_t>(buffered_) * recordSize_);
    buffered_ = 0;
}

}  // namespace koralind::engine
