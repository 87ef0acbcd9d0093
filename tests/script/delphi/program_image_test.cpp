// The program image: golden bytes, the constant encodings, and what a damaged image gets.

#include "script/delphi/program_image.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "platform/memory_stream.h"
#include "script/delphi/errors.h"

namespace koralind::script::delphi::testing {
namespace {

using platform::TMemoryStream;
using platform::Variant;

// Appends a value as four bytes, the lowest first, which is how the image holds its counts and
// instruction fields: 40000 is 0x9C40 and gives 40 9C 00 00. The value is made unsigned before the
// shift, so a negative one is taken by its bits and -1 gives four bytes of FF.
void AppendInt32(std::vector<std::uint8_t>& bytes, std::int32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k)));
}

// An instruction takes 20 bytes in the image: five integers, in the order operands, opcode, line,
// column.
void AppendInstruction(std::vector<std::uint8_t>& bytes, Instruction instruction) {
    AppendInt32(bytes, instruction.a);
    AppendInt32(bytes, instruction.b);
    AppendInt32(bytes, instruction.opcode);
    AppendInt32(bytes, instruction.line);
    AppendInt32(bytes, instruction.column);
}

TEST(ProgramImage, GoldenBytesOfATinyProgram) {
    TMemoryStream image;
    // The third argument is the stream that receives the image while the program is compiled.
    THalCompiler compiler("var x; begin x := 'hi'; end.", nullptr, &image);
    compiler.Compile();
    std::vector<std::uint8_t> expected;
    AppendInt32(expected, 1);  // one constant: the string "hi"
    // The 4 marks a string constant; its length follows as a four-byte integer, then its
    // characters with no closing zero.
    expected.insert(expected.end(), {4, 2, 0, 0, 0, 'h', 'i'});
    AppendInt32(expected, 0);  // no names
    AppendInt32(expected, 6);  // six instructions; line 0, columns just after the current token
    AppendInstruction(expected, {1, 0, opJump, 0, 0});
    // Columns count from 0. "begin" ends at column 11, so its instruction carries 12; the store
    // comes after the ";" at 22 and carries 23; the others follow "end", which ends at 26, and
    // carry 27.
    AppendInstruction(expected, {3, -1, opEnter, 0, 12});
    // The operands are the cell of x, the first global, and the index of 'hi' in the constants.
    AppendInstruction(expected, {kGlobalCellBase, 0, opLoadConst, 0, 23});
    AppendInstruction(expected, {0, 0, opHalt, 0, 27});
    AppendInstruction(expected, {0, 0, opEnter, 0, 27});
    AppendInstruction(expected, {0, 0, opHalt, 0, 27});
    AppendInt32(expected, 1);  // one global
    // Addresses count instructions from zero: jump 0, enter 1, load 2, halt 3, so the second
    // opEnter is at 4.
    AppendInt32(expected, 4);  // the initialisation code's address
    EXPECT_EQ(Bytes(image), expected);
}

TEST(ProgramImage, IntegerConstantsTakeTheSmallestForm) {
    ProgramImage image;
    // The integers lie at the edges of the signed forms: 127 and -128 still fit one byte, 128
    // needs two, and 40000 is above 32767 and needs four.
    image.constants = {Variant(127),  Variant(128), Variant(40000),  Variant(-128), Variant(2.5),
                       Variant(1.5f), Variant(),    Variant::Null(), Variant(true), Variant(false)};
    TMemoryStream stream;
    WriteProgramImage(image, stream);
    const std::vector<std::uint8_t> bytes = Bytes(stream);
    // Skips the four bytes of the constant count. The ten constants take 2 + 3 + 5 + 2 + 9 + 5
    // bytes, and the last four are one type byte each with no value after it: 30 in all.
    const std::vector<std::uint8_t> constants(bytes.begin() + 4, bytes.begin() + 4 + 30);
    EXPECT_EQ(constants,
              (std::vector<std::uint8_t>{0, 127,                  // 127: one byte
                                         1, 128,  0,              // 128: two bytes
                                         2, 0x40, 0x9C, 0,    0,  // 40000: four bytes
                                         0, 0x80,                 // -128
                                         3, 0,    0,    0,    0,    0, 0, 4, 0x40,  // 2.5
                                         9, 0,    0,    0xC0, 0x3F,  // the single 1.5
                                         5, 6,    7,    8}));
    // Writing left the position at the end, so the stream is set back before it is read.
    stream.SetPosition(0);
    const ProgramImage read = ReadProgramImage(stream);
    EXPECT_EQ(read.constants[2], Variant(40000));
    EXPECT_EQ(read.constants[5], Variant(1.5));  // a single comes back as a double
    // Null has a type byte of its own and must not come back as an empty value.
    EXPECT_EQ(read.constants[7].VarType(), platform::varNull);
}

TEST(ProgramImage, ConstantWithoutImageFormIsRefused) {
    ProgramImage image;
    // A currency value has no form in the image. The writer must throw rather than store it as
    // some other type.
    image.constants = {Variant::FromCurrency(10000)};
    TMemoryStream stream;
    EXPECT_THROW(WriteProgramImage(image, stream), EUnknownWriterType);
}

TEST(ProgramImage, UnknownConstantTypeIsAnErrorWithPosition) {
    std::vector<std::uint8_t> bytes;
    AppendInt32(bytes, 1);
    // The constants above use the type bytes 0 to 9, so 10 is the first one the reader does not
    // know.
    bytes.push_back(10);
    TMemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    FakeHost host;
    try {
        // The image is read in the constructor, so the error comes from here; FAIL is reached only
        // if nothing was thrown.
        TBinProg program(stream, &host, nullptr);
        FAIL();
    } catch (const ECompilerError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Syntax error at Line: 0  Char: 0\r\nUnknown reader type");
    }
    // The host gets the same error once, as the bare description without the position that stands
    // before it in what().
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].description, "Unknown reader type");
}

TEST(ProgramImage, CountsBeyondTheStreamAreRefused) {
    std::vector<std::uint8_t> bytes;
    AppendInt32(bytes, 0);
    AppendInt32(bytes, 0);
    // At 20 bytes each, these 268,435,456 instructions would take over 5 GB, while the stream ends
    // right after the count. The reader must answer with a read error.
    AppendInt32(bytes, 0x10000000);  // instructions the stream does not hold
    TMemoryStream stream;
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
    EXPECT_THROW(ReadProgramImage(stream), platform::EReadError);
}

TEST(ProgramImage, ImageBytesAreKeptWhole) {
    FakeHost host;
    auto script = CompileScript("var x; begin x := 1; end.", &host);
    // The program keeps the very bytes it was loaded from, equal to the ones the compiler wrote.
    EXPECT_EQ(script->program->ImageBytes(), script->image.ToString());
}

}  // namespace
}  // namespace koralind::script::delphi::testing
