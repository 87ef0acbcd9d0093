#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "collection/template/template_document.h"
#include "collection/template/template_fields.h"
#include "collection/template/template_objects.h"

namespace koralind::collection {

// The three operations that read templates insist on different attributes (installation needs
// the header's Icon, creation the main collection's MainTable and every Field's Length, the page
// builder the Script), so each reader names the operation it reads for. A missing required
// attribute or element, or a number that is not one, raises ETemplateError naming them.
enum class TTemplateReader { Install, Create, Build };

// The header Vesk.
void ReadHeader(const TTemplateElement& vesk, TTemplateReader reader, tcmVesk& header);

// The main collection: the first Collection whose Name equals mainCollection without regard to
// case, else the last Collection. Reads the Name of every Collection it passes; raises when the
// document has no Collection.
TTemplateElement FindMainCollection(const TTemplateDocument& document,
                                    std::string_view mainCollection);
void ReadCollection(const TTemplateElement& element, TTemplateReader reader,
                    tcmCollection& collection);

// Read by creation.
void ReadTable(const TTemplateElement& element, tcmTable& table);
void ReadField(const TTemplateElement& element, tcmField& field);
void ReadList(const TTemplateElement& element, tcmList& list);
void ReadReport(const TTemplateElement& element, tcmReport& report);

// Read by the page builder.
void ReadButton(const TTemplateElement& element, tcmButton& button);
void ReadPage(const TTemplateElement& element, tcmPage& page);
void ReadGroup(const TTemplateElement& element, tcmGroup& group);
// The object of the Edit's kind (its Type lower-cased) owned by owner, or nullptr for a kind
// that makes no control (an empty Type among them).
tcmFieldClass* ReadEdit(const TTemplateElement& element, platform::TComponent* owner);

// An Edit that creation turns into search definitions and a list-field row: its Type is exactly
// "Columnlist" or "Checklist" (a column list in another case still gets its control on the edit
// page, but no search definitions).
struct TListFieldEdit {
    static constexpr std::size_t kColumns = 5;

    bool IsColumnList = false;
    std::string Name;
    // A column list's captions; an empty one has no column.
    std::array<std::string, kColumns> ColumnCaptions;
};

// Every Edit of the document, wherever it stands, needs a Type; those of the list kinds are
// answered in document order.
std::vector<TListFieldEdit> ReadListFieldEdits(const TTemplateDocument& document);

}  // namespace koralind::collection
