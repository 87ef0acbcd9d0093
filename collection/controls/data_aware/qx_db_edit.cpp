/*
 * Lets the user edit one dataset field as text and keeps box and field in step. Data comes in
 * through DataChange, which calls ShowFieldText, and goes out through UpdateData, which hands the
 * text to the field for conversion. Text-changing keys and menu picks call EnsureEditing before
 * they touch the text, and edits made by the user are reported through textEdited. Both focus
 * handlers redraw from the field only while the data link reports no pending change, so unwritten
 * typing stays in the box.
 */
#include "collection/controls/data_aware/qx_db_edit.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

#include "collection/controls/common/qt_text.h"
#include "collection/controls/common/style_icons.h"
#include "platform/class_info_builder.h"
#include "platform/convert_error.h"
#include "platform/db/database_error.h"
#include "platform/db/string_field.h"

namespace koralind::collection {
namespace {

// Keys that change the text of a line edit.
bool ChangesText(const QKeyEvent& event) {
    if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) ||
        event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo) ||
        event.matches(QKeySequence::DeleteEndOfWord) ||
        event.matches(QKeySequence::DeleteStartOfWord)) {
        return true;
    }
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete) return true;
    // Printable text is the test, so arrow keys, which carry no text, and shortcuts such as Ctrl+A
    // do not put the record into edit.
    return !event.text().isEmpty() && event.text()[0].isPrint();
}

}  // namespace

TQXDBEdit::TQXDBEdit(platform::TComponent* owner, QWidget* parent)
    : QLineEdit(parent), TDBControl(owner, *this), popup_(new QMenu(this)) {
    auto* action1 = addAction(QIcon(), QLineEdit::TrailingPosition);
    auto* action2 = addAction(QIcon(), QLineEdit::TrailingPosition);
    button1_ = new TEditButton(*this, *action1);
    button2_ = new TEditButton(*this, *action2);
    action1->setIcon(StandardIcon(*style(), QStyle::SP_ArrowDown));
    button1_->SetVisible(false);
    button2_->SetVisible(false);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(this);
    });
    // Qt emits textEdited for the user's edits but not for setText, so showing a field does not
    // count as a change. The text is copied first because going into edit can show the field
    // again; the callback puts the copy back.
    connect(this, &QLineEdit::textEdited, this, [this] {
        const QString typed = QLineEdit::text();
        UserChanged([this, typed] { setText(typed); });
    });
}

TQXDBEdit::~TQXDBEdit() {
    // The buttons are not Qt children, so they are deleted by hand. They refer to actions owned by
    // the line edit, which still exist here because the base class is destroyed later.
    delete button1_;
    delete button2_;
}

const platform::TClassInfo& TQXDBEdit::StaticClassInfo() {
    using E = TQXDBEdit;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<E>("TQXDBEdit", &TDBControl::StaticClassInfo())
            .String("Text", &E::Text, &E::SetText)
            .Object<TEditButton>("Button1", "TEditButton",
                                 [](const E& e) { return e.button1_; })
            .Object<TEditButton>("Button2", "TEditButton",
                                 [](const E& e) { return e.button2_; })
            .Event("OnChange", "TNotifyEvent", &E::OnChange)
            .Event<platform::TNotifyEvent>(
                "OnButton1Click", "TNotifyEvent", [](const E& e) { return e.button1_->OnClick; },
                [](E& e, platform::TNotifyEvent handler) { e.button1_->OnClick = std::move(handler); })
            .Event<platform::TNotifyEvent>(
                "OnButton2Click", "TNotifyEvent", [](const E& e) { return e.button2_->OnClick; },
                [](E& e, platform::TNotifyEvent handler) { e.button2_->OnClick = std::move(handler); })
            .Build();
    return info;
}

std::string TQXDBEdit::Text() const {
    return ToStdString(QLineEdit::text());
}

void TQXDBEdit::TextChanged() {
    setText(ToQString(StoredText()));
}

