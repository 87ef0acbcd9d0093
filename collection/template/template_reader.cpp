/*
 * Copies the elements of a template document into the in-memory objects, with the operation that
 * reads deciding which attributes are looked at and which must exist. Most functions fill an
 * object the caller supplies, so when a required attribute is missing the error leaves that object
 * partly filled. ReadEdit instead creates the object: it picks a class by the Edit's Type, and the
 * New functions it calls share ReadEditSettings. ReadListFieldEdits goes over the same Edit
 * elements separately, with stricter rules, and makes no components.
 */
#include "collection/template/template_reader.h"

#include <algorithm>
#include <memory>

#include "collection/template/template_error.h"
#include "platform/text_compare.h"

namespace koralind::collection {
namespace {

// Used when Height is missing, and only for kinds that have the member: picture, memo, checklist,
// radiogroup, columnlist and subcollection.
constexpr std::int32_t kDefaultEditHeight = 150;
constexpr const char* kDefaultReportLanguage = "DelphiScript";

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact. "ColumnList" becomes "columnlist", the form ReadEdit compares with.
std::string AsciiLowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return text;
}

// A group or field column: 0 stands for the first.
std::int32_t ColumnNumber(std::int32_t column) {
    // 0 becomes 1 and 3 stays 3; negative numbers also pass unchanged. ReadGroup uses this for a
    // count of columns, so a group given 0 columns gets one.
    return column == 0 ? 1 : column;
}

// What the page builder reads of an Edit, every attribute optional: the settings each kind has.
template <typename Kind>
void ReadEditSettings(const TTemplateElement& element, Kind& edit) {
    edit.ComponentName = element.OptionalText("Name");
    edit.ChangeEvent = element.OptionalText("ChangeEvent");
    edit.BorderStyle = element.OptionalInteger("BorderStyle", 0);
    edit.Column = ColumnNumber(element.OptionalInteger("Column", 1));
    // Each requires test asks at compile time whether Kind has the member, and the branch is
    // dropped if not. A new kind thus gets an attribute read by declaring a member of that name,
    // and renaming a member silently stops its attribute from being read.
    if constexpr (requires { edit.Caption; }) edit.Caption = element.OptionalBase64("Caption");
    if constexpr (requires { edit.Field; }) edit.Field = element.OptionalText("Field");
    if constexpr (requires { edit.Height; }) {
        edit.Height = element.OptionalInteger("Height", kDefaultEditHeight);
    }
    if constexpr (requires { edit.ListName; }) edit.ListName = element.OptionalText("ListName");
    if constexpr (requires { edit.Format; }) edit.Format = element.OptionalText("Format");
    // Accepted, and nothing depends on them, but a number that is none still fails the read.
    element.OptionalInteger("Min", 0);
    element.OptionalInteger("Max", 0);
}

// Enough for kinds whose attributes are all covered by ReadEditSettings. The unique_ptr deletes
// the half-read object if an attribute raises; release gives up that hold only after the reads
// have succeeded, as the pointer returned would otherwise be dangling.
template <typename Kind>
tcmFieldClass* NewEdit(const TTemplateElement& element, platform::TComponent* owner) {
    auto edit = std::make_unique<Kind>(owner);
    ReadEditSettings(element, *edit);
    return edit.release();
}

tcmFieldClass* NewTextEdit(const TTemplateElement& element, platform::TComponent* owner) {
    auto edit = std::make_unique<tcmedit>(owner);
    // Required, unlike the other attributes of a text Edit, and read first, so a missing Picture
    // is reported before a bad number in the shared settings.
    edit->ButtonPicture = element.RequiredBase64("Picture");
    ReadEditSettings(element, *edit);
    edit->ButtonClickEvent = element.OptionalText("ButtonClickEvent");
    return edit.release();
}

// The five texts are optional here, whereas ReadListFieldEdits demands them: an Edit of Type
// "Columnlist" without Column4 gets its control but makes that function raise.
tcmFieldClass* NewColumnList(const TTemplateElement& element, platform::TComponent* owner) {
    auto list = std::make_unique<tcmColumnList>(owner);
    ReadEditSettings(element, *list);
    list->Column1 = element.OptionalText("Column1");
    list->Column2 = element.OptionalText("Column2");
    list->Column3 = element.OptionalText("Column3");
    list->Column4 = element.OptionalText("Column4");
    list->Column5 = element.OptionalText("Column5");
    return list.release();
}

tcmFieldClass* NewSubCollection(const TTemplateElement& element, platform::TComponent* owner) {
    auto sub = std::make_unique<tcmSubCollection>(owner);
    ReadEditSettings(element, *sub);
    sub->Collection = element.OptionalText("Collection");
    return sub.release();
}

}  // namespace

