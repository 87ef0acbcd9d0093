/*
 * Reads small Pascal texts through TQXIncludeParser and checks what an include directive does to
 * the token stream. The fixture keeps include files in a temporary folder and passes the main text
 * as a string: Write puts a file in place, Read starts the main text, and Rest or Error runs the
 * parser to its end. The tests cover the search for names, positions and depth, look-ahead over
 * the edges of an include, conditional state, and the errors for missing or circular files.
 */
#include "script/tokenizer/include_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "script/tokenizer/parser_error.h"
#include "tests/script/scripter/temp_folder.h"
#include "token_stream.h"

namespace koralind::script::tokenizer {
namespace {

// A scratch folder of include files, and a reader whose main text is taken from there.
class IncludeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The main text gets a file name although SetUp writes no such file. The search for
        // include names, the *.res form and the check for self-inclusion work from this name.
        folder_ = temp_.Path("");
        parser_.SetParsedFileName(folder_ + "main.pas");
    }

    void Write(const std::string& name, const std::string& text) { temp_.Write(name, text); }
    void Read(const std::string& text) {
        // The parser is handed a bare pointer and reads on in later calls, so the text is kept in
        // a member that outlives them.
        main_ = text;
        parser_.SetLinePtr(main_.c_str());
    }
    // Kind and text of each token other than comments, up to the end.
    std::vector<TokenSeen> Rest() {
        std::vector<TokenSeen> tokens;
        while (parser_.NextValidToken() != tokEOF) {
            tokens.push_back({parser_.Token(), parser_.TokenString(), parser_.LinePos(),
                              parser_.TokenCharPos()});
        }
        return tokens;
    }
    // Reads to the end just for the exception text. Exceptions of another type pass through and
    // fail the test.
    std::string Error() {
        try {
            Rest();
        } catch (const EParserError& error) {
            return error.what();
        }
        return "(no error)";
    }

    testing::TTempFolder temp_;
    std::string folder_;
    std::string main_;
    // Declared last and so destroyed first, while the text it points into still exists.
    TQXIncludeParser parser_;
};

TEST_F(IncludeFiles, IncludedTokensFollowTheDirective) {
    Write("part.inc", "b\n  c");
    Read("a\n {$I part.inc} d");
    EXPECT_EQ(Rest(), (std::vector<TokenSeen>{{tokSymbol, "a", 0, 0},
                                              {tokSymbol, "b", 0, 0},
                                              {tokSymbol, "c", 1, 2},
                                              {tokSymbol, "d", 1, 15}}));
    EXPECT_EQ(parser_.IncludeDepth(), 0u);
    // -1 means that no saved state is pending, so passing through an include leaves no save
    // behind.
    EXPECT_EQ(parser_.InternalState(), -1);
}

TEST_F(IncludeFiles, NamesAreFoundInSeveralForms) {
    Write("part.pas", "p");
    Write("Quoted.inc", "q");
    // If the resource were read as source, its two words would show up among the tokens.
    Write("main.res", "not read");
    std::filesystem::create_directory(folder_ + "lib");
    Write("lib/unit1.inc", "u");
    parser_.LoadUnitPaths(folder_ + "none;" + folder_ + "lib");
    EXPECT_EQ(parser_.UnitPaths(), (std::vector<std::string>{folder_ + "none/", folder_ + "lib/"}));
    // The name part is completed to part.pas, the quoted name matches in spite of its case and the
    // note after it, and unit1 comes from the unit path. For *.res the main file's name is used,
    // and other, which has no file, causes no error.
    Read("{$I part}{$INCLUDE 'quoted.INC' note}{$i UNIT1.inc}{$R *.res}{$R other}x");
    std::vector<std::string> texts;
    for (const TokenSeen& token : Rest()) texts.push_back(token.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"p", "q", "u", "x"}));
    std::vector<std::string> listed;
    // The list is in alphabetical order and upper case, not in order of reading. Cutting the
    // folder off by length works because the change of case keeps the length.
    for (const TIncludedFile& file : parser_.InclFiles()) {
        listed.push_back(file.Name.substr(folder_.size()) + (file.IsInclude ? "" : " (R)"));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"LIB/UNIT1.INC", "MAIN.RES (R)", "PART.PAS",
                                                "QUOTED.INC"}));
}

