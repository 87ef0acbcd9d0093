/*
 * Packs a query's parameter list into descriptors, one value buffer and a list of BLOB byte
 * strings. A first pass sizes the slots, so that the buffer is allocated once, and a second fills
 * them; both ask BindsAsBlob, which decides between a value kept in its slot and one moved to
 * Blobs. The bytes come from GetData and the engine's type codes from EngineTypeOf.
 */
#include "sql/params_binding.h"

#include <cstring>

#include "engine/format/field_types.h"
#include "sql/params.h"

namespace koralind::sql {

using namespace platform::db;

namespace {

constexpr std::size_t kMaxFieldName = 30;
// A BLOB slot: the value's length and the index of its bytes.
constexpr std::size_t kBlobSlotSize = 2 * sizeof(std::uint32_t);
// Matches the 4 decimals that GetData passes to CurrencyToBCD; the two must change together.
constexpr std::uint8_t kBCDScale = 4;

struct TEngineType {
    std::uint8_t Type = engine::fldUnknown;
    std::uint8_t Subtype = engine::fldstNone;
};

TEngineType EngineTypeOf(TFieldType type) {
    using namespace engine;
    switch (type) {
        case ftString:
            return {fldString};
        case ftSmallint:
            return {fldSmallInt};
        case ftInteger:
        case ftAutoInc:
            return {fldInteger};
        case ftWord:
            return {fldWord};
        case ftBoolean:
            return {fldBoolean};
        case ftFloat:
        case ftCurrency:
            return {fldFloat};
        case ftBCD:
            return {fldBCD};
        case ftDate:
            return {fldDate};
        case ftTime:
            return {fldTime};
        case ftDateTime:
            return {fldTimestamp};
        case ftMemo:
            return {fldBlob, fldstMemo};
        case ftGraphic:
            return {fldBlob, fldstGraphic};
        case ftFmtMemo:
            return {fldBlob, fldstFmtMemo};
        case ftTypedBinary:
            return {fldBlob, fldstTypedBinary};
        // Types without a case of their own become a BLOB with no subtype, so a new fixed-size
        // type needs a case above.
        default:
            return {fldBlob};
    }
}

// The range test relies on the declaration order of TFieldType. A string of 250 bytes still goes
// into its slot; one of 251 goes to Blobs.
bool BindsAsBlob(const TOSTRELParam& param) {
    const TFieldType type = param.DataType();
    if (type >= ftBlob && type <= ftDBaseOle) return true;
    return type == ftString && param.AsMemo().size() > kMaxStringParamSize;
}

}  // namespace

TParamBinding BindParamList(const TOSTRELParams& params) {
    TParamBinding binding;
    std::vector<std::size_t> sizes;
    std::size_t total = 0;
    for (std::size_t i = 0; i < params.Count(); ++i) {
        const TOSTRELParam& param = params.Items(i);
        const std::size_t size = param.GetDataSize();  // raises for a type that cannot bind
        sizes.push_back(BindsAsBlob(param) ? kBlobSlotSize : size);
        // One byte more for the presence flag. The strings "abc" and "de" take 4 and 3 bytes with
        // their NULs, so their slots start at offsets 0 and 5 and the total is 9.
        total += sizes.back() + 1;
    }
    binding.Buffer.assign(total, 0);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < params.Count(); ++i) {
        const TOSTRELParam& param = params.Items(i);
        TParamDescriptor descriptor;
        descriptor.FieldNumber = static_cast<std::uint16_t>(i + 1);
        descriptor.Name = param.Name().substr(0, kMaxFieldName);
        descriptor.Offset = offset;
        descriptor.Size = static_cast<std::int32_t>(sizes[i]);
        std::vector<std::uint8_t> value = param.GetData();
        std::uint8_t* slot = binding.Buffer.data() + offset;
        if (BindsAsBlob(param)) {
            // A long string is a memo: its text, never its address, is what binds.
            const TEngineType type =
                EngineTypeOf(param.DataType() == ftString ? ftMemo : param.DataType());
            descriptor.Type = type.Type;
            descriptor.Subtype = type.Subtype;
            // The engine's BLOB values end with one terminating byte, as texts do.
            if (param.DataType() != ftString && param.DataType() != ftMemo) value.push_back(0);
            // Counts the terminating byte: a string of 251 bytes gives 252.
            const auto length = static_cast<std::uint32_t>(value.size());
            const auto index = static_cast<std::uint32_t>(binding.Blobs.size());
            std::memcpy(slot + 1, &length, sizeof length);
            std::memcpy(slot + 1 + sizeof length, &index, sizeof index);
            binding.Blobs.push_back(std::move(value));
        } else {
            const TEngineType type = EngineTypeOf(param.DataType());
            descriptor.Type = type.Type;
            descriptor.Subtype = type.Subtype;
            if (param.DataType() == ftBCD) descriptor.Scale = kBCDScale;
            // Bounded by the slot's size, so a value cannot run into the next entry's presence
            // byte.
            std::memcpy(slot + 1, value.data(), std::min(value.size(), sizes[i]));
        }
        // A null entry keeps its slot and its bytes; only this byte tells it from a given value.
        slot[0] = param.IsNull() ? 0 : 1;
        binding.Descriptors.push_back(std::move(descriptor));
        offset += sizes[i] + 1;
    }
    return binding;
}

}  // namespace koralind::sql
