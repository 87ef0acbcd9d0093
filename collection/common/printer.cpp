/*
 * Keeps one printer and at most one open painter in a shared state. The printer is created on
 * first request; the painter is held while a document is open, so its presence is the test for
 * printing and decides which calls throw. BeginPrinterDocument must therefore come before
 * PrinterCanvas and EndPrinterDocument.
 */
#include "collection/common/printer.h"

#include <QCoreApplication>
#include <memory>

namespace koralind::collection {
namespace {

constexpr const char* SPrinting = "Printing in progress";
constexpr const char* SNotPrinting = "Printer is not currently printing";

struct TPrinterState {
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> canvas;  // set while a document is open
};

TPrinterState& State() {
    static TPrinterState state;
    return state;
}

}  // namespace

QPrinter& Printer() {
    TPrinterState& state = State();
    if (!state.printer) {
        state.printer = std::make_unique<QPrinter>();
        // The printer goes with the application, before the print system it uses shuts down.
        qAddPostRoutine([] {
            // The painter goes first, since a QPainter must not outlive the device it paints on.
            State().canvas.reset();
            State().printer.reset();
        });
    }
    return *state.printer;
}

void BeginPrinterDocument() {
    TPrinterState& state = State();
    if (state.canvas) throw EPrinter(SPrinting);
    // Kept local until begin succeeds, so a failed start leaves no document open.
    auto canvas = std::make_unique<QPainter>();
    if (!canvas->begin(&Printer())) throw EPrinter("The printer cannot start a document");
    state.canvas = std::move(canvas);
}

void EndPrinterDocument() {
    TPrinterState& state = State();
    if (!state.canvas) throw EPrinter(SNotPrinting);
    state.canvas->end();
    state.canvas.reset();
}

bool PrinterPrinting() {
    return State().canvas != nullptr;
}

QPainter& PrinterCanvas() {
    TPrinterState& state = State();
    if (!state.canvas) throw EPrinter(SNotPrinting);
    return *state.canvas;
}

QSize PrinterPageSize() {
    QPrinter& printer = Printer();
    return printer.pageLayout().paintRectPixels(printer.resolution()).size();
}

}  // namespace koralind::collection
