#include "app/records/record_table_events.h"

#include "app/records/group_values.h"
#include "app/shell/main_window.h"
#include "app/thumbnails/thumbnails_controller.h"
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

void AttachRecordTableEvents(TForm1& form) {
    sql::TOSTRELTable& tbl = *form.tbl;
    tbl.OnNewRecord = [&form](TDataSet* records) {
        form.PreviewDirty = true;
        SetCollectionId(form, *records);
    };
    tbl.AfterInsert = [&form](TDataSet* records) {
        form.PreviewDirty = true;
        records->Edit();
        SetCollectionId(form, *records);
        if (!form.Duplicating) ApplyGroupValues(*records, form.GroupValues);
        records->Post();
        records->Edit();
    };
    tbl.BeforePost = [](TDataSet* records) {
        if (platform::db::TField* mark = records->FindField("kvModifiedSincePublish")) {
            mark->SetAsBoolean(true);
        }
    };
    tbl.BeforeDelete = [&form](TDataSet* records) {
        form.Thumbnails->RemoveThumbnailOf(records->FieldByName("ITEMID").AsInteger());
    };
}

}  // namespace koralind::app
