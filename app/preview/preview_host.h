#pragma once

class QWidget;

namespace koralind::app {

// What the record preview needs of the other command groups.
class IPreviewHost {
public:
    virtual ~IPreviewHost() = default;

    // The online library's report download form for the open collection, modal over parent.
    virtual void DownloadReports(QWidget* parent) = 0;
};

}  // namespace koralind::app
