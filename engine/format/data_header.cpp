// The data file header: the first 127 bytes of every ".DAT" file. Little-endian, signed integers
// in two's complement, short strings as a length byte plus characters zero-filled to capacity.
//
//   offset size  meaning
//        0    4  change counter: + 1 at every header write, 0 in a new or emptied file
//        4    4  BLOB block size of the ".BLB" file (low 16 bits used; 0 means 512)
//        8    1  format version: 4 (0..3 are older formats, read only by the upgrade)
//        9    4  head of the free-record list, 0 for none
//       13    4  next record number N (1 in a new file)
//       17    4  last auto-increment value given (logical record ids)
//       21    2  record size in bytes
//       23    2  field count (1..1024)
//       25    2  BLOB field count (0..64)
//       27    8  double: time of the last header write, platform day count - 693,594.0
//       35   51  short string [50]: table description (characters scrambled with the text seed)
//       86    1  scrambled table: 1, else 0
//       87   16  short string [15]: table password (characters scrambled with the text seed)
//      103    2  language id (0: none)
//      105    2  sort id
//      107    2  user major version
//      109    2  user minor version
//      111    1  modified flag of the writer's in-memory header
//      112    4  last BLOB id given
//      116    8  engine stamp 20800 (0 in files written before the stamp existed)
//      124    3  zero
//
// Every offset below is frozen by the format; kDataHeaderSize is the end of the last field.

#include "engine/format/data_header.h"

#include <algorithm>
#include <string>

#include "engine/base/byte_order.h"
#include "engine/base/engine_settings.h"
#include "engine/format/scrambler.h"

