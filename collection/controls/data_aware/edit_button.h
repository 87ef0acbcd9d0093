#pragma once

#include <QAction>
#include <QPixmap>
#include <string>

#include "platform/component.h"
#include "platform/object.h"

namespace koralind::collection {

// One button inside an edit box: a glyph at the edit's right end, shown or hidden. Its click
// runs OnClick with the button as sender (its Edit tells whose button it is).
class TEditButton : public platform::TObject {
public:
    TEditButton(platform::TComponent& edit, QAction& action);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    platform::TComponent& Edit() const { return edit_; }
    QAction& Action() const { return action_; }
    bool Visible() const { return action_.isVisible(); }
    void SetVisible(bool visible) { action_.setVisible(visible); }
    bool Enabled() const { return action_.isEnabled(); }
    void SetEnabled(bool enabled) { action_.setEnabled(enabled); }
    std::string Hint() const;
    void SetHint(const std::string& hint);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);
    // Runs OnClick (what a press of the button does).
    void Click();

    platform::TNotifyEvent OnClick;

private:
    platform::TComponent& edit_;
    QAction& action_;
    QPixmap glyph_;
};

}  // namespace koralind::collection
