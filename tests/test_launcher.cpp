#include "launcher/cachehome.h"
#include "launcher/cardchoice.h"
#include "launcher/displaymanager.h"
#include "launcher/drmcards.h"
#include "launcher/hotplugnap.h"
#include "launcher/kmsconfig.h"
#include "launcher/startpace.h"
#include "launcher/stopsignals.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A made-up /sys/class/drm: "card0" is a card, "card1-HDMI-A-1=connected"
// a connector with its status.
void makeTree(const fs::path &root, const QByteArrayList &entries)
{
    // Directories that exist already are no error, and the status file is written anew, so a
    // second call on the same root changes one connector and leaves the rest. The late-screen
    // tests rely on this.
    fs::create_directories(root);
    for (const QByteArray &entry : entries) {
        // "card1-HDMI-A-1=connected" splits into a directory name and a status; "card0" has one
        // part only and gets no status file. A connector written without "=" thus becomes one
        // whose status can't be read.
        const QByteArrayList parts = entry.split('=');
        const fs::path dir = root / parts[0].toStdString();
        fs::create_directories(dir);
        if (parts.size() > 1)
            std::ofstream(dir / "status") << parts[1].toStdString() << '\n';
    }
}

// The readiness check for waits where only the connector's status is to matter: each card counts
// as usable.
bool always(const std::string &)
{
    return true;
}

