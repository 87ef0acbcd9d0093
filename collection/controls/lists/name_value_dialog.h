#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QPushButton;
class QTableWidget;

namespace koralind::collection {

// The small grid dialog of a column list's row: one line per list column, its caption in the
// fixed first column and the value to edit in the second; OK closes it with OK.
class TfrmNameValueDialog : public QDialog {
    Q_OBJECT

public:
    explicit TfrmNameValueDialog(QWidget* parent = nullptr);

    void SetRowCount(int rows);
    int RowCount() const;
    std::string Cell(int column, int row) const;
    void SetCell(int column, int row, const std::string& text);
    QTableWidget& Grid() const { return *grid_; }
    QPushButton& OKButton() const { return *okButton_; }
    // Shows the dialog modally (through the installed runner); true when it closed with OK.
    bool ShowRowDialog();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTableWidget* grid_;
    QPushButton* okButton_;
};

// What ShowRowDialog does: by default the dialog runs modally; a test answers in its place.
using TRowDialogRunner = std::function<bool(TfrmNameValueDialog& dialog)>;
TRowDialogRunner SetRowDialogRunner(TRowDialogRunner runner);

}  // namespace koralind::collection
