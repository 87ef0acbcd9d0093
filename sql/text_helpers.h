#pragma once

#include <string>
#include <string_view>

namespace koralind::sql {

// Text helpers the component layer offers to scripts. The ANSI and the OEM character sets are
// both UTF-8 here, so the conversions copy bytes; where a conversion cuts text, it never splits a
// character.

// Copies at most maxLength bytes of ansiText into buffer, cut back to the last whole character,
// and terminates it with a zero. buffer holds maxLength + 1 bytes; maxLength <= 0 gives "".
char* AnsiToNative(std::string_view ansiText, char* buffer, int maxLength);
// ansiText becomes the zero-terminated nativeText.
void NativeToAnsi(const char* nativeText, std::string& ansiText);
// Copy length bytes from source to dest (which may overlap); nothing when length <= 0.
void AnsiToNativeBuf(const char* source, char* dest, int length);
void NativeToAnsiBuf(const char* source, char* dest, int length);

// Comparison in the order of the user's locale (ICU's default locale, taken from the environment):
// below 0, 0 or above 0. length <= 0 compares the whole texts, otherwise at most length characters
// of each. The Str forms respect letter case, the Text forms ignore it. The Buf forms take
// zero-terminated texts.
int NativeCompareStr(std::string_view text1, std::string_view text2, int length);
int NativeCompareStrBuf(const char* text1, const char* text2, int length);
int NativeCompareText(std::string_view text1, std::string_view text2, int length);
int NativeCompareTextBuf(const char* text1, const char* text2, int length);

// True when name is empty or holds ":", "\" or "/": a database given as a folder.
bool IsPathDatabaseName(std::string_view name);

// Raises the platform's database error "Invalid field size" unless size fits the platform field
// type: 1 to 250 for strings (1), bytes (12) and variable bytes (13), 0 to 8 for BCD (8), and 0
// for every other type.
void CheckFieldSize(int fieldType, int size);

}  // namespace koralind::sql
