#pragma once

namespace koralind::app {

// What the online library needs of the other command groups.
class IOnlineHost {
public:
    virtual ~IOnlineHost() = default;

    // Regroups the collection explorer after records came in.
    virtual void RebuildExplorerTree() = 0;
    // The reports list and the chooser, after reports came in.
    virtual void RefreshReports() = 0;
    virtual void RenderPreview() = 0;
    // "Manage Addins", modally.
    virtual void ManageAddIns() = 0;
};

}  // namespace koralind::app
