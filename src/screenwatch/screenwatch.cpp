#include "screenwatch/screenwatch.h"

#include "uevent/uevent.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <unistd.h>

ScreenWatch::ScreenWatch(int ueventFd, dev_t card, Reader read, int settleMs, QObject *parent)
    : QObject(parent), m_fd(ueventFd), m_card(card), m_read(std::move(read))
{
    // What Qt found at start: the kernel's last probe was Qt's own.
    m_atStart = m_read(Probe::Cached);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ScreenWatch::readEvents);
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &ScreenWatch::check);
}

ScreenWatch::~ScreenWatch()
{
    // The notifier goes first, so that Qt never watches a closed descriptor.
    delete m_notifier;
    ::close(m_fd);
}

void ScreenWatch::readEvents()
{
    char message[8192];
    for (;;) {
        const long size = readUevent(m_fd, message, sizeof message);
        if (size < 0) {
            // Saved at once, since starting the timer may overwrite errno.
            const int error = errno;
            // Announcements lost to a full buffer may have been ours.
            if (error == ENOBUFS)
                m_settle.start();
            if (error != EINTR)
                return;
            continue;
        }
        // Each start() begins the wait again: with 250 ms, events at 0, 100 and 200 ms give one
        // check at 450 ms. A message of size 0 never matches.
        if (isDrmHotplug(message, static_cast<std::size_t>(size), m_card))
            m_settle.start(); // a driver may send several for one change
    }
}

void ScreenWatch::check()
{
    if (m_told)
        return;
    // A read that fails now but worked at start also differs, so a vanished card counts as a
    // change.
    const auto now = m_read(Probe::Fresh);
    if (now == m_atStart)
        return;
    m_told = true;
    emit changed();
}

std::unique_ptr<ScreenWatch> ScreenWatch::onQtCard()
{
    if (qEnvironmentVariableIsEmpty("DASHBOARD_WITH_SCREEN") || QGuiApplication::platformName() != QLatin1String("eglfs"))
        return nullptr;
    dev_t card = 0;
    const int cardFd = ownCardDescriptor(&card);
    // The kernel's own announcements, not libudev's monitor (loaded for the
    // input devices): the launcher reads them without libudev, and one
    // reader that a test can feed serves both.
    const int fd = cardFd < 0 ? -1 : openUeventSocket();
    if (fd < 0) {
        qWarning("dashboard: cannot follow the screen (%s); a screen plugged in, unplugged or changed later shows "
                 "the dashboard fitted only after a restart",
                 cardFd < 0 ? "Qt opened no DRM card" : qPrintable(QStringLiteral("no kernel uevents: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        return nullptr;
    }
    // cardFd is borrowed from Qt, which must keep it open as long as the watch reads through it.
    return std::make_unique<ScreenWatch>(fd, card, [cardFd](Probe probe) { return readConnectors(cardFd, probe); });
}
