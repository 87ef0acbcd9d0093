#pragma once

#include <QPainter>
#include <QPrinter>
#include <stdexcept>

namespace koralind::collection {

// The program's one printer, as the platform's printer object served its forms and scripts: its
// settings and page, and between BeginPrinterDocument and EndPrinterDocument the canvas of the
// document being printed, on which several parts (a report, then a chart) may draw in turn.

class EPrinter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QPrinter& Printer();

// Starts a document; "Printing in progress" while one is open, and the printer's own failure
// when it cannot start.
void BeginPrinterDocument();
// Ends the open document; "Printer is not currently printing" without one.
void EndPrinterDocument();
bool PrinterPrinting();
// The painter of the open document; "Printer is not currently printing" without one.
QPainter& PrinterCanvas();
// The printable area of a page in device pixels.
QSize PrinterPageSize();

}  // namespace koralind::collection
