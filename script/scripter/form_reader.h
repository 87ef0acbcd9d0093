#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/class_info.h"
#include "platform/component.h"

namespace koralind::script {

// Reads the text form of the platform's form files: a tree of
//
//   object Name: TClassName
//     Property = value          (integers, floats, 'strings' with #nn and +, identifiers,
//                                True/False, dotted names of sub-objects' properties)
//     object Child: TChildClass
//       ...
//     end
//   end
//
// into components of the component model. Every component below the root is owned by the root.
// Event properties keep the names of their handlers (recorded for event binding) and references
// to components are resolved once the whole tree is read. Sets ([fsBold]), collections
// (<item … end>) and identifiers naming constants go to published properties; lists ('a' 'b')
// and binary values ({0A1B}) also to the defined properties of form_values.h (a string list's
// Strings, a picture's Data). A form file in the binary form is turned into the text form first
// (script/scripter/form_binary.h).

// Makes a component of a class named in form files.
using TComponentFactory = std::function<platform::TComponent*(platform::TComponent* owner)>;
void RegisterFormComponentClass(const platform::TClassInfo& cls, TComponentFactory factory);

// Finds a component of another module by name (references between forms).
using TFindGlobalComponent = std::function<platform::TComponent*(std::string_view name)>;

struct TFormHeader {
    std::string Name;
    std::string ClassName;
    // A data module's root publishes none of a form's window properties.
    bool IsDataModule = false;
};

struct TFormReadOptions {
    // Event properties record their handlers' names (see RecordHandlerName).
    bool HandlerNames = true;
    TFindGlobalComponent FindGlobal;
};

// Raises EScriptError "Invalid form file" when the root line is missing.
TFormHeader ReadFormHeader(std::string_view bytes);
// Reads the form into root (whose name the form sets); errors raise EScriptError naming the
// component and property.
void ReadFormInto(std::string_view bytes, platform::TComponent& root,
                  const TFormReadOptions& options);

}  // namespace koralind::script
