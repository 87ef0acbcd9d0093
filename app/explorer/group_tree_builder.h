#pragma once

#include <QTreeWidgetItem>
#include <QVariant>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace koralind::app::explorer {

// One column of a grouped row: the value as text, whether its column is a check box (its node is
// then captioned "Field:value"), the value of a date column that is not empty, and what the value
// sorts by (app/common/display_order.h).
struct TGroupCell {
    std::string Text;
    bool IsBoolean = false;
    std::optional<platform::TDateTime> Date;
    QVariant SortKey;

    bool operator==(const TGroupCell&) const = default;
};
using TGroupRow = std::vector<TGroupCell>;

// Sorts grouped rows level by level, outermost first, in the order the record grid shows values
// ("2" before "10").
void SortGroupRows(std::vector<TGroupRow>& rows);

// The date a node stands for, as TGroupCell::Date held it.
std::optional<platform::TDateTime> NodeDate(const QTreeWidgetItem& node);
// The node's level: 0 for the root, n for the values of the n-th grouped field.
int NodeLevel(const QTreeWidgetItem& node);

// Grows the explorer tree under its root from grouped rows sorted by every level, outermost
// first: a value unlike the one before it on its level starts a node under the last node of the
// level above, and every deeper level starts afresh under it.
class TGroupTreeBuilder {
public:
    TGroupTreeBuilder(QTreeWidgetItem& root, std::vector<std::string> fields);

    void AddRow(const TGroupRow& cells);

private:
    QTreeWidgetItem& root_;
    std::vector<std::string> fields_;
    std::vector<std::string> previous_;
    std::vector<QTreeWidgetItem*> last_;
};

}  // namespace koralind::app::explorer
