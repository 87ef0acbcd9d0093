#pragma once

// Two stamp collections of one template, the first open, with records whose countries,
// conditions, check boxes and dates make every kind of explorer node; and the explorer's tree
// read back as text.

#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/collections/collections_controller.h"
#include "app/explorer/explorer_tree.h"
#include "app/shell/main_window.h"
#include "tests/app/support/program_fixture.h"

namespace koralind::app::testing {

class ExplorerFixture : public ProgramTest {
protected:
    ExplorerFixture() {
        Seed();
        Start();
        cid_ = AddCollection("koralind-stamps", "My Stamps");
        other_ = AddCollection("koralind-stamps", "Other Stamps");
        Groups().Collections->OpenCollection(*Groups().Collections->ItemOf(cid_));
        Add(cid_, "'France'", "'Mint'", "True", "'2021-05-03'");
        Add(cid_, "'France'", "'Mint'", "False", "NULL");
        Add(cid_, "'France'", "'Used'", "NULL", "NULL");
        Add(cid_, "'Peru'", "NULL", "True", "NULL");
        Add(cid_, "'Peru'", "'Mint'", "True", "NULL");
        Add(cid_, "'Côte d''Ivoire'", "'Mint'", "False", "NULL");
        Add(other_, "'Spain'", "'Mint'", "True", "'2021-05-03'");
        Add(other_, "'Peru'", "NULL", "True", "NULL");
    }

    void Add(std::int32_t cid, const std::string& country, const std::string& condition,
             const std::string& mounted, const std::string& acquired) {
        Exec("insert into Stamps (CID, Title, Country, Condition, Mounted, Acquired) values (" +
             std::to_string(cid) + ", 'x', " + country + ", " + condition + ", " + mounted + ", " +
             acquired + ")");
    }

    explorer::TExplorerTree& Explorer() { return *Groups().Explorer; }
    QTreeWidget& tree() { return *Window().tvGroup; }

    // The tree as lines of captions, two blanks of indent per level.
    std::string Shape() {
        std::string lines;
        const std::function<void(const QTreeWidgetItem&, int)> add =
            [&](const QTreeWidgetItem& node, int level) {
                lines += std::string(2 * level, ' ') + node.text(0).toStdString() + "\n";
                for (int i = 0; i < node.childCount(); ++i) add(*node.child(i), level + 1);
            };
        for (int i = 0; i < tree().topLevelItemCount(); ++i) add(*tree().topLevelItem(i), 0);
        return lines;
    }

    std::int32_t cid_ = 0;
    std::int32_t other_ = 0;
};

}  // namespace koralind::app::testing
