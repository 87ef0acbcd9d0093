#include "app/preview/preview_controller.h"

#include "app/shell/main_window.h"

namespace koralind::app {

TPreviewController::TPreviewController(TForm1& form) : QObject(&form), form_(form) {}

void TPreviewController::RefreshReports() {}      // preview and reports fill this
void TPreviewController::LoadDefaultPreview() {}  // preview and reports fill this
void TPreviewController::RenderPreview() {}       // preview and reports fill this

void TPreviewController::ClearReports() {
    form_.lvReports->clear();
    form_.edPreviews->clear();
}

void TPreviewController::ClearPreview() {
    form_.wb->clear();
    form_.PreviewHTML.clear();
}

}  // namespace koralind::app
