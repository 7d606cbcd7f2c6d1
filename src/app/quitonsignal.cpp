#include "app/quitonsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

sigset_t StopSignalBlock::stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

StopSignalBlock::StopSignalBlock()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, &m_previous);
}

StopSignalBlock::~StopSignalBlock()
{
    // The program is ending anyway: a stop that came during the way out
    // must not kill it once the block is lifted.
    const sigset_t set = stopSignals();
    const timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent)
{
    const sigset_t set = StopSignalBlock::stopSignals();
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) {
        // Let the signals' own handling end the process rather than none.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::readSignal);
}

QuitOnSignal::~QuitOnSignal()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void QuitOnSignal::readSignal()
{
    signalfd_siginfo info;
    while (::read(m_fd, &info, sizeof info) == sizeof info) {
    }
    QCoreApplication::quit();
}
