// Docking of controls into a page control: a control dropped on the strip gets a page of its own
// (the page control is a dock site only with DockSite on; nothing in the program docks, scripts
// and users may).

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QVBoxLayout>
#include <exception>

#include "collection/controls/tabs/gs_custom_pages.h"
#include "platform/exception_handler.h"

namespace koralind::collection {

void TGSCustomPages::SetDockSite(bool dockSite) {
    dockSite_ = dockSite;
    setAcceptDrops(dockSite);
}

TGSPage* TGSCustomPages::PageOfDockedControl(const TControl& control) const {
    for (TGSPage* page : pages_) {
        if (page->dockedControl_.data() == &control.Widget()) return page;
    }
    return nullptr;
}

// The cast gives null for drags that carry other data, which are refused. A control that contains
// this page control is refused too, because docking it would make it a child of its own
// descendant.
bool TGSCustomPages::AcceptsDrop(const QMimeData* data, QPoint position) const {
    const auto* drag = qobject_cast<const TControlDragData*>(data);
    if (!dockSite_ || drag == nullptr || drag->Control() == nullptr) return false;
    const TControl& control = *drag->Control();
    return &control.Widget() != this && !control.Widget().isAncestorOf(this) &&
           PageOfDockedControl(control) == nullptr && TabStripRect().contains(position);
}

void TGSCustomPages::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDrop(event->mimeData(), event->position().toPoint())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TGSCustomPages::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDrop(event->mimeData(), event->position().toPoint())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TGSCustomPages::dropEvent(QDropEvent* event) {
    if (!AcceptsDrop(event->mimeData(), event->position().toPoint())) {
        event->ignore();
        return;
    }
    // Neither the cast nor Control() gives null here, since AcceptsDrop has just checked both.
    TControl& control = *qobject_cast<const TControlDragData*>(event->mimeData())->Control();
    try {
        DockClient(control);
        event->acceptProposedAction();
    } catch (...) {
        // An exception must not travel through Qt's event dispatch, so it is handed to the
        // application's handler here.
        platform::ApplicationHandleException(std::current_exception());
    }
}

// Builds a page around the control and completes it before SetPages hands it over, so the page
// control receives it with caption, docked control and tab visibility already set. From then on
// the page control is the page's parent widget.
TGSPage& TGSCustomPages::DockClient(TControl& control) {
    auto* page = new TGSPage(nullptr);
    try {
        page->SetText(ExtractCaption(control));
        page->SavedDragMode = control.DragMode();
        if (auto* site = dynamic_cast<TGSCustomPages*>(&control)) {
            page->SavedDockSite = site->DockSite();
        }
        control.SetDragMode(TDragMode::dmManual);
        QWidget& widget = control.Widget();
        // A window never shown is not hidden on purpose; only an explicit hide counts.
        const bool visible =
            !widget.isHidden() || !widget.testAttribute(Qt::WA_WState_ExplicitShowHide);
        auto* layout = new QVBoxLayout(page->Content());
        layout->setContentsMargins(0, 0, 0, 0);
        widget.setParent(page->Content());
        layout->addWidget(&widget);
        widget.setVisible(visible);
        page->dockedControl_ = &widget;
        page->SetTabVisible(visible);
        page->SetPages(this);
        // Installed after the setVisible above, so that call does not reach eventFilter and change
        // the tab a second time.
        widget.installEventFilter(this);
        if (visible) SetActivePage(page);
    } catch (...) {
        delete page;
        throw;
    }
    return *page;
}

// Reverses DockClient and does nothing for a control not docked here. The event filter goes first,
// so the hiding and showing below are not taken for changes to the tab. The widget must leave the
// page before the page is deleted, because a Qt parent deletes its children.
void TGSCustomPages::UndockClient(TControl& control) {
    TGSPage* page = PageOfDockedControl(control);
    if (page == nullptr) return;
    QWidget& widget = control.Widget();
    widget.removeEventFilter(this);
    control.SetDragMode(page->SavedDragMode);
    if (auto* site = dynamic_cast<TGSCustomPages*>(&control)) site->SetDockSite(page->SavedDockSite);
    page->dockedControl_ = nullptr;
    const bool visible = !widget.isHidden();
    widget.setParent(nullptr);
    widget.setVisible(visible);
    delete page;
}

void TGSCustomPages::BeginTabDrag() {
    TControl* docked = activePage_ != nullptr ? activePage_->DockedControl() : nullptr;
    if (docked == nullptr) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(new TControlDragData(*docked));
    // Blocks until the drag ends. Dropping the control back on this same strip changes nothing, as
    // AcceptsDrop refuses a control that is already docked here.
    drag->exec(Qt::MoveAction);
}

void TGSCustomPages::mouseDoubleClickEvent(QMouseEvent* event) {
    if (activePage_ != nullptr) {
        // UndockClient deletes the active page, so docked is fetched first and the page is not
        // used afterwards.
        if (TControl* docked = activePage_->DockedControl()) UndockClient(*docked);
    }
    TGSCustomTabs::mouseDoubleClickEvent(event);
}

// Keeps the tab in step with the docked control's caption and visibility, and leaves the event
// itself to the base class. ShowToParent and HideToParent come from showing or hiding the control
// itself, not from its page being hidden, so switching pages does not remove tabs.
bool TGSCustomPages::eventFilter(QObject* watched, QEvent* event) {
    for (TGSPage* page : pages_) {
        if (page->dockedControl_.data() != watched) continue;
        TControl* control = page->DockedControl();
        if (event->type() == TControl::TextChangedEvent() && control != nullptr) {
            page->SetText(ExtractCaption(*control));
        } else if (event->type() == QEvent::ShowToParent) {
            page->SetTabVisible(true);
            SetActivePage(page);
        } else if (event->type() == QEvent::HideToParent) {
            page->SetTabVisible(false);
        }
        break;
    }
    return TGSCustomTabs::eventFilter(watched, event);
}

}  // namespace koralind::collection
