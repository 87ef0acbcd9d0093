#pragma once

#include <string>
#include <string_view>

namespace koralind::collection::toolbox {

// Scrambling of short texts so that they do not show at a glance in a file: a running 16-bit key
// XORed into each byte and moved on by the byte written. This is scrambling, not encryption:
// the key is built into the program, and anyone holding it undoes the text. Nothing that must
// stay secret may rely on it.
//
// The result has the input's length and may hold any byte (NUL and bytes that are no UTF-8
// included); each routine's counterpart undoes it exactly.

std::string StrEncrypt(std::string_view text);
std::string StrDecrypt(std::string_view text);

// The same with a pass text mixed in: into the starting key, and into every byte, the pass text
// walked cyclically. Only the same pass text undoes the result; an empty one gives the plain
// StrEncrypt form.
std::string StrEncryptpw(std::string_view text, std::string_view pass);
std::string StrDecryptpw(std::string_view text, std::string_view pass);

}  // namespace koralind::collection::toolbox