namespace koralind::engine {
namespace {

constexpr std::size_t kChangeCounterAt = 0;
constexpr std::size_t kBlobBlockSizeAt = kChangeCounterAt + 4;
constexpr std::size_t kVersionAt = kBlobBlockSizeAt + 4;
constexpr std::size_t kFreeHeadAt = kVersionAt + 1;
constexpr std::size_t kNextRecordAt = kFreeHeadAt + 4;
constexpr std::size_t kLastAutoIncAt = kNextRecordAt + 4;
constexpr std::size_t kRecordSizeAt = kLastAutoIncAt + 4;
constexpr std::size_t kFieldCountAt = kRecordSizeAt + 2;
constexpr std::size_t kBlobFieldCountAt = kFieldCountAt + 2;
constexpr std::size_t kLastWriteAt = kBlobFieldCountAt + 2;
constexpr std::size_t kDescriptionAt = kLastWriteAt + 8;
constexpr std::size_t kEncryptedAt = kDescriptionAt + 1 + kTableDescriptionLength;
constexpr std::size_t kPasswordAt = kEncryptedAt + 1;
constexpr std::size_t kLanguageAt = kPasswordAt + 1 + kTablePasswordLength;
constexpr std::size_t kSortAt = kLanguageAt + 2;
constexpr std::size_t kUserMajorAt = kSortAt + 2;
constexpr std::size_t kUserMinorAt = kUserMajorAt + 2;
constexpr std::size_t kModifiedAt = kUserMinorAt + 2;
constexpr std::size_t kLastBlobIdAt = kModifiedAt + 1;
constexpr std::size_t kEngineStampAt = kLastBlobIdAt + 4;
constexpr std::size_t kReservedAt = kEngineStampAt + 8;
constexpr std::size_t kReservedSize = 3;

static_assert(kEncryptedAt == 86 && kLanguageAt == 103 && kEngineStampAt == 116);
static_assert(kReservedAt + kReservedSize == kDataHeaderSize);

// Password and description are scrambled over their characters only, never their length byte.
void PutHeaderText(std::span<std::uint8_t> image, std::size_t offset, std::size_t capacity,
                   const std::string& text, bool scrambled) {
    const std::size_t length = PutShortString(image, offset, capacity, text);
    if (scrambled)
        ScrambleBuffer(image.data() + offset + 1, static_cast<std::uint32_t>(length),
                       CurrentEngineSettings().textSeed);
}

std::string GetHeaderText(std::span<const std::uint8_t> image, std::size_t offset,
                          std::size_t capacity, bool scrambled) {
    std::string text = GetShortString(image, offset, capacity);
    if (scrambled)
        UnscrambleBuffer(text.data(), static_cast<std::uint32_t>(text.size()),
                         CurrentEngineSettings().textSeed);
    return text;
}

}  // namespace

void EncodeDataHeader(const TDataHeader& header, std::span<std::uint8_t> image) {
    CheckByteRange(image.size(), 0, kDataHeaderSize);
    PutI32(image, kChangeCounterAt, header.ChangeCounter);
    PutI32(image, kBlobBlockSizeAt, header.BlobBlockSize);
    PutU8(image, kVersionAt, header.Version);
    PutI32(image, kFreeHeadAt, header.FreeHead);
    PutI32(image, kNextRecordAt, header.NextRecord);
    PutI32(image, kLastAutoIncAt, header.LastAutoInc);
    PutU16(image, kRecordSizeAt, header.RecordSize);
    PutU16(image, kFieldCountAt, header.FieldCount);
    PutU16(image, kBlobFieldCountAt, header.BlobFieldCount);
    PutF64(image, kLastWriteAt, header.LastWrite);
    PutHeaderText(image, kDescriptionAt, kTableDescriptionLength, header.Description,
                  header.Encrypted);
    PutU8(image, kEncryptedAt, header.Encrypted ? 1 : 0);
    PutHeaderText(image, kPasswordAt, kTablePasswordLength, header.Password, header.Encrypted);
    PutU16(image, kLanguageAt, header.LanguageID);
    PutU16(image, kSortAt, header.SortID);
    PutU16(image, kUserMajorAt, header.UserMajorVersion);
    PutU16(image, kUserMinorAt, header.UserMinorVersion);
    PutU8(image, kModifiedAt, header.Modified ? 1 : 0);
    PutI32(image, kLastBlobIdAt, header.LastBlobId);
    PutI64(image, kEngineStampAt, header.EngineStamp);
    std::fill_n(image.begin() + kReservedAt, kReservedSize, 0);
}

TDataHeader DecodeDataHeader(std::span<const std::uint8_t> image) {
    CheckByteRange(image.size(), 0, kDataHeaderSize);
    TDataHeader header;
    header.ChangeCounter = GetI32(image, kChangeCounterAt);
    header.BlobBlockSize = GetI32(image, kBlobBlockSizeAt);
    header.Version = GetU8(image, kVersionAt);
    header.FreeHead = GetI32(image, kFreeHeadAt);
    header.NextRecord = GetI32(image, kNextRecordAt);
    header.LastAutoInc = GetI32(image, kLastAutoIncAt);
    header.RecordSize = GetU16(image, kRecordSizeAt);
    header.FieldCount = GetU16(image, kFieldCountAt);
    header.BlobFieldCount = GetU16(image, kBlobFieldCountAt);
    header.LastWrite = GetF64(image, kLastWriteAt);
    header.Encrypted = GetU8(image, kEncryptedAt) != 0;
    header.Description =
        GetHeaderText(image, kDescriptionAt, kTableDescriptionLength, header.Encrypted);
    header.Password = GetHeaderText(image, kPasswordAt, kTablePasswordLength, header.Encrypted);
    header.LanguageID = GetU16(image, kLanguageAt);
    header.SortID = GetU16(image, kSortAt);
    header.UserMajorVersion = GetU16(image, kUserMajorAt);
    header.UserMinorVersion = GetU16(image, kUserMinorAt);
    header.Modified = GetU8(image, kModifiedAt) != 0;
    header.LastBlobId = GetI32(image, kLastBlobIdAt);
    header.EngineStamp = GetI64(image, kEngineStampAt);
    return header;
}

std::uint16_t EffectiveBlobBlockSize(const TDataHeader& header) {
    const auto size = static_cast<std::uint16_t>(header.BlobBlockSize & 0xFFFF);
    return size == 0 ? kDefaultBlobBlockSize : size;
}

platform::TDateTime LastWriteTime(const TDataHeader& header) {
    return header.LastWrite + kWriteTimeBias;
}

void StampHeaderForWrite(TDataHeader& header, platform::TDateTime now) {
    // The counter only has to differ from the last value other processes saw: it wraps.
    header.ChangeCounter =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(header.ChangeCounter) + 1);
    header.EngineStamp = kEngineStamp;
    header.LastWrite = now - kWriteTimeBias;
}

std::int32_t NextLogicalId(std::int32_t last) {
    return last >= 1 && last < kMaxLogicalId ? last + 1 : 1;
}

}  // namespace koralind::engine
