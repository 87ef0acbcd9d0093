#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace koralind::platform {

// A stream over bytes in memory. Writing past the end grows it; a gap left by seeking beyond the
// end reads as zeros.
class TMemoryStream : public TStream {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::size_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::size_t Size() override { return data_.size(); }

    // A shorter size cuts the bytes and moves the position back within them.
    void SetSize(std::size_t size);
    void Clear();
    const std::uint8_t* Memory() const { return data_.data(); }
    std::string ToString() const { return std::string(data_.begin(), data_.end()); }

    // The whole of source, from its start, replaces the contents; the position goes to 0.
    void LoadFromStream(TStream& source);
    void SaveToStream(TStream& destination) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    std::vector<std::uint8_t> data_;
    std::size_t position_ = 0;
};

}  // namespace koralind::platform
