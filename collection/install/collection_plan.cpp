/*
 * Turns a loaded template into a plan held in memory, which owns an object for each element it
 * reads. The steps run in order: header, main collection, tables with their fields, list fields,
 * lists, reports and last the serialized text. The checks of template_checks.h run as soon as the
 * values they need are read, so the first fault throws, and the half-built plan is freed without a
 * database having been involved.
 */
#include "collection/install/collection_plan.h"

#include "collection/install/template_checks.h"

namespace koralind::collection {

// The pointers are borrowed from Fields, so they are good only while this table's field objects
// live.
std::vector<const tcmField*> TCollectionPlan::TItemTable::FieldList() const {
    std::vector<const tcmField*> fields;
    for (const auto& field : Fields) fields.push_back(field.get());
    return fields;
}

TCollectionPlan ReadCollectionPlan(const TTemplateDocument& document) {
    TCollectionPlan plan;
    plan.Header = std::make_unique<tcmVesk>(nullptr);
    ReadHeader(document.Header(), TTemplateReader::Create, *plan.Header);
    CheckTemplateId(plan.Header->UID);

    plan.MainCollection = std::make_unique<tcmCollection>(nullptr);
    // The header has to be read before this, because its MainCollection tells which collection
    // element to take.
    ReadCollection(FindMainCollection(document, plan.Header->MainCollection),
                   TTemplateReader::Create, *plan.MainCollection);
    CheckMainTableName(plan.MainCollection->CollectionName, plan.MainCollection->MainTable);

    for (const TTemplateElement& element : document.Elements("Table")) {
        // The reference is used within this pass only: the next emplace_back may move the tables.
        TCollectionPlan::TItemTable& table = plan.Tables.emplace_back();
        table.Table = std::make_unique<tcmTable>(nullptr);
        ReadTable(element, *table.Table);
        CheckItemTableName(table.Table->TableName);
        for (const TTemplateElement& fieldElement : element.Children("Field")) {
            table.Fields.push_back(std::make_unique<tcmField>(nullptr));
            ReadField(fieldElement, *table.Fields.back());
        }
        CheckItemFields(table.Table->TableName, table.FieldList());
    }

    plan.ListFields = ReadListFieldEdits(document);
    for (const TTemplateElement& element : document.Elements("List")) {
        plan.Lists.push_back(std::make_unique<tcmList>(nullptr));
        ReadList(element, *plan.Lists.back());
    }
    for (const TTemplateElement& element : document.Elements("Report")) {
        plan.Reports.push_back(std::make_unique<tcmReport>(nullptr));
        ReadReport(element, *plan.Reports.back());
    }
    plan.TemplateData = document.Serialized();
    return plan;
}

}  // namespace koralind::collection
