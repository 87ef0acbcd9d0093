#pragma once

#include <QObject>
#include <exception>
#include <map>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QPushButton;

namespace koralind::app {
class TForm1;
}

namespace koralind::app::search {

class ISearchHost;
class TSearchReader;

struct TSearchDefinition;
struct TSearchRun;

// The search bar above the records: a search of the open collection (cbSrchField), the text
// (edsearch, whose drop-down lists the values the searched column holds), "&Search", which
// filters the records to the items found, and "&Clear", which filters them back to the explorer's
// group. Shown and hidden by the toggle action.
//
// Over a large item table the search's statement runs on a reader thread, the window serving its
// events meanwhile; the found items are shown when it ends, unless another search, a clearing or
// another collection came first.
class TSearchBar : public QObject {
    Q_OBJECT

public:
    // An item table of this many records or more is searched on a reader thread.
    static constexpr int kBackgroundSearchRecords = 5000;

    TSearchBar(TForm1& form, ISearchHost& host, QAction& toggle);
    ~TSearchBar() override;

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
    // True from a search's start on a reader thread until its items are shown or dropped.
    bool Searching() const { return pendingSearches_.count(generation_) != 0; }
    // Readers run until their items are back, also those of searches dropped since.
    bool ReadersRunning() const { return !pendingSearches_.empty(); }
    // Drops the search running on a reader thread, if any: its items are not shown.
    void DropPendingSearch() { ++generation_; }
    void SetBackgroundSearchRecords(int records) { backgroundSearchRecords_ = records; }
    void Clear();
    // edsearch's list: the values of the chosen search's column in the open collection.
    void FillValues();

    // The least height of the record browser above the preview: the navigation bar and the
    // search bar while shown must fit.
    static int BrowserMinimumHeight(int navigationBarHeight, int searchBarHeight, bool searchShown);

Q_SIGNALS:
    // A search's items are shown in tbl and ftbl.
    void SearchShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TSearchDefinition ChosenDefinition();
    bool IsTextColumn(const std::string& column) const;
    // The filter of the records without a search: the explorer's group while a node is selected.
    std::string UnsearchedFilter() const;
    void ShowFilteredRecords();
    void StartBackgroundSearch(int generation, const TSearchRun& run);
    void FoundArrived(int generation, const TSearchRun& run, const std::string& itemIds,
                      std::exception_ptr failure);
    // Filters tbl and ftbl to the found items.
    void ShowFound(const std::string& itemIds);

    TForm1& form_;
    ISearchHost& host_;
    QAction& toggle_;
    // edsearch, whose events the bar watches also while the window is being destroyed.
    QComboBox* values_;
    int backgroundSearchRecords_ = kBackgroundSearchRecords;
    int generation_ = 0;
    // The readers by the generation of their search; a dropped one runs until its items are back.
    std::map<int, std::unique_ptr<TSearchReader>> pendingSearches_;
};

}  // namespace koralind::app::search
