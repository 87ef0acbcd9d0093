/*
 * Makes a two-button edit into a link field whose one flag, isURL_, decides the glyphs, the look
 * of the text and what a press does. Presses arrive through the base class's button callbacks in
 * ButtonClick, which either lets the user pick a file or has the link policy judge the current
 * text. A URL goes on to be opened after the policy has allowed it.
 */
#include "collection/controls/lists/db_link_edit.h"

#include "collection/common/prompts.h"
#include "collection/controls/common/file_dialogs.h"
#include "collection/controls/common/glyphs.h"
#include "collection/controls/common/qt_text.h"
#include "collection/controls/lists/link_policy.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

TDBLinkEdit::TDBLinkEdit(platform::TComponent* owner, QWidget* parent) : TQXDBEdit(owner, parent) {
    Button1().OnClick = [this](platform::TObject*) { ButtonClick(0); };
    Button2().OnClick = [this](platform::TObject*) { ButtonClick(1); };
    isURL_ = true;  // so that the next line builds the buttons of a file link
    SetIsURL(false);
}

const platform::TClassInfo& TDBLinkEdit::StaticClassInfo() {
    using L = TDBLinkEdit;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<L>("TDBLinkEdit", &TQXDBEdit::StaticClassInfo())
            .Boolean("isURL", &L::IsURL, &L::SetIsURL)
            .Build();
    return info;
}

void TDBLinkEdit::SetIsURL(bool isURL) {
    if (isURL == isURL_) return;
    isURL_ = isURL;
    QFont textFont = font();
    QPalette colours = palette();
    if (isURL) {
        Button1().SetGlyph(Glyph("LAUNCHURL"));
        Button1().SetVisible(true);
        Button2().SetVisible(false);
        textFont.setUnderline(true);
        colours.setColor(QPalette::Text, ToQColor(clBlue, colours));
    } else {
        Button1().SetGlyph(Glyph("PICKFILE"));
        Button2().SetGlyph(Glyph("LAUNCHFILE"));
        Button1().SetVisible(true);
        Button2().SetVisible(true);
        textFont.setUnderline(false);
        // A default QPalette carries the application's own text colour, which undoes the blue of a
        // web link.
        colours.setColor(QPalette::Text, QPalette().color(QPalette::Text));
    }
    setFont(textFont);
    setPalette(colours);
}

void TDBLinkEdit::ButtonClick(int index) {
    // A web link opens whichever index comes in. For a file link 1 opens and 0 picks, and another
    // index, such as 2, does nothing.
    if (isURL_ || index == 1) {
        OpenLink();
    } else if (index == 0) {
        PickFile();
    }
}

void TDBLinkEdit::OpenLink() {
    const TLinkDecision decision = isURL_ ? DecideWebLink(Text()) : DecideFileLink(Text());
    if (!decision.Allowed) {
        ShowMessage(decision.Refusal);
        return;
    }
    OpenUrlOrSay(decision.Url);
}

void TDBLinkEdit::PickFile() {
    const std::optional<std::string> path = AskOpenFile("All files (*)");
    // A cancelled dialog gives no path and leaves the text as it was.
    if (path) TypeText(ToQString(*path));
}

}  // namespace koralind::collection
