/*
 * Hangs the rules for new, posted and deleted records on the record table itself, so that they
 * hold whichever command makes the change. The handlers also tell the form when the preview is out
 * of date and when the explorer's groups may change.
 */
#include "app/records/record_table_events.h"

#include "app/records/group_values.h"
#include "app/records/records_host.h"
#include "app/shell/main_window.h"
#include "collection/pages/koralind.h"
#include "platform/db/field.h"
#include "sql/table.h"

namespace koralind::app {
namespace {

using platform::db::TDataSet;

void SetCollectionId(TForm1& form, TDataSet& records) {
    records.FieldByName("CID").SetAsInteger(form.Vesk->Collection());
}

}  // namespace

// The handlers keep references to form, host and duplicating, so all three must outlive them. The
// flag is read at each insert, not when the handlers are attached.
void AttachRecordTableEvents(TForm1& form, IRecordsHost& host, const bool& duplicating) {
    sql::TOSTRELTable& tbl = *form.tbl;
    tbl.OnNewRecord = [&form](TDataSet* records) {
        form.PreviewDirty = true;
        SetCollectionId(form, *records);
    };
    tbl.AfterInsert = [&form, &duplicating](TDataSet* records) {
        form.PreviewDirty = true;
        records->Edit();
        SetCollectionId(form, *records);
        if (!duplicating) ApplyGroupValues(*records, form.Collection.GroupValues);
        // This post runs BeforePost below, so the insert alone already marks the record and
        // reports its groups as changing.
        records->Post();
        records->Edit();
    };
    tbl.BeforePost = [&form](TDataSet* records) {
        if (platform::db::TField* mark = records->FindField("kvModifiedSincePublish")) {
            mark->SetAsBoolean(true);
        }
        if (PostMayChangeGroups(*records, form.Collection.GroupedFields)) form.NoteGroupsChanging();
    };
    tbl.BeforeDelete = [&host, &form](TDataSet* records) {
        // Done before the delete, while ITEMID still names the record that goes.
        host.RemoveThumbnailOf(records->FieldByName("ITEMID").AsInteger());
        form.NoteGroupsChanging();
    };
}

}  // namespace koralind::app
