/*
 * Draws a strip of tabs and turns clicks, accelerator keys and calls from code into one selected
 * tab. These routes meet in SetTabIndex, which asks the virtual CanChange before it stores
 * anything and runs Click near the end. Tab widths are worked out afresh from captions, margins
 * and images for each paint or hit test; the exception is autoMoveWidths_, a snapshot that holds
 * the layout still while a tab is dragged. Changes that alter the room left for child controls end
 * in Realign, after the tab height has been renewed where it depends on them. Derived controls
 * step in through the virtual methods for colour, enabled state, image, move, drag and permission.
 */
#include "collection/controls/tabs/gs_custom_tabs.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QToolTip>
#include <exception>
#include <qdrawutil.h>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"
#include "platform/exception_handler.h"

namespace koralind::collection {
namespace {

// Runs an event handler's work; what it raises goes to the application's handler, since nothing
// may leave a Qt event handler.
template <typename Work>
void Guarded(Work&& work) {
    // Execution goes on after the call even when the work raised something, so code that follows
    // Guarded must not assume that the work was completed.
    try {
        work();
    } catch (...) {
        platform::ApplicationHandleException(std::current_exception());
    }
}

}  // namespace

TGSCustomTabs::TGSCustomTabs(platform::TComponent* owner, QWidget* parent)
    : QWidget(parent), TControl(owner, *this), tabs_(*this) {
    // Tells Qt not to clear the background before painting. In return, paintEvent has to cover the
    // whole widget, which it does with the strip and the region outside it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    SetClickOnRelease(false);
    resize(185, 21);
    RecalcTabHeight();
}

// The image list can outlive this control and holds a callback that captures this, so both links
// have to go. If the list was destroyed first, Notification has already set images_ to null.
TGSCustomTabs::~TGSCustomTabs() {
    if (images_ != nullptr) {
        images_->RemoveChangeLink(this);
        images_->RemoveFreeNotification(this);
    }
}

const platform::TClassInfo& TGSCustomTabs::StaticClassInfo() {
    using T = TGSCustomTabs;
    // Built on the first call, and asking for the parent's table builds that one first. OnMoved,
    // OnTabDrag and OnGetImageIndex are left to TGSTabs, because the page control replaces the
    // methods that run them.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<T>("TGSCustomTabs", &TControl::StaticClassInfo())
            .Boolean("AutoMove", &T::AutoMove, &T::SetAutoMove)
            .Integer("LeftMargin", &T::LeftMargin, &T::SetLeftMargin)
            .Integer("RightMargin", &T::RightMargin, &T::SetRightMargin)
            .Integer("TabMargin", &T::TabMargin, &T::SetTabMargin)
            .Integer("BackColor", &T::BackColor, &T::SetBackColor)
            .Integer("BackTextColor", &T::BackTextColor, &T::SetBackTextColor)
            .Enum<TGSTabOrientation>("Orientation", "TGSTabOrientation", &T::Orientation,
                                     &T::SetOrientation)
            .Object<TImageList>("Images", "TCustomImageList", &T::Images, &T::SetImages)
            .Boolean("TabHidden", &T::TabHidden, &T::SetTabHidden)
            .Event("OnChanging", "TGSTabChangingEvent", &T::OnChanging)
            .Build();
    return info;
}

// ---- selection ----------------------------------------------------------------------------------

void TGSCustomTabs::SetTabIndex(int index) {
    if (index == tabIndex_) return;
    // A copy of the caption is taken before CanChange, because that runs a handler which may edit
    // the tab list.
    const std::string caption = tabs_.Strings(index);
    // A refusal leaves index, text and display as they were. In the page control this call also
    // swaps the page, so on success the page already matches the index stored next.
    if (!CanChange(index)) return;
    tabIndex_ = index;
    SetText(caption);
    RefreshAutoMove();
    // While the component is being loaded, setting the index is not a user's choice, so no click
    // runs.
    if (!ComponentState().Contains(platform::TComponentStateFlag::csLoading)) Click();
    update();
}

// Drops the selection without asking CanChange and without a click. The page control uses it after
// showing a page that has no tab.
void TGSCustomTabs::ClearSelection() {
    tabIndex_ = -1;
    SetText({});
    RefreshAutoMove();
    update();
}

// Steps to the neighbour and wraps round: with three tabs, forward from 2 gives 0 and back from 0
// gives 2. With no selection (-1), forward gives 0 and back gives -2, which becomes 2. It tries
// one tab only, so a refused neighbour is not skipped.
void TGSCustomTabs::SelectNext(bool goForward) {
    const int count = static_cast<int>(tabs_.Count());
    if (count < 2) return;
    int next = tabIndex_ + (goForward ? 1 : -1);
    if (next >= count) next = 0;
    if (next < 0) next = count - 1;
    SetTabIndex(next);
}

// A handler replaces the enabled check instead of adding to it. The flag starts as true, so a
// handler that leaves it alone allows the change.
bool TGSCustomTabs::CanChange(int newIndex) {
    bool allowChange = true;
    if (OnChanging) {
        OnChanging(this, newIndex, allowChange);
    } else {
        allowChange = GetTabEnabled(newIndex);
    }
    return allowChange;
}

// Returns true whenever the key belongs to a tab, even if that tab is already selected or the
// change is refused, so the key is not passed on.
bool TGSCustomTabs::DialogChar(QChar key) {
    const int found = FindAcceleratorTab(tabs_.Captions(), key);
    if (found < 0) return false;
    if (found != tabIndex_) SetTabIndex(found);
    return true;
}

// ---- the overridable parts of a tab -----------------------------------------------------------

std::uint32_t TGSCustomTabs::GetTabBrush() const {
    return static_cast<std::uint32_t>(Color());
}

bool TGSCustomTabs::GetTabEnabled(int) const {
    return true;
}

int TGSCustomTabs::GetImageIndex(int index) const {
    // Stays -1, meaning no image, unless the handler sets it. With an image list this runs for
    // each tab on each measurement and paint, so a handler should be quick. The cast is needed
    // because the event takes a non-const sender.
    std::int32_t imageIndex = -1;
    if (OnGetImageIndex) OnGetImageIndex(const_cast<TGSCustomTabs*>(this), index, imageIndex);
    return imageIndex;
}

void TGSCustomTabs::BeginTabDrag() {
    if (OnTabDrag) OnTabDrag(this);
}

void TGSCustomTabs::Moved(int a, int b) {
    if (OnMoved) OnMoved(this, a, b);
}

// ---- properties -----------------------------------------------------------------------------------

void TGSCustomTabs::SetOrientation(TGSTabOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    update();
    // The tabs change sides, so the area left for the children moves as well.
    Realign();
}

void TGSCustomTabs::SetLeftMargin(int margin) {
    // Negative margins become 0. Without tabs the strip is not drawn, so no repaint is needed, and
    // as a margin does not change the strip's height, no Realign either.
    leftMargin_ = std::max(margin, 0);
    if (tabs_.Count() > 0) update();
}

void TGSCustomTabs::SetRightMargin(int margin) {
    rightMargin_ = std::max(margin, 0);
    if (tabs_.Count() > 0) update();
}

void TGSCustomTabs::SetTabMargin(int margin) {
    tabMargin_ = std::max(margin, 0);
    if (tabs_.Count() > 0) update();
}

void TGSCustomTabs::SetBackColor(TColor color) {
    if (color == backColor_) return;
    backColor_ = color;
    update();
}

void TGSCustomTabs::SetBackTextColor(TColor color) {
    if (color == backTextColor_) return;
    backTextColor_ = color;
    update();
}

void TGSCustomTabs::SetTabHidden(bool hidden) {
    if (hidden == tabHidden_) return;
    tabHidden_ = hidden;
    // Hiding the strip gives its space to the children, and showing it takes that space back.
    Realign();
    update();
}

void TGSCustomTabs::SetImages(TImageList* images) {
    // The old list has to be unlinked before the pointer is replaced, or it would go on calling
    // this control. Passing null just removes the images.
    if (images_ != nullptr) {
        images_->RemoveChangeLink(this);
        images_->RemoveFreeNotification(this);
    }
    images_ = images;
    if (images_ != nullptr) {
        images_->AddChangeLink(this, [this] { update(); });
        images_->FreeNotification(this);
    }
    // The height comes before Realign, because ChildArea is computed from it.
    RecalcTabHeight();
    update();
    Realign();
}

void TGSCustomTabs::SetAutoMove(bool autoMove) {
    // Turning this on stores the current widths, and the mouse code takes the presence of this
    // snapshot as the sign that tabs may be moved by dragging.
    if (autoMove) {
        autoMoveWidths_ = CalcTabWidths();
    } else {
        autoMoveWidths_.reset();
    }
}

void TGSCustomTabs::Notification(platform::TComponent* component, platform::TOperation operation) {
    TControl::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == images_) {
        // The list is being destroyed: only its address may be forgotten now.
        images_ = nullptr;
        // With the list gone the height depends on the font alone, so the strip and the child area
        // can both change size.
        RecalcTabHeight();
        update();
        Realign();
    }
}

