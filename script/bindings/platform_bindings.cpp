/*
 * Gives scripts the familiar Delphi routines for numbers, text and dates, Format and ShowMessage,
 * and a string list class they can create, fill, load and save. Most entries are thin lambdas over
 * platform functions; the helpers here do the ASCII case mapping, the trimming and the unpacking
 * of Format's arguments. The string list also gets a pair of functions that read and write its
 * lines as a form-file value. RegisterPlatformBindings runs the four groups once.
 */
#include "script/bindings/platform_bindings.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/class_info_builder.h"
#include "platform/date_time.h"
#include "platform/date_time_text.h"
#include "platform/number_text.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/bindings/format_routine.h"
#include "script/bindings/string_list.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "script/scripter/form_values.h"
#include "script/scripter/scripter_prompts.h"

namespace koralind::script {
namespace {

using platform::Variant;

// The null class pointer registers the routine on its own, outside any class.
template <typename F>
void Proc(const std::string& name, F code) {
    RegisterProc(nullptr, name, TMethodKind::mtProc, std::move(code));
}

// Delphi's UpperCase, LowerCase and Trim work on ASCII only: other characters (every byte of a
// multi-byte UTF-8 character included) pass through unchanged.
std::string MapAscii(std::string text, int (*map)(int)) {
    for (char& c : text) {
        // The test also protects the call: toupper and tolower are undefined for negative values
        // other than EOF, which bytes from 0x80 up become where char is signed.
        if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(map(c));
    }
    return text;
}

// Blanks and control characters off both ends.
std::string TrimText(const std::string& text) {
    // Without the cast, bytes of UTF-8 characters would be negative where char is signed, and
    // would be trimmed as blanks.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    // base() turns the reverse position into the one just after the last non-blank. For '  ab '
    // first is at 2 and last at 4, which gives 'ab'.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // In text of blanks only, first is the end and last the beginning, so the comparison fails and
    // the result is empty; building the range directly would be invalid.
    return first < last ? std::string(first, last) : std::string();
}

// Format's argument list: a script's array ([1, 'a'] in DelphiScript, Array(...) in VBScript)
// or a single value.
std::vector<Variant> FormatArguments(const Variant& args) {
    if (!platform::VarIsArray(args)) {
        // An empty variant means no arguments at all, while any other single value becomes a list
        // of one.
        if (platform::VarIsEmpty(args)) return {};
        return {args};
    }
    std::vector<Variant> values;
    // The bounds are asked of the array because a script's array need not start at 0; the copied
    // values do, as Format counts its arguments from 0.
    for (std::int32_t i = platform::VarArrayLowBound(args, 1);
         i <= platform::VarArrayHighBound(args, 1); ++i) {
        values.push_back(platform::VarArrayGet(args, {i}));
    }
    return values;
}

void RegisterNumberRoutines() {
    Proc("IntToStr", [](std::int32_t value) { return platform::IntToStr(value); });
    Proc("StrToInt", [](std::string text) { return platform::StrToInt(text); });
    Proc("StrToIntDef", [](std::string text, std::int32_t fallback) {
        std::int32_t value = 0;
        // The fallback is used only when the conversion fails, so a text of '0' gives 0 and not
        // the fallback.
        return platform::TryStrToInt(text, value) ? value : fallback;
    });
    Proc("FloatToStr", [](double value) { return platform::FloatToStr(value); });
    Proc("FormatFloat",
         [](std::string pattern, double value) { return platform::FormatFloat(pattern, value); });
}

void RegisterTextRoutines() {
    Proc("Format", [](std::string format, Variant args) {
        // FormatText takes a span, which only points at the values, so the vector needs a name to
        // stay alive during the call.
        const std::vector<Variant> values = FormatArguments(args);
        return FormatText(format, values);
    });
    Proc("UpperCase", [](std::string text) { return MapAscii(std::move(text), &std::toupper); });
    Proc("LowerCase", [](std::string text) { return MapAscii(std::move(text), &std::tolower); });
    Proc("Trim", [](std::string text) { return TrimText(text); });
    Proc("ShowMessage", [](std::string text) { ShowScriptMessage(text); });
}

void RegisterDateRoutines() {
    // FromDate marks the result as a date, so a script does not receive it as a bare number.
    Proc("Now", [] { return Variant::FromDate(platform::Now()); });
    Proc("Date", [] { return Variant::FromDate(platform::Date()); });
    Proc("DateToStr",
         [](Variant value) { return platform::DateToStr(platform::VarToDateTime(value)); });
    Proc("StrToDate",
         [](std::string text) { return Variant::FromDate(platform::StrToDate(text)); });
    Proc("FormatDateTime", [](std::string pattern, Variant value) {
        return platform::FormatDateTime(pattern, platform::VarToDateTime(value));
    });
}

// Property accessors get a bare instance, unlike the methods, which receive a TStringList&. The
// null test has to come before the dereference in the cast.
TStringList& List(const TInstance& instance) {
    if (instance.Object == nullptr) RaiseParamTypeMismatch();
    return platform::CheckedCast<TStringList>(*instance.Object);
}

void RegisterStringList() {
    const platform::TClassInfo& cls = TStringList::StaticClassInfo();
    RegisterClassList({&cls});
    RegisterProc(&cls, "Create", TMethodKind::mtConstructor,
                 [](const platform::TClassInfo&) -> TStringList* { return new TStringList(); });
    // Ends the life of the object made by Create; the reference must not be used after this.
    RegisterProc(&cls, "Free", TMethodKind::mtDestructor, [](TStringList& self) { delete &self; });
    RegisterMethod(cls, "Add",
                   [](TStringList& self, std::string line) { return self.Add(std::move(line)); });
    RegisterMethod(cls, "IndexOf",
                   [](TStringList& self, std::string text) { return self.IndexOf(text); });
    RegisterMethod(cls, "LoadFromFile",
                   [](TStringList& self, std::string fileName) { self.LoadFromFile(fileName); });
    RegisterMethod(cls, "SaveToFile",
                   [](TStringList& self, std::string fileName) { self.SaveToFile(fileName); });
    RegisterProperty(
        &cls, "Count",
        [](const TInstance& instance, TArgs, Variant& result) {
            result = Variant(List(instance).Count());
        },
        nullptr);
    RegisterProperty(
        &cls, "Text",
        [](const TInstance& instance, TArgs, Variant& result) {
            result = Variant(List(instance).Text());
        },
        [](const TInstance& instance, TArgs params) {
            // An assignment brings exactly one value. SetText then takes it as the entire
            // contents, not as a line to add.
            if (params.size() != 1) RaiseBadParamCount();
            List(instance).SetText(platform::VarToStr(params[0]));
        });
    RegisterProperty(
        &cls, "Sorted",
        [](const TInstance& instance, TArgs, Variant& result) {
            result = Variant(List(instance).Sorted());
        },
        [](const TInstance& instance, TArgs params) {
            if (params.size() != 1) RaiseBadParamCount();
            List(instance).SetSorted(platform::VarToBoolean(params[0]));
        });
    RegisterIndexedProperty(
        &cls, "Strings", 1, true,
        [](const TInstance& instance, TArgs params, Variant& result) {
            if (params.size() != 1) RaiseBadParamCount();
            result = Variant(List(instance).Get(platform::VarToInteger(params[0])));
        },
        [](const TInstance& instance, TArgs params) {
            if (params.size() != 2) RaiseBadParamCount();
            // The new text comes first and the index second: Strings[3] := 'x' arrives as 'x', 3.
            // In the getter above, the index is at position 0.
            List(instance).Put(platform::VarToInteger(params[1]), platform::VarToStr(params[0]));
        });
    // Form files keep a string list property's lines as the list value Strings = ('a' 'b').
    RegisterDefinedProperty(cls, {"Strings",
                                  [](platform::TObject& object, const TFormValue& value) {
                                      if (value.Kind != TFormValue::TKind::List) {
                                          throw EScriptError("Invalid property value");
                                      }
                                      auto& list = platform::CheckedCast<TStringList>(object);
                                      // Loading replaces the lines, so whatever the list held
                                      // before is removed first.
                                      list.SetText("");
                                      for (const TFormValue& line : value.ListItems) {
                                          if (line.Kind != TFormValue::TKind::String) {
                                              // Lines before the bad one have already been added,
                                              // and they stay in the list when this is thrown.
                                              throw EScriptError("Invalid property value");
                                          }
                                          list.Add(line.Text);
                                      }
                                  },
                                  [](const platform::TObject& object, TFormValue& value) {
                                      const auto& list = dynamic_cast<const TStringList&>(object);
                                      // Returning false leaves the value untouched and reports
                                      // that there is nothing to store for an empty list.
                                      if (list.Count() == 0) return false;
                                      value.Kind = TFormValue::TKind::List;
                                      for (std::int32_t i = 0; i < list.Count(); ++i) {
                                          // The reference is good only until the next
                                          // emplace_back, which may move the items, so it is
                                          // filled in at once and not kept.
                                          TFormValue& line = value.ListItems.emplace_back();
                                          line.Kind = TFormValue::TKind::String;
                                          line.Text = list.Get(i);
                                      }
                                      return true;
                                  }});
}

}  // namespace

// The once flag is separate from the one for the tokenizer bindings, so each set is registered
// independently of the other.
void RegisterPlatformBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterNumberRoutines();
        RegisterTextRoutines();
        RegisterDateRoutines();
        RegisterStringList();
    });
}

}  // namespace koralind::script
