/*
 * Words two kinds of template failure in one place and throws them as ETemplateError; neither
 * function returns to its caller.
 */
#include "collection/template/template_error.h"

namespace koralind::collection {

void RaiseUnreadableTemplate(std::string_view reason) {
    throw ETemplateError("The template cannot be read: " + std::string(reason));
}

void RaiseMissingElement(std::string_view elementName) {
    throw ETemplateError("The template has no " + std::string(elementName) + " element.");
}

}  // namespace koralind::collection