// ---- geometry -----------------------------------------------------------------------------------

void TGSCustomTabs::RecalcTabHeight() {
    tabHeight_ = TabHeightFor(fontMetrics().height(), images_ != nullptr ? images_->Height() : 0);
}

TTabStripGeometry TGSCustomTabs::Geometry() const {
    return {width(), height(), tabHeight_, leftMargin_, rightMargin_, orientation_};
}

QRect TGSCustomTabs::TabStripRect() const {
    // The method hides the free function of the same name, so the namespace has to be spelled out
    // to reach it.
    return collection::TabStripRect(Geometry());
}

QRect TGSCustomTabs::TabAreaRect() const {
    return collection::TabAreaRect(Geometry());
}

// Measures each tab as if there were room enough, then hands these widths and the space between
// the margins to the layout function, which makes the final ones.
std::vector<int> TGSCustomTabs::CalcTabWidths() const {
    std::vector<int> natural;
    natural.reserve(tabs_.Count());
    for (std::size_t i = 0; i < tabs_.Count(); ++i) {
        const int index = static_cast<int>(i);
        // A tab without an image reserves no room for one. The image index is asked for only when
        // there is a list to draw from.
        const int imageWidth =
            images_ != nullptr && GetImageIndex(index) >= 0 ? images_->Width() : 0;
        natural.push_back(NaturalTabWidth(fontMetrics().horizontalAdvance(
                                              ToQString(tabs_.Strings(index))),
                                          tabMargin_, imageWidth));
    }
    return collection::CalcTabWidths(natural, AvailableTabWidth(Geometry()));
}

