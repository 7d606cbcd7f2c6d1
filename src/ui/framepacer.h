#ifndef FRAMEPACER_H
#define FRAMEPACER_H

#include <QObject>

class FrameClock;
class QWidget;

// Lets a top-level window paint at most once per display frame.
//
// Any update() inside the window makes Qt post one update request to the
// window, which then repaints everything marked dirty since. The pacer
// passes the first request of a frame at once and holds any later one
// until the next frame tick. While a request is held Qt posts no other and
// keeps gathering dirty regions, so the held request, sent on at the tick,
// paints them all: the last state is on screen one frame later at most.
// The clock runs only while the window keeps changing. Nothing else is
// held: input, the window system's own repaints (first show, exposure)
// and deferred update() calls all go on at once.
class FramePacer : public QObject
{
    Q_OBJECT

public:
    // Installs itself on window, which owns it. The frame interval comes
    // from the window's screen.
    explicit FramePacer(QWidget *window);
    // The same, driven by clock, which it takes over.
    FramePacer(QWidget *window, FrameClock *clock);

    // Whole milliseconds, rounded up so that no interval is shorter than a
    // frame; 60 Hz when the screen does not say.
    static int frameIntervalMs(qreal refreshRate);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTick();

    QWidget *const m_window;
    FrameClock *const m_clock;
    bool m_frameTaken = false;
    bool m_held = false;
};

#endif
