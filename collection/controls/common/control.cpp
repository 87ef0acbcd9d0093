/*
 * Connects a Qt widget with its component: an event filter, the relay, sees the input of the
 * widget and of forwarded inner widgets before they do and runs the control's matching handlers.
 * The relay's answer decides whether Qt goes on with the event, so a handler can hold a key back.
 * A dynamic property on the widget leads back to the control; the constructor sets up both links
 * and the destructor takes them down. Text takes its own route, from SetText through TextChanged
 * to an event sent to the widget.
 */
#include "collection/controls/common/control.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>

#include "collection/controls/common/control_keys.h"
#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

// The event filter through which the widget's input reaches the control's events. The control
// deletes it first thing in its destructor, so no event of the dying widget reaches a control
// that is gone.
class TControl::TEventRelay : public QObject {
public:
    explicit TEventRelay(TControl& control) : control_(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* source = qobject_cast<QWidget*>(watched);
        return source != nullptr && control_.RelayEvent(*source, *event);
    }

private:
    TControl& control_;
};

namespace {

// The property that maps a widget back to its control.
constexpr const char* kControlProperty = "koralindControl";

TMouseButton MouseButtonOf(Qt::MouseButton button) {
    if (button == Qt::RightButton) return TMouseButton::mbRight;
    if (button == Qt::MiddleButton) return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
}

}  // namespace

// The widget must already be constructed here, so a control class lists its Qt base first. The
// property holds exactly a TControl pointer as void*, the type ControlOf casts back to; a derived
// pointer could have another address.
TControl::TControl(platform::TComponent* owner, QWidget& widget)
    : TComponent(owner), widget_(widget), relay_(new TEventRelay(*this)) {
    widget_.installEventFilter(relay_);
    widget_.setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
}

// Still needs the widget, which outlives this part because bases are destroyed in reverse order.
// Setting an invalid QVariant removes the property, so ControlOf then gives null for the widget.
TControl::~TControl() {
    Destroying();
    delete relay_.data();
    widget_.setProperty(kControlProperty, QVariant());
}

const platform::TClassInfo& TControl::StaticClassInfo() {
    using C = TControl;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<C>("TControl", &TComponent::StaticClassInfo())
            .Integer("Left", &C::Left, &C::SetLeft)
            .Integer("Top", &C::Top, &C::SetTop)
            .Integer("Width", &C::Width, &C::SetWidth)
            .Integer("Height", &C::Height, &C::SetHeight)
            .Boolean("Visible", &C::Visible, &C::SetVisible)
            .Boolean("Enabled", &C::Enabled, &C::SetEnabled)
            .String("Hint", &C::Hint, &C::SetHint)
            .Boolean("ShowHint", &C::ShowHint, &C::SetShowHint)
            .Integer("Color", &C::Color, &C::SetColor)
            .Enum<TDragMode>("DragMode", "TDragMode", &C::DragMode, &C::SetDragMode)
            .Event("OnClick", "TNotifyEvent", &C::OnClick)
            .Event("OnDblClick", "TNotifyEvent", &C::OnDblClick)
            .Event("OnEnter", "TNotifyEvent", &C::OnEnter)
            .Event("OnExit", "TNotifyEvent", &C::OnExit)
            .Event("OnResize", "TNotifyEvent", &C::OnResize)
            .Event("OnKeyDown", "TKeyEvent", &C::OnKeyDown)
            .Event("OnKeyUp", "TKeyEvent", &C::OnKeyUp)
            .Event("OnKeyPress", "TKeyPressEvent", &C::OnKeyPress)
            .Event("OnMouseDown", "TMouseEvent", &C::OnMouseDown)
            .Event("OnMouseUp", "TMouseEvent", &C::OnMouseUp)
            .Event("OnMouseMove", "TMouseMoveEvent", &C::OnMouseMove)
            .Build();
    return info;
}

void TControl::SetName(const std::string& name) {
    TComponent::SetName(name);
    widget_.setObjectName(ToQString(name));
}

std::string TControl::Hint() const {
    return ToStdString(widget_.toolTip());
}

void TControl::SetHint(const std::string& hint) {
    widget_.setToolTip(ToQString(hint));
}

// Gives the resolved colour, not the number passed to SetColor: after SetColor(-1) an enabled
// widget returns the red, green and blue of the palette's Base entry.
TColor TControl::Color() const {
    return FromQColor(widget_.palette().color(widget_.backgroundRole()));
}

void TControl::SetColor(TColor color) {
    QPalette palette = widget_.palette();
    // The disabled colours stay the style's, so that a disabled field looks disabled.
    const QColor shown = ToQColor(color, palette);
    palette.setColor(QPalette::Active, widget_.backgroundRole(), shown);
    palette.setColor(QPalette::Inactive, widget_.backgroundRole(), shown);
    widget_.setPalette(palette);
    // Qt does not fill a plain child widget's background by itself, so without this the colour
    // might not show.
    widget_.setAutoFillBackground(true);
}

