#ifndef BENCHWINDOW_H
#define BENCHWINDOW_H

#include <QMainWindow>

// The dashboard's main window, watched: it counts the frames painted and
// reports when each has been handed to the screen. The form paints the
// whole window from its root on every frame, so the root's paint events
// are the frames; shown through a fitted view, which may render the form
// piece by piece, the view's paint events are.
class BenchWindow : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    quint64 frames() const { return m_frames; }
    // Readings applied so far, for stamping frames with what they show.
    void setAppliedCounter(const quint64 *applied) { m_applied = applied; }
    // While on, frameShown is emitted for every frame.
    void setReportFrames(bool on) { m_report = on; }
    // Frames are the paint events of screen, the fitted view's viewport.
    void countFramesOn(QWidget *screen);

signals:
    // A frame that showed every reading applied before it began, and
    // whether it covered the whole window, has gone out; endNs is when
    // control returned to the event loop after it.
    void frameShown(quint64 appliedBefore, bool whole, qint64 endNs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void customEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void frame(bool whole);

    QWidget *m_screen = nullptr;
    quint64 m_frames = 0;
    const quint64 *m_applied = nullptr;
    bool m_report = false;
};

#endif