// Uses the snapshot only during a drag. The mouse buttons are checked as well, because pressed_ is
// reset at the next press and still says true after a release.
std::vector<int> TGSCustomTabs::WidthsForHitTest() const {
    const bool dragging = pressed_ && QApplication::mouseButtons() != Qt::NoButton;
    return dragging && autoMoveWidths_ ? *autoMoveWidths_ : CalcTabWidths();
}

int TGSCustomTabs::HitTest(QPoint point) const {
    return HitTestTabs(TabAreaRect(), WidthsForHitTest(), point);
}

QRect TGSCustomTabs::TabRect(int index) const {
    // An empty rectangle stands for a hidden strip, an index out of range or a tab for which the
    // layout made no rectangle.
    if (tabHidden_ || index < 0 || static_cast<std::size_t>(index) >= tabs_.Count()) return {};
    const std::vector<QRect> rects = TabRects(TabAreaRect(), CalcTabWidths());
    return static_cast<std::size_t>(index) < rects.size() ? rects[static_cast<std::size_t>(index)]
                                                          : QRect();
}

// The whole widget when no strip is shown, otherwise what is left after the tab height and two
// pixels. With a height of 100 and tabs of 20, both orientations leave 78 rows: from 22 to 99 with
// tabs on top, from 0 to 77 with tabs at the bottom.
QRect TGSCustomTabs::ChildArea() const {
    QRect area = rect();
    if (tabHidden_ || tabs_.Count() == 0) return area;
    if (orientation_ == TGSTabOrientation::toTop) {
        area.setTop(area.top() + tabHeight_ + 2);
    } else {
        area.setHeight(area.height() - tabHeight_ - 2);
    }
    return area;
}