TEST_F(IncludeFiles, ResourceOfTheParsedFileIsListed) {
    Write("main.res", "");
    Read("{$R *.res}");
    Rest();
    ASSERT_EQ(parser_.InclFiles().size(), 1u);
    EXPECT_TRUE(parser_.InclFiles()[0].Name.ends_with("/MAIN.RES"));
}

TEST_F(IncludeFiles, LookAheadAtTheLastTokenOfAnInclude) {
    Write("p.inc", "b");
    Read("a {$I p.inc} c");
    parser_.NextValidToken();
    parser_.NextValidToken();
    EXPECT_EQ(parser_.TokenString(), "b");
    std::string peeked;
    // To find c the peek has to run off the end of p.inc. The depth must still be 1 afterwards,
    // and falls to 0 with the real read.
    EXPECT_EQ(parser_.PeekValidTokenStr(peeked), tokSymbol);
    EXPECT_EQ(peeked, "c");
    EXPECT_EQ(parser_.TokenString(), "b");
    EXPECT_EQ(parser_.IncludeDepth(), 1u);
    EXPECT_EQ(parser_.NextValidToken(), tokSymbol);
    EXPECT_EQ(parser_.TokenString(), "c");
    EXPECT_EQ(parser_.IncludeDepth(), 0u);
    EXPECT_EQ(parser_.NextValidToken(), tokEOF);
    EXPECT_EQ(parser_.InternalState(), -1);
}

TEST_F(IncludeFiles, LookAheadAcrossTheEndsOfNestedIncludes) {
    Write("a.inc", "x {$I b.inc}");
    Write("b.inc", "y");
    Read("{$I a.inc} z");
    parser_.NextValidToken();
    parser_.NextValidToken();
    EXPECT_EQ(parser_.TokenString(), "y");
    EXPECT_EQ(parser_.IncludeDepth(), 2u);
    // The token y ends both b.inc and a.inc, so one step closes two includes and the save has to
    // bring both back.
    parser_.PushState();
    EXPECT_EQ(parser_.NextValidToken(), tokSymbol);
    EXPECT_EQ(parser_.TokenString(), "z");
    EXPECT_EQ(parser_.IncludeDepth(), 0u);
    parser_.PopState();
    EXPECT_EQ(parser_.TokenString(), "y");
    EXPECT_EQ(parser_.IncludeDepth(), 2u);
    EXPECT_EQ(Rest(), (std::vector<TokenSeen>{{tokSymbol, "z"}}));
}

TEST_F(IncludeFiles, LookAheadIntoAnIncludeIsUndone) {
    Write("p.inc", "b");
    Read("a {$I p.inc} c");
    parser_.NextValidToken();
    parser_.PushState();
    parser_.NextValidToken();
    EXPECT_EQ(parser_.TokenString(), "b");
    parser_.PopState();
    EXPECT_EQ(parser_.IncludeDepth(), 0u);
    EXPECT_EQ(parser_.TokenString(), "a");
    // PushState returns a number that SetInternalState can go back to, as another way to undo
    // besides PopState.
    const int save = parser_.PushState();
    parser_.NextValidToken();
    parser_.SetInternalState(save);
    EXPECT_EQ(parser_.IncludeDepth(), 0u);
    EXPECT_EQ(Rest(), (std::vector<TokenSeen>{{tokSymbol, "b"}, {tokSymbol, "c"}}));
}

