#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace koralind::sql {
class TOSTRELTable;
}

namespace koralind::app::links {

// "Edit Link": the group, address and text of the current row of the links table, which is in
// insert or edit mode while the dialog shows. OK writes the three fields (the caller posts),
// Cancel leaves them; Help does nothing.
class TfrmEditLink : public QDialog {
    Q_OBJECT

public:
    // groups: what the "Link Group" drop-down offers.
    TfrmEditLink(sql::TOSTRELTable& links, const std::vector<std::string>& groups,
                 QWidget* parent = nullptr);

    QComboBox* LinkGroup() const { return group_; }
    QLineEdit* LinkURL() const { return url_; }
    QLineEdit* LinkText() const { return text_; }

    void accept() override;

private:
    sql::TOSTRELTable& links_;
    QComboBox* group_;
    QLineEdit* url_;
    QLineEdit* text_;
};

}  // namespace koralind::app::links
