#include "online/library/library_entry.h"

#include <pugixml.hpp>

#include "collection/template/base64_text.h"
#include "collection/toolbox/text_filters.h"
#include "online/protocol/online_error.h"

namespace koralind::online {
namespace {

constexpr TLibraryKindTexts kTemplates{"frmDLTemplates",
                                       "Download Templates",
                                       "Collection Templates Available:",
                                       "lstTemplates",
                                       8,
                                       "/XML/SearchResults/Vesks/Vesk",
                                       "LongName",
                                       "Downloading Collection Templates List..",
                                       "Download Selected Templates",
                                       "Submit Template Suggestion",
                                       "vesk"};
constexpr TLibraryKindTexts kReports{"frmDLReports",
                                     "Download Reports",
                                     "Reports Available:",
                                     "lstReports",
                                     7,
                                     "/XML/SearchResults/Reports/Report",
                                     "Title",
                                     "Downloading Report List..",
                                     "Download Selected Reports",
                                     "Submit Report Suggestion",
                                     "report"};
constexpr TLibraryKindTexts kAddIns{"frmDLAddIns",
                                    "Download AddIns",
                                    "AddIns Available:",
                                    "lstAddIns",
                                    9,
                                    "/XML/SearchResults/AddIns/AddIn",
                                    "Title",
                                    "Downloading AddIn List..",
                                    "Download Selected Addins",
                                    "Submit AddIn Suggestion",
                                    "addin"};

pugi::xml_document ParseDocument(std::string_view text, const char* what) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
    if (!result) throw EOnlineError(std::string(what) + " cannot be read: " + result.description());
    return document;
}

std::string Text(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).value();
}

std::string Decoded(const pugi::xml_node& node, const char* name) {
    return collection::DecodeBase64Text(node.attribute(name).value());
}

// What report and add-in packages share: the script and who wrote it.
std::unique_ptr<trptrec> ScriptPackageEntry(const pugi::xml_node& package) {
    auto entry = std::make_unique<trptrec>();
    entry->Script = Decoded(package, "Script");
    entry->ScriptLanguage = Decoded(package, "ScriptLanguage");
    entry->Author = Decoded(package, "Author");
    entry->Email = Decoded(package, "Email");
    entry->Weblink = Decoded(package, "Weblink");
    entry->Note = Decoded(package, "Note");
    return entry;
}

pugi::xml_node PackageElement(const pugi::xml_document& document, const char* name,
                              const char* what) {
    const pugi::xml_node element = document.child("XML").child(name);
    if (!element) {
        throw EOnlineError(std::string(what) + " holds no element XML/" + name +
                           "; nothing was installed from it.");
    }
    return element;
}

}  // namespace

const TLibraryKindTexts& TextsOf(TLibraryKind kind) {
    switch (kind) {
        case TLibraryKind::Templates:
            return kTemplates;
        case TLibraryKind::Reports:
            return kReports;
        case TLibraryKind::AddIns:
            break;
    }
    return kAddIns;
}

std::vector<std::unique_ptr<trptrec>> ParseCatalogue(std::string_view xml, TLibraryKind kind) {
    const TLibraryKindTexts& texts = TextsOf(kind);
    const pugi::xml_document document = ParseDocument(xml, "The online library's catalogue");
    std::vector<std::unique_ptr<trptrec>> entries;
    for (const pugi::xpath_node& found : document.select_nodes(texts.EntryPath)) {
        const pugi::xml_node node = found.node();
        auto entry = std::make_unique<trptrec>();
        entry->Title = Text(node, texts.TitleAttribute);
        entry->Files = Text(node, "Files");
        entry->PreviewImage = Text(node, "PreviewImage");
        entry->Description = Text(node, "Description");
        entry->Author = Text(node, "Author");
        entry->Email = Text(node, "Email");
        entry->Weblink = Text(node, "Weblink");
        entry->Note = Text(node, "Note");
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::unique_ptr<trptrec> ParseReportPackage(std::string_view text) {
    const pugi::xml_document document = ParseDocument(text, "The report package");
    const pugi::xml_node report = PackageElement(document, "Report", "The report package");
    auto entry = ScriptPackageEntry(report);
    entry->Title = Decoded(report, "Name");
    return entry;
}

std::unique_ptr<trptrec> ParseAddInPackage(std::string_view text) {
    const pugi::xml_document document = ParseDocument(text, "The add-in package");
    const pugi::xml_node addIn = PackageElement(document, "AddIn", "The add-in package");
    auto entry = ScriptPackageEntry(addIn);
    entry->Title = Decoded(addIn, "Title");
    entry->Description = Decoded(addIn, "Description");
    entry->Icon = Decoded(addIn, "Icon");
    entry->TID = Decoded(addIn, "TID");
    entry->Files = Decoded(addIn, "Files");
    entry->ToolBarItem = !addIn.attribute("ToolBarItem") ||
                         collection::toolbox::strtobool(Decoded(addIn, "ToolBarItem"));
    entry->GlobalAddIn = addIn.attribute("Global")
                             ? collection::toolbox::strtobool(Decoded(addIn, "Global"))
                             : entry->TID.empty();
    return entry;
}

}  // namespace koralind::online
