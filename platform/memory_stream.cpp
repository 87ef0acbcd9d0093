/*
 * Implements a stream over a byte vector and a position that reads, writes and seeks share. The
 * file methods open a TFileStream and hand it to the stream methods, which copy whole contents.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/file_stream.h"

namespace koralind::platform {

const TClassInfo& TMemoryStream::StaticClassInfo() {
    static const TClassInfo info("TMemoryStream", &TStream::StaticClassInfo(), {});
    return info;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // This check also keeps the subtraction below from wrapping around.
    if (position_ >= data_.size()) return 0;
    const std::size_t n = std::min(count, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    // Bytes inside the data are overwritten and only the excess grows it: 4 bytes at position 8 of
    // 10 give a size of 12.
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ += count;
    return count;
}

std::size_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    position_ = SeekTarget(position_, data_.size(), offset, origin);
    return position_;
}

void TMemoryStream::SetSize(std::size_t size) {
    data_.resize(size);
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    // Reading into a separate buffer leaves the present contents untouched if the read throws.
    std::vector<std::uint8_t> bytes(source.Size());
    source.ReadBuffer(bytes.data(), bytes.size());
    data_ = std::move(bytes);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& destination) const {
    // Saves from the first byte, whatever position_ is, and does not move it.
    destination.WriteBuffer(data_.data(), data_.size());
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

}  // namespace koralind::platform
