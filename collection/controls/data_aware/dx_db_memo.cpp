#include "collection/controls/data_aware/dx_db_memo.h"

#include <QKeyEvent>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

TdxDBMemo::TdxDBMemo(platform::TComponent* owner, QWidget* parent)
    : QPlainTextEdit(parent), TDBControl(owner, *this) {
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
    return ToStdString(toPlainText());
}

void TdxDBMemo::TextChanged() {
    setPlainText(ToQString(StoredText()));
}

void TdxDBMemo::DataChange() {
    platform::db::TField* field = Field();
    setPlainText(field != nullptr ? ToQString(field->AsString()) : QString());
}

void TdxDBMemo::UpdateData() {
    Field()->SetAsString(Text());
}

void TdxDBMemo::ReadOnlyChange() {
    setReadOnly(!DataLink().CanModify());
}

void TdxDBMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && DataLink().IsModified()) {
        ResetToField();
        event->accept();
        return;
    }
    const bool changes = !event->text().isEmpty() || event->key() == Qt::Key_Backspace ||
                         event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                         event->matches(QKeySequence::Cut);
    if (changes && !isReadOnly()) {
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
    if (isReadOnly() || !EnsureEditing()) return;
    QPlainTextEdit::insertFromMimeData(source);
    MarkModified();
}

void TdxDBMemo::focusOutEvent(QFocusEvent* event) {
    WritePendingChange();
    QPlainTextEdit::focusOutEvent(event);
}

}  // namespace koralind::collection
