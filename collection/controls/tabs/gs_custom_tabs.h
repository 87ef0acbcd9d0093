#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "collection/controls/common/control.h"
#include "collection/controls/common/image_list.h"
#include "collection/controls/tabs/gs_tab_items.h"
#include "collection/controls/tabs/tab_layout.h"

namespace koralind::collection {

using TGSTabChangedEvent =
    std::function<void(platform::TObject* sender, std::int32_t oldIndex, std::int32_t newIndex)>;
using TGSTabChangingEvent =
    std::function<void(platform::TObject* sender, std::int32_t newIndex, bool& allowChange)>;
using TGSTabGetImageEvent =
    std::function<void(platform::TObject* sender, std::int32_t tabIndex, std::int32_t& imageIndex)>;

// The owner-drawn tab strip: a flat band in BackColor with the tabs laid out left to right, the
// selected tab raised and joined to what lies below it, captions cut with an ellipsis, optional
// images, "&" accelerators, tabs that can be dragged to new places (AutoMove) and hints that show
// a tab's whole caption. The geometry is tab_layout.h's; this class measures and paints.
//
// Selection (SetTabIndex): an index outside the tabs fails with "List index out of bounds (%d)"
// before anything changes; CanChange may refuse (OnChanging decides, or else whether the tab is
// enabled); a selection sets the control's text to the caption and runs OnClick (not while the
// component loads). A mouse press on a tab selects it and sets the pressed flag even when the
// change was refused.
class TGSCustomTabs : public QWidget, public TControl {
    Q_OBJECT

public:
    explicit TGSCustomTabs(platform::TComponent* owner, QWidget* parent = nullptr);
    ~TGSCustomTabs() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    TGSTabItems& Tabs() { return tabs_; }
    const TGSTabItems& Tabs() const { return tabs_; }
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int index);
    void SelectNext(bool goForward);

    TGSTabOrientation Orientation() const { return orientation_; }
    void SetOrientation(TGSTabOrientation orientation);
    int LeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int margin);
    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int margin);
    int TabMargin() const { return tabMargin_; }
    void SetTabMargin(int margin);
    TColor BackColor() const { return backColor_; }
    void SetBackColor(TColor color);
    TColor BackTextColor() const { return backTextColor_; }
    void SetBackTextColor(TColor color);
    bool TabHidden() const { return tabHidden_; }
    void SetTabHidden(bool hidden);
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);
    bool AutoMove() const { return autoMoveWidths_.has_value(); }
    void SetAutoMove(bool autoMove);
    int TabHeight() const { return tabHeight_; }
    bool Pressed() const { return pressed_; }

    // Geometry of the current state (see tab_layout.h).
    TTabStripGeometry Geometry() const;
    QRect TabStripRect() const;
    QRect TabAreaRect() const;
    std::vector<int> CalcTabWidths() const;
    // The tab under point (during a drag with AutoMove, by the widths of the snapshot); -1 none.
    int HitTest(QPoint point) const;
    // Empty when the tabs are hidden or index is outside them.
    QRect TabRect(int index) const;
    // The area aligned children (the pages) fill: the client less the strip and 2 pixels.
    QRect ChildArea() const;
    // The hint at point: the whole caption of the tab there, with the tab's rectangle; false
    // outside the tabs.
    bool HintAt(QPoint point, std::string& text, QRect& rect) const;
    // An accelerator character typed: the first tab with that accelerator is selected; false when
    // no caption has it.
    bool DialogChar(QChar key);

    // The brush the selected tab is filled with, as a colour number.
    virtual std::uint32_t GetTabBrush() const;
    virtual bool GetTabEnabled(int index) const;
    virtual int GetImageIndex(int index) const;
    virtual void BeginTabDrag();
    virtual void Moved(int a, int b);
    virtual bool CanChange(int newIndex);

    TGSTabChangedEvent OnMoved;
    TGSTabChangingEvent OnChanging;
    platform::TNotifyEvent OnTabDrag;
    TGSTabGetImageEvent OnGetImageIndex;

protected:
    // Lays out aligned children again (the page control's pages).
    virtual void Realign() {}
    // No tab selected, and no text; asks nobody.
    void ClearSelection();
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    friend class TGSTabItems;

    // After the tab list changed; n is the count at which the children are realigned (-1: never).
    void TabsChanged(int n);
    void RefreshAutoMove();
    void RecalcTabHeight();
    void UpdateShortcuts();
    void DrawTab(QPainter& painter, int index, QRect rect, bool selected);
    std::vector<int> WidthsForHitTest() const;

    TGSTabItems tabs_;
    int tabIndex_ = -1;
    TGSTabOrientation orientation_ = TGSTabOrientation::toTop;
    int leftMargin_ = 5;
    int rightMargin_ = 5;
    int tabMargin_ = 4;
    TColor backColor_ = clBtnShadow;
    TColor backTextColor_ = clBtnHighlight;
    bool tabHidden_ = false;
    TImageList* images_ = nullptr;
    int tabHeight_ = 0;
    std::optional<std::vector<int>> autoMoveWidths_;
    bool pressed_ = false;
    std::vector<int> shortcutIds_;
};

// The strip with a tab list of its own.
class TGSTabs : public TGSCustomTabs {
    Q_OBJECT

public:
    explicit TGSTabs(platform::TComponent* owner, QWidget* parent = nullptr)
        : TGSCustomTabs(owner, parent) {}

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Replaces the tabs, selects none and then the first tab (through SetTabIndex) when there is
    // one.
    void AssignTabs(const std::vector<std::string>& captions);
    // The captions, one a line.
    std::string TabsText() const;
    void SetTabsText(const std::string& text);
};

}  // namespace koralind::collection