// On false, text and rect keep what the caller had in them.
bool TGSCustomTabs::HintAt(QPoint point, std::string& text, QRect& rect) const {
    const int index = HitTestTabs(TabAreaRect(), CalcTabWidths(), point);
    if (index < 0) return false;
    text = tabs_.Strings(index);
    rect = TabRect(index);
    return true;
}

// ---- tab list upkeep --------------------------------------------------------------------------

void TGSCustomTabs::TabsChanged(int n) {
    // Captions may have changed, so the accelerators are grabbed anew. Children are realigned only
    // when the count equals n: ChildArea depends on whether there are tabs, not on how many, so
    // other edits need a repaint only.
    UpdateShortcuts();
    update();
    if (static_cast<int>(tabs_.Count()) == n) Realign();
}

// Renews the snapshot only if there is one; taking it without this check would turn automatic
// moving on.
void TGSCustomTabs::RefreshAutoMove() {
    if (autoMoveWidths_) autoMoveWidths_ = CalcTabWidths();
}

// The old grabs are released first, or letters of removed captions would still reach the strip. A
// caption such as "&File" yields Alt+F; one without a marked letter yields an empty sequence and
// grabs nothing.
void TGSCustomTabs::UpdateShortcuts() {
    for (int id : shortcutIds_) releaseShortcut(id);
    shortcutIds_.clear();
    for (std::size_t i = 0; i < tabs_.Count(); ++i) {
        const QKeySequence mnemonic =
            QKeySequence::mnemonic(ToQString(tabs_.Strings(static_cast<int>(i))));
        if (!mnemonic.isEmpty()) shortcutIds_.push_back(grabShortcut(mnemonic));
    }
}

// ---- painting -----------------------------------------------------------------------------------

void TGSCustomTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Starts as the whole widget and loses the strip once that is drawn. The rest is filled at the
    // end, so no old pixels remain, whether or not a strip is shown.
    QRegion outside(rect());
    if (tabs_.Count() > 0 && !tabHidden_) {
        const QRect strip = TabStripRect();
        painter.save();
        // The clip is what cuts off the selected tab's far edge, which DrawTab places thousands of
        // pixels outside.
        painter.setClipRect(strip);
        painter.fillRect(strip, ToQColor(backColor_, palette()));
        qDrawShadeRect(&painter, strip, palette(), true, 1);
        painter.setFont(font());
        const std::vector<QRect> rects = TabRects(TabAreaRect(), CalcTabWidths());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const int index = static_cast<int>(i);
            DrawTab(painter, index, rects[i], index == tabIndex_);
        }
        painter.restore();
        outside = outside.subtracted(strip);
    }
    painter.setClipRegion(outside);
    painter.fillRect(rect(), palette().color(backgroundRole()));
}

