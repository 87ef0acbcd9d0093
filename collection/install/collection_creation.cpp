/*
 * Creates a collection from a template stored in the database. CreateCollection turns the template
 * into a plan, prepares the item tables, and then writes the collection's descriptive rows inside
 * one transaction. The Collections.dat row comes first, because the CID read back from it is
 * written into the rows that follow: fields, search definitions, list fields, pick lists and
 * reports. The helpers open no transaction of their own and rely on the one their caller holds.
 * One TSearchDefinitions object is passed along, since both item fields and list fields add search
 * definitions.
 */
#include "collection/install/collection_creation.h"

#include "collection/install/collection_plan.h"
#include "collection/install/database_access.h"
#include "collection/install/item_table_setup.h"
#include "collection/install/item_table_sql.h"
#include "collection/template/template_document.h"
#include "platform/utf8.h"

namespace koralind::collection {
namespace {

// picklistchoices keeps a list's id and its values in 50 bytes: a longer value is compared as it
// would be stored, so that two values alike in their first 50 bytes give one row.
constexpr std::size_t kPickListTextBytes = 50;

std::string InstalledTemplate(sql::TOSTRELDatabase& database, const std::string& templateId) {
    auto query = NewQuery(database, "select * from templates where tid=:tid");
    query->ParamByName("tid").SetAsString(templateId);
    query->Open();
    // An unknown template id gives an empty string, the same as a template stored with no data;
    // the caller passes either on to the parser.
    return query->Eof() ? std::string() : query->FieldByName("templatedata").AsString();
}

std::int32_t AddCollectionRow(sql::TOSTRELDatabase& database, const TCollectionPlan& plan,
                              const std::string& friendlyName) {
    // Header and MainCollection are dereferenced without a test, so the plan must have both set.
    const tcmVesk& header = *plan.Header;
    const tcmCollection& main = *plan.MainCollection;
    auto table = NewTable(database, "Collections.dat");
    table->Open();
    table->Insert();
    table->FieldByName("Friendlyname").SetAsString(friendlyName);
    table->FieldByName("TID").SetAsString(header.UID);
    table->FieldByName("BaseTID").SetAsString(header.BaseUID);
    table->FieldByName("TemplateData").SetAsString(plan.TemplateData);
    table->FieldByName("Tablename").SetAsString(main.MainTable);
    table->FieldByName("Icon").SetAsString(header.UID + ".ico");
    table->FieldByName("PreviewPictureField").SetAsString(main.PreviewPictureField);
    table->FieldByName("PreviewCaptionField").SetAsString(main.PreviewCaptionField);
    table->FieldByName("GroupedFields").SetAsString(main.DefaultGroupedFields);
    table->FieldByName("SortField").SetAsString(main.DefaultSortField);
    table->FieldByName("onlineenabled").SetAsBoolean(header.OnlineEnabled);
    table->Post();
    // CID is not among the fields set above; it is read from the record after Post and has to be
    // fetched before the table object goes out of scope.
    return table->FieldByName("CID").AsInteger();
}

// The search bar's definitions of one collection.
class TSearchDefinitions {
public:
    // The insert is set up once and run again for each definition. The collection id is fixed
    // here, so callers cannot mix collections within one object.
    TSearchDefinitions(sql::TOSTRELDatabase& database, std::int32_t cid)
        : query_(NewQuery(database,
                          "insert into srchdefs "
                          "(CID,tablename,column,type,addlcriteria,searchname,ismaintable)  "
                          "values(:cid,:tablename,:column,:type,:addlcriteria,:searchname,"
                          ":ismaintable)")),
          cid_(cid) {}

