#pragma once

#include <QPointer>
#include <QScrollArea>

#include "collection/controls/common/control.h"

namespace koralind::collection {

class TGSCustomPages;

// One page of a page control: a scroll box whose Content holds the page's controls. Its tab
// shows Caption (the control's text) while TabVisible; it belongs to at most one page control
// (Pages). OnShow and OnHide run when the page is shown or hidden (not while loading).
class TGSPage : public QScrollArea, public TControl {
    Q_OBJECT

public:
    explicit TGSPage(platform::TComponent* owner, QWidget* parent = nullptr);
    ~TGSPage() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Where the page's controls go.
    QWidget* Content() const { return widget(); }
    TGSCustomPages* Pages() const { return pages_; }
    // Moves the page to another page control (or out of its own with none).
    void SetPages(TGSCustomPages* pages);
    // -1 when the page belongs to no page control.
    int PageIndex() const;
    void SetPageIndex(int index);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool visible);
    void setVisible(bool visible) override;

    platform::TNotifyEvent OnShow;
    platform::TNotifyEvent OnHide;

    // The control docked into this page, if any, and the flags it had before it was docked here,
    // given back when it leaves.
    TControl* DockedControl() const { return ControlOf(dockedControl_.data()); }
    TDragMode SavedDragMode = TDragMode::dmManual;
    bool SavedDockSite = false;

protected:
    void TextChanged() override;
    void changeEvent(QEvent* event) override;

private:
    friend class TGSCustomPages;

    TGSCustomPages* pages_ = nullptr;
    QPointer<QWidget> dockedControl_;
    int imageIndex_ = -1;
    bool tabVisible_ = true;
};

}  // namespace koralind::collection
