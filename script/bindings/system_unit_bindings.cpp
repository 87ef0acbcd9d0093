/*
 * Gives scripts a set of records, routines, constants and global variables by entering them in the
 * script registry. A record argument arrives as a dispatch reference; RecordOf finds the plain C++
 * record inside its wrapper, a helper from system_routines.h does the work on it, and RecordResult
 * wraps a record that goes back. The routines are thin lambdas that adapt argument types and
 * settle what a nil argument gives. The global variables live in one structure shared by the whole
 * process. RegisterSystemUnitBindings runs the groups once, and nothing here is visible to scripts
 * before that call.
 */
#include "script/bindings/system_unit_bindings.h"

#include <mutex>

#include "platform/class_info_builder.h"
#include "platform/variant_convert.h"
#include "script/bindings/registry_settings.h"
#include "script/bindings/system_routines.h"
#include "script/comp_wrapper.h"
#include "script/dispatch.h"
#include "script/record_wrapper.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/script_files.h"

namespace koralind::script {
namespace {

using platform::Variant;

// ---- Records -----------------------------------------------------------------------------------

// What the scripter tells listeners of a script error (positions zero-based).
struct TScriptErrorInfo {
    std::string FilerID;
    std::string FileName;
    std::int32_t CharPos = 0;
    std::int32_t LinePos = 0;
    // Not among the fields TScriptErrorInfoFields describes, so scripts see the file and the
    // position but not this member.
    ExcepInfo Error;
};

// The window message that carried a script error.
struct TWMScriptError {
    std::int32_t Msg = 0;
    std::int32_t LParam = 0;
    std::int32_t Result = 0;
};

// A published integer field of a record wrapper W over record R.
template <typename W, typename R, typename T>
void IntegerField(platform::TClassInfoBuilder<W>& builder, const char* name, T R::*field) {
    // Both lambdas hold the member pointer by value, so they stay valid after this function
    // returns. Values pass as signed 32-bit integers and are cast back to the field's type: a D1
    // of 0xFFFFFFFF reads as -1 and writing -1 restores it, while writing 65537 to the 16-bit D2
    // stores 1.
    builder.Integer(
        name, [field](const W& w) { return static_cast<std::int32_t>(w.Record().*field); },
        [field](W& w, std::int32_t v) { w.Record().*field = static_cast<T>(v); });
}

// The string counterpart of IntegerField. Reading returns a copy, so a script that changes its
// string does not touch the record until it assigns the field.
template <typename W, typename R>
void StringField(platform::TClassInfoBuilder<W>& builder, const char* name, std::string R::*field) {
    builder.String(
        name, [field](const W& w) { return w.Record().*field; },
        [field](W& w, std::string v) { w.Record().*field = std::move(v); });
}

// The wrapper of record R whose published fields Fields names: Fields::Name is the wrapper's
// class name, Fields::Describe adds the fields to the class information.
template <typename R, typename Fields>
class TFieldRecordWrapper : public TRecordWrapperOf<R> {
public:
    // Built on the first call and then kept for the life of the program. Each pair of R and Fields
    // has its own static, so two record types never share class information, and the returned
    // reference can be kept.
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info = [] {
            platform::TClassInfoBuilder<TFieldRecordWrapper> builder(
                Fields::Name, &TQXRecordWrapper::StaticClassInfo());
            // Has to come before Build, which turns what the builder has collected into the
            // finished class information.
            Fields::Describe(builder);
            return builder.Build();
        }();
        return info;
    }
    // Virtual, so code that holds the wrapper through its base class still gets the fields of the
    // actual record.
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Describe is a template here and in the structures below because the builder's type names the
// wrapper, and the wrapper in turn takes this structure as a parameter. Leaving the builder type
// open breaks that circle.
struct TRectFields {
    static constexpr const char* Name = "__TRect__Wrapper";
    template <typename B>
    static void Describe(B& builder) {
        // The text is the name scripts use and the member pointer is the storage behind it. A
        // mismatched pair still compiles, so check both when adding a field.
        IntegerField(builder, "Left", &TRect::Left);
        IntegerField(builder, "Top", &TRect::Top);
        IntegerField(builder, "Right", &TRect::Right);
        IntegerField(builder, "Bottom", &TRect::Bottom);
    }
};

struct TPointFields {
    static constexpr const char* Name = "__TPoint__Wrapper";
    template <typename B>
    static void Describe(B& builder) {
        IntegerField(builder, "x", &TPoint::x);
        IntegerField(builder, "y", &TPoint::y);
    }
};

// D4 is not described, so scripts reach D1, D2 and D3 as numbers and get the last eight bytes only
// as part of the text from GUIDToString.
struct TGUIDFields {
    static constexpr const char* Name = "__TGUID__Wrapper";
    template <typename B>
    static void Describe(B& builder) {
        IntegerField(builder, "D1", &TGUID::D1);
        IntegerField(builder, "D2", &TGUID::D2);
        IntegerField(builder, "D3", &TGUID::D3);
    }
};

struct TWMScriptErrorFields {
    static constexpr const char* Name = "__TWMScriptError__Wrapper";
    template <typename B>
    static void Describe(B& builder) {
        IntegerField(builder, "Msg", &TWMScriptError::Msg);
        IntegerField(builder, "LParam", &TWMScriptError::LParam);
        IntegerField(builder, "Result", &TWMScriptError::Result);
    }
};

struct TScriptErrorInfoFields {
    static constexpr const char* Name = "__TScriptErrorInfo__Wrapper";
    template <typename B>
    static void Describe(B& builder) {
        StringField(builder, "FilerID", &TScriptErrorInfo::FilerID);
        StringField(builder, "FileName", &TScriptErrorInfo::FileName);
        IntegerField(builder, "CharPos", &TScriptErrorInfo::CharPos);
        IntegerField(builder, "LinePos", &TScriptErrorInfo::LinePos);
    }
};

using TRectWrapper = TFieldRecordWrapper<TRect, TRectFields>;
using TPointWrapper = TFieldRecordWrapper<TPoint, TPointFields>;
using TGUIDWrapper = TFieldRecordWrapper<TGUID, TGUIDFields>;
using TWMScriptErrorWrapper = TFieldRecordWrapper<TWMScriptError, TWMScriptErrorFields>;
using TScriptErrorInfoWrapper = TFieldRecordWrapper<TScriptErrorInfo, TScriptErrorInfoFields>;

// The record an argument's record wrapper holds; null for nil or another record.
template <typename W>
auto* RecordOf(const IDispatchRef& dispatch) {
    // The pointer leads into the wrapper's own record, not to a copy: writing through it changes
    // what the script sees, and it must not be kept beyond the life of the dispatch reference. The
    // dynamic_cast also turns a null wrapper into null, so one test covers nil, a foreign object
    // and a different record.
    auto* wrapper = dynamic_cast<W*>(RecordWrapperOf(dispatch.get()));
    return wrapper != nullptr ? &wrapper->Record() : nullptr;
}

// W has to be named by the caller because the record type alone does not tell which wrapper
// belongs to it; R is deduced from the argument.
template <typename W, typename R>
IDispatchRef RecordResult(const R& record) {
    return MakeRecordDispatch<W>(record);
}

// The names given here are the record names without the "__" and "__Wrapper" parts that the class
// information carries. A new record needs a Fields structure, a wrapper alias and a line here.
void RegisterSystemRecords() {
    RegisterRWProc<TScriptErrorInfoWrapper>("TScriptErrorInfo");
    RegisterRWProc<TWMScriptErrorWrapper>("TWMScriptError");
    RegisterRWProc<TRectWrapper>("TRect");
    RegisterRWProc<TPointWrapper>("TPoint");
    RegisterRWProc<TGUIDWrapper>("TGUID");
}

// ---- Routines ----------------------------------------------------------------------------------

template <typename F>
void SystemProc(const std::string& name, F code) {
    // The null class marks a routine that belongs to no class. No parameter list is passed along,
    // so the lambda's own signature is the one description of the arguments, and changing a
    // parameter type changes what scripts have to supply.
    RegisterProc(nullptr, name, TMethodKind::mtProc, std::move(code));
}

// These routines do not raise an error for an argument that holds no matching record. They return
// a neutral value instead: 0, an empty string, or an empty reference where a record is expected.
void RegisterRectRoutines() {
    SystemProc("RectWidth", [](IDispatchRef r) {
        const TRect* rect = RecordOf<TRectWrapper>(r);
        // A missing rectangle thus has width 0, which a script cannot tell from a real rectangle
        // without width.
        return rect != nullptr ? RectWidth(*rect) : 0;
    });
    SystemProc("RectHeight", [](IDispatchRef r) {
        const TRect* rect = RecordOf<TRectWrapper>(r);
        return rect != nullptr ? RectHeight(*rect) : 0;
    });
    SystemProc("RectToStr", [](IDispatchRef r) {
        const TRect* rect = RecordOf<TRectWrapper>(r);
        return rect != nullptr ? RectToStr(*rect) : std::string();
    });
    SystemProc("PointToStr", [](IDispatchRef p) {
        const TPoint* point = RecordOf<TPointWrapper>(p);
        return point != nullptr ? PointToStr(*point) : std::string();
    });
    SystemProc("AlignRectByRect", [](IDispatchRef r, IDispatchRef base, std::int32_t h,
                                     std::int32_t v) {
        const TRect* rect = RecordOf<TRectWrapper>(r);
        const TRect* within = RecordOf<TRectWrapper>(base);
        // Both rectangles are needed, so one missing argument is enough to give nil. IDispatchRef
        // is spelled out because both returns of the lambda must have the same type.
        if (rect == nullptr || within == nullptr) return IDispatchRef();
        // The numbers are the ha and va constants registered below. With h = 2 (haCenter) and v =
        // 1 (vaLeft) the rectangle is centred horizontally and placed at the top of the base.
        return RecordResult<TRectWrapper>(AlignRectByRect(
            *rect, *within, static_cast<TAlignment>(h), static_cast<TAlignment>(v)));
    });
    SystemProc("CorrectRectByRect", [](IDispatchRef r, IDispatchRef bounds) {
        const TRect* rect = RecordOf<TRectWrapper>(r);
        const TRect* within = RecordOf<TRectWrapper>(bounds);
        if (rect == nullptr || within == nullptr) return IDispatchRef();
        return RecordResult<TRectWrapper>(CorrectRectByRect(*rect, *within));
    });
    SystemProc("QXClearPointStruct", [](IDispatchRef p) {
        // Assigns through the pointer, so the script's own point is reset to 0,0 and no new record
        // is made. An argument that is not a point is left alone.
        if (TPoint* point = RecordOf<TPointWrapper>(p)) *point = TPoint{};
    });
    SystemProc("QXIsPointStructClear", [](IDispatchRef p) {
        const TPoint* point = RecordOf<TPointWrapper>(p);
        // Nil counts as clear, so scripts need no separate test for a point that was never set.
        return point == nullptr || (point->x == 0 && point->y == 0);
    });
}

// The two directions treat bad input differently: GUIDToString answers nil with an empty string,
// while StringToGUID raises for text that is not in the exact GUID form.
void RegisterGuidRoutines() {
    SystemProc("CreateNewGUID", [] { return RecordResult<TGUIDWrapper>(CreateNewGUID()); });
    SystemProc("GUIDToString", [](IDispatchRef g) {
        const TGUID* guid = RecordOf<TGUIDWrapper>(g);
        return guid != nullptr ? GUIDToString(*guid) : std::string();
    });
    SystemProc("StringToGUID",
               [](std::string text) { return RecordResult<TGUIDWrapper>(StringToGUID(text)); });
}

// The lambdas take their strings by value and the helpers take views of them. The parameters own
// the characters for the length of the call, so the views stay valid until the helper has returned
// its own string.
void RegisterSystemTextRoutines() {
    SystemProc("Replace", [](std::string s, std::string from, std::string to) {
        return Replace(s, from, to);
    });
    SystemProc("ReplaceAllOccur", [](std::string s, std::string from, std::string to) {
        return ReplaceAllOccur(s, from, to);
    });
    SystemProc("StringOfSpace", [](std::int32_t n) { return StringOfSpace(n); });
    SystemProc("TrimSeparators",
               [](std::string s, std::string seps) { return TrimSeparators(s, seps); });
    SystemProc("TrimSeparatorsLeft",
               [](std::string s, std::string seps) { return TrimSeparatorsLeft(s, seps); });
    SystemProc("TrimSeparatorsRight",
               [](std::string s, std::string seps) { return TrimSeparatorsRight(s, seps); });
    SystemProc("StrToBoolean", [](std::string s) { return StrToBoolean(s); });
    SystemProc("GetWord", [](std::string s, std::int32_t index, std::string delimiters) {
        return GetWord(s, index, delimiters);
    });
    SystemProc("RemoveNonIdentChars", [](std::string s) { return RemoveNonIdentChars(s); });
    SystemProc("RemoveExtraSlash", [](std::string s) { return RemoveExtraSlash(s); });
    SystemProc("ExtractOnlyName", [](std::string s) { return ExtractOnlyName(s); });
    SystemProc("ChangeFileName",
               [](std::string path, std::string name) { return ChangeFileName(path, name); });
    SystemProc("CurrentYear", [] { return CurrentYear(); });
    SystemProc("MaxIntValue", [](std::int32_t a, std::int32_t b) { return MaxIntValue(a, b); });
    // A script passes and receives the list as one text. It is split into lines, sorted and joined
    // again, so the lines b, a, b come back as a, b.
    SystemProc("SortAndRemoveDups",
               [](std::string lines) { return LinesText(SortAndRemoveDups(SplitLines(lines))); });
}

void RegisterStreamRoutines() {
    // Shared check of the stream routines. A null stream raises a type mismatch, unlike the
    // rectangle routines, because there is no neutral result for a write that did not happen. The
    // dereference relies on the raise not returning. The lambda has no state, so every routine
    // below can capture its own copy.
    auto stream = [](platform::TStream* s) -> platform::TStream& {
        if (s == nullptr) RaiseParamTypeMismatch();
        return *s;
    };
    SystemProc("QXWriteStrWithLenToStream", [stream](platform::TStream* s, std::string text) {
        QXWriteStrWithLenToStream(stream(s), text);
    });
    SystemProc("QXReadStrWithLenFromStream",
               [stream](platform::TStream* s) { return QXReadStrWithLenFromStream(stream(s)); });
    SystemProc("WriteShortStr", [stream](platform::TStream* s, std::string text) {
        WriteShortStr(stream(s), text);
    });
    SystemProc("WriteInt",
               [stream](platform::TStream* s, std::int32_t v) { WriteInt(stream(s), v); });
    SystemProc("WriteWord",
               [stream](platform::TStream* s, std::uint16_t v) { WriteWord(stream(s), v); });
}

void RegisterSettingsRoutines() {
    SystemProc("ReadFromRegistry", [](std::string key, std::string name, Variant fallback) {
        std::optional<std::string> value = ReadRegistryValue(key, name);
        // A stored value comes back as text, whereas the fallback is returned with the type the
        // script gave it. With a fallback of 5 a script gets the integer 5 when the value is
        // missing, but the string "5" when that was stored.
        return value.has_value() ? Variant(*value) : fallback;
    });
    SystemProc("WriteToRegistry", [](std::string key, std::string name, Variant value) {
        // The value is stored as text whatever its type, so an integer 5 is written as "5" and its
        // type is not remembered.
        WriteRegistryValue(key, name, platform::VarToStr(value));
    });
    SystemProc("RegValueExists",
               [](std::string key, std::string name) { return RegistryValueExists(key, name); });
    SystemProc("QXDeleteRegKey", [](std::string key) { DeleteRegistryKey(key); });
}

// ---- Global variables --------------------------------------------------------------------------

struct TSystemVariables {
    // A default for scripts to read or replace. The settings routines above do not consult it;
    // they use the key passed to them.
    std::string RegistryKey = "Software\\Koralind";
    std::int32_t IDEUpdateCount = 0;
    std::string ClassPrefix = "T";
    std::string OptionsFileName;
    bool StoreOptionsInFile = false;
};

// The structure is made with its defaults on first use. It is the same one for all scripts, so a
// value assigned by one script is what the next one reads.
TSystemVariables& Variables() {
    static TSystemVariables variables;
    return variables;
}

// Stores a member pointer and fetches the structure again on each access, so one template serves
// all field types and both directions.
template <typename T>
void Variable(const std::string& name, T TSystemVariables::*field) {
    RegisterVar(
        name,
        [field](const TInstance&, TArgs, Variant& result) { result = Variant(Variables().*field); },
        [field](const TInstance&, TArgs params) {
            // The conversion is chosen at compile time from the field's type, and params[0] is the
            // value being assigned. A type other than string or bool lands in the integer branch,
            // so a new kind of field needs a branch of its own.
            if constexpr (std::is_same_v<T, std::string>) {
                Variables().*field = platform::VarToStr(params[0]);
            } else if constexpr (std::is_same_v<T, bool>) {
                Variables().*field = platform::VarToBoolean(params[0]);
            } else {
                Variables().*field = platform::VarToInteger(params[0]);
            }
        });
}

void RegisterVariables() {
    Variable("RegistryKey", &TSystemVariables::RegistryKey);
    Variable("IDEUpdateCount", &TSystemVariables::IDEUpdateCount);
    Variable("ClassPrefix", &TSystemVariables::ClassPrefix);
    Variable("OptionsFileName", &TSystemVariables::OptionsFileName);
    Variable("StoreOptionsInFile", &TSystemVariables::StoreOptionsInFile);
}

// ---- Constants ---------------------------------------------------------------------------------

void RegisterSystemConstants() {
    const std::pair<const char*, const char*> texts[] = {
        {"SvarSourceClass", "Source.ObjClass"},
        {"SvarSourceEditMethod", "Source.EditMethod"},
        {"SvarSourceIdent", "Source.Ident"},
        {"SVarInitProc", "Var.InitProc"},
        {"SVarForInstant", "Var.ForInstant"},
        {"SVarRegistered", "Var.Registered"},
        {"DesignerInsertClass", ""},
    };
    for (const auto& [name, value] : texts) RegisterConst(name, Variant(value));
    // The ha and va numbers must stay equal to the values of TAlignment, because AlignRectByRect
    // casts them straight to that enumeration. Some numbers are offered under two names, such as
    // PointerInfo and TypeInfoPointer, both 6; change such a pair together.
    const std::pair<const char*, std::int32_t> numbers[] = {
        {"_IMAGE_NUMBEROF_DIRECTORY_ENTRIES", 16},
        {"_IMAGE_SIZEOF_SHORT_NAME", 8},
        {"haNone", 0},
        {"haLeft", 1},
        {"haCenter", 2},
        {"haRight", 3},
        {"vaNone", 0},
        {"vaLeft", 1},
        {"vaCenter", 2},
        {"vaRight", 3},
        {"spCaseSens", 0},
        {"spWholeWords", 1},
        {"spBackSearch", 2},
        {"vsVisible", 0},
        {"vsEnabled", 1},
        {"vsChecked", 2},
        {"cpIgnoreCase", 0},
        {"cpPartialCompare", 1},
        {"flFullSupport", 0},
        {"flOnlyGetStream", 1},
        {"cRegister", 0},
        {"cPascal", 1},
        {"cCdecl", 2},
        {"cStdCall", 3},
        {"cSafeCall", 4},
        {"mtProc", 0},
        {"mtMethod", 1},
        {"mtClassMethod", 2},
        {"mtConstructor", 3},
        {"mtDestructor", 4},
        {"mtScriptProc", 5},
        {"mtScriptMethod", 6},
        {"acNoChange", 0},
        {"acLefts", 1},
        {"acTops", 2},
        {"acCenters", 3},
        {"acRights", 4},
        {"acBottoms", 5},
        {"acSpaceEqually", 6},
        {"acCenterInWindow", 7},
        {"msEmpty", 0},
        {"msNotPresent", 1},
        {"msOk", 2},
        {"PCharTypeInfo", 1},
        {"PWideCharTypeInfo", 2},
        {"RealTypeInfo", 3},
        {"UntypedTypeInfo", 4},
        {"ArrayOfConstInfo", 5},
        {"PointerInfo", 6},
        {"TypeInfoReal", 3},
        {"TypeInfoUntyped", 4},
        {"TypeInfoArrayOfConst", 5},
        {"TypeInfoPointer", 6},
        {"tNoTypeInfoTypes", 126},
        {"DefaultRegBlockSize", 8192},
        {"NullInt", 0},
        {"StringsPerBlock", 16},
        {"_Package", 0},
        {"ssAShift", 3},
        {"ssCAShift", 7},
        {"ssCShift", 5},
        {"StringTypes", 3616},
        {"scNoChange", -1},
        {"scShrinkToSmallest", -2},
        {"scGrowToLargest", -3},
        {"MinVMTOffset", -200},
        {"icNonActiveX", 0},
        {"icField", 1},
        {"icNoIcon", 2},
        {"icShowinPalette", 3},
    };
    for (const auto& [name, value] : numbers) RegisterConst(name, Variant(value));
    // Registered apart from the tables because it is a Boolean, and their pairs hold texts and
    // 32-bit integers.
    RegisterConst("boolShowHelpButton", Variant(false));
}

}  // namespace

// A thread that calls while another is still registering waits for it, so the bindings are
// complete when this returns. If a registration throws, the exception reaches the caller, the flag
// stays unset and the next call starts again from the first group.
void RegisterSystemUnitBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterSystemRecords();
        RegisterRectRoutines();
        RegisterGuidRoutines();
        RegisterSystemTextRoutines();
        RegisterStreamRoutines();
        RegisterSettingsRoutines();
        RegisterSystemConstants();
        RegisterVariables();
    });
}

}  // namespace koralind::script
