/*
 * Publishes the toolbox functions, one record type and a few constants to the script engine, and
 * withdraws them again. RegisterCollectionToolbox fills one shared list of registrations through
 * RegisterRoutines and RegisterConstants; UnregisterCollectionToolbox empties it. Both work on the
 * state behind State() under its lock, and a call count decides which call does the work. The
 * lambdas in between adapt script arguments to the C++ functions: null positions become empty
 * texts, records are unwrapped and lists become variant arrays.
 */
#include "collection/toolbox/toolbox_bindings.h"

#include <cstdint>
#include <string>
#include <vector>

#include "collection/toolbox/bit_routines.h"
#include "collection/toolbox/console_process.h"
#include "collection/toolbox/delay.h"
#include "collection/toolbox/file_routines.h"
#include "collection/toolbox/instance_lock.h"
#include "collection/toolbox/key_combination.h"
#include "collection/toolbox/picture_fitting.h"
#include "collection/toolbox/scrambler.h"
#include "collection/toolbox/shell_icons.h"
#include "collection/toolbox/text_filters.h"
#include "collection/toolbox/text_rows.h"
#include "collection/toolbox/text_scanning.h"
#include "collection/toolbox/text_words.h"
#include "collection/toolbox/time_texts.h"
#include "platform/class_info_builder.h"
#include "platform/mutex.h"
#include "platform/variant_array.h"
#include "script/bindings/system_routines.h"
#include "script/comp_wrapper.h"
#include "script/record_wrapper.h"
#include "script/registry.h"
#include "sql/script_bindings/binding_registrations.h"

