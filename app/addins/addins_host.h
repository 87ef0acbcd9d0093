#pragma once

class QWidget;

namespace koralind::app {

// What the add-ins need of the other command groups.
class IAddInsHost {
public:
    virtual ~IAddInsHost() = default;

    // The online library's add-in download form, modal over parent.
    virtual void DownloadAddIns(QWidget* parent) = 0;
};

}  // namespace koralind::app
