#pragma once

#include <string>

class QTextBrowser;
class QWidget;

namespace koralind::app {

// The print preview ("Print Preview") of a viewer's page, shown modally. Without a printer on
// the system the page is printed into a PDF file instead (the preview's print button asks where,
// offering defaultPdf), so the preview works on any machine.
void ShowPrintPreview(QTextBrowser& viewer, QWidget* parent, const std::string& defaultPdf);

}  // namespace koralind::app
