#pragma once

#include <QObject>

#include <cstdint>

class QWidget;

// Counts the frames painted of the window that is shown: the form's own
// window under a window system, or the view that fits it to the screen on
// eglfs and linuxfb, whose viewport is what paints. Qt sends the window
// a paint event for every frame it draws there, and flushes that frame to
// the screen in the same turn of the event loop.
class FrameCounter : public QObject
{
    Q_OBJECT

public:
    // Watches shown, which must outlive it.
    explicit FrameCounter(QWidget *shown);

    uint64_t frames() const { return m_frames; }

signals:
    // At each frame's paint event; a queued connection runs its slot once
    // that frame is flushed.
    void painted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_painting;
    uint64_t m_frames = 0;
};