namespace koralind::collection {
namespace {

using platform::Variant;
using script::IDispatchRef;
using script::TMethodKind;
using sql::script_bindings::TBindingRegistrations;
using namespace toolbox;

// Gives scripts access to the fields of a TMacroRec. The getters and setters go straight to the
// record this wrapper holds, so macrorectostr later sees what a script has assigned.
class TMacroRecWrapper : public script::TRecordWrapperOf<TMacroRec> {
public:
    // The description names the general record wrapper's as its parent and adds the four fields
    // under the names scripts use.
    static const platform::TClassInfo& StaticClassInfo() {
        using W = TMacroRecWrapper;
        // Built on the first call and shared by all wrappers of this type; C++ makes that first
        // initialization thread-safe. The setter of "key" keeps the low 16 bits of the script's
        // integer, so 65537 is stored as 1.
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<W>("__tmacrorec__Wrapper",
                                           &script::TQXRecordWrapper::StaticClassInfo())
                .Boolean(
                    "alt", [](const W& w) { return w.Record().alt; },
                    [](W& w, bool v) { w.Record().alt = v; })
                .Boolean(
                    "shift", [](const W& w) { return w.Record().shift; },
                    [](W& w, bool v) { w.Record().shift = v; })
                .Boolean(
                    "ctrl", [](const W& w) { return w.Record().ctrl; },
                    [](W& w, bool v) { w.Record().ctrl = v; })
                .Integer(
                    "key", [](const W& w) { return w.Record().key; },
                    [](W& w, std::int32_t v) { w.Record().key = static_cast<std::uint16_t>(v); })
                .Build();
        return info;
    }
    // Lets code that holds the wrapper through its base class reach the four fields described
    // above.
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// A text position as scripts pass it: a text, or the number 0 for none.
std::string_view Position(const char* text) {
    // A string_view must not be built from a null pointer, so none becomes an empty view. GetToken
    // then gives an empty token and a NUL delimiter, and htoi gives 0.
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Turns a list into an array variant that scripts can take, one text element per item in the same
// order; empty items keep their place.
Variant ItemsOf(const std::vector<std::string>& items) {
    std::vector<Variant> values;
    values.reserve(items.size());
    for (const std::string& item : items) values.push_back(Variant::FromOleStr(item));
    return platform::VarArrayOf(values);
}

// Ties script names to toolbox functions. The parameter list of a lambda is what the script call
// has to fill: S takes a copy, S& passes a change back, and const char* allows for a missing text
// position.
void RegisterRoutines(TBindingRegistrations& r) {
    // Takes the name once and uses it for both the registration and its entry in r, so the two
    // cannot differ. r is captured by reference, which is enough because the helper does not
    // outlive this function.
    const auto proc = [&r](const std::string& name, auto code) {
        r.AddMethod(nullptr, name, script::RegisterProc(nullptr, name, TMethodKind::mtProc, code));
    };
    using S = std::string;
    proc("macrorectostr", [](IDispatchRef record) {
        // The cast gives null when the argument is no wrapped record or a record of another type;
        // macrorectostr then receives a null pointer instead of a wrongly read record. Otherwise
        // it gets the wrapper's own record, not a copy.
        auto* wrapper = dynamic_cast<TMacroRecWrapper*>(script::RecordWrapperOf(record.get()));
        return macrorectostr(wrapper != nullptr ? &wrapper->Record() : nullptr);
    });
    proc("StripnonAlphanumeric", [](S text) { return StripnonAlphanumeric(text); });
    proc("GetIconIndirect",
         [](S extension, TIconKind kind) { return GetIconIndirect(extension, kind); });
    proc("GetIconFromType",
         [](S typeName, TIconKind kind) { return GetIconFromType(typeName, kind); });
    proc("Copyfile", [](S source, S target, bool move) { return Copyfile(source, target, move); });
    proc("firstword", [](S text) { return firstword(text); });
    proc("stripfirstword", [](S text) { return stripfirstword(text); });
    // A vector means nothing to a script, so the items go through ItemsOf.
    proc("getlist", [](S text, S separator) { return ItemsOf(getlist(text, separator)); });
    proc("FileCopy", [](S source, S target) { return FileCopy(source, target); });
    proc("Delay", [](std::int32_t milliseconds) { Delay(milliseconds); });
    proc("StrEncrypt", [](S text) { return StrEncrypt(text); });
    proc("StrDecrypt", [](S text) { return StrDecrypt(text); });
    proc("StrEncryptpw", [](S text, S pass) { return StrEncryptpw(text, pass); });
    proc("StrDecryptpw", [](S text, S pass) { return StrDecryptpw(text, pass); });
    proc("setbit",
         [](std::uint32_t value, std::int32_t n, bool on) { return setbit(value, n, on); });
    proc("getbit", [](std::uint32_t value, std::int32_t n) { return getbit(value, n); });
    proc("setbitr",
         [](std::uint32_t value, std::int32_t n, bool on) { return setbitr(value, n, on); });
    proc("stripblk", [](S text) { return stripblk(text); });
    proc("SQuote", [](S text) { return SQuote(text); });
    proc("DQuote", [](S text) { return DQuote(text); });
    proc("fstobs", [](S text) { return fstobs(text); });
    // The date-time arrives as a plain double and is converted to TDateTime in the call.
    proc("timetohour", [](double value) { return timetohour(value); });
    proc("getPrevInst", [] { return getPrevInst(); });
    proc("booltostr", [](bool value) { return booltostr(value); });
    proc("strtobool", [](S text) { return strtobool(text); });
    proc("isinteger", [](S text) { return isinteger(text); });
    proc("secondword", [](S text) { return secondword(text); });
    // No toolbox function stands behind this name; the text is made here from a newly created
    // GUID.
    proc("CreateUniqueClassID", [] { return script::GUIDToString(script::CreateNewGUID()); });
    proc("padreturns", [](S text) { return padreturns(text); });
    // token and delimiter are references because GetToken writes its results there; taken by
    // value, they would be lost with the lambda's copies. The rest of the text comes back as the
    // return value, ready to be the next position.
    proc("GetToken", [](const char* position, S& token, char& delimiter) {
        return GetToken(Position(position), token, delimiter);
    });
    proc("stpblk", [](const char* position) { return stpblk(Position(position)); });
    // text is a reference, so the script's own variable is changed and the return value tells
    // whether anything was replaced. FindRep2 below takes a copy and returns the new text instead.
    proc("FindRep",
         [](S& text, S find, S replacement) { return FindRep(text, find, replacement); });
    proc("FindRep2",
         [](S text, S find, S replacement) { return FindRep2(text, find, replacement); });
    // A missing position compares like an empty text, so two missing ones are equal for any count.
    proc("bytecompare", [](const char* a, const char* b, std::int32_t count) {
        return bytecompare(Position(a), Position(b), count);
    });
    proc("deletefiles", [](S folder, S mask) { deletefiles(folder, mask); });
    proc("isnumber", [](S text) { return isnumber(text); });
    proc("htoi", [](const char* position) { return htoi(Position(position)); });
    proc("xdigit", [](char c) { return xdigit(c); });
    proc("isxdigit", [](char c) { return isxdigit(c); });
    proc("secstohms", [](std::int32_t seconds) { return secstohms(seconds); });
    proc("ExecConsoleApp",
         [](S commandLine, S outputFile) { return ExecConsoleApp(commandLine, outputFile); });
    proc("PickDomainName", [](S text) { return PickDomainName(text); });
    proc("countrows", [](S text, std::int32_t width) { return countrows(text, width); });
    proc("mynow", [] { return mynow(); });
    // A second script name for the function behind "SQuote"; a change to that function affects
    // both names. "dquotes" and "DQuote" share one in the same way.
    proc("squotes", [](S text) { return SQuote(text); });
    proc("firstitem", [](S text, S separator) { return firstitem(text, separator); });
    proc("HTTPEncode", [](S text) { return HTTPEncode(text); });
    proc("setemptystr", [](S text, S fallback) { return setemptystr(text, fallback); });
    proc("stripreturns", [](S text) { return stripreturns(text); });
    proc("dquotes", [](S text) { return DQuote(text); });
    proc("iscurrency", [](S text) { return iscurrency(text); });
    proc("stripnonnumeric", [](S text) { return stripnonnumeric(text); });
    proc("stripbrackets", [](S text) { return stripbrackets(text); });
    proc("stripcommas", [](S text) { return stripcommas(text); });
    proc("verifyalphanumeric", [](S text) { return verifyalphanumeric(text); });
    proc("secondwordsep", [](S text, S separator) { return secondwordsep(text, separator); });
    proc("ResizeSaveImage",
         [](S source, S target, std::int32_t width, std::int32_t height, TColor color) {
             return ResizeSaveImage(source, target, width, height, color);
         });
    proc("ResizeSaveBlobJPEG",
         [](platform::db::TBlobField* field, S target, std::int32_t width, std::int32_t height,
            TColor color) { return ResizeSaveBlobJPEG(field, target, width, height, color); });
}

// Adds the constants to the same list as the routines, so one UnregisterAll covers both.
void RegisterConstants(TBindingRegistrations& r) {
    const auto text = [&r](const std::string& name, const char* value) {
        r.AddConst(name, script::RegisterConst(name, Variant::FromOleStr(value)));
    };
    text("CRLF", "\r\n");
    text("SINGLE_QUOTE", "'");
    text("BACKSPACE", "\b");
    text("TAB", "\t");
    // The two Shell constants are registered as 32-bit integers, while the others are texts.
    r.AddConst("ShellSmall", script::RegisterConst("ShellSmall", Variant(std::int32_t{0})));
    r.AddConst("ShellLarge", script::RegisterConst("ShellLarge", Variant(std::int32_t{1})));
}

// What the two public functions share. count is the number of register calls not yet undone, and
// registrations holds what has to be withdrawn when it returns to 0. Both belong to lock, and
// GUARDED_BY lets a compiler with thread-safety analysis check that.
struct TToolboxState {
    platform::Mutex lock;
    int count GUARDED_BY(lock) = 0;
    TBindingRegistrations registrations GUARDED_BY(lock);
};

// The state is created on first use, so it is ready even if a caller runs during the start-up of
// other static objects.
TToolboxState& State() {
    static TToolboxState state;
    return state;
}

}  // namespace

void RegisterCollectionToolbox() {
    TToolboxState& state = State();
    // Held until the function ends, so a second thread that calls meanwhile waits and returns with
    // the names already registered.
    platform::MutexLock guard(state.lock);
    // The old count is tested and then raised: the first call sees 0 and goes on, while a second
    // sees 1, leaves 2 behind and returns.
    if (state.count++ > 0) return;
    TBindingRegistrations& r = state.registrations;
    r.AddMethod(nullptr, "tmacrorec", script::RegisterRWProc<TMacroRecWrapper>("tmacrorec"));
    RegisterRoutines(r);
    RegisterConstants(r);
}

void UnregisterCollectionToolbox() {
    TToolboxState& state = State();
    platform::MutexLock guard(state.lock);
    // Zero is tested before the decrement, so a surplus call leaves the count at 0 instead of
    // making it negative. With two calls open, the first undo goes from 2 to 1 and returns; the
    // second reaches 0 and goes on.
    if (state.count == 0 || --state.count > 0) return;
    // The count is 0 here, so a later RegisterCollectionToolbox registers everything anew.
    state.registrations.UnregisterAll();
}

}  // namespace koralind::collection
