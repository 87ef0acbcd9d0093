/*
 * Joins a Qt tool button to the control's click handling: the clicked signal is passed on to
 * Click.
 */
#include "collection/controls/common/speed_button.h"

#include "platform/class_info_builder.h"

namespace koralind::collection {

TSpeedButton::TSpeedButton(platform::TComponent* owner, QWidget* parent)
    : QToolButton(parent), TControl(owner, *this) {
    resize(kSize, kSize);
    // The button decides when it is clicked (keyboard included), not every release over it.
    SetClickOnRelease(false);
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

const platform::TClassInfo& TSpeedButton::StaticClassInfo() {
    using B = TSpeedButton;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<B>("TSpeedButton", &TControl::StaticClassInfo())
            .Boolean("Flat", &B::Flat, &B::SetFlat)
            .Build();
    return info;
}

void TSpeedButton::SetGlyph(const QPixmap& glyph) {
    setIcon(QIcon(glyph));
    // A null glyph clears the icon but keeps the previous icon size; a 16x16 glyph sets the size
    // to 16x16, so it is not scaled.
    if (!glyph.isNull()) setIconSize(glyph.size());
}

}  // namespace koralind::collection