    // Every parameter is set on each call, so nothing carries over from the previous definition,
    // not even an empty criteria text.
    void Add(const std::string& tableName, const std::string& column, const std::string& type,
             const std::string& additionalCriteria, const std::string& searchName,
             bool isMainTable) {
        query_->ParamByName("cid").SetAsInteger(cid_);
        query_->ParamByName("tablename").SetAsString(tableName);
        query_->ParamByName("column").SetAsString(column);
        query_->ParamByName("type").SetAsString(type);
        query_->ParamByName("addlcriteria").SetAsString(additionalCriteria);
        query_->ParamByName("searchname").SetAsString(searchName);
        query_->ParamByName("ismaintable").SetAsBoolean(isMainTable);
        query_->ExecSQL();
    }

private:
    std::unique_ptr<sql::TOSTRELQuery> query_;
    std::int32_t cid_;
};

// Writes a field record for each column of one item table. The search definitions name mainTable,
// whichever of the plan's tables the field belongs to.
void AddItemTableRows(sql::TOSTRELDatabase& database, std::int32_t cid,
                      const std::string& mainTable, const TCollectionPlan::TItemTable& table,
                      TSearchDefinitions& searches) {
    for (const auto& field : table.Fields) {
        AddFieldRecord(database, cid, *field);
        // Picture columns keep their field record but get no search definition.
        if (!IsPictureColumn(*field)) {
            searches.Add(mainTable, field->FieldName, field->FieldType, {}, field->ColumnCaption,
                         true);
        }
    }
    // ItemId is described by a temporary field built here, so that it can go through
    // AddFieldRecord like the others. It is recorded with a column width of 0 and gets no search
    // definition.
    tcmField itemId(nullptr);
    itemId.FieldName = "ItemId";
    itemId.ColumnCaption = "Item ID";
    itemId.GroupIndex = -1;
    itemId.ColumnIndex = 0;
    itemId.ColumnWidth = 0;
    AddFieldRecord(database, cid, itemId);
}

void AddListFieldRows(sql::TOSTRELDatabase& database, std::int32_t cid,
                      const std::vector<TListFieldEdit>& listFields, TSearchDefinitions& searches) {
    auto listField = NewQuery(database, "insert into ldfields (CID,fldName) values(:cid,:fldname)");
    for (const TListFieldEdit& edit : listFields) {
        // These searches all name the table listdata, so the criteria is what ties each one to its
        // field: a list field Cast gives fldname="Cast".
        const std::string criteria = "fldname=\"" + edit.Name + "\"";
        if (edit.IsColumnList) {
            for (std::size_t n = 0; n < TListFieldEdit::kColumns; ++n) {
                const std::string& caption = edit.ColumnCaptions[n];
                // A column without a caption gets no search definition, but the numbering does not
                // close up: caption "Role" at index 1 of Cast is always Column2, shown as "Cast
                // (Role)".
                if (caption.empty()) continue;
                searches.Add("listdata", "Column" + std::to_string(n + 1), "text", criteria,
                             edit.Name + " (" + caption + ")", false);
            }
        } else {
            searches.Add("listdata", "Column1", "text", criteria, edit.Name, false);
        }
        // One ldfields row is written per list field, however many search definitions it produced,
        // even none.
        listField->ParamByName("cid").SetAsInteger(cid);
        listField->ParamByName("fldname").SetAsString(edit.Name);
        listField->ExecSQL();
    }
}

void AddPickListRows(sql::TOSTRELDatabase& database, std::int32_t cid,
                     const std::vector<std::unique_ptr<tcmList>>& lists) {
    // Each value is looked up right before its insert, so a repeat within the same template is
    // found as well: "Red" listed twice gives one row.
    auto existing = NewQuery(database,
                             "select Item from picklistchoices "
                             "where CID = :cid and LID = :lid and Item = :item");
    auto insert =
        NewQuery(database, "insert into picklistchoices (cid,lid,item) values(:cid,:fldname,:c1)");
    for (const auto& list : lists) {
        // The list id is cut before both the lookup and the insert. Looking up the full text would
        // miss the shortened row and insert it again.
        const std::string listId = platform::Utf8Prefix(list->ListName, kPickListTextBytes);
        for (const std::string& value : list->Items) {
            const std::string item = platform::Utf8Prefix(value, kPickListTextBytes);
            existing->ParamByName("cid").SetAsInteger(cid);
            existing->ParamByName("lid").SetAsString(listId);
            existing->ParamByName("item").SetAsString(item);
            existing->Open();
            // The answer is taken before Close, and the query is closed before the next value sets
            // its parameters and opens it again.
            const bool found = !existing->Eof();
            existing->Close();
            if (found) continue;
            insert->ParamByName("cid").SetAsInteger(cid);
            // This parameter is called fldname but fills the lid column, the one the lookup above
            // compares with :lid.
            insert->ParamByName("fldname").SetAsString(listId);
            insert->ParamByName("c1").SetAsString(item);
            insert->ExecSQL();
        }
    }
}

// Compares without regard to ASCII case, independent of the locale: "Default" and "DEFAULT" match,
// "Default 2" does not.
bool IsDefaultPreview(const std::string& reportName) {
    std::string lower = reportName;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lower == "default";
}

void AddReports(sql::TOSTRELDatabase& database, std::int32_t cid,
                const std::vector<std::unique_ptr<tcmReport>>& reports) {
    auto insert = NewQuery(database,
                           "insert into reports "
                           "(cid,name,report,isview,scriptlanguage,defaultpreview) "
                           "values(:cid,:name,:report,:isview,:scriptlanguage,:defaultpreview)");
    for (const auto& report : reports) {
        insert->ParamByName("cid").SetAsInteger(cid);
        insert->ParamByName("name").SetAsString(report->ReportName);
        insert->ParamByName("report").SetAsBlob(report->ReportScript);
        insert->ParamByName("isview").SetAsBoolean(report->isView);
        insert->ParamByName("scriptlanguage").SetAsString(report->ScriptLanguage);
        // The flag comes from the report's name alone. Nothing here stops two reports whose names
        // differ only in case from both getting it.
        insert->ParamByName("defaultpreview").SetAsBoolean(IsDefaultPreview(report->ReportName));
        insert->ExecSQL();
    }
}

}  // namespace

// Sets up its own insert on every call, so it can be used for a single field without any object
// kept between calls.
void AddFieldRecord(sql::TOSTRELDatabase& database, std::int32_t cid, const tcmField& field) {
    auto query = NewQuery(database,
                          "insert into fields"
                          "(cid,fieldname,fieldcaption,groupindex,columnindex,columnwidth) "
                          "values(:cid,:fieldname,:fieldcaption,:groupindex,:columnindex,"
                          ":columnwidth)");
    query->ParamByName("cid").SetAsInteger(cid);
    query->ParamByName("fieldname").SetAsString(field.FieldName);
    query->ParamByName("fieldcaption").SetAsString(field.ColumnCaption);
    query->ParamByName("groupindex").SetAsInteger(field.GroupIndex);
    query->ParamByName("columnindex").SetAsInteger(field.ColumnIndex);
    query->ParamByName("columnwidth").SetAsInteger(field.ColumnWidth);
    query->ExecSQL();
}

std::int32_t CreateCollection(sql::TOSTRELDatabase& database, const std::string& templateId,
                              const std::string& friendlyName, const TCreationOptions& options) {
    // The template is read and turned into a plan before anything is written, so an exception
    // raised here leaves the database as it was.
    const TCollectionPlan plan =
        ReadCollectionPlan(TTemplateDocument::Parse(InstalledTemplate(database, templateId)));

    // Declared before the transaction and therefore destroyed after it: when an exception leaves
    // this function, the transaction object goes first and the table setup second.
    TItemTableSetup itemTables(database);
    // The tables are prepared before the transaction is opened, so this work is not part of it.
    for (const TCollectionPlan::TItemTable& table : plan.Tables) {
        itemTables.Prepare(table.Table->TableName, ItemColumnList(table.FieldList()),
                           options.DropExistingTables);
    }

    TDatabaseTransaction transaction(database);
    // This must be the first row written, as everything below needs its id.
    const std::int32_t cid = AddCollectionRow(database, plan, friendlyName);
    TSearchDefinitions searches(database, cid);
    for (const TCollectionPlan::TItemTable& table : plan.Tables) {
        AddItemTableRows(database, cid, plan.MainCollection->MainTable, table, searches);
    }
    AddListFieldRows(database, cid, plan.ListFields, searches);
    AddPickListRows(database, cid, plan.Lists);
    AddReports(database, cid, plan.Reports);
    transaction.Commit();
    // Reached only when Commit has returned; an exception from any write or from Commit itself
    // skips it.
    itemTables.Keep();
    return cid;
}

}  // namespace koralind::collection