// Members the reader does not ask for are left untouched, so a header reused from an earlier read
// would keep old values. Install skips OnlineEnabled and Script, Create skips Icon and Script, and
// Build reads all three.
void ReadHeader(const TTemplateElement& vesk, TTemplateReader reader, tcmVesk& header) {
    header.VeskName = vesk.RequiredShortText("Name");
    header.UID = vesk.OptionalShortText("UID");
    header.BaseUID = vesk.OptionalShortText("BaseUID");
    header.AuthorName = vesk.OptionalShortText("AuthorName");
    header.AuthorEmail = vesk.OptionalShortText("AuthorEmail");
    header.WebLink = vesk.OptionalShortText("WebLink");
    header.RequiresScripting = vesk.OptionalBoolean("RequiresScripting", false);
    header.MainCollection = vesk.OptionalText("MainCollection");
    if (reader != TTemplateReader::Install) {
        header.OnlineEnabled = vesk.OptionalBoolean("OnlineEnabled", false);
    }
    if (reader != TTemplateReader::Create) header.DefaultIcon = vesk.RequiredBase64("Icon");
    if (reader == TTemplateReader::Build) header.Script = vesk.RequiredBase64("Script");
}

TTemplateElement FindMainCollection(const TTemplateDocument& document,
                                    std::string_view mainCollection) {
    const std::vector<TTemplateElement> collections = document.Elements("Collection");
    // Has to come before the fallback below, because back() on an empty vector is undefined.
    if (collections.empty()) RaiseMissingElement("Collection");
    // With Books, Films and Music, "films" returns Films without reading the Name of Music, while
    // "games" reads all three names and falls through to Music.
    for (const TTemplateElement& collection : collections) {
        if (platform::SameText(collection.RequiredText("Name"), mainCollection)) return collection;
    }
    return collections.back();
}

// MainTable may be missing for Install but not for Create; Build takes nothing beyond the name.
void ReadCollection(const TTemplateElement& element, TTemplateReader reader,
                    tcmCollection& collection) {
    collection.CollectionName = element.RequiredShortText("Name");
    switch (reader) {
        case TTemplateReader::Install:
            collection.MainTable = element.OptionalText("MainTable");
            break;
        case TTemplateReader::Create:
            collection.MainTable = element.RequiredText("MainTable");
            collection.DefaultGroupedFields = element.OptionalText("DefaultGroupedFields");
            collection.DefaultColumns = element.OptionalText("DefaultColumns");
            collection.PreviewPictureField = element.OptionalText("PreviewPictureField");
            collection.PreviewCaptionField = element.OptionalText("PreviewCaptionField");
            collection.DefaultSortField = element.OptionalText("DefaultSortField");
            collection.IsSubCollection = element.OptionalBoolean("IsSubCollection", false);
            break;
        case TTemplateReader::Build:
            break;
    }
}

void ReadTable(const TTemplateElement& element, tcmTable& table) {
    table.TableName = element.RequiredText("Name");
}

void ReadField(const TTemplateElement& element, tcmField& field) {
    field.FieldName = element.RequiredText("Name");
    field.Length = element.RequiredInteger("Length");
    field.FieldType = element.RequiredText("Type");
    field.ColumnWidth = element.OptionalInteger("ColumnWidth", 0);
    // The caption falls back on FieldName, so the name must already have been read above.
    field.ColumnCaption = element.OptionalText("ColumnCaption", field.FieldName);
    field.GroupIndex = element.OptionalInteger("GroupIndex", -1);
    field.ColumnIndex = element.OptionalInteger("ColumnIndex", -1);
}

