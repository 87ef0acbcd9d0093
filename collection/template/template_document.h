#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace koralind::collection {

// One element of a template. Its attributes are looked up by exact name, letter case included;
// an absent attribute is told apart from an empty one. The readers say per attribute whether
// they insist on it (Required...: a missing one raises ETemplateError naming the element and the
// attribute) or take a default (Optional...), and convert the text by one of the template's
// kinds:
//   text          the attribute's text (UTF-8)
//   short text    text cut to 255 bytes, never inside a character
//   integer       decimal; any other text raises ETemplateError naming element and attribute
//   Boolean       true exactly when the ASCII-lower-cased text is "true"
//   Base64        the decoded bytes (captions, scripts, pictures; see base64_text.h)
// An element is a view into its document and is valid while the document lives.
class TTemplateElement {
public:
    static constexpr std::size_t kShortTextBytes = 255;

    explicit TTemplateElement(const pugi::xml_node& node);
    TTemplateElement(const TTemplateElement& other);
    TTemplateElement& operator=(const TTemplateElement& other);
    ~TTemplateElement();

    std::string ElementName() const;
    // The element's children of exactly that name, in document order (not grandchildren).
    std::vector<TTemplateElement> Children(std::string_view name) const;

    std::optional<std::string> FindAttribute(std::string_view name) const;

    std::string RequiredText(std::string_view name) const;
    std::string OptionalText(std::string_view name, std::string_view fallback = {}) const;
    std::string RequiredShortText(std::string_view name) const;
    std::string OptionalShortText(std::string_view name) const;
    std::int32_t RequiredInteger(std::string_view name) const;
    std::int32_t OptionalInteger(std::string_view name, std::int32_t fallback) const;
    bool RequiredBoolean(std::string_view name) const;
    bool OptionalBoolean(std::string_view name, bool fallback) const;
    std::string RequiredBase64(std::string_view name) const;
    std::string OptionalBase64(std::string_view name) const;

private:
    // "Field element "Title"", or "Vesk element" for an element without a Name.
    std::string Description() const;
    std::int32_t ToInteger(std::string_view name, const std::string& text) const;

    std::unique_ptr<pugi::xml_node> node_;
};

// A parsed template: the header is the first Vesk element anywhere, and Collection, Table, Edit,
// List and Report elements are found wherever they stand, in document order.
class TTemplateDocument {
public:
    // Raises ETemplateError ("The template cannot be read: ...") when the text does not parse or
    // holds no Vesk element.
    static TTemplateDocument Parse(std::string_view xml);
    static TTemplateDocument LoadFile(const std::string& fileName);
    // The file when its name is given, else the text.
    static TTemplateDocument Load(const std::string& fileName, std::string_view xml);

    TTemplateDocument(TTemplateDocument&&) noexcept;
    TTemplateDocument& operator=(TTemplateDocument&&) noexcept;
    ~TTemplateDocument();

    TTemplateElement Header() const;
    // Every element of that name anywhere in the document.
    std::vector<TTemplateElement> Elements(std::string_view name) const;
    // The document as the parser writes it back: what templates and collections store.
    std::string Serialized() const;

private:
    explicit TTemplateDocument(std::unique_ptr<pugi::xml_document> document);

    std::unique_ptr<pugi::xml_document> document_;
};

}  // namespace koralind::collection
