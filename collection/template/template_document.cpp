/*
 * Reads templates with pugixml and hands out their elements and converted attribute values. Parse
 * and LoadFile both pass through CheckedDocument, so a TTemplateDocument is only constructed
 * around XML that parsed and has a Vesk element. Header and Elements then find nodes by XPath and
 * wrap each in a TTemplateElement. All its readers start from FindAttribute: the Required ones
 * raise when it finds nothing, the Optional ones substitute a default, and the conversions work on
 * the text that results.
 */
#include "collection/template/template_document.h"

#include <pugixml.hpp>
#include <sstream>

#include "collection/template/base64_text.h"
#include "collection/template/template_error.h"
#include "collection/toolbox/text_filters.h"
#include "platform/number_text.h"
#include "platform/utf8.h"

namespace koralind::collection {

TTemplateElement::TTemplateElement(const pugi::xml_node& node)
    : node_(std::make_unique<pugi::xml_node>(node)) {}

// Copies the handle, not the element: both objects then refer to the same node of the document.
TTemplateElement::TTemplateElement(const TTemplateElement& other)
    : node_(std::make_unique<pugi::xml_node>(*other.node_)) {}

TTemplateElement& TTemplateElement::operator=(const TTemplateElement& other) {
    *node_ = *other.node_;
    return *this;
}

TTemplateElement::~TTemplateElement() = default;

std::string TTemplateElement::ElementName() const {
    return node_->name();
}

std::vector<TTemplateElement> TTemplateElement::Children(std::string_view name) const {
    std::vector<TTemplateElement> children;
    for (const pugi::xml_node& child : node_->children()) {
        // Text and other non-element nodes are passed over.
        if (child.type() == pugi::node_element && name == child.name())
            children.emplace_back(child);
    }
    return children;
}

std::optional<std::string> TTemplateElement::FindAttribute(std::string_view name) const {
    for (const pugi::xml_attribute& attribute : node_->attributes()) {
        // The first match wins if an attribute is repeated. An attribute with empty text still
        // gives a value, not nullopt.
        if (name == attribute.name()) return std::string(attribute.value());
    }
    return std::nullopt;
}

std::string TTemplateElement::Description() const {
    std::string description = ElementName() + " element";
    // Uses FindAttribute because RequiredText calls Description for its message, and an element
    // without a Name would recurse endlessly.
    const std::optional<std::string> name = FindAttribute("Name");
    if (name && !name->empty()) description += " \"" + *name + "\"";
    return description;
}

std::string TTemplateElement::RequiredText(std::string_view name) const {
    std::optional<std::string> value = FindAttribute(name);
    if (!value) {
        throw ETemplateError("The template's " + Description() + " has no " + std::string(name) +
                             " attribute.");
    }
    return std::move(*value);
}

std::string TTemplateElement::OptionalText(std::string_view name, std::string_view fallback) const {
    std::optional<std::string> value = FindAttribute(name);
    return value ? std::move(*value) : std::string(fallback);
}

std::string TTemplateElement::RequiredShortText(std::string_view name) const {
    // The limit counts bytes and the cut is silent: 200 two-byte letters keep 127 of them, 254
    // bytes.
    return platform::Utf8Prefix(RequiredText(name), kShortTextBytes);
}

std::string TTemplateElement::OptionalShortText(std::string_view name) const {
    return platform::Utf8Prefix(OptionalText(name), kShortTextBytes);
}

std::int32_t TTemplateElement::ToInteger(std::string_view name, const std::string& text) const {
    std::int32_t value = 0;
    if (!platform::TryStrToInt(text, value)) {
        throw ETemplateError("The " + std::string(name) + " attribute of the template's " +
                             Description() + " is not a valid integer: '" + text + "'.");
    }
    return value;
}

std::int32_t TTemplateElement::RequiredInteger(std::string_view name) const {
    return ToInteger(name, RequiredText(name));
}

std::int32_t TTemplateElement::OptionalInteger(std::string_view name, std::int32_t fallback) const {
    const std::optional<std::string> value = FindAttribute(name);
    // The fallback covers absence only; a present attribute with malformed text still raises.
    return value ? ToInteger(name, *value) : fallback;
}

bool TTemplateElement::RequiredBoolean(std::string_view name) const {
    return toolbox::strtobool(RequiredText(name));
}

bool TTemplateElement::OptionalBoolean(std::string_view name, bool fallback) const {
    const std::optional<std::string> value = FindAttribute(name);
    // A present attribute overrides the fallback even when its text is not a Boolean word: "yes"
    // gives false although the fallback is true.
    return value ? toolbox::strtobool(*value) : fallback;
}

std::string TTemplateElement::RequiredBase64(std::string_view name) const {
    return DecodeBase64Text(RequiredText(name));
}

std::string TTemplateElement::OptionalBase64(std::string_view name) const {
    // An absent attribute becomes empty text and so decodes to no bytes; callers cannot tell it
    // from an empty one.
    return DecodeBase64Text(OptionalText(name));
}

// ---- TTemplateDocument ------------------------------------------------------------------------

namespace {

// Takes the document over and gives it back only if it is usable; when a check raises, the
// document is freed. source is put before the reason: the file name and a colon, or nothing for
// text.
std::unique_ptr<pugi::xml_document> CheckedDocument(std::unique_ptr<pugi::xml_document> document,
                                                    const pugi::xml_parse_result& result,
                                                    std::string_view source) {
    if (!result) {
        RaiseUnreadableTemplate(std::string(source) + std::string(result.description()) +
                                " at offset " + std::to_string(result.offset) + ".");
    }
    // Header depends on this check, since it wraps the node it finds without testing it.
    if (!document->select_node("//Vesk")) {
        RaiseUnreadableTemplate(std::string(source) + "it has no Vesk element.");
    }
    return document;
}

}  // namespace

TTemplateDocument::TTemplateDocument(std::unique_ptr<pugi::xml_document> document)
    : document_(std::move(document)) {}

// A move passes on the pointer while the xml_document stays where it is on the heap, so elements
// taken earlier remain valid. The moved-from object holds no document and must not be queried.
TTemplateDocument::TTemplateDocument(TTemplateDocument&&) noexcept = default;
TTemplateDocument& TTemplateDocument::operator=(TTemplateDocument&&) noexcept = default;
TTemplateDocument::~TTemplateDocument() = default;

TTemplateDocument TTemplateDocument::Parse(std::string_view xml) {
    auto document = std::make_unique<pugi::xml_document>();
    // load_buffer parses a private copy, so xml need not outlive the call.
    const pugi::xml_parse_result result = document->load_buffer(xml.data(), xml.size());
    return TTemplateDocument(CheckedDocument(std::move(document), result, {}));
}

TTemplateDocument TTemplateDocument::LoadFile(const std::string& fileName) {
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = document->load_file(fileName.c_str());
    return TTemplateDocument(CheckedDocument(std::move(document), result, fileName + ": "));
}

TTemplateDocument TTemplateDocument::Load(const std::string& fileName, std::string_view xml) {
    // A file name takes precedence, and xml is then ignored; a file that fails to load raises
    // instead of falling back to the text.
    return fileName.empty() ? Parse(xml) : LoadFile(fileName);
}

TTemplateElement TTemplateDocument::Header() const {
    return TTemplateElement(document_->select_node("//Vesk").node());
}

std::vector<TTemplateElement> TTemplateDocument::Elements(std::string_view name) const {
    // The name becomes part of an XPath expression, "Table" giving "//Table", so it must be a
    // plain element name. No match gives an empty vector.
    const std::string query = "//" + std::string(name);
    std::vector<TTemplateElement> elements;
    for (const pugi::xpath_node& found : document_->select_nodes(query.c_str())) {
        elements.emplace_back(found.node());
    }
    return elements;
}

std::string TTemplateDocument::Serialized() const {
    std::ostringstream text;
    // Without format_no_declaration pugixml would write an XML declaration first. The result is
    // not the input byte for byte: indentation is redone with tabs, and comments were already
    // dropped by the default parse options.
    document_->save(text, "\t", pugi::format_default | pugi::format_no_declaration,
                    pugi::encoding_utf8);
    return text.str();
}

}  // namespace koralind::collection
