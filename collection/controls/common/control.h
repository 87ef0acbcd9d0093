#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <string>

#include "collection/common/system_colors.h"
#include "collection/controls/common/control_events.h"
#include "platform/component.h"

namespace koralind::collection {

enum class TDragMode { dmManual, dmAutomatic };

// The component side of a control: a Qt widget that is also a component of the platform, so that
// it has a name and an owner, publishes its properties and events to the script bridge and to
// event binding (names without regard to case), and can be handed to a scripter as a named object.
//
// A control class derives from its Qt widget class first and from TControl (or a descendant)
// second, and passes its widget in. Lifetime follows both worlds: whichever deletes the control
// (its owner, its Qt parent or its creator), the control leaves both.
//
// The input events (OnKeyDown, OnMouseDown, OnEnter, ...) come from the widget and from the inner
// widgets a composite control names (ForwardInputEvents). A key handler that sets the key to 0
// swallows the key.
class TControl : public platform::TComponent {
public:
    TControl(platform::TComponent* owner, QWidget& widget);
    ~TControl() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    QWidget& Widget() const { return widget_; }
    // The component name is also the widget's object name.
    void SetName(const std::string& name) override;

    int Left() const { return widget_.x(); }
    void SetLeft(int left) { widget_.move(left, widget_.y()); }
    int Top() const { return widget_.y(); }
    void SetTop(int top) { widget_.move(widget_.x(), top); }
    int Width() const { return widget_.width(); }
    void SetWidth(int width) { widget_.resize(width, widget_.height()); }
    int Height() const { return widget_.height(); }
    void SetHeight(int height) { widget_.resize(widget_.width(), height); }
    bool Visible() const { return !widget_.isHidden(); }
    void SetVisible(bool visible) { widget_.setVisible(visible); }
    bool Enabled() const { return widget_.isEnabled(); }
    void SetEnabled(bool enabled) { widget_.setEnabled(enabled); }
    std::string Hint() const;
    void SetHint(const std::string& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool show) { showHint_ = show; }
    // The background as a colour number; setting it fills the background.
    TColor Color() const;
    void SetColor(TColor color);
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode mode) { dragMode_ = mode; }

    // The control's text (a caption, or an editor's contents). Setting it tells the control
    // (TextChanged) and sends the widget a TextChangedEvent, which watchers of the control hear.
    virtual std::string Text() const { return text_; }
    void SetText(const std::string& text);
    static QEvent::Type TextChangedEvent();

    // Runs OnClick.
    virtual void Click();

    platform::TNotifyEvent OnClick;
    platform::TNotifyEvent OnDblClick;
    platform::TNotifyEvent OnEnter;
    platform::TNotifyEvent OnExit;
    platform::TNotifyEvent OnResize;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    // Input of inner reaches the control's events as its own (the editor of a composite control).
    void ForwardInputEvents(QWidget& inner);
    // Whether a left-button release over the control runs Click (controls that decide for
    // themselves when they are clicked turn it off).
    void SetClickOnRelease(bool click) { clickOnRelease_ = click; }
    // The text was changed through SetText; controls whose text is their editor's write it there.
    virtual void TextChanged() {}
    // The text SetText stored last.
    const std::string& StoredText() const { return text_; }

private:
    class TEventRelay;
    friend class TEventRelay;

    // Whether the widget event is to be swallowed.
    bool RelayEvent(QWidget& source, QEvent& event);

    QWidget& widget_;
    QPointer<TEventRelay> relay_;
    std::string text_;
    bool showHint_ = true;
    bool clickOnRelease_ = true;
    TDragMode dragMode_ = TDragMode::dmManual;
};

// The control's text up to, not including, its first carriage return or line feed.
std::string ExtractCaption(const TControl& control);

// The control a widget is, or null.
TControl* ControlOf(QWidget* widget);

}  // namespace koralind::collection
