#ifndef SCREENWATCH_H
#define SCREENWATCH_H

#include "screenwatch/drmconnectors.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

// Follows the screen under a running program. Qt 5's eglfs keeps the mode
// it found at start for good: a screen unplugged, another one plugged in,
// or one that comes back with another mode would keep a picture of the
// wrong size, or none. So on each hotplug the kernel announces for the
// card, once the burst of them has settled, it reads the connectors again
// and, if they differ from those at start, says so once: the program then
// starts again, through the launcher, on what is there now.
class ScreenWatch : public QObject
{
    Q_OBJECT

public:
    using Reader = std::function<std::optional<std::vector<ConnectorState>>(Probe)>;

    // Watches uevents on fd (owned from now on) for hotplugs of the DRM
    // device numbered card, whose connectors read() gives.
    ScreenWatch(int ueventFd, dev_t card, Reader read, int settleMs = 250, QObject *parent = nullptr);
    ~ScreenWatch() override;

    // On the card Qt drives, when the program was started by the launcher
    // (DASHBOARD_WITH_SCREEN) under eglfs; none otherwise, with a line
    // saying why when it should have been.
    static std::unique_ptr<ScreenWatch> onQtCard();

signals:
    void changed();

private:
    void readEvents();
    void check();

    int m_fd;
    dev_t m_card;
    Reader m_read;
    std::optional<std::vector<ConnectorState>> m_atStart;
    QSocketNotifier *m_notifier = nullptr;
    QTimer m_settle;
    bool m_told = false;
};

#endif
