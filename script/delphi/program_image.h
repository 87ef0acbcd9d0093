#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "platform/variant.h"
#include "script/delphi/opcodes.h"

namespace koralind::script::delphi {

// The program image a compilation produces and a TBinProg runs. Stream layout, little-endian:
//
//   int32 C                     constant count
//   C x constant                a type byte, then its payload (below)
//   int32 N                     name count
//   N x (int32 L, L bytes)      names, 8-bit text without terminator
//   int32 I                     instruction count
//   I x 20 bytes                a, b, opcode, line, column (int32 each)
//   int32 G                     global variable count
//   int32                       address of the one-time initialisation code
//
// Constants (type byte: payload, value):
//   0: int8 / 1: int16 / 2: int32   integer; the writer picks the smallest that holds the value
//   3: 8-byte IEEE double           double
//   4: int32 L, L bytes             native string
//   5: -  Empty    6: -  Null    7: -  True    8: -  False
//   9: 4-byte IEEE single           read back as a double
// These numbers are frozen by saved compiled scripts.
struct ProgramImage {
    std::vector<platform::Variant> constants;
    std::vector<std::string> names;
    std::vector<Instruction> code;
    std::int32_t globalCount = 0;
    std::int32_t initEntry = 0;
};

enum ImageConstantType : std::uint8_t {
    kConstInt8 = 0,
    kConstInt16 = 1,
    kConstInt32 = 2,
    kConstDouble = 3,
    kConstString = 4,
    kConstEmpty = 5,
    kConstNull = 6,
    kConstTrue = 7,
    kConstFalse = 8,
    kConstSingle = 9,
};

// Raised for a constant type byte the reader does not know; the program turns it into its error
// with position "Unknown reader type".
class EUnknownReaderType : public std::runtime_error {
public:
    EUnknownReaderType() : std::runtime_error("Unknown reader type") {}
};

// Raised by the writer for a constant with no image form: "Unknown variable type during writing
// program".
class EUnknownWriterType : public std::runtime_error {
public:
    EUnknownWriterType() : std::runtime_error("Unknown variable type during writing program") {}
};

void WriteProgramImage(const ProgramImage& image, platform::TStream& stream);
// Reads an image from the stream's current position; a short stream raises the platform's stream
// read error, counts that the rest of the stream cannot hold raise it too.
ProgramImage ReadProgramImage(platform::TStream& stream);

}  // namespace koralind::script::delphi
