// A parameter's value in the engine's stored form, and the list's stored "Data" block.
//
// Value forms by data type (GetData; SetData reads them back):
//   ftString, ftMemo      the bytes and a terminating NUL
//   ftSmallint            int16            ftInteger, ftAutoInc   int32
//   ftWord                uint16           ftBoolean              int16, 1 true, 0 false
//   ftFloat, ftCurrency   double           ftBCD                  int64 engine BCD, 4 decimals
//   ftDate                int32 day number (0001-01-01 is day 1)
//   ftTime                int32 milliseconds since midnight
//   ftDateTime            double milliseconds of the time stamp (day number * 86,400,000 + ms)
//   ftBlob, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary   the bytes
//
// "Data" (little-endian), written as version 1:
//   offset  size       meaning
//   0       2          version: 0 and 1 use the widths below, 2 widens every count, name
//                      length and value size to 4 bytes; above 2 is refused
//   2       2 (4)      number of entries
//   then per entry, from Items(i):
//           1 (4)      name length, then the name's bytes
//           1          ParamType
//           1          DataType (the platform's field type ordinal: frozen by this format)
//           2 (4)      value size, then the GetData bytes; both only when DataType is not
//                      ftUnknown. A value above 2048 bytes is not written.
//           1          IsNull
//           1          Bound

#include <cstring>

#include "engine/base/bcd.h"
#include "platform/db/database_error.h"
#include "platform/stream.h"
#include "sql/params.h"

