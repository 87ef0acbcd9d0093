/*
 * Puts the tokenizer classes, with their methods, properties, event types and constants, and a few
 * file and text routines into the script registry, so that a script can drive a tokenizer as an
 * object. An entry is mostly a small lambda that checks its arguments, calls the tokenizer and
 * returns a plain value; word and path lists cross over as one text with a line per item. The
 * helper templates near the top wrap the registry calls, and those for records, routines, methods
 * and constants also count what was registered in one shared object. RegisterParserUnitBindings
 * runs the groups one after another, behind a once flag.
 */
#include "script/bindings/parser_unit_bindings.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/class_info_builder.h"
#include "platform/directory_search.h"
#include "platform/file_stream.h"
#include "platform/stream.h"
#include "platform/text_compare.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"  // completes the wrapper type record_wrapper.h converts
#include "script/record_wrapper.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/script_files.h"
#include "script/tokenizer/char_set_definition.h"
#include "script/tokenizer/char_sets.h"
#include "script/tokenizer/conditional_text.h"
#include "script/tokenizer/id_string_convert.h"
#include "script/tokenizer/include_parser.h"
#include "script/tokenizer/language_parsers.h"
#include "script/tokenizer/perl_parser.h"
#include "script/tokenizer/python_parser.h"
#include "script/tokenizer/unit_interface.h"
#include "script/tokenizer/unresourced_strings.h"
#include "script/tokenizer/word_lists.h"

