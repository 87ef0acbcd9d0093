/*
 * Shows a text viewer's page in a modal print preview, choosing PDF output when no default printer
 * is set.
 */
#include "app/preview/report_printing.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBrowser>

#include "app/common/modal_dialogs.h"

namespace koralind::app {

void ShowPrintPreview(QTextBrowser& viewer, QWidget* parent, const std::string& defaultPdf) {
    QPrinter printer(QPrinter::HighResolution);
    if (QPrinterInfo::defaultPrinter().isNull()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(defaultPdf));
    }
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview asks for painting again when its page settings change, so the page is printed on
    // request into the printer it passes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &viewer,
                     [&viewer](QPrinter* target) { viewer.print(target); });
    ExecModal(dialog);
}

}  // namespace koralind::app
