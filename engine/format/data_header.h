#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/date_time.h"

namespace koralind::engine {

// Frozen by the data file format (layout table atop data_header.cpp).
inline constexpr std::size_t kDataHeaderSize = 127;
inline constexpr std::uint8_t kDataFileVersion = 4;
// 2.08 as a fixed-point value with four decimals; 0 in files written before the stamp existed.
inline constexpr std::int64_t kEngineStamp = 20800;
// The last-write time is stored as the platform's day count minus this.
inline constexpr double kWriteTimeBias = 693594.0;
inline constexpr std::size_t kTableDescriptionLength = 50;
inline constexpr std::size_t kTablePasswordLength = 15;
inline constexpr std::uint16_t kDefaultBlobBlockSize = 512;
inline constexpr std::uint16_t kMaxFieldCount = 1024;
inline constexpr std::uint16_t kMaxBlobFieldCount = 64;
// Logical record ids and BLOB ids run 1..kMaxLogicalId; the one after the last is 1.
inline constexpr std::int32_t kMaxLogicalId = 2'147'483'647;

// The decoded data header. Description and Password hold plain text: the codec scrambles and
// unscrambles them when the table is scrambled. The defaults are the header of a new file.
struct TDataHeader {
    std::int32_t ChangeCounter = 0;
    std::int32_t BlobBlockSize = 0;  // as stored; EffectiveBlobBlockSize gives the size in use
    std::uint8_t Version = kDataFileVersion;
    std::int32_t FreeHead = 0;    // most recently deleted reusable record, 0 for none
    std::int32_t NextRecord = 1;  // NextRecord - 1 physical records, deleted ones included
    std::int32_t LastAutoInc = 0;
    std::uint16_t RecordSize = 0;
    std::uint16_t FieldCount = 0;
    std::uint16_t BlobFieldCount = 0;
    double LastWrite = 0.0;  // stored form; LastWriteTime gives the platform's date and time
    std::string Description;
    bool Encrypted = false;
    std::string Password;
    std::uint16_t LanguageID = 0;
    std::uint16_t SortID = 0;
    std::uint16_t UserMajorVersion = 0;
    std::uint16_t UserMinorVersion = 0;
    bool Modified = false;  // the writer's in-memory modified flag, kept in the image
    std::int32_t LastBlobId = 0;
    std::int64_t EngineStamp = 0;

    bool operator==(const TDataHeader&) const = default;
};

// image must hold at least kDataHeaderSize bytes; only those are written. Description and
// password are cut to their lengths at a character boundary.
void EncodeDataHeader(const TDataHeader& header, std::span<std::uint8_t> image);
// A length byte beyond a text's capacity reads as the full capacity.
TDataHeader DecodeDataHeader(std::span<const std::uint8_t> image);

// The low 16 bits of the stored block size; 512 when they are 0.
std::uint16_t EffectiveBlobBlockSize(const TDataHeader& header);
platform::TDateTime LastWriteTime(const TDataHeader& header);
// What every header write changes: change counter + 1, the engine stamp and the write time.
void StampHeaderForWrite(TDataHeader& header, platform::TDateTime now);
// The id after last: last + 1, with 1 after kMaxLogicalId (and after anything out of range).
std::int32_t NextLogicalId(std::int32_t last);

}  // namespace koralind::engine
