#pragma once

#include <QObject>
#include <string>

class QAction;
class QComboBox;
class QPushButton;

namespace koralind::app {
class TForm1;
}

namespace koralind::app::search {

class ISearchHost;

struct TSearchDefinition;

// The search bar above the records: a search of the open collection (cbSrchField), the text
// (edsearch, whose drop-down lists the values the searched column holds), "&Search", which
// filters the records to the items found, and "&Clear", which filters them back to the explorer's
// group. Shown and hidden by the toggle action.
class TSearchBar : public QObject {
    Q_OBJECT

public:
    TSearchBar(TForm1& form, ISearchHost& host, QAction& toggle);

    QPushButton* btnSearch;
    QPushButton* btnClear;

    // Shows the bar while the toggle is down; needs an open collection.
    void ToggleBar();
    // The open collection's search names, the first chosen.
    void FillSearchNames();
    void ClearSearch();
    // Filters tbl and ftbl to the items the chosen search finds for the text. A search that
    // fails (a text the column cannot take) leaves the filters as they were.
    void Search();
    void Clear();
    // edsearch's list: the values of the chosen search's column in the open collection.
    void FillValues();

    // The least height of the record browser above the preview: the navigation bar and the
    // search bar while shown must fit.
    static int BrowserMinimumHeight(int navigationBarHeight, int searchBarHeight, bool searchShown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TSearchDefinition ChosenDefinition();
    bool IsTextColumn(const std::string& column) const;
    // The filter of the records without a search: the explorer's group while a node is selected.
    std::string UnsearchedFilter() const;
    void ShowFilteredRecords();

    TForm1& form_;
    ISearchHost& host_;
    QAction& toggle_;
    // edsearch, whose events the bar watches also while the window is being destroyed.
    QComboBox* values_;
};

}  // namespace koralind::app::search
