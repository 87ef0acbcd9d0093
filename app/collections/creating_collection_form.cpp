#include "app/collections/creating_collection_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QThread>
#include <QWindow>

#include "app/common/window_layout.h"

namespace koralind::app {
namespace {

// How long the window waits to be shown on the screen before the work goes on regardless.
constexpr int kExposeWaitMs = 1000;
constexpr int kExposeWaitStepMs = 5;

}  // namespace

TfrmCreatingCollection::TfrmCreatingCollection(QWidget* owner, const std::string& caption,
                                               const std::string& text)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmCreatingCollection"));
    setWindowTitle(caption.empty() ? QStringLiteral("Creating Collection")
                                   : QString::fromStdString(caption));
    auto* layout = new QHBoxLayout(this);
    auto* picture = new QLabel;
    picture->setPixmap(QIcon(QStringLiteral(":/koralind/app/koralind.png")).pixmap(48, 48));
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
    // nothing: the work that follows would hold a blank window up until it ends.
    QElapsedTimer waited;
    waited.start();
    while (!windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kExposeWaitStepMs);
        QThread::msleep(kExposeWaitStepMs);
    }
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace koralind::app
