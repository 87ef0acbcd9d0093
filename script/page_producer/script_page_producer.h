#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/stream.h"
#include "script/scripter/scripter.h"

namespace koralind::script {

// Turns a report template into an HTML page by running the script blocks in it. A template is a
// script header (declarations and routines in the template's Language) followed by the page from
// "<HTML>" to "</HTML>"; inside the page "<%= expression %>" writes the expression's value and
// "<% statements %>" runs statements, which may write to the page with AddToContent. Each block
// becomes a routine of a script made from the header ("qxf" + N for the Nth expression block,
// "qxp" + N for the Nth statement block), compiled and run by a private scripter that sees the
// owner's members and the producer's own without qualifier.
//
// Outcomes: a template without "<HTML>" comes back unchanged (line ends made CR LF), no script
// runs; with "<HTML>" but no "</HTML>" the page is empty; an unclosed "<%" ends the page. The
// page holds everything from "<HTML>" to "</HTML>" and nothing after it (blocks after
// "</HTML>" run, but their values and the text around them are not copied). Errors go through
// the scripter (OnError, UseExceptions, the error prompt).
class TQXScriptPageProducer : public platform::TComponent {
public:
    // owner is required: its members are visible to the template's scripts.
    explicit TQXScriptPageProducer(platform::TComponent* owner);
    ~TQXScriptPageProducer() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The template: the lines of HTMLDoc, or the file HTMLFile names when that is not empty.
    // Setting either clears the other.
    const std::vector<std::string>& HTMLDoc() const { return htmlDoc_; }
    void SetHTMLDoc(std::vector<std::string> lines);
    const std::string& HTMLFile() const { return htmlFile_; }
    void SetHTMLFile(std::string fileName);

    const std::string& Language() const { return scripter_->Language(); }
    void SetLanguage(std::string language);
    bool UseExceptions() const { return scripter_->UseExceptions(); }
    void SetUseExceptions(bool use) { scripter_->SetUseExceptions(use); }
    // The private scripter, for its events (OnError, OnGetUnitFileName, the user variables).
    TQXScripter& Scripter() { return *scripter_; }

    // The page of the template.
    std::string Content();
    std::string ContentFromString(std::string_view text);
    std::string ContentFromStream(platform::TStream& stream);
    // The page of a template text: the producer's own work, which the others end in.
    std::string ContentFromTemplate(std::string_view text);

    // Adds text to the page being produced, starting on a line of its own; line breaks inside it
    // make further lines. Ignored while no page is being produced.
    void AddToContent(std::string_view text);

    // The names under which the owner and the producer are visible to scripts.
    const std::string& OwnerItemName() const { return ownerItemName_; }
    const std::string& ProducerItemName() const { return producerItemName_; }

private:
    class Production;

    std::vector<std::string> htmlDoc_;
    std::string htmlFile_;
    TQXScripter* scripter_;
    std::string ownerItemName_;
    std::string producerItemName_;
    // The page being produced (lines each ending CR LF), or null between productions.
    std::string* page_ = nullptr;
};

// The routine texts for the blocks of a language: a function wrapper for "<%=" blocks and a
// procedure wrapper for "<%" blocks, each given the block's number and code (which ends with a
// line break). Registered: "DelphiScript", "VBScript", "JavaScript" and "PerlScript".
using TPageBlockWrapper = std::string (*)(std::int32_t number, std::string_view code);
struct TPageBlockWrappers {
    TPageBlockWrapper Function;
    TPageBlockWrapper Procedure;
};
// Null for a language without wrappers (compared without regard to case).
const TPageBlockWrappers* FindPageBlockWrappers(std::string_view language);

// Makes the producer's AddToContent visible to scripts. Repeated calls change nothing.
void RegisterScriptPageProducer();

}  // namespace koralind::script
