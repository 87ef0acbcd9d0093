#pragma once

#include "script/tokenizer/strings_parser.h"

namespace koralind::script::tokenizer {

// Python: "#" comments and long strings in three quotes, which may span lines (psString for
// ''', psCString for """).
class TPythonParser : public TStringsParser {
public:
    explicit TPythonParser(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void InitPythonSyntax();

    // Handlers: a "'" or double quote in psNormal, and the rest of a long string in psString /
    // psCString.
    int ParsePythonStrConst();
    int ParsePythonCStrConst();
    int ParsePythonStrConstEnd();
    int ParsePythonCStrConstEnd();
    // The rest of a long string in whichever quote the state says it was opened with.
    int ParseUniPythonStrConstEnd();

private:
    // Reads up to three quote characters in a row that close the long string.
    int ScanLongString(char quote);
};

}  // namespace koralind::script::tokenizer