TEST_F(IncludeFiles, MissingIncludes) {
    Read("a\n{$I nothere.inc}b");
    // Line and Char in messages count from 1, unlike token positions, and here point at the start
    // of the directive.
    EXPECT_EQ(Error(), "File nothere.inc not found at Line:2, Char:1. ");

    TQXIncludeParser cancelling;
    int asked = 0;
    cancelling.OnFileConfirm = [&](std::string& name, bool& cancel) {
        EXPECT_EQ(name, "nothere.inc");
        ++asked;
        // Cancelling drops the directive without an error, and reading goes on with b.
        cancel = true;
    };
    cancelling.SetLinePtr("{$I nothere.inc}b");
    EXPECT_EQ(ReadAll(cancelling).back().text, "b");
    EXPECT_EQ(asked, 1);
}

TEST_F(IncludeFiles, FileConfirmMayNameAnotherFile) {
    Write("real.inc", "r");
    parser_.OnFileConfirm = [&](std::string& name, bool& cancel) {
        EXPECT_FALSE(cancel);
        name = folder_ + "real.inc";
    };
    Read("{$I wrong}b");
    EXPECT_EQ(Rest(), (std::vector<TokenSeen>{{tokSymbol, "r"}, {tokSymbol, "b"}}));
}

TEST_F(IncludeFiles, AnIncludeThatIncludesItselfIsRefused) {
    Write("self.inc", "a {$I self.inc}");
    Read("{$I self.inc}");
    EXPECT_EQ(Error(), "File " + folder_ + "self.inc includes itself at Line:1, Char:3. ");

    Write("one.inc", "{$I two.inc}");
    Write("two.inc", "{$I one.inc}");
    Read("{$I one.inc}");
    // The refused directive is the one in two.inc, because one.inc is still open at that point;
    // Line and Char refer to two.inc.
    EXPECT_EQ(Error(), "File " + folder_ + "one.inc includes itself at Line:1, Char:1. ");

    // The main text counts as open under the name from SetUp, though it was passed as a string.
    Read("{$I main.pas}");
    Write("main.pas", "x");
    EXPECT_EQ(Error(), "File " + folder_ + "main.pas includes itself at Line:1, Char:1. ");
}

TEST_F(IncludeFiles, ConditionalStateEndsWithTheInclude) {
    Write("open.inc", "{$IFDEF NO} hidden {$DEFINE INNER}");
    Write("defines.inc", "{$DEFINE INNER}");
    // The open IFDEF ends with its file, so a is kept. Defines outlive their file: INNER from
    // defines.inc makes b visible.
    Read("{$I open.inc} a {$I defines.inc}{$IFDEF INNER} b {$ENDIF}");
    EXPECT_EQ(Rest(), (std::vector<TokenSeen>{{tokSymbol, "a"}, {tokSymbol, "b"}}));
    EXPECT_EQ(parser_.IfDefLevel(), -1);
}

TEST_F(IncludeFiles, NestingLimitCountsAcrossIncludes) {
    std::string opened;
    // Opens 31 levels. The first line of deeper.inc makes 32, which is allowed, and its second
    // line fails as the 33rd.
    for (int i = 0; i < MaxIfDefLevel - 1; ++i) opened += "{$IFDEF WIN32}";
    Write("deeper.inc", "{$IFDEF WIN32}\n{$IFDEF WIN32}");
    Read(opened + "{$I deeper.inc}");
    EXPECT_EQ(Error(),
              "Only 32 nested levels of compiler directives are allowed at Line:2, Char:9. ");
}

TEST_F(IncludeFiles, IncludeFromAStream) {
    Read("a");
    parser_.NextToken();
    platform::TMemoryStream stream;
    const std::string text = "s t";
    stream.WriteBuffer(text.data(), text.size());
    // The stream is not rewound after the write, yet its whole content is expected.
    parser_.AddIncludeStream(stream);
    EXPECT_EQ(Rest(), (std::vector<TokenSeen>{{tokSymbol, "s"}, {tokSymbol, "t"}}));
}

}  // namespace
}  // namespace koralind::script::tokenizer
