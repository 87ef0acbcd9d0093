// Routines of the run-time library that reach the interpreter or the host: Eval, Execute,
// ExecuteGlobal, Err, CreateObject, MsgBox and InputBox; and the vb* constants.

#include <cstdint>
#include <string>

#include "platform/date_time.h"
#include "script/vbscript/vbs_builtin_args.h"
#include "script/vbscript/vbs_dictionary.h"
#include "script/vbscript/vbs_lexer.h"
#include "script/vbscript/vbs_objects.h"
#include "script/vbscript/vbs_regexp.h"

namespace koralind::script::vbscript {

namespace {

using platform::Variant;

// Connects scripts to the interpreter and the host, and defines the library's named constants.
// Running text and finding procedures are passed to the interpreter held in the call, and dialogs
// go to callbacks that the host may leave unset, in which case a fixed answer is returned. Objects
// come from the library itself when asked for by name, and from the host when asked for by class
// reference. AddMiscBuiltins registers the routines, while AddConstants adds entries that have a
// value and no function.
constexpr std::int32_t kVbOK = 1;

Variant Eval(BuiltinCall& call) {
    return call.interpreter.EvalText(Text(call, 0), call.frame);
}

Variant Execute(BuiltinCall& call) {
    // The text runs with the caller's frame at hand. ExecuteGlobal makes the same call and differs
    // only in the last flag, which asks for global scope. Both return Empty, since statements have
    // no value.
    call.interpreter.ExecuteText(Text(call, 0), call.frame, false);
    return Variant();
}

Variant ExecuteGlobal(BuiltinCall& call) {
    call.interpreter.ExecuteText(Text(call, 0), call.frame, true);
    return Variant();
}

Variant Err(BuiltinCall& call) {
    return Variant::FromDispatch(call.interpreter.ErrDispatch());
}

// Of the COM classes a ProgID names, only the run-time library's own exist here; a class
// reference (any other value) goes to the host's CreateObject.
Variant CreateObject(BuiltinCall& call) {
    if (platform::VarIsStr(call.args[0])) {
        const std::string progId = platform::GetRefVariant(call.args[0]).StringValue();
        // Both sides go through NameKey, so the class name is matched by the same rule as the
        // script's other names.
        if (NameKey(progId) == NameKey("Scripting.Dictionary")) {
            // The dictionary is given the interpreter's MadeObjects, which the regular expression
            // below does not need.
            return Variant::FromDispatch(NewDictionary(call.interpreter.MadeObjects()));
        }
        if (NameKey(progId) == NameKey("VBScript.RegExp")) {
            return Variant::FromDispatch(NewRegExp());
        }
        // Text that names any other class ends here with the name in the error; it is not offered
        // to the host.
        RaiseRuntime(kErrCantCreateObject, progId);
    }
    // All arguments are passed on, not just the class reference, so the host also gets the ones
    // that follow it.
    return call.interpreter.CreateObjectThroughHost(call.args);
}

// Registered so that the name resolves, but each call raises the cannot-create-object error. No
// return follows because RaiseRuntime does not come back.
Variant GetObject(BuiltinCall&) {
    RaiseRuntime(kErrCantCreateObject);
}

// GetRef(name): a global routine as an object.
Variant GetRef(BuiltinCall& call) {
    const std::string name = Text(call, 0);
    const std::string key = NameKey(name);
    // The procedure must exist when GetRef is called. The reference is then built from the
    // interpreter and the key, not from the pointer found here.
    Require(call.interpreter.FindGlobalProcedure(key) != nullptr);
    return Variant::FromDispatch(std::make_shared<RoutineRef>(call.interpreter, key));
}

Variant MsgBox(BuiltinCall& call) {
    MsgBoxRequest request;
    request.prompt = Text(call, 0);
    request.buttons = IntegerOr(call, 1, 0);
    if (Given(call, 2)) request.title = Text(call, 2);
    const auto& show = call.interpreter.Prompts().msgBox;
    // Without a host callback the answer is vbOK, whichever buttons were asked for, so a script
    // can run on with no user present.
    return Variant(show ? show(request) : kVbOK);
}

// InputBox(prompt[, title[, default]]): Empty when the user cancels.
Variant InputBox(BuiltinCall& call) {
    InputBoxRequest request;
    request.prompt = Text(call, 0);
    if (Given(call, 1)) request.title = Text(call, 1);
    if (Given(call, 2)) request.defaultText = Text(call, 2);
    const auto& ask = call.interpreter.Prompts().inputBox;
    // A missing callback looks to the script just like a cancelled box.
    if (!ask) return Variant();
    std::optional<std::string> answer = ask(request);
    // Cancelling gives Empty, while confirming a blank box gives a String of no length, so a
    // script can tell the two apart with IsEmpty.
    if (!answer) return Variant();
    return TextValue(std::move(*answer));
}

Variant Rgb(BuiltinCall& call) {
    std::int32_t color = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        std::int32_t part = Integer(call, i);
        Require(part >= 0);
        // A part above 255 is lowered to 255, while a negative one has already been refused.
        if (part > 255) part = 255;
        // Red takes the lowest byte, then green, then blue, the same layout as the colour
        // constants: RGB(1, 2, 3) is 1 + 512 + 196608 = 197121.
        color |= part << (8 * i);
    }
    return Variant(color);
}

Variant ScriptEngine(BuiltinCall&) {
    return TextValue("VBScript");
}
// Together with the two routines below, this reports the engine as 5.8.16384 to scripts that test
// for a version.
Variant MajorVersion(BuiltinCall&) {
    return Variant(5);
}
Variant MinorVersion(BuiltinCall&) {
    return Variant(8);
}
Variant BuildVersion(BuiltinCall&) {
    return Variant(16384);
}

// English (United States), the locale the built-in formats follow.
Variant GetLocale(BuiltinCall&) {
    return Variant(1033);
}
// The locale is fixed, so the one in force before the call, which SetLocale reports, is the same
// number that GetLocale gives.
Variant SetLocale(BuiltinCall&) {
    return Variant(1033);
}

Variant Timer(BuiltinCall&) {
    const double time = platform::Time();
    // The time is a fraction of a day, so this gives the seconds since midnight: noon is 0.5 *
    // 86400 = 43200. It starts again from 0 each midnight, and late in the day a Single can only
    // tell apart steps of 1/128 second.
    return Variant(static_cast<float>(time * 86400.0));
}

}  // namespace

