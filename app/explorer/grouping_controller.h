#pragma once

#include <QObject>
#include <functional>

#include "app/explorer/explorer_host.h"

class QAction;
class QWidget;

namespace koralind::app::explorer {

class TfrmCollection;

// The main window's "Customize Collection Explorer": with an open collection, the grouping
// dialog; OK sets the explorer's grouped fields in the order chosen, Cancel sets them as they were.
class TGroupingController : public QObject {
    Q_OBJECT

public:
    TGroupingController(IExplorerHost& host, QWidget* window);

    QAction* CustomizeAction() const { return customize_; }
    void CustomizeExplorer();

    // Shows the dialog modally, true for OK; tests work it without showing it.
    std::function<bool(TfrmCollection& dialog)> RunDialog;

private:
    IExplorerHost& host_;
    QWidget* window_;
    QAction* customize_;
};

}  // namespace koralind::app::explorer
