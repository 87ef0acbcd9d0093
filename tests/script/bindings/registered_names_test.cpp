// Every name the parser and scripter bindings register resolves through the registry: the
// classes with their methods and properties, the global routines and record creators, the event
// types and the constants.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/bindings/script_engine_bindings.h"
#include "script/registry.h"

namespace koralind::script {
namespace {

// Looks names up in the registry itself, with no object created and no member called. A passing
// test therefore shows that a name is found, not that the method or property behind it works.
class RegisteredNames : public ::testing::Test {
protected:
    // Registers the tokenizer and scripter names with one call. Both tests use this fixture, so in
    // a full run the call is made twice and has to tolerate entries that already exist.
    void SetUp() override { RegisterScriptEngineBindings(); }
};

// One expected class with the names to look for on it. An empty list means that nothing is checked
// there beyond the class itself; it does not say that the class has no such members.
struct TMembers {
    const char* className;
    // Create stands here with the ordinary methods, so a constructor has to be found by
    // FindRegisteredMethod under its name too.
    std::vector<const char*> methods;
    std::vector<const char*> properties;
};

// Finds the class of each row first and then asks for its members by that class entry. The check
// runs one way only: a name missing from the registry fails, while a registered name missing from
// the table goes unnoticed, so a new binding needs its row added by hand.
void ExpectMembers(const std::vector<TMembers>& table) {
    for (const TMembers& members : table) {
        // The inner checks print just the member's name. This trace adds the class to each failure
        // reported in the same pass of the loop, and it ends with that pass.
        SCOPED_TRACE(members.className);
        const platform::TClassInfo* cls = FindRegisteredClass(members.className);
        // A null class must not reach the lookups below. FindRegisteredMethod takes null to mean
        // the global routines, so the methods of a missing class would be searched for among
        // those, and the failures would point at the wrong cause.
        if (cls == nullptr) {
            ADD_FAILURE() << "class not registered";
            // Recording a non-fatal failure and moving on lets one run report each missing class
            // rather than just the first.
            continue;
        }
        // FindRegisteredClass and IsClassRegistered are separate ways to ask the same question,
        // and this holds them to the same answer.
        EXPECT_TRUE(IsClassRegistered(members.className));
        for (const char* method : members.methods) {
            EXPECT_NE(FindRegisteredMethod(cls, method), nullptr) << method;
        }
        for (const char* property : members.properties) {
            EXPECT_NE(FindRegisteredProperty(cls, property), nullptr) << property;
        }
    }
}

// Global routines belong to no class, and the null class is how the registry is asked for them.
// Record creators such as TParamRec are looked up in the same way, since a script calls them like
// functions to get a new record.
void ExpectGlobalRoutines(const std::vector<const char*>& names) {
    for (const char* name : names) {
        EXPECT_NE(FindRegisteredMethod(nullptr, name), nullptr) << name;
    }
}

// Event types have a lookup of their own, apart from classes and routines. The name goes into the
// message because one line checks the whole list.
void ExpectEventTypes(const std::vector<const char*>& names) {
    for (const char* name : names) {
        EXPECT_NE(FindEventType(std::string_view(name)), nullptr) << name;
    }
}

TEST_F(RegisteredNames, TheTokenizerUnit) {
    ExpectGlobalRoutines({"TQXOperationStorage", "Register", "ParseCharSetDef", "CreateINTsForDir",
                          "CreateIntFile", "SearchNotResourcedStrings", "LoadAndParseIfDefs",
                          "GetFloatFromString", "QXRemoveIfDefs"});
    // TDelphiParser has empty lists although scripts can call NextToken or SkipTokens on one;
    // those names are checked once, in the TCustomQXParser row.
    ExpectMembers({
        {"TCParser", {}, {}},
        {"TCPPParser", {}, {}},
        {"TCustomQXParser",
         {"GetErrorDesc",       "DoGetColorData",
          "SetLinePos",         "InitCommon",
          "UpdateLinePtr",      "TokenDataToState",
          "StateToTokenData",   "UpdateSettings",
          "ParseComment",       "GetErrorPoint",
          "TokenString",        "NextToken",
          "ErrorFmt",           "Error",
          "CheckChar",          "CheckNextChar",
          "CheckResWord",       "CheckNextResWord",
          "SkipToResWord",      "SkipToChar",
          "NextValidTokenStr",  "PeekValidTokenStr",
          "ParserEOF",          "NextTokenStr",
          "PeekTokenStr",       "PeekToken",
          "SkipTokens",         "IsTokenResWord",
          "IsPeekTokenResWord", "IsTokenChar",
          "IsNextTokenChar",    "IsNextTokenResWord",
          "InitJScrSyntax",     "InitCSyntax",
          "InitCppSyntax",      "InitJSSyntax",
          "InitVBSyntax",       "InitDelphiSyntax",
          "InitDFMSyntax",      "NextValidToken",
          "SimpleNextToken",    "PushState",
          "PopState",           "SoftPushState",
          "SoftPopState"},
         {"TokenPtr", "SourcePtr", "LinePtr", "ParserState", "Token", "ResWordID", "SortedResWords",
          "InternalState", "CharPos", "TokenCharPos", "LinePos", "ResWords", "UnterminatedString",
          "CaseSensitive"}},
        {"TQXIDStringConvert", {"Create", "IDToString", "StringToID"}, {}},
        {"TQXIncludeParser",
         {"GetParsedFileName", "DoFileConfirm", "AddIncludeFile", "AddIncludeStream",
          "LoadUnitPaths"},
         {"ParsedFileName", "UnitPaths", "InclFiles"}},
        {"TQXIncludeTokenData", {"AddOperation"}, {"Operations"}},
        {"TDelphiParser", {}, {}},
        {"TDFMParser", {}, {}},
        {"THTMLParser", {"InitHTMLSyntax"}, {}},
        {"TJavaScriptParser", {}, {}},
        {"TModuleParser",
         {"ParseIncludeFile"},
         {"Defines", "Directives", "SkipFlag", "IgnoreDefines"}},
        {"TPerlParser", {"InitPerlSyntax"}, {}},
        {"TPythonParser",
         {"InitPythonSyntax", "ParseUniPythonStrConstEnd", "ParsePythonStrConstEnd",
          "ParsePythonCStrConstEnd", "ParsePythonStrConst", "ParsePythonCStrConst"},
         {}},
        {"TSqlParser", {"InitSqlSyntax"}, {}},
        {"TStringsParser", {"ResetParser"}, {"Strings"}},
        {"TTokenData", {"ProcessSinglePop"}, {}},
        {"TVBScriptParser", {}, {}},
    });
    // These two are asked for as event types, not as classes, and so have no row in the table
    // above.
    ExpectEventTypes({"TQXFileConfirm", "TParseProc"});
}

// Covers the names scripts use to run other scripts, to convert objects and sets, and to ask the
// registry about its own entries.
TEST_F(RegisteredNames, TheScripterUnit) {
    // Mixes three record creators, TParamInfo, TParamRec and TTypeConvertInfo, with plain
    // routines. HookAllEvents appears here and again as a property of TQXScripter below; the two
    // are told apart by the null class here and the class entry there.
    ExpectGlobalRoutines({"TParamInfo",
                          "TParamRec",
                          "TTypeConvertInfo",
                          "RegisterRWProc",
                          "UnregisterProcedure",
                          "RegisterConst",
                          "UnregisterConst",
                          "UnregisterVar",
                          "IsMethodRegistered",
                          "IsVarRegistered",
                          "IsConstRegistered",
                          "IsClassRegistered",
                          "IsPropRegistered",
                          "IsIdentRegistered",
                          "GetRegisteredConst",
                          "GetRegisteredConstList",
                          "GetRegisteredVarList",
                          "GetRegisteredPropNames",
                          "GetRegisteredProcList",
                          "GetRegisteredClassInfo",
                          "GetRegisteredClassesList",
                          "Disp2Object",
                          "GetObjectDispatch",
                          "VarFromObject",
                          "VarToObject",
                          "VarFromSet",
                          "VarToSet",
                          "VarToChar",
                          "VarToPointer",
                          "PointerToVariant",
                          "VarFromInterface",
                          "VarToInterface",
                          "QXVarToInterface",
                          "GetRefVariant",
                          "GetDWordSize",
                          "InSet",
                          "_Chr",
                          "IsModuleRunning",
                          "ResetRunningModule",
                          "RunRunner",
                          "RunUnit",
                          "RunUnitModal",
                          "UniRunUnit",
                          "RunObjectList",
                          "RunObjectListModal",
                          "ExecScript",
                          "ExecuteJavaClass",
                          "FileCanBeExecuted",
                          "ExternalRunProject",
                          "RestoreEventHandlers",
                          "HookAllEvents",
                          "UnhookAllEvents",
                          "FreeEventCode",
                          "GetOldEventCode",
                          "IsEventCode",
                          "BreakRunningScript",
                          "GetRoutineNames"});
    // Several classes are checked for their registration alone, among them the language runners.
    // TQXScripter lists Run and Stop as methods but ScriptRun and RunFailed as properties, and a
    // name put in the wrong list would be asked for through the wrong lookup.
    ExpectMembers({
        {"SScriptEngineRunException", {}, {}},
        {"TActiveScriptSite",
         {"GetLCID", "GetDocVersionString", "OnScriptTerminate", "OnStateChange", "OnScriptError",
          "OnEnterScript", "OnLeaveScript", "GetWindow", "EnableModeless", "Create", "AddItem"},
         {}},
        {"TAxScriptRunner", {"GetDefaultCatID"}, {"CatID", "ScriptRun"}},
        {"TQXCompWrapper", {"MethodCall", "PutProperty", "GetProperty"}, {"WrappObject"}},
        {"TQXRecordWrapper", {"Create", "GetRecordPtr"}, {}},
        {"TQXScriptAction", {}, {}},
        {"TQXScripter",
         {"LoadModule",
          "GetUnitFileName",
          "RaiseScriptError",
          "StopScripts",
          "Stop",
          "InterruptScript",
          "AddItem",
          "AddObjectToScript",
          "RemoveItem",
          "Run",
          "DispatchMethod",
          "CallNoParamsMethod",
          "GetModule",
          "CheckSyntax",
          "CheckSyntaxEx",
          "CheckSyntaxEx2",
          "Evaluate",
          "LoadCompiledScriptFromStream",
          "SaveCompiledScriptToStream",
          "LoadCompiledScriptFromFile",
          "SaveCompiledScriptToFile",
          "GetDisplayScriptName",
          "IsRunning",
          "UseUnit",
          "UnloadUnit"},
         {"FilerID", "ModuleClassName", "ObjectList", "Project", "RunFailed", "ScriptRun",
          "ScriptVars", "UnitName", "UsedModules", "HookAllEvents"}},
        {"TEnableScriptRunner", {}, {}},
        {"TEventItem", {}, {"Scripter"}},
        {"TEventItems", {}, {"Items"}},
        {"TFreeNotifier", {}, {}},
        {"TItemInfo", {}, {}},
        {"TJavaScriptEncodeRunner", {}, {}},
        {"TJavaScriptRunner", {}, {}},
        {"TMethodInfo", {}, {"ParamCount"}},
        {"TPerlScriptRunner", {}, {}},
        {"TPropertyInfo", {}, {}},
        {"TPythonScriptRunner", {}, {}},
        {"TRegisteredClassInfo", {"Create"}, {}},
        {"TRegisteredConstInfo", {}, {}},
        {"TScriptRun", {"Create", "InitEngine", "ParseScript", "StopEngine"}, {}},
        {"TScriptRunner",
         {"GetScriptDispatch", "StopScript", "GetModuleAlias", "DoRemoveItem", "FreeRunner",
          "DoInterrupt", "Create", "ParseScript", "AddItem", "GetVarList", "SaveToStream",
          "LoadFromStream", "EvaluateExpression", "GetIDByName", "RemoveItem", "SetVarValue",
          "GetVarValue", "Run"},
         {"DefaultObject", "ScriptDispatch", "StrictSyntaxCheck", "Scripter", "Silent",
          "ScriptName"}},
        {"TVarInfo", {}, {}},
        {"TVbScriptEncodeRunner", {}, {}},
        {"TVbScriptRunner", {}, {}},
    });
    ExpectEventTypes({"TAutoCreateFormHandler", "TGetUnitFileNameProc", "TGetUnitScripterProc",
                      "TGetUserVarIDProc", "TGetUserVarProc", "TModuleLoadedProc",
                      "TScriptInitFinalProc", "TSetUserVarProc", "TSimpleObjectProc"});
    // Checks presence only. The numbers behind MaxParams, valoffset, tNoTypeInfoTypes,
    // TypeInfoPointer and PWideCharInfo are compared in scripter_unit_bindings_test.cpp, so a
    // changed value fails there and not here.
    for (const char* constant : {"SRunnerExtension",
                                 "SRunnerDescription",
                                 "ExternalRunner",
                                 "SCRIPTERROREVENTNAME",
                                 "SCRIPTERRORFILENAME",
                                 "PCharTypeInfo",
                                 "PWideCharTypeInfo",
                                 "RealTypeInfo",
                                 "UntypedTypeInfo",
                                 "ArrayOfConstInfo",
                                 "PointerInfo",
                                 "PWideCharInfo",
                                 "TypeInfoPChar",
                                 "TypeInfoPWideChar",
                                 "TypeInfoReal",
                                 "TypeInfoUntyped",
                                 "TypeInfoArrayOfConst",
                                 "TypeInfoPointer",
                                 "tNoTypeInfoTypes",
                                 "MaxParams",
                                 "valoffset"}) {
        EXPECT_TRUE(IsConstRegistered(constant)) << constant;
    }
}

}  // namespace
}  // namespace koralind::script
