#ifndef QUITONSIGNAL_H
#define QUITONSIGNAL_H

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Holds SIGTERM and SIGINT back. Made first thing in main, before any
// thread exists, so that every thread inherits the block and a stop signal
// that comes before the event loop waits for QuitOnSignal instead of
// killing the process. When it goes it drops a signal still pending and
// gives back the mask it found; it never touches a handler, so whatever
// the toolkit's console back ends installed stays in place.
class StopSignalBlock
{
public:
    StopSignalBlock();
    ~StopSignalBlock();
    StopSignalBlock(const StopSignalBlock &) = delete;
    StopSignalBlock &operator=(const StopSignalBlock &) = delete;

    static sigset_t stopSignals();

private:
    sigset_t m_previous;
};

// Turns a held-back SIGTERM or SIGINT into a normal quit of the event
// loop, so that a service manager's stop or Ctrl+C ends the dashboard as
// cleanly as Close. Needs a StopSignalBlock made before any thread.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

private:
    void readSignal();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

#endif