void TGSCustomTabs::DrawTab(QPainter& painter, int index, QRect rect, bool selected) {
    // A tab squeezed too narrow for its margins is left out altogether.
    if (!TabIsDrawn(rect.width(), tabMargin_)) return;
    const bool top = orientation_ == TGSTabOrientation::toTop;
    QColor captionColor;
    if (selected) {
        // Open towards the page: the edge on the page's side lies far outside the strip.
        QRect raised = rect;
        if (top) {
            raised.setBottom(5000);
        } else {
            raised.setTop(-5000);
        }
        raised.adjust(0, -1, 0, 1);
        qDrawWinPanel(&painter, raised, palette(), false);
        // The inset of two pixels keeps the panel's frame visible around the fill.
        painter.fillRect(raised.adjusted(2, 2, -2, -2),
                         ToQColor(static_cast<TColor>(GetTabBrush()), palette()));
        captionColor = palette().color(QPalette::WindowText);
    } else {
        // Unselected tabs get only a separating line at their right edge, one pixel lower when the
        // strip is at the bottom. For a tab with top 3 and height 20 it runs from 5 to 19 on top,
        // or from 6 to 20 at the bottom.
        const int shift = top ? 0 : 1;
        painter.setPen(palette().color(QPalette::Button));
        painter.drawLine(rect.right(), rect.top() + 2 + shift, rect.right(),
                         rect.top() + rect.height() - 4 + shift);
        captionColor = ToQColor(backTextColor_, palette());
    }
    // Two pixels more than the margin on each side keep the caption off the frame. The image
    // starts two pixels further left, and the caption then begins one image width later.
    QRect captionRect = rect.adjusted(tabMargin_ + 2, 0, -(tabMargin_ + 2), 0);
    const int imageIndex = images_ != nullptr ? GetImageIndex(index) : -1;
    if (imageIndex >= 0) {
        images_->Draw(painter, captionRect.left() - 2, captionRect.top(), imageIndex,
                      GetTabEnabled(index));
        captionRect.setLeft(captionRect.left() + images_->Width());
    }
    painter.setPen(captionColor);
    const QString caption = ToQString(tabs_.Strings(index));
    // The ellipsis only when the caption does not fit: the layout measured it to the pixel.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // One pixel of overflow is accepted, and TextDontClip lets it show instead of being cut.
    // Beyond that the caption is shortened with the mnemonic flag, so the & marker is not counted
    // as a visible character.
    if (fontMetrics().boundingRect(captionRect, flags, caption).width() <= captionRect.width() + 1) {
        painter.drawText(captionRect, flags | Qt::TextDontClip, caption);
    } else {
        painter.drawText(captionRect, flags,
                         fontMetrics().elidedText(caption, Qt::ElideRight, captionRect.width(),
                                                  Qt::TextShowMnemonic));
    }
}

// ---- input ----------------------------------------------------------------------------------------

void TGSCustomTabs::mousePressEvent(QMouseEvent* event) {
    // Reset first, so that a press beside the tabs cannot go on as a drag of an earlier one.
    pressed_ = false;
    const int hit = HitTestTabs(TabAreaRect(), CalcTabWidths(), event->position().toPoint());
    if (hit >= 0) {
        Guarded([&] { SetTabIndex(hit); });
        // Set even if the selection was refused or a handler raised something: a drag needs only a
        // press on a tab.
        pressed_ = true;
    }
    QWidget::mousePressEvent(event);
}

void TGSCustomTabs::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // With mouse tracking on, moves also arrive without a button held; those must not drag
    // anything.
    if (event->buttons() != Qt::NoButton && pressed_) {
        Guarded([&] {
            if (autoMoveWidths_ && tabIndex_ >= 0) {
                // The fixed widths stop a drag from flickering. Take tabs 40 and 100 wide laid
                // from 0: dragging the first to x 45 swaps them. With live widths the wide tab
                // would now cover 0 to 99, and the next move at 46 would swap them back; with the
                // snapshot, 46 still lies in slot 1, where the dragged tab now is.
                const int over = HitTestTabs(TabAreaRect(), *autoMoveWidths_, point);
                // The snapshot can be older than the tab list and have more slots than there are
                // tabs, hence the check against the count.
                if (over >= 0 && over != tabIndex_ &&
                    static_cast<std::size_t>(over) < tabs_.Count()) {
                    const int old = tabIndex_;
                    // The tabs are exchanged before Moved runs, so a handler or the page control
                    // sees the new order. The index is then set directly: the same tab stays
                    // selected, so neither CanChange nor Click may run.
                    tabs_.Exchange(over, old);
                    Moved(over, old);
                    tabIndex_ = over;
                    update();
                }
            }
            // Runs again for each move outside the strip while the button is held, so OnTabDrag
            // has to cope with repeated calls.
            if (!TabStripRect().contains(point)) BeginTabDrag();
        });
    }
    QWidget::mouseMoveEvent(event);
}

