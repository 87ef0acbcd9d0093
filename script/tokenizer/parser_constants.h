#pragma once

#include <cstdint>

namespace koralind::script::tokenizer {

// Token kinds: the value of TCustomQXParser::Token() and the result of every character handler.
inline constexpr int tokNone = -1;  // no token read yet; as a handler result: nothing, scan on
inline constexpr int tokEOF = 0;    // the terminating 0 of the source was reached
inline constexpr int tokString = 1;
inline constexpr int tokComment = 2;  // a comment, or one line's piece of one
inline constexpr int tokSymbol = 3;   // an identifier that is no reserved word
inline constexpr int tokInteger = 4;
inline constexpr int tokFloat = 5;
inline constexpr int tokResWord = 6;    // ResWordID() tells which
inline constexpr int tokWhiteChar = 7;  // one character no other handler claims: "(", ":", "<"
inline constexpr int tokPreProcessor = 8;
inline constexpr int tokAssembler = 9;
inline constexpr int tokHtmlTag = 10;    // "<" with the tag name, or the closing ">"
inline constexpr int tokHtmlParam = 11;  // an attribute name inside a tag

// Parser states; each has a handler table of its own. A state other than psNormal is what carries
// an open comment or long string from one line to the next.
inline constexpr int psNormal = 0;
inline constexpr int psComment = 1;   // inside a { } comment
inline constexpr int psComment2 = 2;  // inside (* *), /* */ or an HTML comment
inline constexpr int psHtmlTag = 3;   // between an HTML tag's name and its ">"
inline constexpr int psAsm = 4;       // inside a Pascal asm block
inline constexpr int psAsmComment = 5;
inline constexpr int psAsmCComment = 6;
inline constexpr int psAsmComment2 = 7;
inline constexpr int psString = 8;   // Python long string in '''
inline constexpr int psCString = 9;  // Python long string in """
inline constexpr int psDefine = 10;  // continuation line of a C preprocessor line
inline constexpr int psPerlLongString = 11;
inline constexpr int kParserStateCount = 12;

inline constexpr int HASHSIZE = 256;      // reserved-word hash buckets
inline constexpr int MaxIfDefLevel = 32;  // nesting limit of conditional directives

// Sizes of the reserved-word lists (word_lists.h).
inline constexpr int cMaxDelphiResWords = 103;
inline constexpr int cMaxDFMResWords = 5;
inline constexpr int cMaxVBScrResWords = 55;
inline constexpr int cMaxJScrResWords = 58;
inline constexpr int SqlWordsNum = 152;
inline constexpr int cMaxPerlScrResWords = 33;
inline constexpr int cMaxCppResWords = 94;
inline constexpr int cMaxCResWords = 31;
inline constexpr int cMaxPythonResWords = 28;
inline constexpr int cDirectivesNum = 11;
inline constexpr int cCppSuffixesSize = 17;

// Positions in TModuleParser::Directives().
inline constexpr int IDD_DEFINE = 0;
inline constexpr int IDD_ELSE = 1;
inline constexpr int IDD_ENDIF = 2;
inline constexpr int IDD_I = 3;
inline constexpr int IDD_IFDEF = 4;
inline constexpr int IDD_IFNDEF = 5;
inline constexpr int IDD_IFOPT = 6;
inline constexpr int IDD_INCLUDE = 7;
inline constexpr int IDD_R = 8;
inline constexpr int IDD_RESOURCE = 9;
inline constexpr int IDD_UNDEF = 10;

// Kinds of the include-stack operations a saved position records (TQXIncludeTokenData).
inline constexpr int soAdd = 0;
inline constexpr int soRelease = 1;

inline constexpr const char* SErrCharSetDef = "Invalid charset definition";
inline constexpr const char* SErrStringsNotSet = "Strings are not specified";

}  // namespace koralind::script::tokenizer
