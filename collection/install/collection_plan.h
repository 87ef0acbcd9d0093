#pragma once

#include <memory>
#include <string>
#include <vector>

#include "collection/template/template_document.h"
#include "collection/template/template_fields.h"
#include "collection/template/template_objects.h"
#include "collection/template/template_reader.h"

namespace koralind::collection {

// Everything creating a collection reads of a template, read and checked as a whole before the
// first write: a template that fails anywhere, its last Report included, fails before a row or a
// table is made.
struct TCollectionPlan {
    struct TItemTable {
        std::unique_ptr<tcmTable> Table;
        std::vector<std::unique_ptr<tcmField>> Fields;

        std::vector<const tcmField*> FieldList() const;
    };

    std::unique_ptr<tcmVesk> Header;
    std::unique_ptr<tcmCollection> MainCollection;
    std::vector<TItemTable> Tables;
    std::vector<TListFieldEdit> ListFields;
    std::vector<std::unique_ptr<tcmList>> Lists;
    std::vector<std::unique_ptr<tcmReport>> Reports;
    // The document as the collection row keeps it.
    std::string TemplateData;
};

// Raises ETemplateError naming the element and attribute at fault (template_checks.h gives the
// checks beyond the format's).
TCollectionPlan ReadCollectionPlan(const TTemplateDocument& document);

}  // namespace koralind::collection
