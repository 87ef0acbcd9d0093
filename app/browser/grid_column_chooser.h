#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace koralind::app {

// The grid's column customizing window: one check box per column, checked while it shows, and a
// Close button.
class TGridColumnChooser : public QDialog {
    Q_OBJECT
public:
    explicit TGridColumnChooser(QWidget* parent = nullptr);

    struct TChoice {
        QString Caption;
        bool Shown = true;
    };
    void SetColumns(const std::vector<TChoice>& columns);
    // Checks or clears a column's box as the user would.
    void SetShown(int column, bool shown);
    bool Shown(int column) const;
    int ColumnCount() const;

    std::function<void(int column, bool shown)> OnShownChanged;

private:
    QListWidget* list_;
    bool filling_ = false;
};

}  // namespace koralind::app