namespace koralind::script {
namespace {

namespace tk = tokenizer;
using platform::Variant;

// ---- The record of include-stack operations ----------------------------------------------------

class TQXOperationStorageWrapper : public TRecordWrapperOf<tk::TQXOperationStorage> {
public:
    // The class info is a local static, built on the first call and kept for the rest of the
    // program, so its address stays the same for whoever holds it. The parent is
    // TQXRecordWrapper's info, and Operation is the one field added to it.
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<TQXOperationStorageWrapper>(
                "__TQXOperationStorage__Wrapper", &TQXRecordWrapper::StaticClassInfo())
                .Integer(
                    "Operation",
                    [](const TQXOperationStorageWrapper& w) { return w.Record().Operation; },
                    [](TQXOperationStorageWrapper& w, std::int32_t value) {
                        // The write goes through Record(), so it changes the record the wrapper
                        // holds and the getter above sees it at once.
                        w.Record().Operation = value;
                    })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// ---- Entries kept --------------------------------------------------------------------------

TParserUnitEntryCounts& Counts() {
    // A local static exists from the first call on, so the counters do not depend on the order in
    // which globals are set up. The increments take no lock; they happen inside the call_once of
    // RegisterParserUnitBindings.
    static TParserUnitEntryCounts counts;
    return counts;
}

// The pointer is only compared with null and never followed, which lets the registry's different
// entry types share this one function. A null entry leaves the counter alone, so a count can be
// lower than the number of registration calls made.
void Keep(std::size_t& count, const void* entry) {
    if (entry != nullptr) ++count;
}

// ---- Conversions ---------------------------------------------------------------------------

template <typename C>
C& Self(const TInstance& instance) {
    // The next line dereferences the object, so an instance without one has to be turned away
    // first. CheckedCast then makes sure the object is a C before a property accessor touches it.
    if (instance.Object == nullptr) throw platform::EInvalidCast();
    return platform::CheckedCast<C>(*instance.Object);
}

// A character argument: the first character of the text given.
char FirstChar(const std::string& text) {
    // front() on an empty string is undefined, so empty text is refused as a wrong argument. Of
    // 'abc' only 'a' is used, and of a multi-byte UTF-8 character only its first byte.
    if (text.empty()) RaiseParamTypeMismatch();
    return text.front();
}

// ---- Registration helpers ------------------------------------------------------------------

template <typename C, typename F>
void Method(const char* name, F code) {
    // C alone decides which script class gets the method, and the lambda's first parameter must be
    // the matching C&. The counter moves only if the registry returned an entry.
    Keep(Counts().Methods, RegisterMethod(C::StaticClassInfo(), name, std::move(code)));
}

// A character handler called from a script: nothing to read at the end of the text, where a
// handler would look past the terminating 0.
template <typename C>
void Handler(const char* name, int (C::*handler)()) {
    // The member pointer is captured by value, so the lambda does not depend on this call's stack.
    // Both returns must have the same type for the result type to be deduced, so tokEOF has to be
    // an int just as the handler's result is.
    Method<C>(name, [handler](C& self) {
        if (*self.SourcePtr() == 0) return tk::tokEOF;
        return (self.*handler)();
    });
}

// Reads a property through get, whose result must be something a Variant can be built from.
// Properties do not go through Keep, so they do not show up in the entry counts.
template <typename C, typename Get>
void ReadOnly(const char* name, Get get) {
    // The null in the setter's place is what makes the property read-only; index arguments are
    // ignored by the getter.
    RegisterProperty(
        &C::StaticClassInfo(), name,
        [get](const TInstance& instance, TArgs, Variant& result) {
            result = Variant(get(Self<C>(instance)));
        },
        nullptr);
}

// Same reading side as ReadOnly, plus a setter. The setter passes the raw Variant on, so each set
// lambda chooses the conversion (VarToInteger, VarToStr, VarToBoolean) that fits its property.
template <typename C, typename Get, typename Set>
void ReadWrite(const char* name, Get get, Set set) {
    RegisterProperty(
        &C::StaticClassInfo(), name,
        [get](const TInstance& instance, TArgs, Variant& result) {
            result = Variant(get(Self<C>(instance)));
        },
        [set](const TInstance& instance, TArgs params) {
            // The new value is the first parameter, so the list must not be empty when params[0]
            // is read.
            if (params.empty()) RaiseBadParamCount();
            set(Self<C>(instance), params[0]);
        });
}

// The name is a std::string and not a const char* because the reserved-word constants build theirs
// by joining a prefix and a word.
void Constant(const std::string& name, const Variant& value) {
    Keep(Counts().Constants, RegisterConst(name, value));
}

// ---- The unit ------------------------------------------------------------------------------

void RegisterRecords() {
    // Scripts know the record as TQXOperationStorage, while the class info of its wrapper carries
    // the longer __TQXOperationStorage__Wrapper. The two names are separate, and changing one does
    // not change the other.
    Keep(Counts().Records, RegisterRWProc<TQXOperationStorageWrapper>("TQXOperationStorage"));
}

// Registers a routine that belongs to no class: the null class pointer is what sets it apart from
// the entries made by Method.
template <typename F>
void Routine(const char* name, F code) {
    Keep(Counts().Routines, RegisterProc(nullptr, name, TMethodKind::mtProc, std::move(code)));
}

// The four routines below that read a file all come through here, so a change in how a file is
// found or read reaches all of them.
std::string ReadTextFile(const std::string& fileName) {
    return ReadScriptFile("", fileName);
}

// fmCreate starts a new file, so earlier contents under the same name are replaced, not appended
// to.
void WriteTextFile(const std::string& fileName, const std::string& text) {
    platform::TFileStream file(fileName, platform::fmCreate);
    // With empty text there is nothing to write, but the file has already been created and stays
    // behind with length 0.
    if (!text.empty()) file.WriteBuffer(text.data(), text.size());
}

// The ".int" file beside a unit: its name with the extension replaced.
std::string InterfaceFileName(const std::string& unitFile) {
    // The last slash is needed to tell an extension from a dot in a folder name. In 'src/main.pas'
    // the slash is at 3 and the dot at 8, so the result is 'src/main.int'. In 'dir.v2/unit' the
    // dot at 3 comes before the slash at 6, so nothing is cut and the result is 'dir.v2/unit.int'.
    const std::size_t slash = unitFile.rfind('/');
    const std::size_t dot = unitFile.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    // Only the last extension goes: 'a.b.pas' becomes 'a.b.int'.
    return (hasExtension ? unitFile.substr(0, dot) : unitFile) + ".int";
}

void RegisterRoutines() {
    Routine("GetFloatFromString",
            [](const std::string& text) { return tk::GetFloatFromString(text); });
    // Registers the tokenizers with a development environment's palette: there is none here.
    Routine("Register", [] {});
    // The characters of the set, in code order.
    Routine("ParseCharSetDef", [](const std::string& definition) {
        // The set is expanded into a string that holds each member once, in ascending code order,
        // whatever order the definition used: a set of c and a comes back as 'ac'.
        const tk::CharSet set = tk::ParseCharSetDef(definition);
        std::string members;
        // The counter is a plain unsigned because an unsigned char would wrap from 255 to 0 and
        // the loop would never end.
        for (unsigned c = 0; c < 256; ++c) {
            // Code 0 can be a member too; std::string stores it like any other character, so the
            // result may contain a zero byte.
            if (set.Contains(static_cast<unsigned char>(c))) members += static_cast<char>(c);
        }
        return members;
    });
    // Defines: the defined symbols, one per line.
    Routine("QXRemoveIfDefs", [](const std::string& text, const std::string& defines) {
        return tk::RemoveIfDefs(text, SplitLines(defines));
    });
    Routine("LoadAndParseIfDefs", [](const std::string& fileName, const std::string& defines) {
        return tk::RemoveIfDefs(ReadTextFile(fileName), SplitLines(defines));
    });
    Routine("CreateIntFile", [](const std::string& unitFile, const std::string& intFile) {
        // Both arguments are worked out before WriteTextFile opens its file, so a unit that cannot
        // be read leaves an existing output file untouched. An empty intFile selects the name
        // beside the unit: 'src/main.pas' writes 'src/main.int'.
        WriteTextFile(intFile.empty() ? InterfaceFileName(unitFile) : intFile,
                      tk::UnitInterfaceText(ReadTextFile(unitFile)));
    });
    // An ".int" file beside every ".pas" unit directly in the folder; the number made.
    Routine("CreateINTsForDir", [](const std::string& folder) {
        std::int32_t made = 0;
        // 'units' becomes 'units/', and 'units/' stays as it is. An empty folder stays empty,
        // since adding a slash would turn relative names into paths from the root.
        const std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
        for (const std::string& name : platform::ListRegularFiles(folder)) {
            // The length test must come first: for a three-character name size() - 4 would wrap to
            // a huge unsigned number and substr would throw. SameText ignores case, so 'MAIN.PAS'
            // is taken as well.
            if (name.size() < 4 || !platform::SameText(name.substr(name.size() - 4), ".pas"))
                continue;
            const std::string unitFile = prefix + name;
            // An exception from one unit ends the whole run: the files written so far remain,
            // later units are not reached, and the script gets no count.
            WriteTextFile(InterfaceFileName(unitFile),
                          tk::UnitInterfaceText(ReadTextFile(unitFile)));
            // Counted after the write, so only finished files are included.
            ++made;
        }
        return made;
    });
    // One line per literal: the file, the 1-based line in parentheses, the literal as written.
    Routine("SearchNotResourcedStrings", [](const std::string& fileName) {
        std::vector<std::string> lines;
        for (const tk::TUnresourcedString& found :
             tk::FindUnresourcedStrings(ReadTextFile(fileName))) {
            lines.push_back(fileName + "(" + std::to_string(found.Line) + "): " + found.Literal);
        }
        return LinesText(lines);
    });
}

// Registers the methods of the common parser class. The parameter types of each lambda form the
// script signature: a non-const reference such as text or piece carries a value back to the
// script, while a const reference is input only.
void RegisterEngineMethods() {
    using P = tk::TCustomQXParser;
    Method<P>("GetErrorDesc", [](P& self) { return self.GetErrorDesc(); });
    Method<P>("DoGetColorData", [](P& self, std::int32_t kind, const std::string& text,
                                   std::string& piece) { self.DoGetColorData(kind, text, piece); });
    Method<P>("SetLinePos", [](P& self, std::int32_t line) { self.SetLinePos(line); });
    Method<P>("InitCommon", [](P& self) { self.InitCommon(); });
    Method<P>("UpdateLinePtr", [](P& self) { self.UpdateLinePtr(); });
    Method<P>("TokenDataToState", [](P& self, tk::TTokenData* data) {
        // A script can pass nil for the token data, but the engine takes a reference, so null is
        // refused before it is dereferenced. StateToTokenData below needs the same check.
        if (data == nullptr) RaiseParamTypeMismatch();
        self.TokenDataToState(*data);
    });
    Method<P>("StateToTokenData", [](P& self, tk::TTokenData* data) {
        if (data == nullptr) RaiseParamTypeMismatch();
        self.StateToTokenData(*data);
    });
    Method<P>("UpdateSettings", [](P& self) { self.UpdateSettings(); });
    Handler<P>("ParseComment", &P::ParseComment);
    Method<P>("GetErrorPoint", [](P& self) {
        // The two coordinates reach the script as a two-element array, column first and line
        // second. Scripts read them by position, so the order must stay.
        const tk::TErrorPoint point = self.GetErrorPoint();
        return platform::VarArrayOf({Variant(point.Column), Variant(point.Line)});
    });
    // The text comes back through the parameter and not as a result, unlike GetErrorDesc above.
    Method<P>("TokenString", [](P& self, std::string& text) { text = self.TokenString(); });
    Method<P>("NextToken", [](P& self) { return self.NextToken(); });
    Method<P>("ErrorFmt", [](P& self, const std::string& fmt, std::vector<Variant> args) {
        std::vector<std::string> texts;
        // ErrorFmt works on texts, so each argument is converted with VarToStr first: the number 5
        // arrives as '5'.
        for (const Variant& arg : args) texts.push_back(platform::VarToStr(arg));
        self.ErrorFmt(fmt, texts);
    });
    Method<P>("Error", [](P& self, const std::string& message) { self.Error(message); });
    // Characters arrive as text in this and the other character methods, and FirstChar raises on
    // empty text before the engine is called, so a bad argument leaves the parser's position
    // alone.
    Method<P>("CheckChar", [](P& self, const std::string& c) { self.CheckChar(FirstChar(c)); });
    Method<P>("CheckNextChar",
              [](P& self, const std::string& c) { self.CheckNextChar(FirstChar(c)); });
    Method<P>("CheckResWord", [](P& self, std::int32_t id) { self.CheckResWord(id); });
    Method<P>("CheckNextResWord", [](P& self, std::int32_t id) { self.CheckNextResWord(id); });
    Method<P>("SkipToResWord", [](P& self, std::int32_t id) { return self.SkipToResWord(id); });
    Method<P>("SkipToChar",
              [](P& self, const std::string& c) { return self.SkipToChar(FirstChar(c)); });
    Method<P>("NextValidTokenStr",
              [](P& self, std::string& text) { return self.NextValidTokenStr(text); });
    Method<P>("PeekValidTokenStr",
              [](P& self, std::string& text) { return self.PeekValidTokenStr(text); });
    Method<P>("ParserEOF", [](P& self) { return self.ParserEOF(); });
    Method<P>("NextTokenStr", [](P& self, std::string& text) { return self.NextTokenStr(text); });
    Method<P>("PeekTokenStr", [](P& self, std::string& text) { return self.PeekTokenStr(text); });
    Method<P>("PeekToken", [](P& self) { return self.PeekToken(); });
    Method<P>("SkipTokens", [](P& self, std::int32_t count) { return self.SkipTokens(count); });
    Method<P>("IsTokenResWord", [](P& self, std::int32_t id) { return self.IsTokenResWord(id); });
    Method<P>("IsPeekTokenResWord",
              [](P& self, std::int32_t id) { return self.IsPeekTokenResWord(id); });
    Method<P>("IsTokenChar",
              [](P& self, const std::string& c) { return self.IsTokenChar(FirstChar(c)); });
    Method<P>("IsNextTokenChar",
              [](P& self, const std::string& c) { return self.IsNextTokenChar(FirstChar(c)); });
    Method<P>("IsNextTokenResWord",
              [](P& self, std::int32_t id) { return self.IsNextTokenResWord(id); });
    Method<P>("InitJScrSyntax", [](P& self) { self.InitJScrSyntax(); });
    Method<P>("InitCSyntax", [](P& self) { self.InitCSyntax(); });
    Method<P>("InitCppSyntax", [](P& self) { self.InitCppSyntax(); });
    Method<P>("InitJSSyntax", [](P& self) { self.InitJSSyntax(); });
    Method<P>("InitVBSyntax", [](P& self) { self.InitVBSyntax(); });
    Method<P>("InitDelphiSyntax", [](P& self) { self.InitDelphiSyntax(); });
    Method<P>("InitDFMSyntax", [](P& self) { self.InitDFMSyntax(); });
    Method<P>("NextValidToken", [](P& self) { return self.NextValidToken(); });
    Method<P>("SimpleNextToken", [](P& self) { return self.SimpleNextToken(); });
    Method<P>("PushState", [](P& self) { return self.PushState(); });
    Method<P>("PopState", [](P& self) { return self.PopState(); });
    Method<P>("SoftPushState", [](P& self) { return self.SoftPushState(); });
    Method<P>("SoftPopState", [](P& self) { return self.SoftPopState(); });
}

void RegisterLanguageMethods() {
    using I = tk::TQXIncludeParser;
    Method<I>("GetParsedFileName", [](I& self) { return self.GetParsedFileName(); });
    // Both parameters are references, so a script can see a changed name as well as the cancel
    // flag after the call.
    Method<I>("DoFileConfirm",
              [](I& self, std::string& name, bool& cancel) { self.DoFileConfirm(name, cancel); });
    Method<I>("AddIncludeFile", [](I& self, const std::string& name, bool isInclude) {
        self.AddIncludeFile(name, isInclude);
    });
    Method<I>("AddIncludeStream", [](I& self, platform::TStream* stream) {
        // AddIncludeStream takes a reference, so a nil stream has to be refused here. The binding
        // neither keeps nor frees the stream itself.
        if (stream == nullptr) RaiseParamTypeMismatch();
        self.AddIncludeStream(*stream);
    });
    Method<I>("LoadUnitPaths",
              [](I& self, const std::string& paths) { self.LoadUnitPaths(paths); });
    Method<tk::THTMLParser>("InitHTMLSyntax", [](tk::THTMLParser& self) { self.InitHTMLSyntax(); });
    Method<tk::TModuleParser>("ParseIncludeFile",
                              [](tk::TModuleParser& self, const std::string& name, bool isInclude) {
                                  self.ParseIncludeFile(name, isInclude);
                              });
    Method<tk::TPerlParser>("InitPerlSyntax", [](tk::TPerlParser& self) { self.InitPerlSyntax(); });
    using Py = tk::TPythonParser;
    Method<Py>("InitPythonSyntax", [](Py& self) { self.InitPythonSyntax(); });
    // The Python string handlers go through Handler and not Method, which gives each of them the
    // check for the end of the text before it runs.
    Handler<Py>("ParsePythonStrConstEnd", &Py::ParsePythonStrConstEnd);
    Handler<Py>("ParseUniPythonStrConstEnd", &Py::ParseUniPythonStrConstEnd);
    Handler<Py>("ParsePythonCStrConstEnd", &Py::ParsePythonCStrConstEnd);
    Handler<Py>("ParsePythonStrConst", &Py::ParsePythonStrConst);
    Handler<Py>("ParsePythonCStrConst", &Py::ParsePythonCStrConst);
    Method<tk::TSqlParser>("InitSqlSyntax", [](tk::TSqlParser& self) { self.InitSqlSyntax(); });
    Method<tk::TStringsParser>("ResetParser", [](tk::TStringsParser& self) { self.ResetParser(); });
    Method<tk::TTokenData>("ProcessSinglePop",
                           [](tk::TTokenData& self) { self.ProcessSinglePop(); });
    // Scripts hold no include buffers: they may record only the opening of an include, whose
    // undoing takes no buffer.
    Method<tk::TQXIncludeTokenData>("AddOperation",
                                    [](tk::TQXIncludeTokenData& self, std::int32_t operation) {
                                        if (operation != tk::soAdd) {
                                            // Thrown before AddOperation is called, so a refused
                                            // number leaves the operation list as it was.
                                            throw EScriptError("Invalid include operation");
                                        }
                                        self.AddOperation(operation, nullptr);
                                    });
    using C = tk::TQXIDStringConvert;
    // A constructor has no object to work on yet, so it bypasses Method, which expects a C&, and
    // is counted among the methods by hand. The class info passed in is ignored: a plain C is made
    // each time. The lambda keeps no pointer to it, so freeing it is up to the receiver.
    Keep(Counts().Methods, RegisterProc(&C::StaticClassInfo(), "Create", TMethodKind::mtConstructor,
                                        [](const platform::TClassInfo&) { return new C(); }));
    Method<C>("IDToString", [](C& self, std::int32_t id) { return self.IDToString(id); });
    Method<C>("StringToID", [](C& self, const std::string& word) { return self.StringToID(word); });
}

void RegisterEventTypes() {
    // The template argument supplies the handler's signature and the string the name scripts use
    // for it. TParseProc, below, takes nothing and returns an integer, the same shape as the
    // character handlers.
    RegisterEventType<tk::TQXIncludeParser::TQXFileConfirm>("TQXFileConfirm");
    RegisterEventType<std::function<std::int32_t()>>("TParseProc");
}

void RegisterClasses() {
    // The list holds pointers to the same class infos that the method and property entries are
    // registered under. A tokenizer class added to the bindings needs its line here as well as its
    // members in the other groups.
    RegisterClassList({
        &tk::TCParser::StaticClassInfo(),
        &tk::TCPPParser::StaticClassInfo(),
        &tk::TCustomQXParser::StaticClassInfo(),
        &tk::TQXIncludeParser::StaticClassInfo(),
        &tk::TQXIncludeTokenData::StaticClassInfo(),
        &tk::TQXIDStringConvert::StaticClassInfo(),
        &tk::TDelphiParser::StaticClassInfo(),
        &tk::TDFMParser::StaticClassInfo(),
        &tk::THTMLParser::StaticClassInfo(),
        &tk::TJavaScriptParser::StaticClassInfo(),
        &tk::TModuleParser::StaticClassInfo(),
        &tk::TPerlParser::StaticClassInfo(),
        &tk::TPythonParser::StaticClassInfo(),
        &tk::TSqlParser::StaticClassInfo(),
        &tk::TStringsParser::StaticClassInfo(),
        &tk::TTokenData::StaticClassInfo(),
        &tk::TVBScriptParser::StaticClassInfo(),
    });
}

void RegisterConstants() {
    Constant("SErrCharSetDef", Variant(tk::SErrCharSetDef));
    Constant("SErrStringsNotSet", Variant(tk::SErrStringsNotSet));
    Constant("MaxIfDefLevel", Variant(tk::MaxIfDefLevel));
    // Word counts and sizes share one table, as each is a plain int; the string is the name a
    // script writes, so renaming the C++ constant need not change it.
    const std::pair<const char*, int> numbers[] = {
        {"cMaxDelphiResWords", tk::cMaxDelphiResWords},
        {"cMaxDFMResWords", tk::cMaxDFMResWords},
        {"cMaxVBScrResWords", tk::cMaxVBScrResWords},
        {"cMaxJScrResWords", tk::cMaxJScrResWords},
        {"SqlWordsNum", tk::SqlWordsNum},
        {"cMaxPerlScrResWords", tk::cMaxPerlScrResWords},
        {"cMaxCppResWords", tk::cMaxCppResWords},
        {"cMaxCResWords", tk::cMaxCResWords},
        {"cMaxPythonResWords", tk::cMaxPythonResWords},
        {"cDirectivesNum", tk::cDirectivesNum},
        {"cCppSuffixesSize", tk::cCppSuffixesSize},
    };
    for (const auto& [name, value] : numbers) Constant(name, Variant(value));
    const auto& directives = tk::DirectiveNames();
    for (std::size_t i = 0; i < directives.size(); ++i) {
        // A directive's number is its place in the list, starting at 0, so inserting or reordering
        // names there changes the values scripts see.
        Constant("IDD_" + directives[i], Variant(static_cast<std::int32_t>(i)));
    }
    // Pointers avoid copying the word lists. The prefix keeps equal words of different languages
    // apart, since a word may be reserved in more than one of them.
    const std::pair<const char*, const std::vector<std::string>*> idLists[] = {
        {"ID_", &tk::PascalResWords()},
        {"IDJ_", &tk::JavaScriptResWords()},
        {"IDPerl_", &tk::PerlResWords()},
    };
    for (const auto& [prefix, words] : idLists) {
        for (std::size_t i = 0; i < words->size(); ++i) {
            // Numbering starts again at 0 for each list: the third Pascal word becomes ID_ plus
            // that word with the value 2, and the third JavaScript word also has 2, under IDJ_.
            Constant(prefix + (*words)[i], Variant(static_cast<std::int32_t>(i)));
        }
    }
    const std::pair<const char*, tk::CharSet> sets[] = {
        {"cAnyChar", tk::cAnyChar},
        {"cFirstIdentChar", tk::cFirstIdentChar},
        {"cOtherIdentChars", tk::cOtherIdentChars},
        {"cHexDigit", tk::cHexDigit},
        {"cDigit", tk::cDigit},
        {"cFloatDigit", tk::cFloatDigit},
        {"cWhiteChar", tk::cWhiteChar},
        {"cOtherWhiteChar", tk::cOtherWhiteChar},
        {"cFirstAsmIdentChar", tk::cFirstAsmIdentChar},
        {"cValidChar", tk::cValidChar},
    };
    // A set reaches scripts as the one value LowBits() returns, not as a string of characters like
    // the result of ParseCharSetDef.
    for (const auto& [name, set] : sets) Constant(name, Variant(set.LowBits()));
    const char* tokens[] = {"tokNone",      "tokEOF",          "tokString",    "tokComment",
                            "tokSymbol",    "tokInteger",      "tokFloat",     "tokResWord",
                            "tokWhiteChar", "tokPreProcessor", "tokAssembler", "tokHtmlTag",
                            "tokHtmlParam"};
    // The value is the position less one: tokNone is -1, tokEOF 0, tokString 1 and so on up to
    // tokHtmlParam with 11. The order of the names must therefore match the tokenizer's own token
    // values, which NextToken and the handlers return. The bound 13 is the number of names and has
    // to change with them.
    for (int i = 0; i < 13; ++i) Constant(tokens[i], Variant(static_cast<std::int32_t>(i - 1)));
    const char* states[] = {"psNormal", "psComment",    "psComment2",    "psHtmlTag",
                            "psAsm",    "psAsmComment", "psAsmCComment", "psAsmComment2",
                            "psString", "psCString",    "psDefine",      "psPerlLongString"};
    // States count from 0: psNormal is 0 and psPerlLongString 11. The bound comes from the
    // tokenizer while the names are listed here, so a state added there needs a name here, or the
    // loop reads past the array.
    for (int i = 0; i < tk::kParserStateCount; ++i) {
        Constant(states[i], Variant(static_cast<std::int32_t>(i)));
    }
    Constant("soAdd", Variant(tk::soAdd));
    Constant("soRelease", Variant(tk::soRelease));
    Constant("HASHSIZE", Variant(tk::HASHSIZE));
}

// Properties that are not published: positions, lists and the conditional state.
void RegisterEngineProperties() {
    using P = tk::TCustomQXParser;
    // A script cannot hold a pointer into the text, so it gets a copy of everything from that
    // point to the terminating 0, not just the current token.
    ReadOnly<P>("TokenPtr", [](P& self) { return std::string(self.TokenPtr()); });
    // At the end of the text this is an empty string, the same condition on which Handler returns
    // tokEOF.
    ReadOnly<P>("SourcePtr", [](P& self) { return std::string(self.SourcePtr()); });
    // A script's text does not outlive the call, so the tokenizer reads its own copy.
    ReadWrite<P>(
        "LinePtr", [](P& self) { return std::string(self.LinePtr()); },
        [](P& self, const Variant& v) { self.SetLinePtrCopy(platform::VarToStr(v)); });
    ReadWrite<P>(
        "ParserState", [](P& self) { return self.ParserState(); },
        [](P& self, const Variant& v) { self.SetParserState(platform::VarToInteger(v)); });
    ReadOnly<P>("Token", [](P& self) { return self.Token(); });
    ReadOnly<P>("ResWordID", [](P& self) { return self.ResWordID(); });
    ReadOnly<P>("SortedResWords", [](P& self) { return LinesText(self.SortedResWords()); });
    ReadWrite<P>(
        "InternalState", [](P& self) { return self.InternalState(); },
        [](P& self, const Variant& v) { self.SetInternalState(platform::VarToInteger(v)); });
    ReadWrite<P>(
        "CharPos", [](P& self) { return self.CharPos(); },
        [](P& self, const Variant& v) { self.SetCharPos(platform::VarToInteger(v)); });
    ReadWrite<P>(
        "TokenCharPos", [](P& self) { return self.TokenCharPos(); },
        [](P& self, const Variant& v) { self.SetTokenCharPos(platform::VarToInteger(v)); });
    // Assigning the property and calling the SetLinePos method lead to the same setter.
    ReadWrite<P>(
        "LinePos", [](P& self) { return self.LinePos(); },
        [](P& self, const Variant& v) { self.SetLinePos(platform::VarToInteger(v)); });
    // The list is read and written as a whole, one word per line. Changing the text a script has
    // read does nothing to the parser until it is assigned back.
    ReadWrite<P>(
        "ResWords", [](P& self) { return LinesText(self.ResWords()); },
        [](P& self, const Variant& v) { self.SetResWords(SplitLines(platform::VarToStr(v))); });
    ReadOnly<P>("UnterminatedString", [](P& self) { return self.UnterminatedString(); });
    ReadWrite<P>(
        "CaseSensitive", [](P& self) { return self.CaseSensitive(); },
        [](P& self, const Variant& v) { self.SetCaseSensitive(platform::VarToBoolean(v)); });
}

void RegisterLanguageProperties() {
    using I = tk::TQXIncludeParser;
    ReadWrite<I>(
        "ParsedFileName", [](I& self) { return self.ParsedFileName(); },
        [](I& self, const Variant& v) { self.SetParsedFileName(platform::VarToStr(v)); });
    // The list is replaced through the reference UnitPaths() returns, so paths set earlier are
    // dropped.
    ReadWrite<I>(
        "UnitPaths", [](I& self) { return LinesText(self.UnitPaths()); },
        [](I& self, const Variant& v) { self.UnitPaths() = SplitLines(platform::VarToStr(v)); });
    ReadOnly<I>("InclFiles", [](I& self) {
        std::vector<std::string> names;
        // Only the names are passed on; whatever else an included file's entry holds stays on the
        // C++ side.
        for (const tk::TIncludedFile& file : self.InclFiles()) names.push_back(file.Name);
        return LinesText(names);
    });
    using D = tk::TQXIncludeTokenData;
    // Scripts see how many operations are recorded, not the operations themselves.
    ReadOnly<D>("Operations",
                [](D& self) { return static_cast<std::int32_t>(self.Operations().size()); });
    using M = tk::TModuleParser;
    ReadWrite<M>(
        "Defines", [](M& self) { return LinesText(self.Defines().Items()); },
        [](M& self, const Variant& v) {
            // Assigning replaces the set of symbols: without the Clear, names from before would
            // stay defined beside the new ones.
            self.Defines().Clear();
            for (const std::string& name : SplitLines(platform::VarToStr(v)))
                self.Defines().Add(name);
        });
    ReadOnly<M>("Directives", [](M& self) { return LinesText(self.Directives().Items()); });
    ReadWrite<M>(
        "IgnoreDefines", [](M& self) { return LinesText(self.IgnoreDefines().Items()); },
        [](M& self, const Variant& v) {
            // Replaces the whole list, in the same way as Defines.
            self.IgnoreDefines().Clear();
            for (const std::string& name : SplitLines(platform::VarToStr(v))) {
                self.IgnoreDefines().Add(name);
            }
        });
    RegisterIndexedProperty(
        &M::StaticClassInfo(), "SkipFlag", 1, false,
        [](const TInstance& instance, TArgs params, Variant& result) {
            // When reading, the level is the only parameter.
            if (params.size() != 1) RaiseBadParamCount();
            result = Variant(Self<M>(instance).IsLevelSkipped(platform::VarToInteger(params[0])));
        },
        [](const TInstance& instance, TArgs params) {
            if (params.size() != 2) RaiseBadParamCount();
            // When writing, the new value comes first and the level second: SkipFlag[2] := True
            // arrives as True, 2. Reading has the level at position 0, so the two accessors must
            // not share their indexing.
            Self<M>(instance).SetLevelSkipped(platform::VarToInteger(params[1]),
                                              platform::VarToBoolean(params[0]));
        });
    using S = tk::TStringsParser;
    // The lines a script gives are copied: the tokenizer keeps pointing at them.
    ReadWrite<S>(
        "Strings",
        [](S& self) { return self.Strings() != nullptr ? LinesText(*self.Strings()) : ""; },
        [](S& self, const Variant& v) { self.SetStringsCopy(SplitLines(platform::VarToStr(v))); });
}

}  // namespace

// Callers on other threads wait until the first run is finished. If a group throws, call_once
// leaves the flag unset, and the next call starts again from RegisterRecords.
void RegisterParserUnitBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterRecords();
        RegisterRoutines();
        RegisterEngineMethods();
        RegisterLanguageMethods();
        RegisterEventTypes();
        RegisterClasses();
        RegisterConstants();
        RegisterEngineProperties();
        RegisterLanguageProperties();
    });
}

// Returns a copy, so a caller cannot alter the counters. Before the registration has run, all of
// them are 0.
TParserUnitEntryCounts ParserUnitEntryCounts() {
    return Counts();
}

}  // namespace koralind::script