void TQXDBEdit::DropDown() {
    popup_->clear();
    for (const std::string& item : popupItems_) {
        QAction* choice = popup_->addAction(ToQString(item));
        // popup() returns without waiting for a choice, so the pick arrives later through this
        // signal.
        connect(choice, &QAction::triggered, this, [this, choice] { TypeText(choice->text()); });
    }
    popup_->popup(mapToGlobal(rect().bottomLeft()));
}

bool TQXDBEdit::TypeText(const QString& text) {
    // Editing comes before setText: entering it can show the field again, which would replace text
    // set earlier.
    if (isReadOnly() || !EnsureEditing()) return false;
    setText(text);
    MarkModified();
    return true;
}

void TQXDBEdit::ShowFieldText(bool forEditing) {
    platform::db::TField* field = Field();
    if (field == nullptr) {
        setText(QString());
        return;
    }
    setText(ToQString(forEditing ? field->Text() : field->DisplayText()));
    const auto* stringField = dynamic_cast<const platform::db::TStringField*>(field);
    // This limit counts characters, whereas the field's size counts bytes, so UpdateData has to
    // check the length again. Other field types get the line edit's default limit, which also
    // lifts the limit of a string field shown before.
    setMaxLength(stringField != nullptr ? static_cast<int>(field->Size()) : 32767);
}

void TQXDBEdit::DataChange() {
    ShowFieldText(hasFocus() && DataLink().CanModify());
}

void TQXDBEdit::UpdateData() {
    platform::db::TField* field = Field();
    const std::string text = Text();
    // Bytes are compared here: six characters of two bytes each pass a limit of 10 in the box, but
    // their 12 bytes do not fit a field of size 10.
    if (dynamic_cast<const platform::db::TStringField*>(field) != nullptr &&
        text.size() > field->Size()) {
        // The field would keep the first bytes it holds and drop the rest without a word.
        RefuseInput("the text is " + std::to_string(QLineEdit::text().size()) +
                    " characters long; this field holds " + std::to_string(field->Size()) +
                    " bytes of text.");
    }
    try {
        field->SetText(text);
    } catch (const platform::EConvertError& error) {
        // "'abc' is not a valid integer value" says which text, not which of the page's fields.
        RefuseInput(error.what());
    } catch (const platform::db::EDatabaseError& error) {
        RefuseInput(error.what());
    }
}

void TQXDBEdit::ReadOnlyChange() {
    setReadOnly(!DataLink().CanModify());
}

void TQXDBEdit::keyPressEvent(QKeyEvent* event) {
    // Without a pending change, Escape goes on to the line edit's own handling.
    if (event->key() == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        selectAll();
        event->accept();
        return;
    }
    if (!isReadOnly() && ChangesText(*event) && !DataLink().Editing()) {
        // Going into dsEdit shows the record again; the key works on the selection it found.
        const int selectionStart = this->selectionStart();
        const auto selectionLength = static_cast<int>(selectedText().size());
        const int cursor = cursorPosition();
        if (!EnsureEditing()) {
            event->accept();
            return;
        }
        // selectionStart() is -1 when nothing is selected, and then only the cursor is put back.
        // With "b" selected in "abc", start 1 and length 1 are restored, so typing "x" gives
        // "axc"; without this it would act wherever the redraw left the cursor.
        if (selectionStart >= 0) {
            setSelection(selectionStart, selectionLength);
        } else {
            setCursorPosition(cursor);
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TQXDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!DataLink().IsModified()) ShowFieldText(DataLink().CanModify());
}

void TQXDBEdit::focusOutEvent(QFocusEvent* event) {
    // The write must come before the redraw, which would otherwise replace the typed text with the
    // field's old value.
    WritePendingChange();
    if (!DataLink().IsModified()) ShowFieldText(false);
    QLineEdit::focusOutEvent(event);
}

}  // namespace koralind::collection
