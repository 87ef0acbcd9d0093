#pragma once

#include <QDialog>

#include "sql/session_passwords.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace koralind::sql {

// The modal prompt a session shows when a scrambled table's password is not in its list. The
// user adds passwords to the session's list, removes them or clears the list, then confirms
// (try the table again) or cancels. What was added stays in the list either way.
class TOSTRELPasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit TOSTRELPasswordDialog(TSessionPasswords& session, QWidget* parent = nullptr);

    QGroupBox* GroupBox1() const { return groupBox1_; }
    QLineEdit* Edit() const { return edit_; }
    QPushButton* AddButton() const { return addButton_; }
    QPushButton* RemoveButton() const { return removeButton_; }
    QPushButton* RemoveAllButton() const { return removeAllButton_; }
    QPushButton* OKButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

public Q_SLOTS:
    void EditChange();
    void AddButtonClick();
    void RemoveButtonClick();
    void RemoveAllButtonClick();
    void OKButtonClick();

private:
    void CreateControls();
    void ConnectHandlers();
    void CentreOnScreen();
    void ClearAndFocusEdit();

    TSessionPasswords& session_;
    // Set once a password went into the list here; OK then stays enabled with an empty edit.
    bool passwordAdded_ = false;

    QGroupBox* groupBox1_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* removeAllButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// Shows the dialog modally for session; true exactly when it was closed with OK.
bool ShowPasswordDialog(TSessionPasswords& session);

// Makes ShowPasswordDialog the answer to every password request of the lower layers.
void InstallPasswordDialog();

}  // namespace koralind::sql