// Really sleeps, and returns true to say that the wait may go on. A nap that returns false ends
// the wait, as the stop tests below show.
bool nap(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
    return true;
}

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a tree and the card expected from it, with an empty name for no card. Only the
    // exact status "connected" counts, and the connector's own number plays no part in the choice.
    void connectedCard_data()
    {
        QTest::addColumn<QByteArrayList>("tree");
        QTest::addColumn<QByteArray>("card");
        QTest::newRow("Pi 4/5: render-only v3d, then vc4 with the screen")
            << QByteArrayList{"card0", "renderD128", "card1", "card1-HDMI-A-1=connected",
                           "card1-HDMI-A-2=disconnected", "card1-Writeback-1=unknown", "renderD129"}
            << QByteArray("card1");
        QTest::newRow("vgem loaded before virtio-gpu")
            << QByteArrayList{"card0", "card1", "card1-Virtual-1=connected", "version"} << QByteArray("card1");
        QTest::newRow("the screen on the first card")
            << QByteArrayList{"card0", "card0-DSI-1=connected", "card1"} << QByteArray("card0");
        QTest::newRow("single card") << QByteArrayList{"card0", "card0-Virtual-1=connected"} << QByteArray("card0");
        QTest::newRow("screen on the second connector")
            << QByteArrayList{"card0", "card0-HDMI-A-1=disconnected", "card0-HDMI-A-2=connected"} << QByteArray("card0");
        // As text "card10" sorts before "card2"; compared as numbers, 2 is less than 10, so card2
        // is expected.
        QTest::newRow("two screens: the lower number, not the first in text")
            << QByteArrayList{"card10", "card10-HDMI-A-1=connected", "card2", "card2-DPI-1=connected"} << QByteArray("card2");
        QTest::newRow("no screen connected yet")
            << QByteArrayList{"card0", "card1", "card1-HDMI-A-1=disconnected", "card1-HDMI-A-2=disconnected"} << QByteArray("");
        QTest::newRow("status unknown is no screen")
            << QByteArrayList{"card0", "card0-Writeback-1=unknown"} << QByteArray("");
        QTest::newRow("render-only driver, display driver not loaded yet")
            << QByteArrayList{"card0", "renderD128"} << QByteArray("");
        QTest::newRow("no DRM device at all") << QByteArrayList{} << QByteArray("");
        QTest::newRow("connector without status") << QByteArrayList{"card0", "card0-HDMI-A-1"} << QByteArray("");
        // A connector needs digits after "card" and a name after the dash. The long row of nines
        // is more than 64 bits can hold, so a number that overflows must be turned down and not
        // wrapped into some valid card.
        QTest::newRow("names that are no card's connector")
            << QByteArrayList{"cardX-HDMI-A-1=connected", "card-HDMI-A-1=connected", "card3-=connected",
                              "card99999999999999999999-HDMI-A-1=connected", "card0"}
            << QByteArray("");
    }
    void connectedCard()
    {
        QFETCH(QByteArrayList, tree);
        QFETCH(QByteArray, card);
        QTemporaryDir dir;
        // A directory below the temporary one, which makeTree() creates even for an empty list.
        // The row without devices therefore tests an empty directory; a missing one is
        // noSysfsDirectory()'s case.
        const fs::path root = fs::path(dir.path().toStdString()) / "drm";
        makeTree(root, tree);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside this class. The other slots named after what they test do the same.
        QCOMPARE(QByteArray::fromStdString(::connectedCard(root)), card);
    }

    void noSysfsDirectory()
    {
        QCOMPARE(QString::fromStdString(::connectedCard("/nonexistent/class/drm")), QString());
    }

    // Waiting says so once, however long, and gives up when the time is up.
    void waitGivesUp()
    {
        QTemporaryDir dir;
        const fs::path root(dir.path().toStdString());
        makeTree(root, {"card0", "card1", "card1-HDMI-A-1=disconnected"});
        int told = 0;
        // 200 ms is the limit and 10 ms the nap between looks, so there are many looks, but the
        // callback may run only once.
        QCOMPARE(QString::fromStdString(waitForConnectedCard(root, 200ms, 10ms, always, [&] { ++told; }, nap)), QString());
        QCOMPARE(told, 1);
    }

    // A screen that turns up during the wait (a display driver loaded late,
    // a cable plugged in) is taken.
    void waitSeesLateScreen()
    {
        QTemporaryDir dir;
        const fs::path root(dir.path().toStdString());
        makeTree(root, {"card0", "card1", "card1-HDMI-A-1=disconnected"});
        // Atomic because this thread counts it up while the driver thread reads it.
        std::atomic<int> told{0};
        // The screen is connected only after the wait has reported that there is none. This makes
        // sure the first look fails, whatever the timing of the two threads.
        std::thread driver([&] {
            while (told == 0)
                std::this_thread::sleep_for(1ms);
            makeTree(root, {"card1-HDMI-A-1=connected"});
        });
        // 60 s is only an upper bound; the wait should end at the first look after the driver
        // thread has written the status.
        const std::string card = waitForConnectedCard(root, 60s, 5ms, always, [&] { ++told; }, nap);
        // Joined before the comparisons: a failed one returns from the slot, and destroying a
        // thread that is still joinable ends the whole program.
        driver.join();
        QCOMPARE(QString::fromStdString(card), QStringLiteral("card1"));
        QCOMPARE(told.load(), 1);
    }

    // A display driver that loads at boot is no news: a screen within the
    // quiet time is taken without a line; one after it, with one.
    void waitQuietAtFirst_data()
    {
        QTest::addColumn<int>("screenAfterMs");
        QTest::addColumn<int>("told");
        QTest::newRow("within the quiet time") << 100 << 0;
        QTest::newRow("after it") << 700 << 1;
    }
    void waitQuietAtFirst()
    {
        QFETCH(int, screenAfterMs);
        QFETCH(int, told);
        QTemporaryDir dir;
        const fs::path root(dir.path().toStdString());
        makeTree(root, {"card0", "card0-Virtual-1=disconnected"});
        std::atomic<int> lines{0};
        std::thread driver([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(screenAfterMs));
            makeTree(root, {"card0-Virtual-1=connected"});
        });
        const std::string card = waitForConnectedCard(root, 60s, 5ms, always, [&] { ++lines; }, nap, 400ms);
        driver.join();
        QCOMPARE(QString::fromStdString(card), QStringLiteral("card0"));
        QCOMPARE(lines.load(), told);
    }

    // A screen already there: no wait, no line.
    void noWaitWithScreen()
    {
        QTemporaryDir dir;
        const fs::path root(dir.path().toStdString());
        makeTree(root, {"card0", "card0-Virtual-1=connected"});
        int told = 0;
        QCOMPARE(QString::fromStdString(waitForConnectedCard(root, 60s, 5ms, always, [&] { ++told; }, nap)), QStringLiteral("card0"));
        QCOMPARE(told, 0);
    }

    // A connected card whose node is not usable yet (udev has not given it
    // to group video) is waited for, and asked about by name.
    void waitForReadyCard()
    {
        QTemporaryDir dir;
        const fs::path root(dir.path().toStdString());
        makeTree(root, {"card0", "card1", "card1-Virtual-1=connected"});
        int asked = 0, told = 0;
        // Counts only questions about card1, since && stops at any other name. The answers are no,
        // no, yes, so the wait ends with asked at 3; asking about a wrong card would leave it
        // unready.
        const auto readyThirdTime = [&](const std::string &card) { return card == "card1" && ++asked == 3; };
        QCOMPARE(QString::fromStdString(waitForConnectedCard(root, 60s, 1ms, readyThirdTime, [&] { ++told; }, nap)),
                 QStringLiteral("card1"));
        QCOMPARE(asked, 3);
        QCOMPARE(told, 1);

        // Never ready: given up, like no screen at all.
        QCOMPARE(QString::fromStdString(waitForConnectedCard(
                     root, 50ms, 5ms, [](const std::string &) { return false; }, [] {}, nap)),
                 QString());
    }

    // Without a timeout, as the launcher waits: a screen switched on long
    // after (here after 2000 looks, 500 s at the launcher's pace) is taken,
    // and the whole wait is one line.
    void waitWithoutEnd()
    {
        QTemporaryDir dir;
        const fs::path root = fs::path(dir.path().toStdString()) / "drm";
        makeTree(root, {"card0", "card0-HDMI-A-1=disconnected"});
        // Naps are counted and not slept, so 2000 of them at 250 ms stand for 500 s and take next
        // to no time.
        int naps = 0;
        QStringList said;
        // The two checks say that the card opens without error and that nobody holds it, which
        // leaves the connector's status as the one thing to wait for. The nullopt is the missing
        // timeout, and the line said must then not name one with "up to".
        const CardChoice choice = ::chooseCard(
            root, "/dev/dri", [](const std::string &) { return 0; }, [](const std::string &) { return false; },
            {std::nullopt, 250ms,
             [&](std::chrono::milliseconds) {
                 // The status changes inside the 2000th nap, so the very next look finds the
                 // screen and the count stays at 2000.
                 if (++naps == 2000)
                     makeTree(root, {"card0-HDMI-A-1=connected"});
                 return true;
             }},
            [&](const std::string &line) { said << QString::fromStdString(line); });
        QCOMPARE(QString::fromStdString(choice.device), QStringLiteral("/dev/dri/card0"));
        QCOMPARE(choice.status, 0);
        QCOMPARE(naps, 2000);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(QLatin1String("no screen ready yet")) && !said[0].contains(QLatin1String("up to")),
                 qPrintable(said[0]));
    }

    // What the launcher does under eglfs, by what opening the screen's
    // card gives and for how many looks another program (a desktop) holds
    // it. Each expected line is a part of what is said.
    void chooseCard_data()
    {
        QTest::addColumn<QByteArrayList>("tree");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("heldFor");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");
        // The screen is on card1 while card0 has no connector, so a choice that simply took the
        // first card would show in each row that uses this tree.
        const QByteArrayList pi{"card0", "card1", "card1-HDMI-A-1=connected", "renderD128"};
        // %1 is filled in with the test's device directory when the lines are compared, as that
        // path differs from run to run. The "0s" comes from a limit of 30 ms, less than one whole
        // second.
        const QStringList gaveUp{QStringLiteral("no screen ready yet (no %1/card* with a connected connector"),
                                 QStringLiteral("no screen ready after 0s; connect the screen or load its display driver")};
        const QStringList held{QStringLiteral("%1/card1 is held by another program, a desktop")};
        QTest::newRow("card free") << pi << 0 << 0 << QStringLiteral("card1") << 0 << QStringList();
        // The service started before the DRM driver loaded: Qt would abort
        // with a core dump on it.
        QTest::newRow("card refused to the service (EPERM)")
            << pi << EPERM << 0 << QString() << 1
            << QStringList{QStringLiteral("%1/card1 is refused to this service (started before the DRM driver loaded); systemd starts it again")};
        // EACCES and ENOENT may pass once udev has done its work, so they are waited on until the
        // limit, like a missing screen. EPERM is reported at once and with its own line, while EIO
        // does not hold the card back at all.
        QTest::newRow("not group video's yet (EACCES)") << pi << EACCES << 0 << QString() << 1 << gaveUp;
        QTest::newRow("node not made yet (ENOENT)") << pi << ENOENT << 0 << QString() << 1 << gaveUp;
        QTest::newRow("other errors are Qt's to tell") << pi << EIO << 0 << QStringLiteral("card1") << 0 << QStringList();
        QTest::newRow("no screen") << QByteArrayList{"card0", "card1", "card1-HDMI-A-1=disconnected"} << 0 << 0 << QString()
                                   << 1 << gaveUp;
        // A desktop is DRM master: the program is not run until it lets go.
        QTest::newRow("held by a desktop, then let go") << pi << 0 << 2 << QStringLiteral("card1") << 0 << held;
        QTest::newRow("held for long: still one line") << pi << 0 << 300 << QStringLiteral("card1") << 0 << held;
        // The refusal comes before the question of who holds the card: with EPERM the second
        // callback must not be called, which the count of looks checks below.
        QTest::newRow("refused and held: the refusal") << pi << EPERM << 300 << QString() << 1
                                                       << QStringList{QStringLiteral("%1/card1 is refused to this service")};
    }
    void chooseCard()
    {
        QFETCH(QByteArrayList, tree);
        QFETCH(int, error);
        QFETCH(int, heldFor);
        QFETCH(QString, device);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        const fs::path root = fs::path(dir.path().toStdString()) / "drm";
        const fs::path devDir = fs::path(dir.path().toStdString()) / "dri";
        makeTree(root, tree);
        const QString devPath = QString::fromStdString(devDir.string());
        QStringList asked, looked, said;
        // The first callback gives the errno from opening the node, 0 for success; the second
        // tells whether another program holds it. Both note the path they were given, so the test
        // can see which node was asked about and how often.
        const CardChoice choice = ::chooseCard(
            root, devDir,
            [&](const std::string &node) {
                asked << QString::fromStdString(node);
                return error;
            },
            [&](const std::string &node) {
                looked << QString::fromStdString(node);
                // The current look is already in the list, so with heldFor 2 the sizes 1 and 2 say
                // held and 3 says free.
                return looked.size() <= heldFor;
            },
            {30ms, 5ms, nap, 1ms}, [&](const std::string &line) { said << QString::fromStdString(line); });

        QCOMPARE(QString::fromStdString(choice.device), device.isEmpty() ? QString() : devPath + QStringLiteral("/") + device);
        QCOMPARE(choice.status, status);
        // Has to come before the loop and the checks at the end, which index into said and would
        // run past it if fewer lines had been said.
        QCOMPARE(said.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(said[i].contains(lines[i].replace(QLatin1String("%1"), devPath)), qPrintable(said[i]));
        // Neither card0 nor the render node may be opened or asked about, only the card that has
        // the screen.
        for (const QString &node : asked + looked)
            QCOMPARE(node, devPath + QStringLiteral("/card1"));
        // A card is handed on only once it was seen free.
        QCOMPARE(looked.size(), device.isEmpty() ? 0 : heldFor + 1);
        // The line names both ways out.
        if (device.isEmpty() || heldFor == 0)
            return;
        QVERIFY2(said[0].contains(QLatin1String("desktop session")), qPrintable(said[0]));
        QVERIFY2(said[0].contains(QLatin1String("raspi-config nonint do_boot_behaviour")), qPrintable(said[0]));
    }

    // A display manager counts while its unit has processes, whatever
    // its name and however its alias points at it.
    void runningDisplayManager_data()
    {
        QTest::addColumn<QString>("alias");  // display-manager.service's target; "" for none
        QTest::addColumn<QString>("cgroup"); // its unit's cgroup.events; "" for no control group
        QTest::addColumn<QString>("running");
        const QString lightdm = QStringLiteral("/lib/systemd/system/lightdm.service");
        QTest::newRow("none enabled") << QString() << QString() << QString();
        QTest::newRow("running") << lightdm << QStringLiteral("populated 1\nfrozen 0\n") << QStringLiteral("lightdm.service");
        QTest::newRow("relative alias") << QStringLiteral("../../../usr/lib/systemd/system/greetd.service")
                                        << QStringLiteral("populated 1\nfrozen 0\n") << QStringLiteral("greetd.service");
        QTest::newRow("stopped, group left empty") << lightdm << QStringLiteral("populated 0\nfrozen 0\n") << QString();
        QTest::newRow("enabled, never started") << lightdm << QString() << QString();
    }
    // Lays out the two places that count: the alias link in the systemd directory, and the control
    // group of the unit it points at.
    void runningDisplayManager()
    {
        QFETCH(QString, alias);
        QFETCH(QString, cgroup);
        QFETCH(QString, running);
        QTemporaryDir dir;
        const fs::path system = fs::path(dir.path().toStdString()) / "system";
        const fs::path cgroups = fs::path(dir.path().toStdString()) / "cgroup";
        fs::create_directories(system);
        // A symlink can be made without its target, and no unit file is created in the temporary
        // directory. What counts is the last part of the link's text, so
        // "../../../usr/lib/systemd/system/greetd.service" has to give greetd.service.
        if (!alias.isEmpty())
            fs::create_symlink(alias.toStdString(), system / "display-manager.service");
        if (!cgroup.isEmpty()) {
            // The group bears the unit's own name and not the alias, so a lookup under
            // display-manager.service would find nothing here.
            const fs::path group = cgroups / "system.slice" / fs::path(alias.toStdString()).filename();
            fs::create_directories(group);
            std::ofstream(group / "cgroup.events") << cgroup.toStdString();
        }
        QCOMPARE(QString::fromStdString(::runningDisplayManager(system, cgroups)), running);
    }

    // While a display manager runs the launcher says so once and waits;
    // none running, it goes on at once, without a nap.
    void waitWhileDisplayManagerRuns_data()
    {
        QTest::addColumn<int>("runsFor"); // looks
        QTest::addColumn<int>("stopAfter"); // naps; -1: no stop
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("none") << 0 << -1 << true;
        QTest::newRow("runs, then stops") << 3 << -1 << true;
        QTest::newRow("runs for long: still one line") << 300 << -1 << true;
        // The display manager would run for 300 looks, but the fifth nap reports the stop, so the
        // wait ends after 5 naps and returns false.
        QTest::newRow("a stop while it runs") << 300 << 5 << false;
    }
    void waitWhileDisplayManagerRuns()
    {
        QFETCH(int, runsFor);
        QFETCH(int, stopAfter);
        QFETCH(bool, goesOn);
        int looks = 0, naps = 0;
        QStringList said;
        const bool went = ::waitWhileDisplayManagerRuns(
            [&] { return ++looks <= runsFor ? std::string("lightdm.service") : std::string(); },
            {10ms, 1ms, [&](std::chrono::milliseconds) { return ++naps != stopAfter; }, 1000ms},
            [&](const std::string &line) { said << QString::fromStdString(line); });
        QCOMPARE(went, goesOn);
        QCOMPARE(said.size(), runsFor ? 1 : 0);
        QCOMPARE(naps, stopAfter > 0 ? stopAfter : runsFor);
        // Nothing was said in this case, so there is no said[0] to look into.
        if (!runsFor)
            return;
        for (const char *part : {"lightdm.service", "desktop session", "raspi-config nonint do_boot_behaviour"})
            QVERIFY2(said[0].contains(QLatin1String(part)), qPrintable(said[0]));
    }

    // A stop while it waits for a screen, or for a desktop to let go of
    // it, ends the wait at once with 0, as the program ends on one, and
    // the signal is taken, not left pending.
    void stopEndsWait_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("connector");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("line");
        QTest::newRow("SIGTERM, no screen yet") << SIGTERM << QByteArray("card0-HDMI-A-1=disconnected") << false
                                                << QStringLiteral("no screen ready yet");
        QTest::newRow("SIGINT, no screen yet") << SIGINT << QByteArray("card0-HDMI-A-1=disconnected") << false
                                               << QStringLiteral("no screen ready yet");
        QTest::newRow("SIGTERM, screen held") << SIGTERM << QByteArray("card0-HDMI-A-1=connected") << true
                                              << QStringLiteral("/dev/dri/card0 is held by another program");
    }
    void stopEndsWait()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, connector);
        QFETCH(bool, held);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const fs::path root(dir.path().toStdString());
        makeTree(root, {"card0", connector});
        sigset_t stop, previous;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTERM);
        sigaddset(&stop, SIGINT);
        // With a null set this changes nothing and only reads the current mask, to be put back at
        // the end.
        sigprocmask(SIG_BLOCK, nullptr, &previous);
        // The stop signals have to be blocked before one is raised. A blocked signal stays pending
        // until napUnlessStopped takes it; unblocked, it would end the test program.
        blockStopSignals();
        // Let go after a few looks: a stop that is missed shows as a card
        // handed on instead of a test that never ends.
        int looks = 0;
        QStringList said;
        const CardChoice choice = ::chooseCard(
            root, "/dev/dri", [](const std::string &) { return 0; },
            [&](const std::string &) { return held && ++looks < 4; }, {10s, 250ms, napUnlessStopped, 250ms},
            [&](const std::string &text) {
                said << QString::fromStdString(text);
                // Raised from within the line that announces the wait, so the signal is pending
                // before the nap that follows and the result does not depend on timing.
                raise(signal);
            });
        // A zero timeout makes sigtimedwait a single look: it returns a stop signal that is still
        // pending, or -1 when there is none. It also takes that signal away, which has to happen
        // before the old mask returns, or a leftover SIGTERM would be delivered to the test
        // itself.
        const timespec now{0, 0};
        const int left = sigtimedwait(&stop, nullptr, &now);
        sigprocmask(SIG_SETMASK, &previous, nullptr);

        QCOMPARE(left, -1);
        QCOMPARE(QString::fromStdString(choice.device), QString());
        // A stop is no failure: the status is 0 though no device was chosen, where running out of
        // time gives 1.
        QCOMPARE(choice.status, 0);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(line), qPrintable(said[0]));
    }

    // The wait's nap ends at a DRM announcement, a moment after it, and
    // at a stop; other devices' announcements do not cut it short.
    void hotplugNap_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("early");
        // The kernel's format: fields after the header, each NUL-ended.
        const auto uevent = [](const QByteArrayList &fields) { return fields.join('\0') + '\0'; };
        const QByteArray drm = uevent({"change@/devices/pci0000:00/0000:00:02.0/drm/card0", "ACTION=change", "SUBSYSTEM=drm", "HOTPLUG=1"});
        const QByteArray input = uevent({"add@/devices/virtual/input/input9", "ACTION=add", "SUBSYSTEM=input"});
        QTest::newRow("a screen plugged in") << drm << false << true;
        // The replacement changes the word both in the header and in the ACTION field, so the
        // message stays consistent.
        QTest::newRow("a card added") << QByteArray(drm).replace("change", "add") << false << true;
        QTest::newRow("a keyboard plugged in") << input << false << false;
        QTest::newRow("a stop") << QByteArray() << true << true;
    }
    void hotplugNap()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, stop);
        QFETCH(bool, early);
        int fds[2];
        // A pair of local sockets takes the place of the kernel's: the test writes to fds[1] and
        // the nap listens on fds[0]. Datagrams keep each announcement a message of its own, as a
        // uevent arrives.
        QVERIFY(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0);
        sigset_t previous;
        sigprocmask(SIG_BLOCK, nullptr, &previous);
        blockStopSignals();
        bool slept = false;
        std::chrono::steady_clock::duration took{};
        {
            // This object hides the nap() helper inside the block, so the call further down runs
            // HotplugNap's own operator.
            HotplugNap nap(fds[0]);
            if (!message.isEmpty())
                QVERIFY(send(fds[1], message.constData(), static_cast<std::size_t>(message.size()), 0) == message.size());
            if (stop)
                raise(SIGTERM);
            const auto start = std::chrono::steady_clock::now();
            // A nap that should be cut short gets 20 s and must end in under 10; one that should
            // run its length gets 1.5 s and must last at least 1.4. The wide gaps keep a slow
            // machine from changing the outcome.
            slept = nap(early ? 20s : 1500ms);
            took = std::chrono::steady_clock::now() - start;
        }
        sigset_t pending;
        // Only looks, and takes nothing. It has to be done while the signals are still blocked,
        // since an unblocked one is delivered at once and no longer shows as pending.
        sigpending(&pending);
        const bool left = sigismember(&pending, SIGTERM) == 1;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        close(fds[1]);
        // Only a stop makes the nap return false. Being woken by a DRM message returns true, like
        // sleeping the full time, and the caller then looks for a screen again.
        QCOMPARE(slept, !stop);
        QVERIFY(!left);
        if (early)
            QVERIFY2(took < 10s, "the nap was not cut short");
        else
            QVERIFY2(took >= 1400ms, "the nap was cut short");
    }

    // Starts that fail one after another: the gap between them (systemd's
    // 5 s and the launcher's wait) doubles up to two minutes, and goes on for
    // as long as they fail; a start that ran a minute, or the dashboard
    // coming back to wait for its screen, starts at once.
    void paceStart_data()
    {
        QTest::addColumn<QList<int>>("runFor"); // how long each start lasted, s
        QTest::addColumn<QList<int>>("delays"); // the launcher's wait before each
        QTest::newRow("first start") << QList<int>{} << QList<int>{0};
        QTest::newRow("failing at once, for ever")
            << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}
            << QList<int>{0, 5, 15, 35, 75, 115, 115, 115, 115, 115, 115, 115, 115, 115, 115};
        QTest::newRow("failing after 50 s") << QList<int>{50, 50, 50} << QList<int>{0, 5, 15, 35};
        QTest::newRow("ran a minute, then failed") << QList<int>{0, 0, 60, 0} << QList<int>{0, 5, 15, 0, 5};
        QTest::newRow("crashing now and then") << QList<int>{300, 300, 300} << QList<int>{0, 0, 0, 0};
    }
    void paceStart()
    {
        QFETCH(QList<int>, runFor);
        QFETCH(QList<int>, delays);
        std::optional<StartRecord> last;
        std::chrono::seconds now{30};
        for (int i = 0; i < delays.size(); ++i) {
            const std::string invocation = "start" + std::to_string(i);
            const StartPace pace = ::paceStart(last, invocation, now);
            QCOMPARE(int(pace.delay.count()), delays[i]);
            QVERIFY(!pace.again);
            now += pace.delay;
            // Back to the wait for a screen in the same start: no wait.
            const StartPace again = ::paceStart(pace.record, invocation, now + 3s);
            QVERIFY(again.again);
            QCOMPARE(again.delay.count(), 0);
            // Kept across the restart as the launcher keeps it.
            last = parseStartRecord(formatStartRecord(pace.record));
            QVERIFY(last);
            if (i < runFor.size())
                now += std::chrono::seconds(runFor[i]) + restartDelay;
        }
    }

    // Once the dashboard has shown a live frame, the failures before it no
    // longer hold back the next start; the way back to the launcher in the
    // same start is still known as such.
    void startShownClearsThePace()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("last-start")).toStdString();
        markStartShown(path); // no record: none made
        QVERIFY(!fs::exists(path));
        std::chrono::seconds now{30};
        std::optional<StartRecord> last;
        for (int i = 0; i < 5; ++i, now += restartDelay) {
            const StartPace pace = ::paceStart(last, "start" + std::to_string(i), now);
            now += pace.delay;
            QVERIFY(writeStartRecord(path, pace.record));
            last = readStartRecord(path);
        }
        QCOMPARE(int(last->soonAfterLast), 4);
        markStartShown(path);
        const std::optional<StartRecord> shown = readStartRecord(path);
        QVERIFY(shown);
        QCOMPARE(shown->invocation, std::string("start4"));
        QVERIFY(::paceStart(shown, "start4", now + 10s).again);
        // A restart by hand ten seconds after the dashboard showed.
        QCOMPARE(::paceStart(shown, "start5", now + 10s).delay.count(), 0);
    }

    // A record torn by a power cut, or made up, counts as none: the start
    // is not held back by it.
    void startRecordDamaged_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("cut short") << QByteArray("0123abcd 41");
        QTest::newRow("zeros") << QByteArray(24, '\0');
        QTest::newRow("more") << QByteArray("0123abcd 41 2 9\n");
        QTest::newRow("negative") << QByteArray("0123abcd -41 2\n");
        QTest::newRow("count out of reason") << QByteArray("0123abcd 41 99999999999\n");
    }
    void startRecordDamaged()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!parseStartRecord(text.toStdString()));
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("last-start")).toStdString();
        std::ofstream(path, std::ios::binary) << text.toStdString();
        QVERIFY(!readStartRecord(path));
        const StartPace pace = ::paceStart(readStartRecord(path), "next", 100s);
        QCOMPARE(pace.delay.count(), 0);
        // Written anew whole, and read back.
        QVERIFY(writeStartRecord(path, pace.record));
        const std::optional<StartRecord> back = readStartRecord(path);
        QVERIFY(back);
        QCOMPARE(back->invocation, std::string("next"));
        QCOMPARE(back->at.count(), 100);
        QVERIFY(!fs::exists(path + ".new"));
    }

    // The caches go to RAM only where the service's folder cannot be written.
    void chooseCacheHome_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QByteArray>("runtime");
        QTest::addColumn<QByteArray>("chosen");
        QTest::newRow("writable") << QByteArray("/var/cache/dashboard") << true << QByteArray("/run/dashboard") << QByteArray();
        QTest::newRow("read-only or missing") << QByteArray("/var/cache/dashboard") << false << QByteArray("/run/dashboard")
                                              << QByteArray("/run/dashboard/cache");
        QTest::newRow("no runtime directory") << QByteArray("/var/cache/dashboard") << false << QByteArray() << QByteArray();
        QTest::newRow("unset: the libraries' own default") << QByteArray() << false << QByteArray("/run/dashboard") << QByteArray();
    }
    void chooseCacheHome()
    {
        QFETCH(QByteArray, cache);
        QFETCH(bool, writable);
        QFETCH(QByteArray, runtime);
        QFETCH(QByteArray, chosen);
        std::vector<std::string> made;
        const CacheHome home = ::chooseCacheHome(
            cache.isNull() ? nullptr : cache.constData(), runtime.isNull() ? nullptr : runtime.constData(),
            [&](const std::string &dir) { return dir == cache.toStdString() && writable; },
            [&](const std::string &dir) { made.push_back(dir); return true; });
        QCOMPARE(QByteArray::fromStdString(home.path), chosen);
        QCOMPARE(made.size(), size_t(chosen.isEmpty() ? 0 : 1));
        QCOMPARE(home.line.empty(), chosen.isEmpty());
        if (!chosen.isEmpty())
            QVERIFY2(QByteArray::fromStdString(home.line).contains(cache + " cannot be written"), home.line.c_str());
    }
    void cacheHomeOnDisk()
    {
        QTemporaryDir dir;
        const std::string readOnly = dir.filePath(QStringLiteral("ro")).toStdString();
        fs::create_directory(readOnly);
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
        const std::string runtime = dir.path().toStdString();
        // root may write anywhere: there the missing folder stands for it.
        const std::string cache = ::geteuid() == 0 ? dir.filePath(QStringLiteral("missing")).toStdString() : readOnly;
        const CacheHome home = ::chooseCacheHome(cache.c_str(), runtime.c_str(), canWriteTo, makePrivateDir);
        QCOMPARE(home.path, runtime + "/cache");
        QVERIFY(fs::is_directory(home.path));
        QCOMPARE(fs::status(home.path).permissions() & fs::perms::all, fs::perms::owner_all);
        QVERIFY(canWriteTo(home.path));
        fs::permissions(readOnly, fs::perms::owner_all);
    }

    // What Qt's eglfs reads back from the file.
    void configReadsAsJson()
    {
        // Read with Qt's own JSON parser, so that the quoting and the key are checked as a reader
        // would see them and not as text.
        const QByteArray json = QByteArray::fromStdString(kmsConfigJson("/dev/dri/card1"));
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object().value(QLatin1String("device")).toString(), QStringLiteral("/dev/dri/card1"));
    }

    void needsCardChoice_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("needed");
        // A null QByteArray stands for an unset variable.
        QTest::newRow("eglfs") << QByteArray("eglfs") << QByteArray() << true;
        QTest::newRow("eglfs with options") << QByteArray("eglfs:/dev/fb1") << QByteArray() << true;
        // Set but empty counts as unset: QByteArray("") is not null, so the function gets a
        // pointer to an empty string here and nullptr in the rows above.
        QTest::newRow("eglfs, empty config") << QByteArray("eglfs") << QByteArray("") << true;
        QTest::newRow("the user's config wins") << QByteArray("eglfs") << QByteArray("/etc/kms.json") << false;
        QTest::newRow("linuxfb") << QByteArray("linuxfb:rotation=90") << QByteArray() << false;
        // The platform's name is what stands before the first colon and must match in full, so
        // "eglfs:/dev/fb1" needs a card and "eglfsx" does not.
        QTest::newRow("another platform named eglfs...") << QByteArray("eglfsx") << QByteArray() << false;
        QTest::newRow("no platform (Qt's default)") << QByteArray() << QByteArray() << false;
    }
    void needsCardChoice()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, config);
        QFETCH(bool, needed);
        // The null test is needed because constData() on a null QByteArray gives a pointer to an
        // empty string, never nullptr, and the case of an unset variable would be lost.
        QCOMPARE(::needsCardChoice(platform.isNull() ? nullptr : platform.constData(),
                                   config.isNull() ? nullptr : config.constData()),
                 needed);
    }
};

// No application object is made; the waits here are plain calls with their own naps and need no
// event loop.
QTEST_APPLESS_MAIN(TestLauncher)
#include "test_launcher.moc"
