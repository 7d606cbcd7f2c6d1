// Following the screen: which kernel announcements count, when the
// connectors are read again and when a change is told, and the way back
// to the launcher.
#include "screenwatch/drmconnectors.h"
#include "launcher/relaunch.h"
#include "screenwatch/screenwatch.h"
#include "uevent/uevent.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A uevent as the kernel sends it: fields after the header, NUL-ended.
QByteArray uevent(const QByteArrayList &fields, const QByteArray &header = "change@/devices/pci0000:00/0000:00:02.0/drm/card0")
{
    // The added NULs are bytes of the array and count in size(), which is why the tests pass
    // size() along: a length taken as for a C string would end at the header.
    QByteArray message = header + '\0';
    for (const QByteArray &field : fields)
        message += field + '\0';
    return message;
}

// The one message that counts for minor 0. Nearly all the failing rows change a single entry of
// it, so each shows that this entry alone decides.
const QByteArrayList hotplugCard0{"ACTION=change", "DEVPATH=/devices/pci0000:00/0000:00:02.0/drm/card0", "SUBSYSTEM=drm",
                                  "HOTPLUG=1", "DEVNAME=dri/card0", "DEVTYPE=drm_minor", "SEQNUM=1715", "MAJOR=226",
                                  "MINOR=0"};

// Takes the list by value, so the shared constant stays as it is. `from` must equal a whole entry:
// indexOf gives -1 for one that is absent, and replace needs a valid index.
QByteArrayList with(QByteArrayList fields, const QByteArray &from, const QByteArray &to)
{
    fields.replace(fields.indexOf(from), to);
    return fields;
}

// The id and refresh rate are fixed, so two states made here differ only in connection and size.
// Connection 1 is connected and 2 disconnected, as DRM numbers them.
ConnectorState screen(std::uint32_t connection, std::uint32_t width, std::uint32_t height)
{
    ConnectorState s;
    s.id = 33;
    s.connection = connection;
    s.width = width;
    s.height = height;
    s.refresh = 60;
    return s;
}

} // namespace

// Lets lists of states travel through the test table's columns and QFETCH. It specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ConnectorState)

class TestScreenWatch : public QObject
{
    Q_OBJECT

