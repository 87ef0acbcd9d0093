/*
 * Draws a framed panel with its own caption bar, folds it down to that bar and lets the user drag
 * its bottom edge. The full height is remembered apart from the height shown: SetFullHeight and
 * SetExpanded change the state, and ApplyHeight turns it into the widget's fixed height. A drag
 * runs through press, move and release, and a dragStartHeight_ of 0 or more marks it as going on.
 */
#include "collection/controls/common/group_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {
namespace {

// How far above the bottom edge a press starts a resize.
constexpr int kGripHeight = 4;
constexpr int kMinimumFullHeight = TGroupPanel::kCaptionHeight + 8;
constexpr int kCaptionIndent = 6;

}  // namespace

TGroupPanel::TGroupPanel(platform::TComponent* owner, QWidget* parent)
    : QFrame(parent), TControl(owner, *this), collapseButton_(new QToolButton(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without tracking, Qt sends moves only while a button is held, and the cursor would not
    // change on hovering over the edge.
    setMouseTracking(true);
    collapseButton_->setAutoRaise(true);
    collapseButton_->setFocusPolicy(Qt::NoFocus);
    collapseButton_->setFixedSize(kCaptionHeight - 4, kCaptionHeight - 4);
    connect(collapseButton_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    SetExpanded(true);
    ApplyHeight();
}

const platform::TClassInfo& TGroupPanel::StaticClassInfo() {
    using P = TGroupPanel;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<P>("TGroupPanel", &TControl::StaticClassInfo())
            .String("Caption", &P::Text, &P::SetText)
            .Boolean("Expanded", &P::Expanded, &P::SetExpanded)
            .Integer("FullHeight", &P::FullHeight, &P::SetFullHeight)
            .Build();
    return info;
}

// On a panel folded to its bar the new height is just stored and shows on expanding.
void TGroupPanel::SetFullHeight(int height) {
    fullHeight_ = std::max(height, kMinimumFullHeight);
    ApplyHeight();
}

void TGroupPanel::SetExpanded(bool expanded) {
    expanded_ = expanded;
    collapseButton_->setIcon(style()->standardIcon(expanded ? QStyle::SP_TitleBarMinButton
                                                            : QStyle::SP_TitleBarMaxButton));
    collapseButton_->setToolTip(expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    ApplyHeight();
}

void TGroupPanel::SetUserResizable(bool resizable) {
    userResizable_ = resizable;
}

void TGroupPanel::SetShowCaption(bool show) {
    showCaption_ = show;
    collapseButton_->setVisible(show);
    update();
}

void TGroupPanel::SetCaptionColor(TColor color) {
    captionColor_ = color;
    update();
}

void TGroupPanel::SetCaptionFontColor(TColor color) {
    captionFontColor_ = color;
    update();
}

void TGroupPanel::SetCaptionFontSize(int points) {
    captionFontSize_ = points;
    update();
}

void TGroupPanel::SetBackground(const QImage& picture) {
    background_ = picture;
    update();
}

void TGroupPanel::ApplyHeight() {
    // Without the bar there is no button to expand the panel, so the full height applies. Folded,
    // the frame's width counts twice, for top and bottom.
    setFixedHeight(expanded_ || !showCaption_ ? fullHeight_ : kCaptionHeight + 2 * frameWidth());
}

void TGroupPanel::paintEvent(QPaintEvent* event) {
    {
        // The block ends this painter before QFrame::paintEvent opens its own, as a widget can
        // have just one active painter. The frame is thus drawn last.
        QPainter painter(this);
        const QRect inside = contentsRect();
        if (!background_.isNull()) {
            painter.drawTiledPixmap(inside, QPixmap::fromImage(background_));
        }
        if (showCaption_) {
            const QRect bar(inside.left(), inside.top(), inside.width(), kCaptionHeight);
            painter.fillRect(bar, ToQColor(captionColor_, palette()));
            QFont captionFont = font();
            captionFont.setBold(true);
            if (captionFontSize_ > 0) captionFont.setPointSize(captionFontSize_);
            painter.setFont(captionFont);
            painter.setPen(ToQColor(captionFontColor_, palette()));
            // Ends kCaptionHeight + 2 pixels before the bar does, clear of the button, which is
            // kCaptionHeight - 4 wide.
            const QRect textArea = bar.adjusted(kCaptionIndent, 0, -kCaptionHeight - 2, 0);
            painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                             QFontMetrics(captionFont)
                                 .elidedText(ToQString(Text()), Qt::ElideRight, textArea.width()));
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(bar.bottomLeft(), bar.bottomRight());
        }
    }
    QFrame::paintEvent(event);
}

void TGroupPanel::resizeEvent(QResizeEvent* event) {
    const QRect inside = contentsRect();
    // right() is the last pixel inside, so two pixels stay free to the right of the button; being
    // 4 lower than the bar, it also sits 2 below the bar's top.
    collapseButton_->move(inside.right() - collapseButton_->width() - 1,
                          inside.top() + (kCaptionHeight - collapseButton_->height()) / 2);
    QFrame::resizeEvent(event);
}

// In a panel 100 high the grip starts at y 96. A folded panel has none, since its height does not
// follow fullHeight_.
bool TGroupPanel::OnBottomEdge(const QPoint& point) const {
    return userResizable_ && expanded_ && point.y() >= height() - kGripHeight;
}

void TGroupPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnBottomEdge(event->position().toPoint())) {
        dragStartHeight_ = fullHeight_;
        // Global, since a layout may move the panel while its height changes, which would shift
        // local positions.
        dragStartY_ = static_cast<int>(event->globalPosition().y());
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TGroupPanel::mouseMoveEvent(QMouseEvent* event) {
    if (dragStartHeight_ >= 0) {
        // Started at height 200 and global y 500, a move to 530 gives 230; a move far up stops at
        // kMinimumFullHeight.
        SetFullHeight(dragStartHeight_ + static_cast<int>(event->globalPosition().y()) -
                      dragStartY_);
        return;
    }
    setCursor(OnBottomEdge(event->position().toPoint()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    QFrame::mouseMoveEvent(event);
}

void TGroupPanel::mouseReleaseEvent(QMouseEvent* event) {
    // With -1 later moves go back to just choosing the cursor.
    dragStartHeight_ = -1;
    QFrame::mouseReleaseEvent(event);
}

}  // namespace koralind::collection
