#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/class_info.h"

namespace koralind::script {

// One property value of a form file, as both forms of the file hold it:
//   Integer 12, Float 1.5, String 'text', Ident clBtnFace / True,
//   Set [fsBold, fsItalic], List ('a' 'b' 3), Binary {0A1B…},
//   Collection <item Caption = 'x' end item end>.
struct TFormValue {
    enum class TKind { Integer, Float, String, Ident, Set, List, Binary, Collection };
    using TProperties = std::vector<std::pair<std::string, TFormValue>>;

    TKind Kind = TKind::Integer;
    std::int64_t Integer = 0;
    double Float = 0;
    // The text of a string or identifier; the bytes of a binary value.
    std::string Text;
    std::vector<std::string> SetElements;
    std::vector<TFormValue> ListItems;
    std::vector<TProperties> CollectionItems;
};

// The element names of a set type in ordinal order ("TFontStyles": fsBold, fsItalic, …), so that
// form files can name a set's elements. Sets of an unregistered type take the script registry's
// constants as ordinals.
void RegisterFormSetType(const std::string& typeName, std::vector<std::string> elementNames);
// Raise EScriptError "Invalid property value" for an element the type does not have.
std::uint32_t FormSetBits(const std::string& typeName, const std::vector<std::string>& elements);
std::vector<std::string> FormSetElements(const std::string& typeName, std::uint32_t bits);

// A value a form file keeps for an object that no published property holds: a string list's
// lines ("Strings", a list), a picture's bytes ("Data", binary). Registered per class; classes
// derived from it have it too.
struct TDefinedProperty {
    std::string Name;
    std::function<void(platform::TObject&, const TFormValue&)> Read;
    // False when there is nothing to store.
    std::function<bool(const platform::TObject&, TFormValue&)> Write;
};
void RegisterDefinedProperty(const platform::TClassInfo& cls, TDefinedProperty property);
const TDefinedProperty* FindDefinedProperty(const platform::TClassInfo& cls, std::string_view name);
// The class's defined properties, its ancestors' first.
std::vector<const TDefinedProperty*> DefinedProperties(const platform::TClassInfo& cls);

}  // namespace koralind::script
