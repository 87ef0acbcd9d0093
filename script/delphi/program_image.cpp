/*
 * Turns a ProgramImage into its little-endian stream form and back. WriteProgramImage sends
 * constants, names, instructions and two closing int32 values through ImageWriter;
 * ReadProgramImage takes them in the same order through ImageReader, since nothing in the stream
 * marks where a section begins. WriteConstant and ReadConstant mirror each other over the type
 * bytes, so a change to the payload of one needs the same change in the other.
 */
#include "script/delphi/program_image.h"

#include <bit>
#include <cstring>

#include "platform/variant_convert.h"

namespace koralind::script::delphi {

using platform::TStream;
using platform::Variant;

namespace {

// Counts are checked against what is left of the stream before anything is allocated for them.
constexpr std::int32_t kMaxGlobals = 1 << 24;

class ImageWriter {
public:
    explicit ImageWriter(TStream& stream) : stream_(stream) {}

    void Byte(std::uint8_t value) { stream_.WriteBuffer(&value, 1); }
    // Emits the low size bytes of value, lowest first, whatever the machine's own byte order. size
    // must be 1 to 8, the length of the buffer. 300 in two bytes goes out as 2C 01, and -2 in one
    // byte as FE.
    void Int(std::int64_t value, int size) {
        std::uint8_t bytes[8];
        for (int k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(value >> (8 * k));
        stream_.WriteBuffer(bytes, static_cast<std::size_t>(size));
    }
    void Int32(std::int32_t value) { Int(value, 4); }
    void Text(const std::string& text) {
        Int32(static_cast<std::int32_t>(text.size()));
        if (!text.empty()) stream_.WriteBuffer(text.data(), text.size());
    }

private:
    TStream& stream_;
};

// Keeps its own count of the position, starting where the stream stands, so an image may follow
// other data. Reads have to go through Read, or Count would measure the rest of the stream
// wrongly.
class ImageReader {
public:
    explicit ImageReader(TStream& stream)
        : stream_(stream), end_(stream.Size()), position_(stream.Position()) {}

    // The result is zero-extended; a caller that wants a signed number narrows it first. The byte
    // FE comes back as 254, and the cast to int8 in ReadConstant makes it -2.
    std::uint64_t Uint(int size) {
        std::uint8_t bytes[8] = {};
        Read(bytes, static_cast<std::size_t>(size));
        std::uint64_t value = 0;
        for (int k = 0; k < size; ++k) value |= std::uint64_t{bytes[k]} << (8 * k);
        return value;
    }
    std::int32_t Int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Uint(4))); }
    // A count of items of at least itemSize bytes each that the rest of the stream can hold.
    std::int32_t Count(std::size_t itemSize) {
        const std::int32_t count = Int32();
        // The sign is tested first because a negative count would turn into a huge one in the
        // cast. With 100 bytes left, 5 items of 20 bytes pass and 6 (120 bytes) raise.
        if (count < 0 || static_cast<std::size_t>(count) * itemSize > end_ - position_) {
            throw platform::EReadError();
        }
        return count;
    }
    std::string Text() {
        const std::int32_t length = Count(1);
        std::string text(static_cast<std::size_t>(length), '\0');
        if (length > 0) Read(text.data(), text.size());
        return text;
    }

private:
    void Read(void* buffer, std::size_t count) {
        stream_.ReadBuffer(buffer, count);
        position_ += count;
    }

    TStream& stream_;
    std::size_t end_;
    std::size_t position_;
};

