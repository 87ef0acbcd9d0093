/*
 * Checks which unit names the code designers find in the source text of each script language.
 * Languages with line markers and Pascal with its uses clauses are covered by tables, each row
 * giving the lines and the names expected from them. A shared helper hands the lines to a designer
 * and collects the names in an empty list. Separate tests therefore cover what happens to a list
 * that already has entries, where the two kinds of designer differ.
 */
#include "script/tokenizer/code_designers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace koralind::script::tokenizer {
namespace {

using Strings = std::vector<std::string>;

// The designer gets only a pointer to the lines, so they must stay alive until GetUsedUnits has
// returned. A designer that isn't a TStringsCodeDesigner makes the reference cast throw
// std::bad_cast.
Strings UsedUnits(TCodeDesigner& designer, const Strings& lines, bool interfacePart) {
    dynamic_cast<TStringsCodeDesigner&>(designer).SetLines(&lines);
    Strings units;
    designer.GetUsedUnits(units, interfacePart);
    return units;
}

TEST(UsedUnits, LineBasedMarkers) {
    // A marker must start the line in exact case and be followed by a space: " 'USEUNIT Lib2" and
    // a JavaScript marker followed by a tab give nothing. A marker without a usable name still
    // adds an entry, the empty string.
    struct Case {
        const char* name;
        // A factory and not a designer, so that one table can hold different designer types and
        // the loop can make a fresh one for each row.
        std::function<std::unique_ptr<TStringsCodeDesigner>()> make;
        Strings lines;
        Strings units;
    } const cases[] = {
        {"vbscript marker in column 1, case-sensitive",
         [] { return std::make_unique<TVbsCodeDesigner>(); },
         {"'USEUNIT Lib1", " 'USEUNIT Lib2", "'useunit Lib3", "x = 1"},
         {"Lib1"}},
        {"vbscript name ends the line's use",
         [] { return std::make_unique<TVbsCodeDesigner>(); },
         {"'USEUNIT Lib1 ' note", "'USEUNIT C:\\Lib\\Tools.vbs", "'USEUNIT ./lib/part.vbs x"},
         {"Lib1", "C:\\Lib\\Tools.vbs", "./lib/part.vbs"}},
        {"vbscript marker without a name",
         [] { return std::make_unique<TVbsCodeDesigner>(); },
         {"'USEUNIT   ", "'USEUNIT -x"},
         {"", ""}},
        {"javascript",
         [] { return std::make_unique<TJsCodeDesigner>(); },
         {"//USEUNIT Lib1", "// USEUNIT Lib2", "//USEUNIT\tLib3"},
         {"Lib1"}},
        {"python",
         [] { return std::make_unique<TPythonCodeDesigner>(); },
         {"#USEUNIT Lib1", "//USEUNIT Lib2"},
         {"Lib1"}},
        {"perl",
         [] { return std::make_unique<TPerlCodeDesigner>(); },
         {"#USEUNIT Lib1", "#USEUNIT  Lib2\t"},
         {"Lib1", "Lib2"}},
    };
    for (const Case& c : cases) {
        const auto designer = c.make();
        EXPECT_EQ(UsedUnits(*designer, c.lines, true), c.units) << c.name;
    }
}

// Line markers add to the caller's list, so "A" stays in front of "B". The marker is also found
// with interfacePart false.
TEST(UsedUnits, LineBasedListIsAppendedTo) {
    TVbsCodeDesigner designer;
    const Strings lines{"'USEUNIT B"};
    designer.SetLines(&lines);
    Strings units{"A"};
    designer.GetUsedUnits(units, false);
    EXPECT_EQ(units, (Strings{"A", "B"}));
}

TEST(UsedUnits, PascalParts) {
    // Each row is asked for both parts. A program has no implementation units, and a clause
    // without its semicolon runs on, so "begin", "end" and "." are expected as names too.
    struct Case {
        const char* name;
        Strings lines;
        Strings interfaceUnits;
        Strings implementationUnits;
    } const cases[] = {
        {"unit",
         {"unit U;", "interface", "uses A, B;", "implementation", "uses C;", "end."},
         {"A", "B"},
         {"C"}},
        {"unit on one line",
         {"unit U; interface uses A, B; implementation uses C; end."},
         {"A", "B"},
         {"A", "B"}},
        {"program", {"program P; uses A, B; begin end."}, {"A", "B"}, {}},
        {"uses only in a comment or string",
         {"program P; { uses X; } // uses Y;", "const s = 'uses Z;'; begin end."},
         {},
         {}},
        {"comments inside the clause",
         {"program P;", "uses A {comment}, B (* c *);"},
         {"A", "B"},
         {}},
        {"clause without its semicolon",
         {"program P;", "uses A, B", "begin end."},
         {"A", "B", "begin", "end", "."},
         {}},
        {"interface without uses", {"unit U; interface", "implementation uses C; end."}, {}, {"C"}},
        {"unit whose first uses is after implementation",
         {"unit U;", "interface", "implementation", "uses C;"},
         {},
         {"C"}},
    };
    for (const Case& c : cases) {
        TDelphiCodeDesigner designer;
        EXPECT_EQ(UsedUnits(designer, c.lines, true), c.interfaceUnits) << c.name;
        EXPECT_EQ(UsedUnits(designer, c.lines, false), c.implementationUnits) << c.name;
    }
}

// The Pascal designer empties the list first, so "old" is gone. A caller that gathers units from
// several sources must not pass it a list it wants to keep.
TEST(UsedUnits, PascalListIsClearedFirst) {
    TDelphiCodeDesigner designer;
    const Strings lines{"program P; uses A; begin end."};
    designer.SetLines(&lines);
    Strings units{"old"};
    designer.GetUsedUnits(units, true);
    EXPECT_EQ(units, Strings{"A"});
}

}  // namespace
}  // namespace koralind::script::tokenizer
