#include "app/quitonsignal.h"

#include <QtTest>

#include <pthread.h>

namespace {

volatile sig_atomic_t g_consoleCalls = 0;

void consoleHandler(int)
{
    g_consoleCalls = g_consoleCalls + 1;
}

sigset_t currentMask()
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

} // namespace

class TestQuitOnSignal : public QObject
{
    Q_OBJECT

private slots:
    // A stop signal that comes before the loop runs waits for it and then
    // ends it with 0; a second one during the way out is dropped. After
    // that the handler a console back end installed is still there, and
    // the mask is the one found at the start. The signals go to this
    // thread alone: the test library's threads predate the block.
    void stopBeforeTheLoop_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void stopBeforeTheLoop()
    {
        QFETCH(int, sig);
        struct sigaction console = {}, previous = {}, after = {};
        console.sa_handler = consoleHandler;
        sigemptyset(&console.sa_mask);
        QCOMPARE(sigaction(sig, &console, &previous), 0);
        const sigset_t maskBefore = currentMask();
        {
            const StopSignalBlock block;
            QuitOnSignal quit;
            QCOMPARE(pthread_kill(pthread_self(), sig), 0);
            QCOMPARE(QCoreApplication::exec(), 0);
            QCOMPARE(pthread_kill(pthread_self(), sig), 0); // pending when the block goes
        }
        QCOMPARE(sigaction(sig, &previous, &after), 0);
        QVERIFY(after.sa_handler == consoleHandler);
        QCOMPARE(int(g_consoleCalls), 0);
        const sigset_t maskAfter = currentMask();
        for (int s : {SIGTERM, SIGINT})
            QCOMPARE(sigismember(&maskAfter, s), sigismember(&maskBefore, s));
    }
};

QTEST_GUILESS_MAIN(TestQuitOnSignal)
#include "test_quitonsignal.moc"
