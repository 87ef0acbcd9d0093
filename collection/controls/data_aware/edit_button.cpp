/*
 * Ties a QAction shown in an edit box to an object with published properties: visibility, enabled
 * state and hint live in the action, while the glyph and click handler are kept here.
 */
#include "collection/controls/data_aware/edit_button.h"

#include <QIcon>

#include "collection/controls/common/qt_text.h"
#include "platform/class_info_builder.h"

namespace koralind::collection {

TEditButton::TEditButton(platform::TComponent& edit, QAction& action)
    : edit_(edit), action_(action) {
    // The connection has no receiver object to end it, so this button must exist for as long as
    // the action can still trigger.
    QObject::connect(&action_, &QAction::triggered, [this] { Click(); });
}

const platform::TClassInfo& TEditButton::StaticClassInfo() {
    using B = TEditButton;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<B>("TEditButton", &TObject::StaticClassInfo())
            .Boolean("Visible", &B::Visible, &B::SetVisible)
            .Boolean("Enabled", &B::Enabled, &B::SetEnabled)
            .String("Hint", &B::Hint, &B::SetHint)
            .Event("OnClick", "TNotifyEvent", &B::OnClick)
            .Build();
    return info;
}

std::string TEditButton::Hint() const {
    return ToStdString(action_.toolTip());
}

void TEditButton::SetHint(const std::string& hint) {
    action_.setToolTip(ToQString(hint));
}

void TEditButton::SetGlyph(const QPixmap& glyph) {
    // A copy is kept so that Glyph() returns the pixmap as it was set.
    glyph_ = glyph;
    action_.setIcon(QIcon(glyph));
}

void TEditButton::Click() {
    if (OnClick) OnClick(this);
}

}  // namespace koralind::collection