void ReadList(const TTemplateElement& element, tcmList& list) {
    list.ListName = element.RequiredShortText("Name");
    // Lets a list object be filled again without keeping old values. If the second of three items
    // lacks its Value, the error leaves just the first one in the list.
    list.Items.clear();
    for (const TTemplateElement& item : element.Children("Item")) {
        list.Items.push_back(item.RequiredText("Value"));
    }
}

void ReadReport(const TTemplateElement& element, tcmReport& report) {
    report.ReportName = element.RequiredText("Name");
    report.ScriptLanguage = element.OptionalText("ScriptLanguage", kDefaultReportLanguage);
    report.isView = element.RequiredBoolean("isView");
    report.ReportScript = element.RequiredBase64("ReportScript");
}

void ReadButton(const TTemplateElement& element, tcmButton& button) {
    button.ComponentName = element.RequiredText("Name");
    button.ClickEvent = element.RequiredText("ClickEvent");
    button.Hint = element.RequiredText("Hint");
    button.Picture = element.RequiredBase64("Picture");
}

void ReadPage(const TTemplateElement& element, tcmPage& page) {
    page.ComponentName = element.RequiredText("Name");
    page.Caption = element.RequiredBase64("Caption");
}

void ReadGroup(const TTemplateElement& element, tcmGroup& group) {
    group.ComponentName = element.RequiredText("Name");
    group.Height = element.RequiredInteger("Height");
    // Columns must be present, but an explicit 0 is accepted and stored as 1.
    group.Columns = ColumnNumber(element.RequiredInteger("Columns"));
    group.FontSize = element.OptionalInteger("FontSize", 0);
    group.Background = element.OptionalBase64("Background");
    group.Caption = element.OptionalBase64("Caption");
    group.Expanded = element.OptionalBoolean("Expanded", true);
}

tcmFieldClass* ReadEdit(const TTemplateElement& element, platform::TComponent* owner) {
    const std::string kind = AsciiLowerCase(element.OptionalText("Type"));
    if (kind == "text") return NewTextEdit(element, owner);
    if (kind == "checkbox") return NewEdit<tcmCheckbox>(element, owner);
    if (kind == "updown") return NewEdit<tcmUpDown>(element, owner);
    if (kind == "url") return NewEdit<tcmURLEdit>(element, owner);
    if (kind == "linkedfile") return NewEdit<tcmFileLinkEdit>(element, owner);
    if (kind == "picture") return NewEdit<tcmPicture>(element, owner);
    if (kind == "memo") return NewEdit<tcmMemo>(element, owner);
    if (kind == "money") return NewEdit<tcmMoney>(element, owner);
    if (kind == "date") return NewEdit<tcmDate>(element, owner);
    if (kind == "checklist") return NewEdit<tcmCheckList>(element, owner);
    if (kind == "radiogroup") return NewEdit<tcmRadioGroup>(element, owner);
    if (kind == "columnlist") return NewColumnList(element, owner);
    if (kind == "subcollection") return NewSubCollection(element, owner);
    // Callers must expect null. For such a kind nothing but Type has been read, so a malformed
    // number elsewhere in the element raises no error here.
    return nullptr;
}

std::vector<TListFieldEdit> ReadListFieldEdits(const TTemplateDocument& document) {
    std::vector<TListFieldEdit> listFields;
    for (const TTemplateElement& edit : document.Elements("Edit")) {
        // Read before the filter, so an Edit of any kind without a Type stops the whole scan,
        // although ReadEdit would merely answer nullptr for it.
        const std::string type = edit.RequiredText("Type");
        if (type != "Columnlist" && type != "Checklist") continue;
        // The reference is good for this pass only, since a later emplace_back may move the
        // entries.
        TListFieldEdit& listField = listFields.emplace_back();
        listField.Name = edit.RequiredText("Name");
        listField.IsColumnList = type == "Columnlist";
        if (!listField.IsColumnList) continue;
        for (std::size_t n = 0; n < TListFieldEdit::kColumns; ++n) {
            // n runs from 0 to 4 and the attributes are numbered from 1, giving Column1 to
            // Column5. A checklist never gets here and keeps empty captions.
            listField.ColumnCaptions[n] = edit.RequiredText("Column" + std::to_string(n + 1));
        }
    }
    return listFields;
}

}  // namespace koralind::collection
