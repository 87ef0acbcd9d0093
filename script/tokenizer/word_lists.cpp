/*
 * Supplies the reserved words of each language and the names of Pascal compiler directives as
 * plain lists. The syntax loaders hand such a list to SetResWords, which makes it the current one.
 * Each list is a function-local static: it is built on the first call, that first build is
 * thread-safe, and later calls return a reference to the same constant object, valid until the
 * program's static objects are destroyed. Callers therefore need no copy, and a changed entry
 * affects every user of that list.
 */
#include "script/tokenizer/word_lists.h"

namespace koralind::script::tokenizer {

// Holds true reserved words together with directives such as "read", "index", "stored" and
// "message", which Pascal allows as ordinary identifiers outside their own context. A match with
// the list alone cannot tell the two uses apart. The section words that UnitInterfaceText and
// FindUnresourcedStrings look for are all among the entries. Entries are lower case, although
// Pascal itself ignores case.
const std::vector<std::string>& PascalResWords() {
    static const std::vector<std::string> words{
        "absolute",
        "abstract",
        "and",
        "array",
        "as",
        "asm",
        "assembler",
        "automated",
        "begin",
        "break",
        "case",
        "cdecl",
        "class",
        "const",
        "constructor",
        "continue",
        "default",
        "destructor",
        "dispid",
        "dispinterface",
        "div",
        "do",
        "downto",
        "dynamic",
        "else",
        "end",
        "except",
        "exit",
        "export",
        "exports",
        "external",
        "far",
        "file",
        "finalization",
        "finally",
        "for",
        "forward",
        "function",
        "goto",
        "if",
        "implementation",
        "in",
        "index",
        "inherited",
        "initialization",
        "inline",
        "interface",
        "is",
        "label",
        "library",
        "message",
        "mod",
        "near",
        "nil",
        "nodefault",
        "not",
        "object",
        "of",
        "or",
        "out",
        "overload",
        "override",
        "packed",
        "pascal",
        "private",
        "procedure",
        "program",
        "property",
        "protected",
        "public",
        "published",
        "raise",
        "read",
        "readonly",
        "record",
        "register",
        "reintroduce",
        "repeat",
        "resident",
        "resourcestring",
        "safecall",
        "set",
        "shl",
        "shr",
        "stdcall",
        "stored",
        "string",
        "stringresource",
        "then",
        "threadvar",
        "to",
        "try",
        "type",
        "unit",
        "until",
        "uses",
        "var",
        "virtual",
        "while",
        "with",
        "write",
        "writeonly",
        "xor",
    };
    return words;
}

// Form text needs few words: "object", "inherited" and "inline" open a component, "item" opens an
// element of a collection, and "end" closes any of them. Property names and values are not listed,
// so they do not match as reserved words.
const std::vector<std::string>& DfmResWords() {
    static const std::vector<std::string> words{
        "end", "inherited", "inline", "item", "object",
    };
    return words;
}

// Entries are in mixed case and in no sorted order; the language itself ignores case. Statements
// of two words are listed by their parts, so "End If" matches as "end" and "If", while "Elseif" is
// one entry. "Rem" has to stay, because InitVBSyntax looks it up to set remWordID_. Some words,
// such as "Declare" and "Attribute", belong to Visual Basic source rather than to VBScript.
const std::vector<std::string>& VbScriptResWords() {
    static const std::vector<std::string> words{
        "And",    "As",    "Call",     "Const",    "Date",   "Dim",      "Do",        "Empty",
        "Exit",   "False", "For",      "Each",     "Elseif", "Function", "If",        "Then",
        "Else",   "Is",    "Loop",     "Mod",      "Next",   "Not",      "Nothing",   "Null",
        "On",     "Error", "Option",   "Explicit", "Base",   "Compare",  "Or",        "Private",
        "Public", "ReDim", "Select",   "Case",     "Set",    "String",   "Sub",       "True",
        "While",  "Wend",  "Xor",      "Rem",      "end",    "ByVal",    "Attribute", "Declare",
        "To",     "Type",  "property", "get",      "let",    "friend",   "With",
    };
    return words;
}

// Besides the words in use, the list has those that older editions of the language kept in
// reserve, such as "synchronized", "transient" and "goto". The literals "true", "false" and "null"
// count as reserved here, but "let" and "yield" are not entries and so do not match.
const std::vector<std::string>& JavaScriptResWords() {
    static const std::vector<std::string> words{
        "abstract", "boolean",   "break",      "byte",     "case",         "catch",  "char",
        "class",    "const",     "continue",   "debugger", "default",      "delete", "do",
        "double",   "else",      "enum",       "export",   "extends",      "false",  "final",
        "finally",  "float",     "for",        "function", "goto",         "if",     "implements",
        "import",   "in",        "instanceof", "int",      "interface",    "long",   "native",
        "new",      "null",      "package",    "private",  "protected",    "public", "return",
        "short",    "static",    "super",      "switch",   "synchronized", "this",   "throw",
        "throws",   "transient", "true",       "try",      "typeof",       "var",    "void",
        "while",    "with",
    };
    return words;
}

// Preprocessor names such as "include" and "define" are not entries, since InitCSyntax gives "#" a
// handler of its own.
const std::vector<std::string>& CResWords() {
    static const std::vector<std::string> words{
        "auto",   "break",    "case",   "char",     "continue", "default",  "do",     "double",
        "else",   "enum",     "extern", "float",    "for",      "goto",     "if",     "int",
        "long",   "register", "return", "short",    "signed",   "sizeof",   "static", "struct",
        "switch", "typedef",  "union",  "unsigned", "void",     "volatile", "while",
    };
    return words;
}

// Complete in itself, because InitCppSyntax replaces the C list with it instead of adding to it:
// every word of CResWords is repeated here, and a word added there has to be added here too.
// Compiler extensions are listed under each accepted spelling, for example "__cdecl", "_cdecl" and
// "cdecl" as three entries.
const std::vector<std::string>& CppResWords() {
    static const std::vector<std::string> words{
        "__asm",        "_asm",        "asm",         "auto",     "__automated",
        "break",        "bool",        "case",        "catch",    "__cdecl",
        "_cdecl",       "cdecl",       "char",        "class",    "__classid",
        "__closure",    "const",       "const_cast",  "continue", "__declspec",
        "default",      "delete",      "__dispid",    "do",       "double",
        "dynamic_cast", "else",        "enum",        "__except", "explicit",
        "_export",      "__export",    "extern",      "false",    "__fastcall",
        "_fastcall",    "__finally",   "float",       "for",      "friend",
        "goto",         "if",          "__import",    "_import",  "inline",
        "int",          "__int8",      "__int16",     "__int32",  "__int64",
        "long",         "mutable",     "namespace",   "new",      "operator",
        "__pascal",     "_pascal",     "pascal",      "private",  "protected",
        "__property",   "public",      "__published", "register", "reinterpret_cast",
        "return",       "__rtti",      "short",       "signed",   "sizeof",
        "static",       "static_cast", "__stdcall",   "_stdcall", "struct",
        "switch",       "template",    "this",        "__thread", "throw",
        "true",         "__try",       "try",         "typedef",  "typename",
        "typeid",       "union",       "using",       "unsigned", "virtual",
        "void",         "volatile",    "wchar_t",     "while",
    };
    return words;
}

// These are the words of Python 2: "print" and "exec" are statements there, whereas in Python 3
// they are ordinary function names. "None", "True" and "False" are not entries.
const std::vector<std::string>& PythonResWords() {
    static const std::vector<std::string> words{
        "and",    "assert", "break",  "class", "continue", "def",    "del",
        "elif",   "else",   "except", "exec",  "finally",  "for",    "from",
        "global", "if",     "import", "in",    "is",       "lambda", "not",
        "or",     "pass",   "print",  "raise", "return",   "try",    "while",
    };
    return words;
}

const std::vector<std::string>& PerlResWords() {
    static const std::vector<std::string> words{
        "and",    "cmp",    "continue", "do",  "else",    "elsif",   "eq",     "for",    "foreach",
        "ge",     "goto",   "gt",       "if",  "last",    "le",      "local",  "lt",     "my",
        "ne",     "next",   "not",      "or",  "package", "require", "return", "strict", "sub",
        "switch", "unless", "until",    "use", "while",   "xor",
    };
    return words;
}

// Statement words, type names such as "VARCHAR" and "BLOB", and dialect words such as "GENERATOR"
// share one list. A phrase is found by its parts, "ORDER BY" as "ORDER" and "BY". The order is not
// strictly alphabetical, since "NULL" stands before "LEADING", so a binary search over the list
// would miss entries.
const std::vector<std::string>& SqlResWords() {
    static const std::vector<std::string> words{
        "ACTIVE",    "ALL",        "AFTER",       "ALTER ",     "AND",         "ANY",
        "AS",        "ASC",        "ASCENDING",   "AT",         "AUTO",        "AUTOINC",
        "BASE_NAME", "BEFORE",     "BEGIN",       "BETWEEN",    "BLOB",        "BOOLEAN",
        "BOTH",      "BY",         "BYTES",       "CACHE",      "CAST",        "CHARACTER",
        "CHECK",     "COLUMN",     "COMMIT",      "COMMITTED",  "COMPUTED",    "CONDITIONAL",
        "CONNECT",   "CONSTRAINT", "CONTAINING",  "COUNT",      "CREATE",      "CURRENT",
        "CURSOR",    "DATABASE",   "DATE",        "DEBUG",      "DECIMAL",     "DECLARE",
        "DEFAULT",   "DELETE",     "DESC",        "DESCENDING", "DISTINCT",    "DOMAIN",
        "DO",        "DROP",       "ELSE",        "END",        "ENTRY_POINT", "ESCAPE",
        "EXCEPTION", "EXECUTE",    "EXISTS",      "EXIT",       "EXTERNAL",    "EXTRACT",
        "FILTER",    "FLOAT",      "FOR",         "FOREIGN",    "FROM",        "FULL",
        "FUNCTION",  "GENERATOR",  "GO",          "GRANT",      "GROUP",       "HAVING",
        "IF",        "IN",         "INACTIVE",    "INDEX",      "INNER",       "INSERT",
        "INTEGER",   "INTO",       "IS",          "ISOLATION",  "JOIN",        "KEY",
        "NULL",      "LEADING",    "LEFT",        "LEVEL",      "LIKE",        "MERGE",
        "MONEY",     "NAMES",      "NO",          "NOT",        "NUMERIC",     "OF",
        "ON",        "ONLY",       "OR",          "ORDER",      "OUTER",       "PARAMETER",
        "PASSWORD",  "PIVOT",      "PLAN",        "POSITION",   "PROCEDURE",   "PROTECTED",
        "PRIMARY",   "PRIVILEGES", "READ",        "REFERENCES", "RETAIN",      "RETURNING_VALUES",
        "RETURNS",   "REVOKE",     "RIGHT",       "ROLLBACK",   "SCHEMA",      "SELECT",
        "SET",       "SHARED",     "SHADOW",      "SMALLINT",   "SNAPSHOT",    "SOME",
        "SUSPEND",   "TABLE",      "THEN",        "TIME",       "TIMESTAMP",   "TO",
        "TRAILING",  "TRANSFORM",  "TRANSACTION", "TRIGGER",    "UNCOMMITTED", "UNION",
        "UNIQUE",    "UPDATE",     "USER",        "USING",      "VALUES",      "VARCHAR",
        "VARIABLE",  "VIEW",       "WAIT",        "WHEN",       "WHERE",       "WHILE",
        "WITH",      "WORK",
    };
    return words;
}

// Names as they follow "{$", without the brace or the dollar sign. Long and short forms are
// separate entries, "INCLUDE" beside "I" and "RESOURCE" beside "R". In Pascal the short ones are
// also switches, as in {$I+} and {$R-}, so a match on the name alone does not show that a file is
// meant.
const std::vector<std::string>& DirectiveNames() {
    static const std::vector<std::string> words{
        "DEFINE", "ELSE",    "ENDIF", "I",        "IFDEF", "IFNDEF",
        "IFOPT",  "INCLUDE", "R",     "RESOURCE", "UNDEF",
    };
    return words;
}

}  // namespace koralind::script::tokenizer
