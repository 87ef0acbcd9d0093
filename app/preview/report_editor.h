#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace koralind::platform::db {
class TDataSet;
}

namespace koralind::app {

class TScriptHighlighter;

// The report editor ("Report"): the current row of the reports table, its template in a code
// editor coloured by the report's language, its name and its language. The row's values are read
// when the editor opens and written into the row (which the caller posts) when it closes with OK.
// Its tool bar opens a file into the editor, saves the editor's text to a file, cuts, copies and
// pastes, and finds and replaces text. The window keeps its place in the settings.
class TfrmReport : public QDialog {
public:
    TfrmReport(platform::db::TDataSet& reports, QWidget* parent);
    ~TfrmReport() override;

    // The editor's values into the row (in edit or insert mode).
    void WriteRow();

    // The tool bar's commands.
    void OpenFile();
    void SaveFile();
    void Find();
    void Replace();

    QPlainTextEdit* Editor = nullptr;
    QLineEdit* NameEdit = nullptr;
    QComboBox* LanguageList = nullptr;
    TScriptHighlighter* Highlighter = nullptr;

private:
    platform::db::TDataSet& reports_;
    QString lastSearch_;
};

}  // namespace koralind::app
