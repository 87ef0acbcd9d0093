#pragma once

#include <QToolButton>

#include "collection/controls/common/control.h"

namespace koralind::collection {

// A flat toolbar button with a glyph and a hint; a press runs OnClick.
class TSpeedButton : public QToolButton, public TControl {
    Q_OBJECT

public:
    explicit TSpeedButton(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    static constexpr int kSize = 23;

    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }
    void SetGlyph(const QPixmap& glyph);
};

}  // namespace koralind::collection