namespace koralind::sql {

using namespace platform;
using namespace platform::db;

namespace {

constexpr const char* SUnknownType = "Field '%s' is of unknown type";
constexpr const char* SUnsupportedType = "Field '%s' is of an unsupported type";
constexpr const char* SLoadParams = "Unable to load bind parameters";
constexpr const char* SSaveTooLarge = "Parameter '%s', cannot save data larger than %s bytes";

constexpr std::uint16_t kWrittenVersion = 1;
constexpr std::uint16_t kWideVersion = 2;
// Also keeps each value's size well inside the two-byte field of version 1.
constexpr std::size_t kMaxSavedValue = 2048;

// T sets the number of bytes written, so callers cast to the stored width first. The bytes go out
// in the machine's own order, which is the documented little-endian only on such a machine.
template <class T>
void Append(std::vector<std::uint8_t>& bytes, T value) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

template <class T>
T ReadAt(std::span<const std::uint8_t> bytes) {
    T value{};
    if (bytes.size() < sizeof(T)) DatabaseError(SLoadParams);
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// Stops at the first NUL, or takes all bytes when there is none: "ab", NUL, "c" gives "ab".
std::string TextOf(std::span<const std::uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

bool IsRawBlob(TFieldType type) {
    return type == ftBlob || type == ftGraphic || type == ftFmtMemo || type == ftParadoxOle ||
           type == ftDBaseOle || type == ftTypedBinary;
}

template <class T>
T ReadNumber(TStream& stream) {
    T value{};
    if (stream.Read(&value, sizeof value) != sizeof value) DatabaseError(SLoadParams);
    return value;
}

std::uint32_t ReadCount(TStream& stream, bool wide) {
    return wide ? ReadNumber<std::uint32_t>(stream) : ReadNumber<std::uint16_t>(stream);
}

// The min makes left zero, not a huge wrapped number, when the position lies past the end. With 10
// bytes left, a count of 20 raises before any memory is allocated for it.
std::vector<std::uint8_t> ReadBytes(TStream& stream, std::uint32_t count) {
    // Never trust a stored size beyond what the stream holds.
    const std::size_t left = stream.Size() - std::min(stream.Size(), stream.Position());
    if (count > left) DatabaseError(SLoadParams);
    std::vector<std::uint8_t> bytes(count);
    stream.ReadBuffer(bytes.data(), count);
    return bytes;
}

}  // namespace

void TOSTRELParam::CheckSupported() const {
    if (dataType_ == ftUnknown) DatabaseErrorFmt(SUnknownType, {name_});
    if (dataType_ == ftBytes || dataType_ == ftVarBytes || dataType_ > ftTypedBinary)
        DatabaseErrorFmt(SUnsupportedType, {name_});
}

// Must equal the length of what GetData returns, because BindParamList sizes the slots from it and
// fills them from GetData. A zero from FixedDataSize selects the value's own byte length.
std::size_t TOSTRELParam::GetDataSize() const {
    CheckSupported();
    switch (dataType_) {
        case ftString:
        case ftMemo:
            return AsMemo().size() + 1;
        default: {
            const std::size_t fixed = FixedDataSize(dataType_);
            return fixed != 0 ? fixed : AsMemo().size();
        }
    }
}

std::vector<std::uint8_t> TOSTRELParam::GetData() const {
    CheckSupported();
    std::vector<std::uint8_t> bytes;
    switch (dataType_) {
        case ftString:
        case ftMemo: {
            const std::string text = AsMemo();
            bytes.assign(text.begin(), text.end());
            bytes.push_back(0);
            break;
        }
        case ftSmallint:
            // The cast keeps the low 16 bits: 70000 is stored as 4464, here and for ftWord.
            Append(bytes, static_cast<std::int16_t>(AsInteger()));
            break;
        case ftWord:
            Append(bytes, static_cast<std::uint16_t>(AsInteger()));
            break;
        case ftBoolean:
            Append(bytes, static_cast<std::int16_t>(AsBoolean() ? 1 : 0));
            break;
        case ftInteger:
        case ftAutoInc:
            Append(bytes, AsInteger());
            break;
        case ftFloat:
        case ftCurrency:
            Append(bytes, AsFloat());
            break;
        case ftBCD:
            // AsBCD is already scaled by 10,000, so 12.5 arrives as 125000, with the 4 decimals
            // named in the call.
            Append(bytes, engine::CurrencyToBCD(4, AsBCD()));
            break;
        case ftDate:
            Append(bytes, DateTimeToTimeStamp(AsDateTime()).Date);
            break;
        case ftTime:
            Append(bytes, DateTimeToTimeStamp(AsDateTime()).Time);
            break;
        case ftDateTime:
            // One second past midnight on day 2 gives 2 * 86,400,000 + 1,000 = 172,801,000.
            Append(bytes, TimeStampToMSecs(DateTimeToTimeStamp(AsDateTime())));
            break;
        default: {
            const std::string raw = AsMemo();
            bytes.assign(raw.begin(), raw.end());
            break;
        }
    }
    return bytes;
}

// The current data type decides how the bytes are read, so it must be set beforehand. Going
// through the As... setters also marks the parameter given, so a caller with other flags to
// restore must do that afterwards.
void TOSTRELParam::SetData(std::span<const std::uint8_t> bytes) {
    CheckSupported();
    switch (dataType_) {
        case ftSmallint:
            SetAsSmallInt(ReadAt<std::int16_t>(bytes));
            break;
        case ftWord:
            SetAsWord(ReadAt<std::uint16_t>(bytes));
            break;
        case ftBoolean:
            SetAsBoolean(ReadAt<std::int16_t>(bytes) != 0);
            break;
        case ftInteger:
            SetAsInteger(ReadAt<std::int32_t>(bytes));
            break;
        case ftAutoInc:
            // There is no As... setter for this type, so Store is told to keep ftAutoInc.
            Store(ftAutoInc, Variant(ReadAt<std::int32_t>(bytes)));
            break;
        case ftFloat:
            SetAsFloat(ReadAt<double>(bytes));
            break;
        case ftCurrency:
            SetAsCurrency(ReadAt<double>(bytes));
            break;
        case ftBCD:
            SetAsBCD(engine::BCDToCurrency(ReadAt<std::int64_t>(bytes)));
            break;
        case ftDate:
            // The time stamp takes milliseconds first, then the day; a date alone gets 0
            // milliseconds.
            SetAsDate(TimeStampToDateTime({0, ReadAt<std::int32_t>(bytes)}));
            break;
        case ftTime:
            // The stored form has no day, so kDateDelta supplies one.
            SetAsTime(TimeStampToDateTime({ReadAt<std::int32_t>(bytes), platform::kDateDelta}));
            break;
        case ftDateTime:
            SetAsDateTime(TimeStampToDateTime(MSecsToTimeStamp(ReadAt<double>(bytes))));
            break;
        case ftString:
            SetAsString(TextOf(bytes));
            break;
        case ftMemo:
            SetAsMemo(TextOf(bytes));
            break;
        default:
            Store(dataType_, Variant(TextOf(bytes)));
            break;
    }
}

// Gathers the whole block in memory and writes it once at the end, so a value that raises leaves
// the stream untouched. Items(i) gives repeated names the first one's value, as binding does. An
// entry named "ID" with the string "ab" takes 1 + 2 + 1 + 1 + 2 + 3 + 1 + 1 = 12 bytes.
void TOSTRELParams::WriteData(TStream& stream) const {
    std::vector<std::uint8_t> bytes;
    Append(bytes, kWrittenVersion);
    Append(bytes, static_cast<std::uint16_t>(Count()));
    for (std::size_t i = 0; i < Count(); ++i) {
        const TOSTRELParam& param = Items(i);
        const std::string name = param.Name().substr(0, 255);
        bytes.push_back(static_cast<std::uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(param.ParamType());
        bytes.push_back(param.DataType());
        // GetData would raise for ftUnknown, so neither size nor value is written; ReadData makes
        // the same test.
        if (param.DataType() != ftUnknown) {
            const std::vector<std::uint8_t> value = param.GetData();
            // Checked against the stored form: a string of 2047 bytes passes with its NUL, one of
            // 2048 does not.
            if (value.size() > kMaxSavedValue)
                DatabaseErrorFmt(SSaveTooLarge, {param.Name(), std::to_string(kMaxSavedValue)});
            Append(bytes, static_cast<std::uint16_t>(value.size()));
            bytes.insert(bytes.end(), value.begin(), value.end());
        }
        bytes.push_back(param.IsNull() ? 1 : 0);
        bytes.push_back(param.Bound() ? 1 : 0);
    }
    stream.WriteBuffer(bytes.data(), bytes.size());
}

// Reads the entries in the order WriteData wrote them. The old list is gone before the first byte
// is read, so a block that raises midway leaves the entries read up to then.
void TOSTRELParams::ReadData(TStream& stream) {
    Clear();
    const auto version = ReadNumber<std::uint16_t>(stream);
    if (version > kWideVersion) DatabaseError(SLoadParams);
    const bool wide = version == kWideVersion;
    const std::uint32_t count = ReadCount(stream, wide);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Created with this list as owner, so it belongs to the list even if a later read raises.
        auto* param = new TOSTRELParam(this);
        // Not ReadCount: the narrow form of a name length is one byte, not two.
        const std::uint32_t nameLength =
            wide ? ReadNumber<std::uint32_t>(stream) : ReadNumber<std::uint8_t>(stream);
        const std::vector<std::uint8_t> name = ReadBytes(stream, nameLength);
        param->SetName(std::string(name.begin(), name.end()));
        param->SetParamType(static_cast<TOSTRELParamType>(ReadNumber<std::uint8_t>(stream)));
        const auto type = static_cast<TFieldType>(ReadNumber<std::uint8_t>(stream));
        // Before the value, since this resets it to 0 and SetData chooses its conversion by the
        // type.
        param->SetDataType(type);
        if (type != ftUnknown) {
            const std::vector<std::uint8_t> value = ReadBytes(stream, ReadCount(stream, wide));
            // SetData would cut these bytes at their first NUL, so they go through SetBlobData.
            // The type is then stored in the field directly, because SetDataType would reset the
            // value.
            if (IsRawBlob(type) && type != ftTypedBinary) {
                param->SetBlobData(value);
                param->dataType_ = type;
            } else {
                param->SetData(value);
            }
        }
        // Last, because storing the value marks the parameter bound and not null; the stored flags
        // must win.
        param->isNull_ = ReadNumber<std::uint8_t>(stream) != 0;
        param->bound_ = ReadNumber<std::uint8_t>(stream) != 0;
    }
}

}  // namespace koralind::sql