    // Long enough that a burst's steps, in a busy test run, stay shorter.
    static constexpr int settleMs = 100;

private slots:
    void hotplug_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<unsigned>("minor");
        QTest::addColumn<bool>("counts");
        QTest::newRow("card0's hotplug") << uevent(hotplugCard0) << 0u << true;
        QTest::newRow("another card's") << uevent(with(hotplugCard0, "MINOR=0", "MINOR=1")) << 0u << false;
        // "MINOR=1" is a prefix of "MINOR=10", so matching by prefix would wrongly accept this
        // one; the whole value has to be compared.
        QTest::newRow("card10's is not card1's") << uevent(with(hotplugCard0, "MINOR=0", "MINOR=10")) << 1u << false;
        QTest::newRow("card1's, asked for card1") << uevent(with(hotplugCard0, "MINOR=0", "MINOR=1")) << 1u << true;
        QTest::newRow("a change that is no hotplug") << uevent(with(hotplugCard0, "HOTPLUG=1", "LEASE=1")) << 0u << false;
        QTest::newRow("a card added") << uevent(with(hotplugCard0, "ACTION=change", "ACTION=add")) << 0u << false;
        QTest::newRow("another subsystem") << uevent(with(hotplugCard0, "SUBSYSTEM=drm", "SUBSYSTEM=input")) << 0u << false;
        // Every field matches here; the header alone, with no "action@path", rules the message
        // out.
        QTest::newRow("udev's format, no header") << uevent(hotplugCard0, "libudev") << 0u << false;
        // The cut falls after "MAJOR=226" and its NUL. The search is case-sensitive, so
        // "drm_minor" in DEVTYPE does not match earlier.
        QTest::newRow("cut short before MINOR") << uevent(hotplugCard0).left(uevent(hotplugCard0).indexOf("MINOR")) << 0u
                                                << false;
        QTest::newRow("empty") << QByteArray() << 0u << false;
    }
    void hotplug()
    {
        QFETCH(QByteArray, message);
        QFETCH(unsigned, minor);
        QFETCH(bool, counts);
        QCOMPARE(isDrmHotplug(message.constData(), static_cast<std::size_t>(message.size()), makedev(226, minor)), counts);
    }

    // Hotplugs of its card make it read the connectors afresh, once for a
    // burst; a change from those at start is told once, and only a change.
    void watch_data()
    {
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<int>("apartMs"); // 0: all waiting on the socket before it reads
        QTest::addColumn<QList<ConnectorState>>("after");
        QTest::addColumn<int>("freshReads");
        QTest::addColumn<bool>("told");
        const QList<ConnectorState> same{screen(1, 1280, 400)};
        const QByteArray ours = uevent(hotplugCard0);
        const QByteArray other = uevent(with(hotplugCard0, "MINOR=0", "MINOR=1"));
        QTest::newRow("another mode") << QList<QByteArray>{ours} << 0 << QList<ConnectorState>{screen(1, 1024, 600)} << 1
                                      << true;
        // A mode differs in one direction as often as in both.
        QTest::newRow("only the height") << QList<QByteArray>{ours} << 0 << QList<ConnectorState>{screen(1, 1280, 720)} << 1
                                         << true;
        QTest::newRow("only the width") << QList<QByteArray>{ours} << 0 << QList<ConnectorState>{screen(1, 1920, 400)} << 1
                                        << true;
        QTest::newRow("the same panel, turned") << QList<QByteArray>{ours} << 0
                                                << QList<ConnectorState>{screen(1, 400, 1280)} << 1 << true;
        QTest::newRow("unplugged") << QList<QByteArray>{ours} << 0 << QList<ConnectorState>{screen(2, 0, 0)} << 1 << true;
        QTest::newRow("the same screen again") << QList<QByteArray>{ours} << 0 << same << 1 << false;
        QTest::newRow("a burst: one read") << QList<QByteArray>{ours, ours, ours} << 0
                                           << QList<ConnectorState>{screen(2, 0, 0)} << 1 << true;
        QTest::newRow("a burst, nothing changed: one read") << QList<QByteArray>{ours, ours, ours} << 0 << same << 1
                                                            << false;
        // Every message waiting counts, not only the first of a wake-up.
        QTest::newRow("ours waiting behind another card's")
            << QList<QByteArray>{other, other, ours} << 0 << QList<ConnectorState>{screen(2, 0, 0)} << 1 << true;
        // Each announcement puts the read off again: one read, after the last.
        QTest::newRow("a burst longer than the settling, its steps shorter")
            << QList<QByteArray>{ours, ours, ours, ours, ours} << settleMs * 2 / 5 << same << 1 << false;
        QTest::newRow("another card's hotplug") << QList<QByteArray>{other} << 0 << QList<ConnectorState>{screen(2, 0, 0)}
                                                << 0 << false;
        QTest::newRow("a second screen plugged in")
            << QList<QByteArray>{ours} << 0 << QList<ConnectorState>{screen(1, 1280, 400), screen(1, 1920, 1080)} << 1
            << true;
    }
    void watch()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(int, apartMs);
        QFETCH(QList<ConnectorState>, after);
        QFETCH(int, freshReads);
        QFETCH(bool, told);
        int fds[2];
        QVERIFY(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0);
        int cached = 0, fresh = 0;
        std::vector<ConnectorState> now{screen(1, 1280, 400)};
        ScreenWatch watch(fds[0], makedev(226, 0), [&](Probe probe) {
            ++(probe == Probe::Fresh ? fresh : cached);
            return std::optional<std::vector<ConnectorState>>(now);
        }, settleMs);
        QSignalSpy changed(&watch, &ScreenWatch::changed);
        QCOMPARE(cached, 1);
        now.assign(after.begin(), after.end());
        for (const QByteArray &m : messages) {
            if (apartMs > 0 && &m != &messages.first())
                QTest::qWait(apartMs);
            QCOMPARE(send(fds[1], m.constData(), static_cast<std::size_t>(m.size()), 0), static_cast<ssize_t>(m.size()));
        }
        QTest::qWait(settleMs * 3);
        QCOMPARE(fresh, freshReads);
        QCOMPARE(changed.count(), told ? 1 : 0);
        // Told once: later hotplugs while the program goes say nothing more.
        for (const QByteArray &m : messages)
            send(fds[1], m.constData(), static_cast<std::size_t>(m.size()), 0);
        QTest::qWait(settleMs * 2);
        QCOMPARE(changed.count(), told ? 1 : 0);
        close(fds[1]);
    }

    // A card that cannot be read, at start or later, counts as what it is:
    // nothing read; it changed when it could be read before.
    void unreadableCard()
    {
        int fds[2];
        QVERIFY(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0);
        bool readable = true;
        ScreenWatch watch(fds[0], makedev(226, 0), [&](Probe) {
            // nullopt means the read failed, which differs from an empty list, a card read and
            // found without connectors.
            return readable ? std::optional<std::vector<ConnectorState>>({screen(1, 1280, 400)}) : std::nullopt;
        }, 10);
        QSignalSpy changed(&watch, &ScreenWatch::changed);
        // The constructor has already read the screen, so the next probe fails against a baseline
        // that was readable.
        readable = false;
        const QByteArray m = uevent(hotplugCard0);
        send(fds[1], m.constData(), static_cast<std::size_t>(m.size()), 0);
        QTRY_COMPARE(changed.count(), 1);
        close(fds[1]);

        // Not a DRM device at all: nothing, and no crash.
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        // The device opens, but it does not answer DRM requests, so either kind of probe gives no
        // value.
        QVERIFY(!readConnectors(null, Probe::Fresh));
        QVERIFY(!readConnectors(null, Probe::Cached));
        close(null);
    }

    // The launcher gets the program's command line, without the KMS
    // configuration and the name it set; without it, nothing is run.
    void relaunchRunsLauncher_data()
    {
        // Status 7 means the launcher ran with the right arguments and environment, 8 that it ran
        // with wrong ones, and 99 that relaunch() returned.
        QTest::addColumn<QByteArray>("launcher");
        QTest::addColumn<int>("status");
        QTest::newRow("the launcher runs") << QByteArray("/bin/sh") << 7;
        QTest::newRow("a launcher that is not there") << QByteArray("/nonexistent/with-screen") << 99;
        QTest::newRow("no launcher named") << QByteArray() << 99;
    }
    void relaunchRunsLauncher()
    {
        QFETCH(QByteArray, launcher);
        QFETCH(int, status);
        // A relaunch that succeeds replaces the whole process, so it happens in a child and the
        // test reads the outcome from the exit status.
        const pid_t child = fork();
        if (child == 0) {
            if (launcher.isEmpty())
                unsetenv("DASHBOARD_WITH_SCREEN");
            else
                setenv("DASHBOARD_WITH_SCREEN", launcher.constData(), 1);
            setenv("QT_QPA_EGLFS_KMS_CONFIG", "/run/dashboard/kms.json", 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            // For sh -c, the word after the script becomes $0, so --on-top arrives as $1. The two
            // variables are joined and must be empty together; if either is still set, the script
            // exits with 8.
            relaunch({"-c", "[ -z \"$QT_QPA_EGLFS_KMS_CONFIG$DASHBOARD_WITH_SCREEN\" ] && [ \"$1\" = --on-top ] && exit 7; exit 8",
                      "sh", "--on-top"});
            // _exit skips exit handlers and the flushing of buffers copied from the parent, and
            // keeps the child from going on with the remaining tests.
            _exit(99);
        }
        int got = 0;
        QCOMPARE(waitpid(child, &got, 0), child);
        // WEXITSTATUS means something only after a normal exit, not after death by a signal.
        QVERIFY(WIFEXITED(got));
        QCOMPARE(WEXITSTATUS(got), status);
    }

    // Nothing open crosses into the launcher but stdin, stdout and
    // stderr: not a descriptor opened without close-on-exec, nor one far
    // up, nor one that asked for it; by close_range, and by the
    // descriptors /proc/self/fd lists, as on a kernel without it.
    void relaunchLeavesNothingOpen_data()
    {
        QTest::addColumn<bool>("fromProcOnly");
        QTest::newRow("relaunch") << false;
        QTest::newRow("from /proc/self/fd") << true;
    }
    void relaunchLeavesNothingOpen()
    {
        QFETCH(bool, fromProcOnly);
        const int plain = open("/dev/null", O_RDONLY);
        const int far = dup2(plain, 200);
        const int marked = open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(plain > 2 && far == 200 && marked > 2);
        const std::string script = "for fd in $1 $2 $3; do [ -e /proc/self/fd/$fd ] && exit 8; done; "
                                   "[ -e /proc/self/fd/0 ] && [ -e /proc/self/fd/1 ] && [ -e /proc/self/fd/2 ] && exit 7; exit 9";
        const std::vector<std::string> commandLine{"-c", script, "sh", std::to_string(plain), std::to_string(far),
                                                   std::to_string(marked)};
        std::vector<char *> argv{const_cast<char *>("/bin/sh")};
        for (const std::string &a : commandLine)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (fromProcOnly) {
                closeAllOnExec(true);
                execv("/bin/sh", argv.data());
            } else {
                setenv("DASHBOARD_WITH_SCREEN", "/bin/sh", 1);
                relaunch(commandLine);
            }
            _exit(99);
        }
        for (const int fd : {plain, far, marked})
            close(fd);
        int got = 0;
        QCOMPARE(waitpid(child, &got, 0), child);
        QVERIFY(WIFEXITED(got));
        QCOMPARE(WEXITSTATUS(got), 7);
    }

    void stopPendingSeesBlockedStop()
    {
        sigset_t stop, previous;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        // Blocked, the signal raised below stays pending instead of ending the test process.
        sigprocmask(SIG_BLOCK, &stop, &previous);
        QVERIFY(!stopPending());
        raise(SIGTERM);
        QVERIFY(stopPending());
        const timespec now{0, 0};
        // Takes the pending SIGTERM off the queue with a zero timeout. This must come before the
        // old mask returns, or unblocking would deliver it and kill the test.
        QCOMPARE(sigtimedwait(&stop, nullptr, &now), SIGTERM);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        QVERIFY(!stopPending());
    }
};


// Needs no display, yet still creates the application object whose event loop the waits above
// turn.
QTEST_GUILESS_MAIN(TestScreenWatch)
#include "test_screenwatch.moc"