void WriteConstant(ImageWriter& out, const Variant& value) {
    using namespace platform;
    switch (value.VarType()) {
        case varSmallint:
        case varInteger:
        case varByte: {
            const std::int32_t number = VarToInteger(value);
            // The original integer type is not kept, only the value: a Byte of 200 is past 127,
            // takes the int16 form as C8 00, and reads back as an int32 value.
            if (number >= -128 && number <= 127) {
                out.Byte(kConstInt8);
                out.Int(number, 1);
            } else if (number >= -32768 && number <= 32767) {
                out.Byte(kConstInt16);
                out.Int(number, 2);
            } else {
                out.Byte(kConstInt32);
                out.Int32(number);
            }
            return;
        }
        case varDouble:
            out.Byte(kConstDouble);
            // The bit pattern is stored, not a rounded number, so negative zero and NaN payloads
            // survive.
            out.Int(static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(value.DoubleValue())),
                    8);
            return;
        case varSingle:
            out.Byte(kConstSingle);
            out.Int(std::bit_cast<std::uint32_t>(value.SingleValue()), 4);
            return;
        case varString:
        case varOleStr:
            out.Byte(kConstString);
            out.Text(value.StringValue());
            return;
        case varEmpty:
            out.Byte(kConstEmpty);
            return;
        case varNull:
            out.Byte(kConstNull);
            return;
        case varBoolean:
            out.Byte(value.BooleanValue() ? kConstTrue : kConstFalse);
            return;
        default:
            // By now the constant count and the constants before this one are already in the
            // stream, so a caller that catches this holds a partial image.
            throw EUnknownWriterType();
    }
}

Variant ReadConstant(ImageReader& in) {
    const auto type = static_cast<std::uint8_t>(in.Uint(1));
    switch (type) {
        case kConstInt8:
            return Variant(static_cast<std::int32_t>(static_cast<std::int8_t>(in.Uint(1))));
        case kConstInt16:
            return Variant(static_cast<std::int32_t>(static_cast<std::int16_t>(in.Uint(2))));
        case kConstInt32:
            return Variant(in.Int32());
        case kConstDouble:
            return Variant(std::bit_cast<double>(in.Uint(8)));
        case kConstString:
            return Variant(in.Text());
        case kConstEmpty:
            return Variant();
        case kConstNull:
            return Variant::Null();
        case kConstTrue:
            return Variant(true);
        case kConstFalse:
            return Variant(false);
        case kConstSingle:
            // Widening a float to double is exact, so the number does not change.
            return Variant(
                static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(in.Uint(4)))));
        default:
            throw EUnknownReaderType();
    }
}

}  // namespace

void WriteProgramImage(const ProgramImage& image, TStream& stream) {
    ImageWriter out(stream);
    out.Int32(static_cast<std::int32_t>(image.constants.size()));
    for (const Variant& constant : image.constants) WriteConstant(out, constant);
    out.Int32(static_cast<std::int32_t>(image.names.size()));
    for (const std::string& name : image.names) out.Text(name);
    out.Int32(static_cast<std::int32_t>(image.code.size()));
    // Fields go out one by one, which keeps the layout independent of the struct's byte order in
    // memory. The reading loop must use the same order.
    for (const Instruction& instruction : image.code) {
        out.Int32(instruction.a);
        out.Int32(instruction.b);
        out.Int32(instruction.opcode);
        out.Int32(instruction.line);
        out.Int32(instruction.column);
    }
    out.Int32(image.globalCount);
    out.Int32(image.initEntry);
}

ProgramImage ReadProgramImage(TStream& stream) {
    ImageReader in(stream);
    ProgramImage image;
    // One byte is the least a constant takes: Empty, Null, True and False are a type byte with no
    // payload.
    const std::int32_t constantCount = in.Count(1);
    image.constants.reserve(static_cast<std::size_t>(constantCount));
    for (std::int32_t k = 0; k < constantCount; ++k) image.constants.push_back(ReadConstant(in));
    // An empty name still takes its four-byte length, hence 4 as the least size.
    const std::int32_t nameCount = in.Count(4);
    image.names.reserve(static_cast<std::size_t>(nameCount));
    for (std::int32_t k = 0; k < nameCount; ++k) image.names.push_back(in.Text());
    const std::int32_t codeCount = in.Count(kInstructionSize);
    image.code.resize(static_cast<std::size_t>(codeCount));
    for (Instruction& instruction : image.code) {
        instruction.a = in.Int32();
        instruction.b = in.Int32();
        instruction.opcode = in.Int32();
        instruction.line = in.Int32();
        instruction.column = in.Int32();
    }
    image.globalCount = in.Int32();
    // Globals have no bytes of their own in the stream, so Count cannot bound this number; a fixed
    // limit does. Exactly 1 << 24 is still accepted.
    if (image.globalCount < 0 || image.globalCount > kMaxGlobals) throw platform::EReadError();
    image.initEntry = in.Int32();
    return image;
}

}  // namespace koralind::script::delphi