// The maximum counts follow the language's full argument lists, so a routine may accept more
// arguments than it reads.
void AddMiscBuiltins(void (*add)(BuiltinInfo info)) {
    add({"Eval", Eval, 1, 1, {}});
    add({"Execute", Execute, 1, 1, {}});
    add({"ExecuteGlobal", ExecuteGlobal, 1, 1, {}});
    add({"Err", Err, 0, 0, {}});
    add({"CreateObject", CreateObject, 1, 32, {}});
    add({"GetObject", GetObject, 0, 2, {}});
    add({"GetRef", GetRef, 1, 1, {}});
    add({"MsgBox", MsgBox, 1, 5, {}});
    add({"InputBox", InputBox, 1, 7, {}});
    add({"RGB", Rgb, 3, 3, {}});
    add({"ScriptEngine", ScriptEngine, 0, 0, {}});
    add({"ScriptEngineMajorVersion", MajorVersion, 0, 0, {}});
    add({"ScriptEngineMinorVersion", MinorVersion, 0, 0, {}});
    add({"ScriptEngineBuildVersion", BuildVersion, 0, 0, {}});
    add({"GetLocale", GetLocale, 0, 0, {}});
    add({"SetLocale", SetLocale, 0, 1, {}});
    add({"Timer", Timer, 0, 0, {}});
}

