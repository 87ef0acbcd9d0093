#pragma once

class QWidget;

namespace koralind::app {

// Paints at once what window has waiting to be painted, and nothing else: the progress of a long
// step shows before the step goes on. A full repaint would draw every menu, tool bar and panel
// again, unchanged, and cost the step several milliseconds each time.
void PaintPendingNow(QWidget& window);

}  // namespace koralind::app
