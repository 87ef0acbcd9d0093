#pragma once

#include <string>

#include "platform/component.h"

namespace koralind::script {

// The text form of root and the components it owns, each with every published property a form
// file can read back: values, sets by their element names, sub-objects' properties as dotted
// names (Font.Style), collections, references to components by name, events by the handler names
// read from a form file, and the defined properties of form_values.h. Reading the text back into
// a fresh root gives the same properties.
std::string WriteFormText(const platform::TComponent& root);

}  // namespace koralind::script
