#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace koralind::online {

// One line of a download form's catalogue, or a parsed report or add-in package.
struct trptrec {
    std::string Title;
    // Catalogue: the file addresses separated by commas; add-in package: its file list.
    std::string Files;
    std::string PreviewImage;
    std::string Description;
    std::string Author;
    std::string Email;
    std::string Weblink;
    std::string Note;
    // The preview once it was fetched (null before, and for an entry without a picture).
    QImage CachedImage;
    bool ImageLoaded = false;
    // Packages only.
    std::string ScriptLanguage;
    std::string Script;
    // Add-in packages only.
    std::string Icon;
    std::string TID;
    bool ToolBarItem = true;
    bool GlobalAddIn = true;
};

// The three kinds the online library offers, each with its download form.
enum class TLibraryKind { Templates, Reports, AddIns };

// What the three download forms differ in.
struct TLibraryKindTexts {
    const char* FormName;
    const char* Caption;
    const char* ListLabel;
    const char* ListName;
    int QueryType;
    const char* EntryPath;
    const char* TitleAttribute;
    const char* BusyText;
    const char* DownloadButton;
    const char* SuggestionButton;
    const char* SuggestionFault;
};
const TLibraryKindTexts& TextsOf(TLibraryKind kind);

// The entries of a catalogue reply in document order. Attribute names are exact; an absent one
// reads as empty. Raises EOnlineError when the reply is no XML document.
std::vector<std::unique_ptr<trptrec>> ParseCatalogue(std::string_view xml, TLibraryKind kind);

// The packages: an element Report (AddIn) under the root XML, every attribute Base64. Raises
// EOnlineError when the text does not parse or the element is missing. An add-in's ToolBarItem
// is true when absent; its Global is true when absent and its TID is empty.
std::unique_ptr<trptrec> ParseReportPackage(std::string_view text);
std::unique_ptr<trptrec> ParseAddInPackage(std::string_view text);

}  // namespace koralind::online
