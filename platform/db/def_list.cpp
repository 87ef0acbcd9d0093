/*
 * Supplies the error, name comparison and change notice calls of the TDefList template, so that
 * def_list.h needs only a forward declaration of TDataSet. A list without a dataset sends no
 * notice.
 */
#include "platform/db/def_list.h"

#include "platform/db/database_error.h"
#include "platform/db/dataset.h"
#include "platform/text_compare.h"

namespace koralind::platform::db::def_list_detail {

void RaiseIndexOutOfRange(TDataSet* dataSet) {
    DatabaseError(SFieldIndexError, dataSet);
}

void RaiseNotFound(std::string_view pattern, std::string_view name, TDataSet* dataSet) {
    DatabaseErrorFmt(pattern, {name}, dataSet);
}

bool SameName(std::string_view a, std::string_view b) {
    return SameText(a, b);
}

void NotifyDefChanged(TDataSet* dataSet, TPersistent* list) {
    if (dataSet != nullptr) dataSet->DefChanged(list);
}

}  // namespace koralind::platform::db::def_list_detail
