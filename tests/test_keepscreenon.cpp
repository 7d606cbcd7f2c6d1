/*
 * Maps platform names to idle mechanisms, reads the blanking setting from text and from the
 * environment, and drives real QWindows through visibility changes to see when KeepScreenOn takes
 * and drops its hold. The window tests hand KeepScreenOn a FakeHold that writes into a QString of
 * the test's own, so the record outlives the object that made the calls. act() turns one letter of
 * a row into one window call and lets its events arrive before the next.
 */
#include "idle/keepscreenon.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry values through QVariant, which needs the enum known as a
// metatype. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(IdleMechanism)

namespace {

// Records the calls in order: h for a hold, r for a release.
class FakeHold : public ScreenHold
{
public:
    explicit FakeHold(QString &calls) : m_calls(calls) {}
    void hold(QWindow &) override { m_calls += QLatin1Char('h'); }
    void release() override { m_calls += QLatin1Char('r'); }

private:
    // A reference, as KeepScreenOn owns this object through a unique_ptr and destroys it; the last
    // r must still be readable afterwards.
    QString &m_calls;
};

void act(QWindow &window, QChar step)
{
    switch (step.toLatin1()) {
    case 's': window.show(); break;
    case 'f': window.showFullScreen(); break;
    case 'x': window.showMaximized(); break;
    case 'n': window.showNormal(); break;
    case 'm': window.showMinimized(); break;
    case 'c': window.hide(); break;
    default: QFAIL("unknown step");
    }
    // Without this turn of the event loop, changes could run together and a step such as m between
    // two n would leave no trace in the record.
    QCoreApplication::processEvents();
}

} // namespace

// Which back ends have a desktop to ask, the user's word on blanking, and
// the holds that follow a window's visibility.
class TestKeepScreenOn : public QObject
{
    Q_OBJECT

private slots:
    void mechanism_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<IdleMechanism>("mechanism");
        QTest::newRow("xcb") << "xcb" << IdleMechanism::X11;
        QTest::newRow("wayland") << "wayland" << IdleMechanism::Wayland;
        QTest::newRow("wayland-egl") << "wayland-egl" << IdleMechanism::Wayland;
        QTest::newRow("eglfs") << "eglfs" << IdleMechanism::None;
        QTest::newRow("linuxfb") << "linuxfb" << IdleMechanism::None;
        QTest::newRow("offscreen") << "offscreen" << IdleMechanism::None;
        QTest::newRow("vnc") << "vnc" << IdleMechanism::None;
    }
    void mechanism()
    {
        QFETCH(QString, platform);
        QFETCH(IdleMechanism, mechanism);
        QCOMPARE(idleMechanismFor(platform), mechanism);
    }

    void allowBlanking_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("allow"); // -1: not a value
        QTest::newRow("unset or empty") << QByteArray() << 0;
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("1") << QByteArray("1") << 1;
        QTest::newRow("yes") << QByteArray("yes") << -1;
        QTest::newRow("1 with a space") << QByteArray("1 ") << -1;
    }
    void allowBlanking()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, allow);
        const std::optional<bool> read = allowBlankingFromText(text);
        QCOMPARE(read.has_value(), allow >= 0);
        // An empty optional must not be dereferenced; for rows with -1 the has_value() check above
        // is the whole test.
        if (read)
            QCOMPARE(*read, allow == 1);
    }

    void badValueSaysSoOnce()
    {
        qputenv("DASHBOARD_ALLOW_BLANKING", "on");
        // Has to be set up before the call that warns. QtTest fails the test if the exact message
        // does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             "dashboard: DASHBOARD_ALLOW_BLANKING=on is neither 1 (let the desktop blank the screen) "
                             "nor 0; keeping the screen on while the dashboard is shown");
        QVERIFY(!allowBlankingFromEnvironment());
        qunsetenv("DASHBOARD_ALLOW_BLANKING");
        QVERIFY(!allowBlankingFromEnvironment());
    }

    // steps: s show, f full screen, x maximized, n normal, m minimized,
    // c hidden (closed); calls: the holds and releases, the destructor's
    // last.
    void follows_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("calls");
        QTest::newRow("never shown") << "" << "";
        QTest::newRow("shown, then gone") << "s" << "hr";
        QTest::newRow("shown and hidden") << "sc" << "hr";
        QTest::newRow("shown again") << "scs" << "hrhr";
        // s gives h, m gives r, n gives h, m gives r, n gives h, and the destructor adds the last
        // r: hrhrhr.
        QTest::newRow("minimized and back") << "smnmn" << "hrhrhr";
        QTest::newRow("minimized, then gone") << "sm" << "hr";
        QTest::newRow("full screen, maximized, normal: still one hold") << "sfxn" << "hr";
        QTest::newRow("hidden twice") << "scc" << "hr";
    }
    void follows()
    {
        QFETCH(QString, steps);
        QFETCH(QString, calls);
        QString made;
        {
            // The block ends before the comparison so that the destructor's release is in the
            // record. keep is declared after window and so is destroyed first, while the window it
            // refers to still exists.
            QWindow window;
            window.resize(320, 100);
            KeepScreenOn keep(window, std::make_unique<FakeHold>(made));
            for (const QChar step : steps)
                act(window, step);
        }
        QCOMPARE(made, calls);
    }

    void shownAlready()
    {
        QString made;
        QWindow window;
        window.resize(320, 100);
        window.show();
        // No events are processed between here and the checks, so the constructor itself has to
        // see that the window is visible and take the hold.
        KeepScreenOn keep(window, std::make_unique<FakeHold>(made));
        QVERIFY(keep.holding());
        QCOMPARE(made, QStringLiteral("h"));
    }

    void nothingWithoutADesktop()
    {
        QWindow window;
        window.show();
        QVERIFY(!keepScreenOn(&window)); // offscreen: nothing asked, nothing said
    }
};

// QWindow needs a QGuiApplication, which this macro creates before the slots run; the APPLESS form
// would not.
QTEST_MAIN(TestKeepScreenOn)
#include "test_keepscreenon.moc"
