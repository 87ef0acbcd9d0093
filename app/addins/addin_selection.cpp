/*
 * Builds the SQL texts that choose add-ins by template id: a whole query for the menu, a bare
 * condition for the manager's table filter.
 */
#include "app/addins/addin_selection.h"

#include <QString>

#include "collection/common/sql_text.h"

namespace koralind::app {
namespace {

// Lowercased by QString, which also folds letters beyond ASCII, to match the lower(tid) on the
// other side.
std::string LowerQuoted(const std::string& tid) {
    return collection::QuotedSqlString(QString::fromStdString(tid).toLower().toStdString());
}

}  // namespace

std::string AddInsMenuQuery(const std::optional<std::string>& tid) {
    std::string text = "Select * from addins where ";
    if (tid) text += "lower(tid)=" + LowerQuoted(*tid) + " or ";
    return text + "globaladdin=true";
}

std::string ManagedAddInsFilter(const std::string& tid) {
    return "tid=\"\" or lower(tid)=" + LowerQuoted(tid);
}

}  // namespace koralind::app