// Compares with the virtual Text(), so setting the text a control already reports tells nobody.
// The new text is stored first because TextChanged may read StoredText; sendEvent returns after
// delivery, so the event may live on the stack.
void TControl::SetText(const std::string& text) {
    if (text == Text()) return;
    text_ = text;
    TextChanged();
    QEvent changed(TextChangedEvent());
    QCoreApplication::sendEvent(&widget_, &changed);
}

// registerEventType hands out a new number on each call, so the static keeps one for senders and
// watchers to compare.
QEvent::Type TControl::TextChangedEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::ForwardInputEvents(QWidget& inner) {
    inner.installEventFilter(relay_);
}

// Runs before the widget's own handling. Keys and tool tips can be swallowed by returning true;
// mouse, focus and resize events go on to the widget whatever the handler does.
bool TControl::RelayEvent(QWidget& source, QEvent& event) {
    // Positions are the control's client coordinates also for inner widgets.
    const auto clientPoint = [&](const QMouseEvent& mouse) {
        // mapTo needs widget_ to be source or one of its ancestors. A point (5, 4) in an inner
        // widget at (20, 3) becomes (25, 7).
        return source.mapTo(&widget_, mouse.position().toPoint());
    };
    switch (event.type()) {
        case QEvent::KeyPress: {
            auto& key = static_cast<QKeyEvent&>(event);
            if (OnKeyDown) {
                std::uint16_t code = VirtualKeyOf(key.key());
                OnKeyDown(this, code, ShiftStateOf(key.modifiers()));
                // A key without a number starts at 0 already, so the second test keeps it from
                // counting as swallowed. A swallowed key skips OnKeyPress too.
                if (code == 0 && VirtualKeyOf(key.key()) != 0) return true;
            }
            // Just single ASCII characters get through: "a" does, but an arrow key has empty text
            // and é is U+00E9, above the limit.
            if (OnKeyPress && key.text().size() == 1 && key.text()[0].unicode() < 0x80) {
                char character = static_cast<char>(key.text()[0].unicode());
                OnKeyPress(this, character);
                if (character == 0) return true;
            }
            return false;
        }
        case QEvent::KeyRelease: {
            auto& key = static_cast<QKeyEvent&>(event);
            if (OnKeyUp) {
                std::uint16_t code = VirtualKeyOf(key.key());
                OnKeyUp(this, code, ShiftStateOf(key.modifiers()));
                if (code == 0 && VirtualKeyOf(key.key()) != 0) return true;
            }
            return false;
        }
        case QEvent::MouseButtonPress: {
            auto& mouse = static_cast<QMouseEvent&>(event);
            const QPoint point = clientPoint(mouse);
            if (OnMouseDown) {
                OnMouseDown(this, MouseButtonOf(mouse.button()),
                            ShiftStateOf(mouse.modifiers(), mouse.buttons()), point.x(), point.y());
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto& mouse = static_cast<QMouseEvent&>(event);
            const QPoint point = clientPoint(mouse);
            if (OnMouseUp) {
                OnMouseUp(this, MouseButtonOf(mouse.button()),
                          ShiftStateOf(mouse.modifiers(), mouse.buttons()), point.x(), point.y());
            }
            // The point is in control coordinates, so a release over an inner widget counts, while
            // dragging out of the control before letting go gives no click. OnMouseUp has run by
            // then.
            if (clickOnRelease_ && mouse.button() == Qt::LeftButton && widget_.rect().contains(point)) {
                Click();
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto& mouse = static_cast<QMouseEvent&>(event);
            const QPoint point = clientPoint(mouse);
            if (OnMouseMove) {
                OnMouseMove(this, ShiftStateOf(mouse.modifiers(), mouse.buttons()), point.x(),
                            point.y());
            }
            return false;
        }
        case QEvent::MouseButtonDblClick:
            if (OnDblClick) OnDblClick(this);
            return false;
        case QEvent::FocusIn:
            if (OnEnter) OnEnter(this);
            return false;
        case QEvent::FocusOut:
            if (OnExit) OnExit(this);
            return false;
        case QEvent::Resize:
            if (&source == &widget_ && OnResize) OnResize(this);
            return false;
        case QEvent::ToolTip:
            return !showHint_;
        default:
            return false;
    }
}

// Without a line break find_first_of gives npos and substr keeps the whole text; "Open", a line
// feed and "file" give "Open".
std::string ExtractCaption(const TControl& control) {
    const std::string text = control.Text();
    return text.substr(0, text.find_first_of("\r\n"));
}

// A widget without the property yields an invalid QVariant, whose void* value is null.
TControl* ControlOf(QWidget* widget) {
    if (widget == nullptr) return nullptr;
    return static_cast<TControl*>(widget->property(kControlProperty).value<void*>());
}

}  // namespace koralind::collection