void AddConstants(void (*add)(BuiltinInfo info)) {
    const auto text = [&](const char* name, std::string value) {
        add({name, nullptr, 0, 0, TextValue(std::move(value))});
    };
    // A constant that fits 16 bits is an Integer, as a literal of its value would be; the
    // colours and vbObjectError are Longs whatever their value.
    const auto number = [&](const char* name, std::int32_t value) {
        // The null function marks the entry as a constant. The split shows in the table below:
        // 16384 becomes an Integer, and 65536 becomes a Long.
        add({name, nullptr, 0, 0,
             value >= INT16_MIN && value <= INT16_MAX
                 ? Variant::FromSmallint(static_cast<std::int16_t>(value))
                 : Variant(value)});
    };
    const auto longNumber = [&](const char* name, std::int32_t value) {
        add({name, nullptr, 0, 0, Variant(value)});
    };
    text("vbCr", "\r");
    text("vbLf", "\n");
    text("vbCrLf", "\r\n");
    text("vbNewLine", "\r\n");
    text("vbTab", "\t");
    text("vbNullString", "");
    // The length is given explicitly because a literal "\0" would be read as a C string and end
    // before its first character.
    text("vbNullChar", std::string(1, '\0'));
    text("vbFormFeed", "\f");
    text("vbVerticalTab", "\v");
    // The value is above the largest Long, so the cast wraps it to -2147221504; scripts add their
    // own error numbers to it.
    longNumber("vbObjectError", static_cast<std::int32_t>(0x80040000u));
    static constexpr std::pair<const char*, std::int32_t> kColours[] = {
        {"vbBlack", 0},          {"vbRed", 0xFF},       {"vbGreen", 0xFF00},
        {"vbYellow", 0xFFFF},    {"vbBlue", 0xFF0000},  {"vbMagenta", 0xFF00FF},
        {"vbCyan", 0xFFFF00},    {"vbWhite", 0xFFFFFF},
    };
    // These bypass the 16-bit test, so vbRed is a Long although 255 would fit an Integer.
    for (const auto& [name, value] : kColours) longNumber(name, value);
    // Several names share a value because they belong to different sets: 1 is vbNull for VarType,
    // vbOKCancel for MsgBox and vbSunday for weekdays. The MsgBox groups are spaced so that one
    // from each can be added: vbYesNo + vbQuestion is 4 + 32 = 36.
    static constexpr std::pair<const char*, std::int32_t> kNumbers[] = {
        {"vbTrue", -1},
        {"vbFalse", 0},
        {"vbUseDefault", -2},
        {"vbBinaryCompare", 0},
        {"vbTextCompare", 1},
        {"vbDatabaseCompare", 2},
        {"vbEmpty", 0},
        {"vbNull", 1},
        {"vbInteger", 2},
        {"vbLong", 3},
        {"vbSingle", 4},
        {"vbDouble", 5},
        {"vbCurrency", 6},
        {"vbDate", 7},
        {"vbString", 8},
        {"vbObject", 9},
        {"vbError", 10},
        {"vbBoolean", 11},
        {"vbVariant", 12},
        {"vbDataObject", 13},
        {"vbDecimal", 14},
        {"vbByte", 17},
        {"vbArray", 8192},
        {"vbOKOnly", 0},
        {"vbOKCancel", 1},
        {"vbAbortRetryIgnore", 2},
        {"vbYesNoCancel", 3},
        {"vbYesNo", 4},
        {"vbRetryCancel", 5},
        {"vbCritical", 16},
        {"vbQuestion", 32},
        {"vbExclamation", 48},
        {"vbInformation", 64},
        {"vbDefaultButton1", 0},
        {"vbDefaultButton2", 256},
        {"vbDefaultButton3", 512},
        {"vbDefaultButton4", 768},
        {"vbApplicationModal", 0},
        {"vbSystemModal", 4096},
        {"vbMsgBoxHelpButton", 16384},
        {"vbMsgBoxSetForeground", 65536},
        {"vbMsgBoxRight", 524288},
        {"vbMsgBoxRtlReading", 1048576},
        {"vbOK", 1},
        {"vbCancel", 2},
        {"vbAbort", 3},
        {"vbRetry", 4},
        {"vbIgnore", 5},
        {"vbYes", 6},
        {"vbNo", 7},
        {"vbUseSystemDayOfWeek", 0},
        {"vbSunday", 1},
        {"vbMonday", 2},
        {"vbTuesday", 3},
        {"vbWednesday", 4},
        {"vbThursday", 5},
        {"vbFriday", 6},
        {"vbSaturday", 7},
        {"vbUseSystem", 0},
        {"vbFirstJan1", 1},
        {"vbFirstFourDays", 2},
        {"vbFirstFullWeek", 3},
        {"vbGeneralDate", 0},
        {"vbLongDate", 1},
        {"vbShortDate", 2},
        {"vbLongTime", 3},
        {"vbShortTime", 4},
    };
    for (const auto& [name, value] : kNumbers) number(name, value);
}

}  // namespace koralind::script::vbscript
