/*
 * Builds the real form in a QMainWindow and checks it from outside: its widgets and their
 * settings, the button wiring, the way readings reach the dials, and the starting of the worker
 * threads r, t and e. Every test function and data row gets a new fake pin log, window and form,
 * which init makes and cleanup takes down in a fixed order. The workers run from setupUi on and
 * their readings wait in the main thread's event queue, so a test that checks values must not let
 * events run first. The threading tests instead record on the worker threads and join them before
 * reading the records.
 */
#include "fake_gpio.h"
#include "ui/ui_mainwindow.h"
#include "lamp/gpioctl.h"
#include "sensors/speedsensor.h"

#include <QDial>
#include <QLCDNumber>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <map>
#include <memory>
#include <unistd.h>

namespace {

// The names of this process's worker threads, oldest first: the kernel
// numbers threads in the order they are made.
QStringList workerThreadsByAge()
{
    // Keyed by number, not by text: sorted as strings, thread 10000 would come before 9999 and the
    // ages would be wrong.
    std::map<int, QString> byTid;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // A thread can end between the listing and the open; its file is then gone and it is left
        // out.
        if (comm.open(QIODevice::ReadOnly))
            byTid[tid.toInt()] = QString::fromUtf8(comm.readAll()).trimmed();
    }
    QStringList names;
    // The main thread and any helper threads of Qt are listed here too, so only the form's own
    // workers are kept. The kernel cuts thread names to 15 characters, which these fit.
    for (const auto &t : byTid)
        if (t.second.startsWith(QLatin1String("SpeedSensor")) || t.second == QLatin1String("gpioctl"))
            names << t.second;
    return names;
}

} // namespace

// QtTest calls init and cleanup around each test function and each data row, so a test may stop
// workers or cut connections without harm to the next one.
class TestForm : public QObject
{
    Q_OBJECT

    std::unique_ptr<GpioLog> gpio;
    // Members are destroyed in reverse order, so even without cleanup the form would go before the
    // window and the log last.
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<Ui_MainWindow> ui;

    template <typename T> T *child(const char *name)
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

private slots:
    void init()
    {
        // The form's blinker talks to a fake: no test here touches a board.
        gpio = std::make_unique<GpioLog>();
        // This has to come before setupUi, which already starts the blinker thread; set later, the
        // thread could open its pin through the default opener.
        gpioctl::setDefaultOpener(gpio->opener());
        window = std::make_unique<QMainWindow>();
        ui = std::make_unique<Ui_MainWindow>();
        ui->setupUi(window.get());
    }
    void cleanup()
    {
        // The form goes first, while the widgets it points to still exist. The log goes last,
        // after everything that might still call into it, and the default opener is cleared before
        // that so that it does not outlive the log.
        ui.reset();
        window.reset();
        gpioctl::setDefaultOpener({});
        gpio.reset();
    }

    // Checked before any event is processed: queued readings are still waiting.
    void initialState()
    {
        QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
        QCOMPARE(window->size(), QSize(1280, 400));
        QCOMPARE(window->minimumSize(), QSize(0, 0));
        QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(window->windowFlags(), Qt::Window | Qt::FramelessWindowHint);
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("MainWindow"));