void TGSCustomTabs::resizeEvent(QResizeEvent* event) {
    // The strip is computed from the new size here, and two pixels above and below it are
    // repainted with it.
    update(TabStripRect().adjusted(0, -2, 0, 2));
    Realign();
    QWidget::resizeEvent(event);
}

void TGSCustomTabs::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The height is renewed first, as both the repaint and the child area use it.
        RecalcTabHeight();
        update();
        Realign();
    }
    QWidget::changeEvent(event);
}

bool TGSCustomTabs::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        std::string text;
        QRect tabRect;
        if (HintAt(help->pos(), text, tabRect)) {
            QToolTip::showText(help->globalPos(), ToQString(text), this, tabRect);
        } else {
            QToolTip::hideText();
            // Between tabs the event is marked as ignored, which lets Qt offer it to the parent
            // widget, so a tip of the parent can still appear.
            event->ignore();
        }
        return true;
    }
    if (event->type() == QEvent::Shortcut) {
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        bool handled = false;
        if (!key.isEmpty()) {
            // The key without its modifiers is what DialogChar looks for: Alt+F becomes F.
            const QChar character(static_cast<char16_t>(key[0].key()));
            // If a handler raises something, handled stays false and the event goes on to QWidget.
            Guarded([&] { handled = DialogChar(character); });
        }
        if (handled) return true;
    }
    return QWidget::event(event);
}

// ---- TGSTabs ---------------------------------------------------------------------------------

const platform::TClassInfo& TGSTabs::StaticClassInfo() {
    using T = TGSTabs;
    // Adds the caption list, the index and the three events that the base class's virtual methods
    // run. The captions are published as a single string with one line per tab.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<T>("TGSTabs", &TGSCustomTabs::StaticClassInfo())
            .String("Tabs", &T::TabsText, &T::SetTabsText)
            .Integer("TabIndex", &T::TabIndex, &T::SetTabIndex)
            .Event<TGSTabChangedEvent>(
                "OnMoved", "TGSTabChangedEvent", [](const T& t) { return t.OnMoved; },
                [](T& t, TGSTabChangedEvent handler) { t.OnMoved = std::move(handler); })
            .Event<platform::TNotifyEvent>(
                "OnTabDrag", "TNotifyEvent", [](const T& t) { return t.OnTabDrag; },
                [](T& t, platform::TNotifyEvent handler) { t.OnTabDrag = std::move(handler); })
            .Event<TGSTabGetImageEvent>(
                "OnGetImageIndex", "TGSTabGetImageEvent",
                [](const T& t) { return t.OnGetImageIndex; },
                [](T& t, TGSTabGetImageEvent handler) { t.OnGetImageIndex = std::move(handler); })
            .Build();
    return info;
}

// Replaces all tabs and selects the first. This goes through SetTabIndex, so OnChanging can refuse
// it and, outside loading, a click runs.
void TGSTabs::AssignTabs(const std::vector<std::string>& captions) {
    Tabs().Clear();
    Tabs().AddStrings(captions);
    if (Tabs().Count() > 0) {
        SetTabIndex(0);
    } else {
        update();
    }
}

// Each caption ends with a line feed, the last one too: A and B give "A\nB\n". SetTabsText reads
// that back as two captions, without an empty third.
std::string TGSTabs::TabsText() const {
    std::string text;
    for (const std::string& caption : Tabs().Captions()) text += caption + "\n";
    return text;
}

void TGSTabs::SetTabsText(const std::string& text) {
    std::vector<std::string> captions;
    std::size_t start = 0;
    // A line ends at CR, LF or CR followed by LF, each counting as one break. "A\r\nB" gives A and
    // B, "A\n\nB" gives A, an empty caption and B, and empty text gives no tabs.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        captions.push_back(text.substr(start, end - start));
        start = end;
        if (start < text.size() && text[start] == '\r') ++start;
        if (start < text.size() && text[start] == '\n') ++start;
    }
    AssignTabs(captions);
}

}  // namespace koralind::collection
