/*
 * Shows a text field in a multi-line box and limits how much text the box has to lay out.
 * DataChange decides for each value whether it is shown whole or cut, and shownInPart_ carries
 * that decision to Text, UpdateData and ReadOnlyChange. Keys and inserted text take separate ways,
 * keyPressEvent and insertFromMimeData, and each asks for editing before the document changes and
 * marks the change after it.
 */
#include "collection/controls/data_aware/dx_db_memo.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>

#include "collection/common/prompts.h"
#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"
#include "platform/utf8.h"

namespace koralind::collection {

TdxDBMemo::TdxDBMemo(platform::TComponent* owner, QWidget* parent)
    : QPlainTextEdit(parent), TDBControl(owner, *this) {
    // The text is drawn in the viewport, a child widget that takes the mouse, so its input is
    // forwarded as well.
    ForwardInputEvents(*viewport());
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange) OnChange(this);
    });
}

const platform::TClassInfo& TdxDBMemo::StaticClassInfo() {
    using M = TdxDBMemo;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<M>("TdxDBMemo", &TDBControl::StaticClassInfo())
            .String("Text", &M::Text, &M::SetText)
            .Event("OnChange", "TNotifyEvent", &M::OnChange)
            .Build();
    return info;
}

std::string TdxDBMemo::Text() const {
    // While cut, the box holds only the start of the text and the note, so the whole text is taken
    // from the field. This also keeps the note from being written to the record.
    if (shownInPart_ && Field() != nullptr) return Field()->AsString();
    return ToStdString(toPlainText());
}

void TdxDBMemo::TextChanged() {
    setPlainText(ToQString(StoredText()));
}

void TdxDBMemo::DataChange() {
    platform::db::TField* field = Field();
    const std::string text = field != nullptr ? field->AsString() : std::string();
    // Measured and cut on the bytes: converting a text of megabytes whole only to show its start
    // took longer than all the rest of showing the record.
    const std::size_t characters = platform::Utf8CharacterCount(text);
    // Exactly 100,000 characters are still shown whole; 100,001 are cut.
    shownInPart_ = characters > static_cast<std::size_t>(kMaxMemoEdited);
    if (shownInPart_) {
        // The cut is a byte offset counted in whole characters, so it does not split one of
        // several bytes. The view points into the local text and must not outlive it.
        const std::string_view shown(
            text.data(), platform::Utf8OffsetAfterCharacters(text, kMemoShownPart));
        setPlainText(ToQString(shown) +
                     QStringLiteral("\n\n[... this text is %1 characters long; the first %2 are "
                                    "shown, and it is too long to be edited here.]")
                         .arg(QLocale(QLocale::English).toString(static_cast<qulonglong>(characters)),
                              QLocale(QLocale::English).toString(kMemoShownPart)));
    } else {
        setPlainText(ToQString(text));
    }
    // The flag may have changed with the new value, so the read-only state is worked out again
    // after it.
    ReadOnlyChange();
}

void TdxDBMemo::UpdateData() {
    Field()->SetAsString(Text());
}

void TdxDBMemo::ReadOnlyChange() {
    setReadOnly(shownInPart_ || !DataLink().CanModify());
}

void TdxDBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        event->accept();
        return;
    }
    // Handled before the test for changing keys, which would ask for editing even if the paste is
    // then refused for its length.
    if (event->matches(QKeySequence::Paste)) {
        // insertFromMimeData asks to edit once it takes the text.
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Keys that yield no text, such as the arrows, move the cursor without starting an edit.
    // Backspace, Delete and Cut are named because they change the text whatever event->text()
    // holds.
    const bool changes = !event->text().isEmpty() || event->key() == Qt::Key_Backspace ||
                         event->key() == Qt::Key_Delete || event->matches(QKeySequence::Cut);
    if (changes && !isReadOnly()) {
        // If editing is refused the key is used up, so the box does not drift from the record.
        if (!EnsureEditing()) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
        MarkModified();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TdxDBMemo::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly()) return;
    // characterCount includes the document's closing paragraph mark, so an empty box counts 1: a
    // paste of 99,999 characters fits, one of 100,000 does not. Dropped text arrives here too.
    const qsizetype length = document()->characterCount() + source->text().size();
    if (length > kMaxMemoEdited) {
        ShowMessage(FieldTitle() + ": the text would be " +
                    ToStdString(QLocale(QLocale::English).toString(length)) +
                    " characters long with what was pasted; this box edits at most " +
                    ToStdString(QLocale(QLocale::English).toString(kMaxMemoEdited)) + ". Nothing was pasted.");
        return;
    }
    // Asked for only after the length test, so a refused paste leaves the record out of editing.
    if (!EnsureEditing()) return;
    QPlainTextEdit::insertFromMimeData(source);
    MarkModified();
}

void TdxDBMemo::focusOutEvent(QFocusEvent* event) {
    WritePendingChange();
    QPlainTextEdit::focusOutEvent(event);
}

}  // namespace koralind::collection
