#pragma once

#include <QFrame>

#include "collection/controls/common/control.h"

namespace koralind::collection {

// A plain container with an optional bevel: the toolbar of an edit page, the button bar of the
// edit dialog.
class TPanel : public QFrame, public TControl {
    Q_OBJECT

public:
    explicit TPanel(platform::TComponent* owner, QWidget* parent = nullptr);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Without a bevel the panel draws no frame; lowered draws a sunken one.
    enum class TBevel { bvNone, bvLowered };
    void SetBevel(TBevel bevel);
};

}  // namespace koralind::collection
