/*
 * Sets up a frame container that starts without a bevel and turns the bevel choice into a Qt frame
 * style; its class info registers nothing beyond what TControl has.
 */
#include "collection/controls/common/panel.h"

#include "platform/class_info_builder.h"

namespace koralind::collection {

TPanel::TPanel(platform::TComponent* owner, QWidget* parent)
    : QFrame(parent), TControl(owner, *this) {
    SetBevel(TBevel::bvNone);
}

const platform::TClassInfo& TPanel::StaticClassInfo() {
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<TPanel>("TPanel", &TControl::StaticClassInfo()).Build();
    return info;
}

void TPanel::SetBevel(TBevel bevel) {
    setFrameStyle(bevel == TBevel::bvLowered ? QFrame::StyledPanel | QFrame::Sunken
                                             : QFrame::NoFrame);
}

}  // namespace koralind::collection
