/*
 * Turns paint events into frame reports. frame() counts a paint and, while reporting is on, posts
 * a FrameEnd carrying the applied count as it stood then; customEvent() takes the time when the
 * event loop delivers it and emits frameShown.
 */
#include "benchwindow.h"

#include "monotonic.h"

#include <QCoreApplication>
#include <QPaintEvent>

namespace {

// Posted from a paint at high priority: delivered as soon as the event
// loop is back, which is when the frame has been flushed.
class FrameEnd : public QEvent
{
public:
    static constexpr Type kType = Type(QEvent::User + 1);
    FrameEnd(quint64 appliedBefore, bool wholeWindow) : QEvent(kType), applied(appliedBefore), whole(wholeWindow) {}
    const quint64 applied;
    const bool whole;
};

} // namespace

void BenchWindow::countFramesOn(QWidget *screen)
{
    m_screen = screen;
    screen->installEventFilter(this);
}

void BenchWindow::frame(bool whole)
{
    ++m_frames;
    if (m_report)
        QCoreApplication::postEvent(this, new FrameEnd(m_applied ? *m_applied : 0, whole), Qt::HighEventPriority);
}

void BenchWindow::paintEvent(QPaintEvent *event)
{
    // With a screen set, its paints are counted in eventFilter() instead, so one frame is not
    // counted twice.
    if (!m_screen)
        frame(event->region().contains(rect()));
    QMainWindow::paintEvent(event);
}

bool BenchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_screen && event->type() == QEvent::Paint)
        frame(static_cast<QPaintEvent *>(event)->region().contains(m_screen->rect()));
    // False passes the paint on to the screen, which must still draw.
    return false;
}

void BenchWindow::customEvent(QEvent *event)
{
    if (event->type() == FrameEnd::kType) {
        const auto *end = static_cast<FrameEnd *>(event);
        emit frameShown(end->applied, end->whole, monotonicNs());
        return;
    }
    QMainWindow::customEvent(event);
}
