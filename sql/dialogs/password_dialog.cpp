/*
 * Builds a fixed-size modal password prompt and passes what the user types straight to the
 * session's password list. Each button click calls the session at once, so cancelling undoes
 * nothing. Every change of the edit's text, including clearing by code, runs one handler that
 * decides which buttons are enabled. A lower layer reaches the dialog through the function
 * registered with SetPasswordRequest and gets back only whether it was accepted.
 */
#include "sql/dialogs/password_dialog.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <string>

namespace koralind::sql {

namespace {

// Client area of the dialog; it has a fixed dialog border.
constexpr int kClientWidth = 273;
constexpr int kClientHeight = 132;

// toStdString converts to UTF-8, so the session receives passwords in that encoding whatever the
// system's code page.
std::string TextOf(const QLineEdit& edit) {
    return edit.text().toStdString();
}

}  // namespace

TOSTRELPasswordDialog::TOSTRELPasswordDialog(TSessionPasswords& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QStringLiteral("OSTRELPasswordDialog"));
    setWindowTitle(tr("Enter password"));
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
    // Needs the controls to exist, since it connects through their pointers.
    ConnectHandlers();
    CentreOnScreen();
    edit_->setFocus();
}

// Controls are created in tab order; the group box's children are placed in its own coordinates.
void TOSTRELPasswordDialog::CreateControls() {
    // Every control gets a Qt parent, which deletes it, so the raw pointers kept here must not be
    // deleted.
    groupBox1_ = new QGroupBox(tr("Password"), this);
    groupBox1_->setObjectName(QStringLiteral("GroupBox1"));
    groupBox1_->setGeometry(8, 8, 257, 81);

    edit_ = new QLineEdit(groupBox1_);
    edit_->setObjectName(QStringLiteral("Edit"));
    edit_->setGeometry(16, 18, 225, 21);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'

    addButton_ = new QPushButton(tr("&Add"), groupBox1_);
    addButton_->setObjectName(QStringLiteral("AddButton"));
    addButton_->setGeometry(16, 46, 65, 25);
    addButton_->setEnabled(false);

    removeButton_ = new QPushButton(tr("&Remove"), groupBox1_);
    removeButton_->setObjectName(QStringLiteral("RemoveButton"));
    removeButton_->setGeometry(88, 46, 65, 25);
    removeButton_->setEnabled(false);

    // The mnemonic is M because R already belongs to Remove; the letters must stay distinct within
    // the dialog.
    removeAllButton_ = new QPushButton(tr("Re&move all"), groupBox1_);
    removeAllButton_->setObjectName(QStringLiteral("RemoveAllButton"));
    removeAllButton_->setGeometry(160, 46, 81, 25);

    okButton_ = new QPushButton(tr("&OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(109, 98, 75, 25);
    // Enter in the edit clicks the default button, and does nothing while OK is disabled.
    okButton_->setDefault(true);
    okButton_->setEnabled(false);

    cancelButton_ = new QPushButton(tr("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    cancelButton_->setGeometry(190, 98, 75, 25);
}

// Escape and closing the window reject the dialog through QDialog itself, like Cancel.
void TOSTRELPasswordDialog::ConnectHandlers() {
    connect(edit_, &QLineEdit::textChanged, this, &TOSTRELPasswordDialog::EditChange);
    connect(addButton_, &QPushButton::clicked, this, &TOSTRELPasswordDialog::AddButtonClick);
    connect(removeButton_, &QPushButton::clicked, this, &TOSTRELPasswordDialog::RemoveButtonClick);
    connect(removeAllButton_, &QPushButton::clicked, this,
            &TOSTRELPasswordDialog::RemoveAllButtonClick);
    connect(okButton_, &QPushButton::clicked, this, &TOSTRELPasswordDialog::OKButtonClick);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void TOSTRELPasswordDialog::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // With an available area of 1920 x 1040 at the origin, the centre is (959, 519) and the
    // dialog's corner lands at (823, 454).
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TOSTRELPasswordDialog::ClearAndFocusEdit() {
    edit_->clear();
    edit_->setFocus();
}

void TOSTRELPasswordDialog::EditChange() {
    const bool hasText = !edit_->text().isEmpty();
    addButton_->setEnabled(hasText);
    removeButton_->setEnabled(hasText);
    okButton_->setEnabled(hasText || passwordAdded_);
}

// The flag is set before the edit is cleared, so the change handler that the clearing runs
// already keeps OK enabled.
void TOSTRELPasswordDialog::AddButtonClick() {
    session_.AddPassword(TextOf(*edit_));
    passwordAdded_ = true;
    ClearAndFocusEdit();
}

// passwordAdded_ is left alone, so after the edit is cleared OK stays enabled only if Add was used
// earlier.
void TOSTRELPasswordDialog::RemoveButtonClick() {
    session_.RemovePassword(TextOf(*edit_));
    ClearAndFocusEdit();
}

void TOSTRELPasswordDialog::RemoveAllButtonClick() {
    session_.RemoveAllPasswords();
    edit_->setFocus();
}

// Text still in the edit is added as well, so a single password needs no click on Add first.
void TOSTRELPasswordDialog::OKButtonClick() {
    session_.AddPassword(TextOf(*edit_));
    accept();
}

// exec runs its own event loop and returns once the dialog is accepted or rejected, so the dialog
// can live on the stack.
bool ShowPasswordDialog(TSessionPasswords& session) {
    TOSTRELPasswordDialog dialog(session);
    return dialog.exec() == QDialog::Accepted;
}

void InstallPasswordDialog() {
    SetPasswordRequest(&ShowPasswordDialog);
}

}  // namespace koralind::sql
