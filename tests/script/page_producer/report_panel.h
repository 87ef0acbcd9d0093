#pragma once

#include <string>
#include <utility>

#include "platform/class_info_builder.h"
#include "platform/component.h"

namespace koralind::script::testing {

// The panel a report is shown on: its members (a property Caption, read and written) are visible
// to the template's scripts.
class TReportPanel : public platform::TComponent {
public:
    explicit TReportPanel(platform::TComponent* owner) : TComponent(owner) {}
    static const platform::TClassInfo& StaticClassInfo() {
        using P = TReportPanel;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<P>("TReportPanel", &platform::TComponent::StaticClassInfo())
                .String(
                    "Caption", [](const P& p) { return p.Caption; },
                    [](P& p, std::string v) { p.Caption = std::move(v); })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    std::string Caption = "Stamps";
};

}  // namespace koralind::script::testing
