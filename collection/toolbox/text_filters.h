#pragma once

#include <string>
#include <string_view>

namespace koralind::collection::toolbox {

// Texts with characters taken out or replaced, quoted, and the tests of what a text holds.
// Letters and digits are the ASCII ones; a blank is " ".

std::string StripnonAlphanumeric(std::string_view text);
std::string stripnonnumeric(std::string_view text);
std::string stripblk(std::string_view text);
std::string stripcommas(std::string_view text);
// Every "<" and ">" removed.
std::string stripbrackets(std::string_view text);
// Every CR and LF removed.
std::string stripreturns(std::string_view text);
// Every CR and LF replaced by one blank each.
std::string padreturns(std::string_view text);
// Every "/" replaced by "\".
std::string fstobs(std::string_view text);
// The text between two "'", respectively two double quotes.
std::string SQuote(std::string_view text);
std::string DQuote(std::string_view text);
// The text unless it is empty, else fallback.
std::string setemptystr(std::string_view text, std::string_view fallback);

// Only letters and digits (true for the empty text).
bool verifyalphanumeric(std::string_view text);
// Only decimal digits, and at least one.
bool isnumber(std::string_view text);
// Only "$", "." and decimal digits, and not empty once trimmed.
bool iscurrency(std::string_view text);
// A 32-bit integer in the platform's syntax: leading blanks, an optional sign and decimal digits,
// or "$" and hexadecimal digits.
bool isinteger(std::string_view text);

std::string booltostr(bool value);
// True exactly when the lower-cased text is "true".
bool strtobool(std::string_view text);

}  // namespace koralind::collection::toolbox
