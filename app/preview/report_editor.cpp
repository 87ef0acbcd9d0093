/*
 * Lets the user change one report row: its name, script language and template text. The
 * constructor copies the row's fields into the widgets, the tool bar commands touch only the
 * editor's text and files on disk, and WriteRow copies the widgets back. Nothing typed here
 * reaches the row before WriteRow, so closing without calling it leaves the field values alone.
 * The table must be in edit or insert mode by then, and posting is left to the caller. Find and
 * Replace share lastSearch_, so each offers the text last searched for by either.
 */
#include "app/preview/report_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/preview/script_highlighter.h"
#include "app/settings/form_placement.h"
#include "app/settings/settings_table.h"
#include "collection/common/ini_file.h"
#include "collection/common/prompts.h"
#include "collection/controls/common/file_dialogs.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace koralind::app {
namespace {

constexpr char kPlacementSection[] = "TfrmReport";
constexpr char kTemplateFiles[] = "Report templates (*.htm *.html *.txt);;All files (*)";

QString FieldText(platform::db::TDataSet& reports, const char* field) {
    return QString::fromStdString(reports.FieldByName(field).AsString());
}

}  // namespace

TfrmReport::TfrmReport(platform::db::TDataSet& reports, QWidget* parent)
    : QDialog(parent), reports_(reports) {
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("Report"));
    auto* layout = new QVBoxLayout(this);

    auto* tools = new QToolBar(this);
    layout->addWidget(tools);

    auto* fields = new QFormLayout;
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("edName"));
    NameEdit->setText(FieldText(reports, "Name"));
    fields->addRow(QStringLiteral("Report Name:"), NameEdit);
    LanguageList = new QComboBox(this);
    LanguageList->setObjectName(QStringLiteral("cbLanguage"));
    LanguageList->addItems(
        {QStringLiteral("VBScript"), QStringLiteral("DelphiScript"), QStringLiteral("JavaScript")});
    // An editable box can show and return a language outside the three entries, or one stored in
    // another case such as vbscript; a fixed list would ignore text it does not hold. This must
    // come before setCurrentText.
    LanguageList->setEditable(true);
    LanguageList->setCurrentText(FieldText(reports, "ScriptLanguage"));
    fields->addRow(QStringLiteral("Script Language:"), LanguageList);
    layout->addLayout(fields);

    Editor = new QPlainTextEdit(this);
    Editor->setObjectName(QStringLiteral("edReport"));
    Editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    Highlighter = new TScriptHighlighter(Editor->document());
    // The change signal is connected further down, after the row's language was set, so the first
    // language must be handed over here.
    Highlighter->SetLanguage(LanguageList->currentText().toStdString());
    Editor->setPlainText(FieldText(reports, "Report"));
    layout->addWidget(Editor, 1);
    connect(LanguageList, &QComboBox::currentTextChanged, this,
            [this](const QString& language) { Highlighter->SetLanguage(language.toStdString()); });

    tools->addAction(QStringLiteral("Open"), this, [this] { OpenFile(); });
    tools->addAction(QStringLiteral("Save"), this, [this] { SaveFile(); });
    tools->addSeparator();
    tools->addAction(QStringLiteral("Cut"), Editor, &QPlainTextEdit::cut);
    tools->addAction(QStringLiteral("Copy"), Editor, &QPlainTextEdit::copy);
    tools->addAction(QStringLiteral("Paste"), Editor, &QPlainTextEdit::paste);
    tools->addSeparator();
    tools->addAction(QStringLiteral("Find"), this, [this] { Find(); });
    tools->addAction(QStringLiteral("Replace"), this, [this] { Replace(); });

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(760, 560);
    RestorePlacement(collection::TIniFile(kSettingsFileName), kPlacementSection, *this);
}

// Runs after OK and Cancel alike, so the window's place is kept even when the edits are dropped.
TfrmReport::~TfrmReport() {
    collection::TIniFile settings(kSettingsFileName);
    SavePlacement(settings, kPlacementSection, *this);
}

void TfrmReport::WriteRow() {
    reports_.FieldByName("Name").SetAsString(NameEdit->text().toStdString());
    reports_.FieldByName("ScriptLanguage").SetAsString(LanguageList->currentText().toStdString());
    reports_.FieldByName("Report").SetAsString(Editor->toPlainText().toStdString());
}

void TfrmReport::OpenFile() {
    const std::optional<std::string> name = collection::AskOpenFile(kTemplateFiles);
    if (!name) return;
    QFile file(QString::fromStdString(*name));
    if (!file.open(QIODevice::ReadOnly)) {
        collection::ShowMessage("The file \"" + *name + "\" could not be read.");
        return;
    }
    // setPlainText replaces the whole text and resets the undo history, so Undo cannot bring the
    // former template back after a file is opened.
    Editor->setPlainText(QString::fromUtf8(file.readAll()));
}

void TfrmReport::SaveFile() {
    const std::optional<std::string> name = collection::AskSaveFile(kTemplateFiles, "htm");
    if (!name) return;
    QFile file(QString::fromStdString(*name));
    // Truncate keeps the tail of a longer older file from staying behind. Writes are buffered, so
    // flush is part of the test: a full disk may show up only there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(Editor->toPlainText().toUtf8()) < 0 || !file.flush()) {
        collection::ShowMessage("The file \"" + *name + "\" could not be written.");
    }
}

void TfrmReport::Find() {
    std::string text = lastSearch_.toStdString();
    if (!collection::InputQuery("Find", "Text to find:", text) || text.empty()) return;
    lastSearch_ = QString::fromStdString(text);
    // The search runs from the cursor to the end, then once more from the start. With the cursor
    // behind the only match, the first find fails and the second selects it.
    if (!Editor->find(lastSearch_)) {
        Editor->moveCursor(QTextCursor::Start);
        if (!Editor->find(lastSearch_)) collection::ShowMessage("\"" + text + "\" was not found.");
    }
}

void TfrmReport::Replace() {
    std::string search = lastSearch_.toStdString();
    if (!collection::InputQuery("Replace", "Text to find:", search) || search.empty()) return;
    std::string replacement;
    // An empty replacement is accepted and deletes each match, unlike an empty search text, which
    // ends the command above.
    if (!collection::InputQuery("Replace", "Replace with:", replacement)) return;
    lastSearch_ = QString::fromStdString(search);
    // One edit block, so one undo brings the text back.
    QTextCursor cursor(Editor->document());
    cursor.beginEditBlock();
    int replaced = 0;
    // After insertText the cursor stands behind the new text, and the next search starts there.
    // Replacing a with aa in "a a" gives "aa aa" with replaced at 2, and the loop ends instead of
    // matching its own output.
    for (QTextCursor found = Editor->document()->find(lastSearch_, 0); !found.isNull();
         found = Editor->document()->find(lastSearch_, found)) {
        found.insertText(QString::fromStdString(replacement));
        ++replaced;
    }
    cursor.endEditBlock();
    if (replaced == 0) collection::ShowMessage("\"" + search + "\" was not found.");
}

}  // namespace koralind::app