        // Drawn as display(0) draws it: a blank readout holds 0 as well.
        QCOMPARE(ui->lcdNumber->intValue(), 0);
        // The picture is taken before display(0) is called, since intValue() alone cannot tell a
        // blank readout from a drawn zero. Equal pictures show that the zero was already on
        // screen.
        const QImage readout = ui->lcdNumber->grab().toImage();
        ui->lcdNumber->display(0);
        QCOMPARE(ui->lcdNumber->grab().toImage(), readout);
        // These are the values setupUi leaves, not readings: 500 and 1000 could not stand here if
        // the workers' first readings had been delivered.
        QCOMPARE(ui->dial->value(), 0);
        QCOMPARE(ui->dial_2->value(), 500);
        QCOMPARE(ui->dial_3->value(), 1000);
        QCOMPARE(ui->pushButton->text(), QStringLiteral("启动"));
        QCOMPARE(ui->pushButton_2->text(), QStringLiteral("关闭"));
        QVERIFY(ui->r->isRunning());
        QVERIFY(ui->t->isRunning());
        QVERIFY(ui->e->isRunning());
    }

    // The geometry is relative to the central widget, which widgets() checks to be the parent.
    void widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("dial") << "dial" << "QDial" << QRect(30, 40, 171, 171);
        QTest::newRow("dial_2") << "dial_2" << "QDial" << QRect(480, 30, 171, 191);
        QTest::newRow("dial_3") << "dial_3" << "QDial" << QRect(230, 170, 231, 211);
        QTest::newRow("lcdNumber") << "lcdNumber" << "QLCDNumber" << QRect(770, 120, 251, 101);
        QTest::newRow("pushButton") << "pushButton" << "QPushButton" << QRect(1120, 130, 89, 25);
        QTest::newRow("pushButton_2") << "pushButton_2" << "QPushButton" << QRect(1120, 180, 89, 25);
    }
    void widgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QRect, geometry);
        QWidget *w = window->findChild<QWidget *>(name);
        QVERIFY(w);
        // The lookup by QWidget accepts any widget of that name, so the exact class is compared
        // separately; a subclass with its own meta-object would fail here.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
        QCOMPARE(w->parentWidget(), window->centralWidget());
        QCOMPARE(w->geometry(), geometry);
    }

    void structure()
    {
        QCOMPARE(window->centralWidget(), ui->centralwidget);
        QCOMPARE(ui->centralwidget->objectName(), QStringLiteral("centralwidget"));
        QCOMPARE(window->menuBar(), ui->menubar);
        QCOMPARE(ui->menubar->objectName(), QStringLiteral("menubar"));
        QVERIFY(ui->menubar->actions().isEmpty());
        QCOMPARE(window->statusBar(), ui->statusbar);
        QCOMPARE(ui->statusbar->objectName(), QStringLiteral("statusbar"));
        // Creation order decides stacking.
        const QStringList order{QStringLiteral("dial"), QStringLiteral("dial_2"), QStringLiteral("dial_3"),
                                QStringLiteral("lcdNumber"), QStringLiteral("pushButton"),
                                QStringLiteral("pushButton_2")};
        QStringList seen;
        // children() also holds objects that are not widgets, such as a layout, so those are
        // passed over. Comparing whole lists makes an extra or missing widget fail as well as a
        // swapped pair.
        for (QObject *o : ui->centralwidget->children())
            if (o->isWidgetType())
                seen << o->objectName();
        QCOMPARE(seen, order);
    }

    void settings()
    {
        // Wrapping is what makes an over-range reading turn the dial on instead of stopping at its
        // maximum; the last rows of routing_data depend on it and on the ranges below.
        for (QDial *d : {ui->dial, ui->dial_2, ui->dial_3})
            QVERIFY2(d->wrapping(), qPrintable(d->objectName()));
        QCOMPARE(ui->dial->minimum(), 0);
        QCOMPARE(ui->dial->maximum(), 99);
        QCOMPARE(ui->dial_2->minimum(), 0);
        QCOMPARE(ui->dial_2->maximum(), 999);
        QCOMPARE(ui->dial_2->orientation(), Qt::Horizontal);

        QDial *d3 = ui->dial_3;
        QVERIFY(d3->isEnabled());
        QCOMPARE(d3->font().pointSize(), 20);
        QVERIFY(!d3->hasMouseTracking());
        QVERIFY(!d3->hasTabletTracking());
        QCOMPARE(d3->focusPolicy(), Qt::WheelFocus);
        QVERIFY(!d3->acceptDrops());
        QCOMPARE(d3->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(d3->inputMethodHints(), Qt::ImhNone);
        QCOMPARE(d3->minimum(), 0);
        QCOMPARE(d3->maximum(), 5000);
        // With tracking on, the slider position and the value move together, so this agrees with
        // the 1000 that initialState reads.
        QCOMPARE(d3->sliderPosition(), 1000);
        QVERIFY(d3->hasTracking());
        QVERIFY(!d3->invertedAppearance());
        QVERIFY(!d3->invertedControls());
        QCOMPARE(d3->notchTarget(), 100.0);
        QVERIFY(d3->notchesVisible());

        QLCDNumber *lcd = ui->lcdNumber;
        // A QLCDNumber has a raised box frame unless told otherwise, so the frame checks show that
        // the form really takes it away.
        QCOMPARE(lcd->frameShape(), QFrame::NoFrame);
        QCOMPARE(lcd->frameShadow(), QFrame::Plain);
        QCOMPARE(lcd->lineWidth(), 0);
        QCOMPARE(lcd->midLineWidth(), 0);
        QVERIFY(lcd->smallDecimalPoint());
        QCOMPARE(lcd->digitCount(), 5);
        QCOMPARE(lcd->segmentStyle(), QLCDNumber::Outline);
    }

    // Clicking Close closes the window; Close is wired to the window's close
    // and nothing else, Start to the form's start and nothing else.
    void buttons()
    {
        // The offscreen platform cannot pass size hints on; harmless here.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        // The window must be on screen before the click, or the later check that it is hidden
        // would prove nothing. The expected warning is registered before show(), because QtTest
        // fails a test whose expected message never comes.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(ui->pushButton_2, Qt::LeftButton);
        QVERIFY(!window->isVisible());

        // disconnect() returns true only if it removed something, so this proves that the
        // connection existed. The wildcard call after it then returns false only if no other
        // receiver was left; in the opposite order it would remove the connection under test.
        QVERIFY(disconnect(ui->pushButton_2, &QPushButton::clicked, window.get(), &QMainWindow::close));
        QVERIFY(!disconnect(ui->pushButton_2, &QPushButton::clicked, nullptr, nullptr));
        QVERIFY(disconnect(ui->pushButton, &QPushButton::clicked, ui.get(), &Ui_MainWindow::start));
        QVERIFY(!disconnect(ui->pushButton, &QPushButton::clicked, nullptr, nullptr));
    }

    void routing_data()
    {
        QTest::addColumn<QString>("sensor1");
        QTest::addColumn<QString>("sensor2");
        QTest::addColumn<int>("dial");
        QTest::addColumn<int>("dial2");
        QTest::addColumn<int>("lcd");
        QTest::addColumn<int>("dial3");
        // dial and dial_2 take their sensor's number, the readout shows sensor2 unchanged, and
        // dial_3 gets ten times sensor2: 120 gives 1200.
        QTest::newRow("zero") << "0" << "0" << 0 << 0 << 0 << 0;
        QTest::newRow("mid") << "37" << "120" << 37 << 120 << 120 << 1200;
        QTest::newRow("dial_3 at its max") << "99" << "500" << 99 << 500 << 500 << 5000;
        // A wrapping QDial keeps a value inside its range and reduces others modulo maximum minus
        // minimum. 501 * 10 = 5010 and 5010 % 5000 = 10, while the 5000 of the row before is in
        // range and stays.
        QTest::newRow("dial_3 second turn") << "1" << "501" << 1 << 501 << 501 << 10;
        QTest::newRow("dial_3 second turn high") << "50" << "999" << 50 << 999 << 999 << 4990;
        // The divisor is the span, not the number of values: 100 % 99 = 1 on dial, 1000 % 999 = 1
        // on dial_2 and 10000 % 5000 = 0 on dial_3. The readout has five digits and shows 1000 in
        // full.
        QTest::newRow("largest readings wrap") << "100" << "1000" << 1 << 1 << 1000 << 0;
    }
    void routing()
    {
        QFETCH(QString, sensor1);
        QFETCH(QString, sensor2);
        // The slots are called directly and no events run before the checks, so queued readings
        // from the live workers cannot overwrite the values.
        ui->SpeedSensor1(sensor1);
        ui->speedsensor2(sensor2);
        QTEST(ui->dial->value(), "dial");
        QTEST(ui->dial_2->value(), "dial2");
        QTEST(ui->lcdNumber->intValue(), "lcd");
        QTEST(ui->dial_3->value(), "dial3");
    }

    // setupUi, and Start once the workers have ended, start r, t and e in
    // that order.
    void startOrder()
    {
        const QStringList order{QStringLiteral("SpeedSensor1"), QStringLiteral("SpeedSensor2"),
                                QStringLiteral("gpioctl")};
        // A thread takes its name once it runs.
        QTRY_COMPARE(workerThreadsByAge(), order);

        QMutex mutex;
        std::map<int, QString> started; // by thread id
        // The three pointers have different types, and a braced list needs one, hence the casts to
        // the common base.
        for (QThread *w : {static_cast<QThread *>(ui->r), static_cast<QThread *>(ui->t),
                           static_cast<QThread *>(ui->e)}) {
            // Each worker is joined first, because start() on a running QThread does nothing and
            // the click would then make no new thread.
            static_cast<Worker *>(w)->stopAndWait();
            // started is emitted on the new thread, and the direct connection keeps the slot
            // there, so gettid() gives the worker's id and not the main thread's. Up to three
            // threads write the map, hence the mutex.
            connect(w, &QThread::started, w, [&, w] {
                QMutexLocker lock(&mutex);
                started[gettid()] = QString::fromLatin1(w->metaObject()->className());
            }, Qt::DirectConnection);
        }
        QTest::mouseClick(ui->pushButton, Qt::LeftButton);
        // Stopped for good, each new thread ends at once.
        for (QThread *w : {static_cast<QThread *>(ui->r), static_cast<QThread *>(ui->t),
                           static_cast<QThread *>(ui->e)})
            QVERIFY(w->wait(5000));
        QStringList restarted;
        // All three threads are joined by now, so the map is read without the lock. A worker that
        // was not started again would be missing from it and fail the comparison.
        for (const auto &t : started)
            restarted << t.second;
        QCOMPARE(restarted, order);
    }

    // Start while running makes no new thread and does not reset a ramp.
    void startWhileRunning()
    {
        QSignalSpy started1(ui->r, &QThread::started);
        QSignalSpy started2(ui->t, &QThread::started);
        QSignalSpy finished1(ui->r, &QThread::finished);
        QSignalSpy finished2(ui->t, &QThread::finished);
        QSignalSpy started3(ui->e, &QThread::started);
        QSignalSpy finished3(ui->e, &QThread::finished);
        // Counted on r's thread and polled from the main thread while r still runs, so it has to
        // be atomic.
        QAtomicInt readings1;
        QVector<int> seen; // written on t's thread, read after joining it
        connect(ui->r, &SpeedSensor::sinOut, ui->r, [&] { readings1.ref(); }, Qt::DirectConnection);
        connect(ui->t, &SpeedSensor::sinOut, ui->t, [&](const QString &s) { seen << s.toInt(); },
                Qt::DirectConnection);
        // A thread announces its start before its first reading.
        QTRY_VERIFY(readings1.loadAcquire() > 0);
        QTRY_VERIFY(ui->t->isRunning());
        QTRY_VERIFY(gpio->whats().contains(QStringLiteral("high 40")));
        QTest::qWait(20);
        // The starts made by setupUi must not be counted. The waits above let them be announced
        // first, so whatever the spies hold after this comes from the clicks.
        started1.clear();
        started2.clear();
        started3.clear();

        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(ui->pushButton, Qt::LeftButton);
            QTest::qWait(50);
        }
        // With the 50 ms after each click this leaves a wrongly started or ended thread time to
        // show itself.
        QTest::qWait(100);
        QCOMPARE(started1.count(), 0);
        QCOMPARE(started2.count(), 0);
        QCOMPARE(finished1.count(), 0);
        QCOMPARE(finished2.count(), 0);
        QCOMPARE(started3.count(), 0);
        QCOMPARE(finished3.count(), 0);
        QVERIFY(ui->r->isRunning());
        QVERIFY(ui->t->isRunning());
        QVERIFY(ui->e->isRunning());
        // One open and one configuration in the whole log mean that the clicks did not send the
        // blinker through its setup again.
        QCOMPARE(gpio->whats().count(QStringLiteral("open")), 1);
        QCOMPARE(gpio->whats().count(QStringLiteral("output 40")), 1);
        ui->r->stopAndWait(); // the recorders must not outlive this scope
        ui->t->stopAndWait();

        // With few readings the loop below would pass without having proved much.
        QVERIFY(seen.size() > 10);
        for (int i = 1; i < seen.size(); ++i) {
            // 7 -> 8, 8 -> 7 and 0 -> 0 pass; 57 -> 0, as a ramp reset by a click would give,
            // fails.
            const int a = seen[i - 1], b = seen[i];
            // A ramp only ever moves by one, or starts over from 0.
            QVERIFY2(std::abs(b - a) == 1 || (a == 0 && b == 0),
                     qPrintable(QStringLiteral("jump %1 -> %2").arg(a).arg(b)));
        }
    }
};

// The widgets need a QApplication, which this macro makes; the moc include after it is needed
// because the Q_OBJECT class lives in a source file.
QTEST_MAIN(TestForm)
#include "test_form.moc"
