#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace koralind::collection {

// A template that cannot be used: it does not parse, lacks its header, a required element or
// attribute, or holds a value its reader cannot take. The message names the element (with its
// Name attribute, when it has one) and the attribute, so that the template's author finds the
// fault.
class ETemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "The template cannot be read: " + reason.
[[noreturn]] void RaiseUnreadableTemplate(std::string_view reason);
// The template has no element of that name where one is required.
[[noreturn]] void RaiseMissingElement(std::string_view elementName);

}  // namespace koralind::collection
