#include "app/collections/creating_collection_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QThread>
#include <QWindow>

#include "app/common/window_layout.h"

namespace koralind::app {
namespace {

// How long the window waits to be shown on the screen before the work goes on regardless.
constexpr int kExposeWaitMs = 1000;
constexpr int kExposeWaitStepMs = 1;

// The program's picture at the busy window's size, read from the resources once.
QPixmap BusyPicture() {
    static const QString key = QStringLiteral("koralind-busy-picture");
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QIcon(QStringLiteral(":/koralind/app/koralind.png")).pixmap(48, 48);
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

}  // namespace

TfrmCreatingCollection::TfrmCreatingCollection(QWidget* owner, const std::string& caption,
                                               const std::string& text)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("frmCreatingCollection"));
    // Taking the focus would turn the owner inactive and back: two repaints of the whole main
    // window in its inactive and active colours, for a window that takes no input.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(caption.empty() ? QStringLiteral("Creating Collection")
                                   : QString::fromStdString(caption));
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel;
    picture->setPixmap(BusyPicture());
    layout->addWidget(picture);
    Label1 = new QLabel(text.empty() ? QStringLiteral("Creating Collection...")
                                     : QString::fromStdString(text));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(260);
    layout->addWidget(Label1, 1);
    adjustSize();
    if (owner != nullptr) setGeometry(CentredOn(owner->frameGeometry(), size()));
    show();
    // The window system maps the window a little after show(), and a repaint before that draws
    // nothing: the work that follows would hold a blank window up until it ends. The window is
    // painted as its exposure is served, so the wait ends on a painted window. The window
    // system's events are served before each pause, so that a window exposed at once costs the
    // work no pause at all.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (windowHandle()->isExposed() || waited.elapsed() >= kExposeWaitMs) break;
        QThread::msleep(kExposeWaitStepMs);
    }
}

}  // namespace koralind::app
