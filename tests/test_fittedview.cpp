#include "app/quitonsignal.h"
#include "frozendashboard.h"
#include "fit/fittedform.h"
#include "fit/fittedview.h"
#include "fit/movingparts.h"
#include "manualclock.h"
#include "ui/framepacer.h"
#include "fit/showonscreen.h"
#include "sensors/readingtext.h"

#include <QDial>
#include <QGraphicsScene>
#include <QStyleOptionGraphicsItem>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <memory>
#include <pthread.h>

Q_DECLARE_METATYPE(Rotation)

namespace {

// Counts paint events of one widget and remembers a value at the last one.
class PaintCounter : public QObject
{
public:
    PaintCounter(QWidget *widget, std::function<int()> value = {}) : m_value(std::move(value))
    {
        widget->installEventFilter(this);
    }

    int paints = 0;
    int lastValue = -1;
    QRegion region; // of all paints

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent *>(event)->region();
            if (m_value)
                lastValue = m_value();
        }
        return false;
    }

private:
    std::function<int()> m_value;
};

// The platform windows in the order they were made.
class WindowCreation : public QObject
{
public:
    WindowCreation() { qApp->installEventFilter(this); }
    ~WindowCreation() override { qApp->removeEventFilter(this); }

    QVector<QWindow *> order;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's widget is told as well; the window comes first.
        if (watched->isWindowType() && event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
            order << static_cast<QWindow *>(watched);
        return false;
    }
};

bool near(QRgb a, QRgb b)
{
    const int tolerance = 24;
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Ends the event loop with 1 if nothing else ends it first.
class Watchdog
{
public:
    Watchdog()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        m_timer.start(20000);
    }

private:
    QTimer m_timer;
};

// The screens the dashboard is fitted to, each with the turn asked for.
void screenRows(const std::function<void(const char *, QSize, Rotation)> &row)
{
    row("400x1280 portrait bar", QSize(400, 1280), Rotation::Auto);
    row("400x1280, 270", QSize(400, 1280), Rotation::Deg270);
    row("720x1280", QSize(720, 1280), Rotation::Auto);
    row("800x480", QSize(800, 480), Rotation::Auto);
    row("1920x1080", QSize(1920, 1080), Rotation::Auto);
    row("1920x480", QSize(1920, 480), Rotation::Auto);
    row("1280x400, 180", QSize(1280, 400), Rotation::Deg180);
    row("1280x400, 90", QSize(1280, 400), Rotation::Deg90);
    // Turned at 1.5, the widgets' edges fall on half pixels; at 0.3125,
    // the only other turned scale, they happen to round outward either way.
    row("1080x1920", QSize(1080, 1920), Rotation::Auto);
}

} // namespace

// The dashboard shown through the view that fits it to a screen: the
// picture, input by mouse, touch and keys, Close and a stop signal ending
// the event loop, and frame pacing.
class TestFittedView : public QObject
{
    Q_OBJECT

    QImage reference; // the unfitted window
    // A touchscreen, whichever class the toolkit has for one.
    decltype(QTest::createTouchDevice()) touchScreen = nullptr;
    std::unique_ptr<FrozenDashboard> dashboard;
    std::unique_ptr<FittedView> view;
    ManualClock *clock = nullptr; // the form's pacer's, once pacedByHand

    void makeView(QSize screen, Rotation asked)
    {
        dashboard = std::make_unique<FrozenDashboard>(QStringLiteral("40"), QStringLiteral("620"));
        // The offscreen platform cannot pass size hints on, which the form
        // does when the proxy shows it and again when its layout first
        // settles, as a window of its own would; harmless.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        view = std::make_unique<FittedView>(&dashboard->window, fitToScreen(screen, dashboard->window.size(), asked));
    }

    void showView(QSize screen, Rotation asked)
    {
        makeView(screen, asked);
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The window may be exposed at once: the form's layout settles
        // from a posted event.
        settle();
        QCOMPARE(view->viewport()->size(), screen);
    }

    // Where a widget's centre is drawn on the screen.
    QPoint drawnCentre(const QWidget *w) const { return drawnCentre(w, view->fit()); }
    QPoint drawnCentre(const QWidget *w, const ScreenFit &fit) const
    {
        const QPointF inForm = QPointF(w->mapTo(&dashboard->window, QPoint(0, 0))) + QPointF(w->width(), w->height()) / 2;
        return fit.transform.map(inForm).toPoint();
    }

    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The form's pacer on a clock the test advances, with nothing held.
    void pacedByHand()
    {
        QCOMPARE(dashboard->window.findChildren<FramePacer *>().size(), 1);
        delete dashboard->window.findChild<FramePacer *>();
        clock = new ManualClock;
        new FramePacer(&dashboard->window, clock);
        // The pacer gone may have held a request back, which this one
        // passes on.
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&dashboard->window, &request);
        paintUntilIdle();
    }

    // How the screen differs from a whole repaint of the view; nothing
    // when it does not (unscaled, pixel for pixel).
    QString differenceFromWholeRepaint() const
    {
        const QImage shown = view->screen()->grabWindow(view->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != whole.size())
            return QStringLiteral("the screen is not the view's size");
        const bool exact = view->fit().scale == 1.0;
        int differing = 0;
        QPoint first;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (!(exact ? shown.pixel(x, y) == whole.pixel(x, y) : near(shown.pixel(x, y), whole.pixel(x, y)))
                    && differing++ == 0)
                    first = QPoint(x, y);
        if (differing == 0)
            return QString();
        return QStringLiteral("%1 pixels differ, the first at %2,%3").arg(differing).arg(first.x()).arg(first.y());
    }

    // Ticks until a tick finds nothing held back.
    void paintUntilIdle()
    {
        settle();
        for (int i = 0; i < 10 && clock->isActive(); ++i) {
            clock->advance();
            settle();
        }
    }

private slots:
    void initTestCase()
    {
        FrozenDashboard unfitted(QStringLiteral("40"), QStringLiteral("620"));
        reference = unfitted.picture().convertToFormat(QImage::Format_RGB32);
        touchScreen = QTest::createTouchDevice();
    }

    void cleanup()
    {
        clock = nullptr;
        view.reset();
        dashboard.reset();
        qunsetenv("DASHBOARD_ROTATION");
    }

    // Under a window system, here the offscreen one, the window is shown
    // as it is, whatever turn is asked for.
    void windowSystemShowsTheWindowItself()
    {
        dashboard = std::make_unique<FrozenDashboard>(QStringLiteral("40"), QStringLiteral("620"));
        qputenv("DASHBOARD_ROTATION", "90");
        // The offscreen platform cannot pass size hints on; harmless.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        view = showOnScreen(dashboard->window);
        QVERIFY(!view);
        QVERIFY(QTest::qWaitForWindowExposed(&dashboard->window));
        QCOMPARE(dashboard->window.windowHandle()->geometry().size(), QSize(1280, 400));
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        settle();
    }

    // Upright, scaled and centred: each dial's middle is drawn where the
    // fit puts it, in its own colour, and turned at scale 1 every pixel is
    // where it belongs; the bands around the form have the form's
    // background and nothing else, no frame or scroll bar. The form itself
    // keeps its size.
    void picture_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Rotation>("asked");
        screenRows([](const char *name, QSize screen, Rotation asked) { QTest::newRow(name) << screen << asked; });
    }
    void picture()
    {
        QFETCH(QSize, screen);
        QFETCH(Rotation, asked);
        showView(screen, asked);
        QCOMPARE(dashboard->window.size(), QSize(1280, 400));
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), screen);

        const Ui_MainWindow &ui = dashboard->ui;
        for (const QWidget *probe : QVector<const QWidget *>{ui.dial, ui.dial_2, ui.dial_3}) {
            const QPoint inForm = probe->geometry().center();
            const QPoint onScreen = drawnCentre(probe);
            QVERIFY2(near(shown.pixel(onScreen), reference.pixel(inForm)),
                     qPrintable(QStringLiteral("%1 drawn at %2,%3 shows #%4, not #%5")
                                    .arg(probe->objectName()).arg(onScreen.x()).arg(onScreen.y())
                                    .arg(shown.pixel(onScreen), 6, 16).arg(reference.pixel(inForm), 6, 16)));
        }

        // Turned at scale 1 the picture is the window's own, pixel for
        // pixel (the first dial is left out: the view has focused it).
        if (view->fit().scale == 1.0) {
            for (const QWidget *w : QVector<const QWidget *>{ui.dial_2, ui.dial_3, ui.lcdNumber, ui.pushButton, ui.pushButton_2}) {
                const QRect r = w->geometry().adjusted(-3, -3, 3, 3);
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    for (int x = r.left(); x <= r.right(); ++x) {
                        const QPointF centre = view->fit().transform.map(QPointF(x + 0.5, y + 0.5));
                        const QPoint onScreen(qFloor(centre.x()), qFloor(centre.y()));
                        if (shown.pixel(onScreen) != reference.pixel(x, y))
                            QFAIL(qPrintable(QStringLiteral("the window's %1,%2 differs at %3,%4 on the screen")
                                                 .arg(x).arg(y).arg(onScreen.x()).arg(onScreen.y())));
                    }
                }
            }
        }

        const QRgb background = dashboard->window.palette().color(QPalette::Window).rgb();
        const QRect target = view->fit().target.toAlignedRect();
        const QRect whole(QPoint(), screen);
        for (const QPoint &corner : {whole.topLeft(), whole.topRight(), whole.bottomLeft(), whole.bottomRight()}) {
            if (!target.contains(corner))
                QCOMPARE(shown.pixel(corner), background);
        }
    }

    // Each frame repaints only what changed, and turned forms go through
    // an upright picture first: what reaches the screen after a change is
    // still what a whole repaint draws.
    void repaintsOnlyWhatChanged_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Rotation>("asked");
        QTest::addColumn<bool>("hideStart");
        screenRows([](const char *name, QSize screen, Rotation asked) {
            QTest::newRow(name) << screen << asked << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, Start hidden").arg(QLatin1String(name)))) << screen << asked << true;
        });
    }
    void repaintsOnlyWhatChanged()
    {
        QFETCH(QSize, screen);
        QFETCH(Rotation, asked);
        QFETCH(bool, hideStart);
        showView(screen, asked);
        pacedByHand();
        PaintCounter screenPaints(view->viewport());
        // Several frames one after another: each draws over the last, the
        // dials' handles moving far, near and by less than a pixel, the
        // readout's digits in some places and not in others.
        QVector<std::pair<int, int>> readings{{77, 123}, {3, 999}, {4, 993}, {60, 7}};
        // And a step of dial_2 whose handle stays within the same pixels.
        const auto handleAt = [&](int v) {
            dashboard->ui.dial_2->setValue(v);
            const std::optional<MovingParts> parts = movingPartsOf(dashboard->ui.dial_2);
            return parts ? parts->rects : QVector<QRect>();
        };
        for (int v = 100; v < 999; ++v) {
            if (!handleAt(v).isEmpty() && handleAt(v) == handleAt(v + 1)) {
                readings << std::make_pair(60, v) << std::make_pair(60, v + 1);
                break;
            }
        }
        QCOMPARE(readings.size(), 6);
        dashboard->ui.dial_2->setValue(7);
        for (const auto &reading : readings) {
            dashboard->ui.SpeedSensor1(readingText(reading.first));
            dashboard->ui.speedsensor2(readingText(reading.second));
            paintUntilIdle();
        }
        // A dial and the readout in other colours: all of them drawn anew.
        for (QWidget *w : {static_cast<QWidget *>(dashboard->ui.dial_2), static_cast<QWidget *>(dashboard->ui.lcdNumber)}) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Button, QColor(20, 120, 200));
            palette.setColor(QPalette::Light, QColor(250, 90, 40));
            w->setPalette(palette);
        }
        paintUntilIdle();
        // A button held down, which tells nothing of what moved in it.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, drawnCentre(dashboard->ui.pushButton_2));
        paintUntilIdle();
        // A widget gone shows the form's background where it was, which
        // is no widget's to draw.
        if (hideStart) {
            dashboard->ui.pushButton->hide();
            paintUntilIdle();
        }
        QVERIFY(screenPaints.paints > 0);
        QVERIFY(!(QRegion(QRect(QPoint(), screen)) - screenPaints.region).isEmpty()); // not all of it
        const QString differs = differenceFromWholeRepaint();
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // A text set by the program repaints its widget with update() alone,
    // no event reaching it: the screen still shows the new text, also of a
    // widget inside another.
    void repaintsTextSetByTheProgram_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Rotation>("asked");
        QTest::addColumn<QString>("change");
        screenRows([](const char *name, QSize screen, Rotation asked) {
            for (const char *change : {"Start's text", "status message", "label in the status bar"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(change))))
                    << screen << asked << QString::fromLatin1(change);
        });
    }
    void repaintsTextSetByTheProgram()
    {
        QFETCH(QSize, screen);
        QFETCH(Rotation, asked);
        QFETCH(QString, change);
        showView(screen, asked);
        QLabel *label = nullptr;
        if (change.startsWith(QLatin1String("label"))) {
            // The status bar's new size hint reaches the proxy, which
            // passes it on: harmless.
            QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
            label = new QLabel(QStringLiteral("Sensor 1"));
            // Of a fixed size, a new text tells not even its parent.
            label->setFixedSize(label->sizeHint() + QSize(120, 0));
            dashboard->ui.statusbar->addPermanentWidget(label);
        }
        pacedByHand();
        if (label)
            label->setText(QStringLiteral("Sensor 1 at 40"));
        else if (change.startsWith(QLatin1String("status")))
            dashboard->ui.statusbar->showMessage(QStringLiteral("Sensor 2 at 620"));
        else
            dashboard->ui.pushButton->setText(QStringLiteral("Go again"));
        paintUntilIdle();
        const QString differs = differenceFromWholeRepaint();
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // A backing store that clears what it repaints (eglfs's) has only
    // what the form asks for drawn again: after a reading, the parts that
    // moved, not the scene's one rectangle around the changed widgets,
    // whose background and dial bodies stay as they were; and all of
    // what it asks for is drawn as a whole repaint draws it, on a device
    // of X11's pixels and on one of OpenGL's, as eglfs's backing store is.
    void repaintOnAClearedDevice_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("ARGB32, premultiplied") << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("RGBA8888") << QImage::Format_RGBA8888;
    }
    void repaintOnAClearedDevice()
    {
        QFETCH(QImage::Format, format);
        dashboard = std::make_unique<FrozenDashboard>(QStringLiteral("40"), QStringLiteral("620"));
        // As in makeView: the proxy passes the form's size hints on.
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
        const QSize screen(400, 1280);
        const ScreenFit fit = fitToScreen(screen, dashboard->window.size(), Rotation::Auto);
        QGraphicsScene scene;
        auto *form = new FittedForm(fit);
        form->setWidget(&dashboard->window);
        scene.addItem(form);
        // Painted as the scene paints it, with the part it asks for.
        const auto paintForm = [&](QImage &on, const QRect &part) {
            QStyleOptionGraphicsItem option;
            option.exposedRect = part;
            QPainter p(&on);
            p.setTransform(fit.transform);
            form->paint(&p, &option, nullptr);
        };
        const Ui_MainWindow &ui = dashboard->ui;
        const auto inForm = [&](const QWidget *w) { return QRect(w->mapTo(&dashboard->window, QPoint()), w->size()); };
        QImage shown(screen, format);
        shown.fill(Qt::transparent);
        paintForm(shown, dashboard->window.rect());

        dashboard->ui.SpeedSensor1(readingText(77));
        dashboard->ui.speedsensor2(readingText(123));
        settle();
        const QRect changed = inForm(ui.dial) | inForm(ui.lcdNumber);
        const QRegion asked = form->toRepaint();
        QVERIFY(!asked.isEmpty());
        // Between the first dial and the readout, below the second: no
        // widget's; and the middle of each dial, where no handle is.
        QVector<QPoint> unchanged{fit.transform.map(QPointF(inForm(ui.dial_2).left() + 20, inForm(ui.lcdNumber).bottom())).toPoint()};
        for (const QDial *d : {ui.dial, ui.dial_2, ui.dial_3})
            unchanged << drawnCentre(d, fit);
        for (const QPoint &p : unchanged)
            QVERIFY2(!asked.contains(p), qPrintable(QStringLiteral("%1,%2 repainted").arg(p.x()).arg(p.y())));

        {
            QPainter p(&shown);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : asked)
                p.fillRect(r, Qt::transparent);
        }
        form->setExposed(asked);
        paintForm(shown, changed);

        QImage whole(screen, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        paintForm(whole, dashboard->window.rect());
        form->setWidget(nullptr);
        int differing = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                differing += shown.pixel(x, y) != whole.pixel(x, y);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ from a whole repaint").arg(differing)));
    }

    // A click, a tap on a touchscreen, where Start is drawn starts and
    // leaves the dashboard up; where Close is drawn, it closes the form
    // and the view with it.
    void startAndClose_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Rotation>("asked");
        QTest::addColumn<bool>("touch");
        screenRows([](const char *name, QSize screen, Rotation asked) {
            QTest::newRow(qPrintable(QStringLiteral("%1, click").arg(QLatin1String(name)))) << screen << asked << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, touch").arg(QLatin1String(name)))) << screen << asked << true;
        });
    }
    void startAndClose()
    {
        QFETCH(QSize, screen);
        QFETCH(Rotation, asked);
        QFETCH(bool, touch);
        showView(screen, asked);
        QWidget *viewport = view->viewport();
        auto tap = [&](QPoint at) {
            if (touch) {
                // To the view's window: the test library finds no window
                // for the viewport, a child, and Qt then looks for one
                // under the point on the test's smaller screen.
                QTest::touchEvent(view.get(), touchScreen).press(0, at, viewport);
                QTest::touchEvent(view.get(), touchScreen).release(0, at, viewport);
            } else {
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
            }
        };
        QSignalSpy started(dashboard->ui.pushButton, &QPushButton::clicked);
        QSignalSpy closed(dashboard->ui.pushButton_2, &QPushButton::clicked);

        tap(drawnCentre(dashboard->ui.pushButton));
        QCOMPARE(started.count(), 1);
        QCOMPARE(closed.count(), 0);
        QVERIFY(view->isVisible());

        tap(drawnCentre(dashboard->ui.pushButton_2));
        QCOMPARE(closed.count(), 1);
        QVERIFY(dashboard->window.isHidden());
        QVERIFY(!view->isVisible());
        QCOMPARE(started.count(), 1);
    }

    // Keys typed on the screen reach the form: Tab walks its widgets from
    // the first, and Space on Close closes it.
    void keyboard()
    {
        showView(QSize(400, 1280), Rotation::Auto);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        // The first widget has focus, as in the window on its own.
        QVERIFY(dashboard->ui.dial->hasFocus());
        QWidget *close = dashboard->ui.pushButton_2;
        for (int tabs = 0; tabs < 8 && dashboard->window.focusWidget() != close; ++tabs)
            QTest::keyClick(view.get(), Qt::Key_Tab);
        QCOMPARE(dashboard->window.focusWidget(), close);
        QTest::keyClick(view.get(), Qt::Key_Space);
        QVERIFY(!view->isVisible());
    }

    // Close ends the event loop with 0, as without the view.
    void closeEndsTheLoop()
    {
        showView(QSize(800, 480), Rotation::Auto);
        QTimer::singleShot(0, view.get(), [this] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, drawnCentre(dashboard->ui.pushButton_2));
        });
        const Watchdog watchdog;
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // A stop signal ends the loop with 0 while the form is on screen, and
    // the teardown in main's order hands the form back to its owner before
    // the form's own end.
    void stopSignalEndsTheLoop()
    {
        const StopSignalBlock block;
        QuitOnSignal quit;
        showView(QSize(400, 1280), Rotation::Auto);
        QTimer::singleShot(0, [] { pthread_kill(pthread_self(), SIGTERM); });
        const Watchdog watchdog;
        QCOMPARE(QCoreApplication::exec(), 0);

        const QPointer<QMainWindow> form(&dashboard->window);
        view.reset();
        QVERIFY(form);
        QVERIFY(!dashboard->window.testAttribute(Qt::WA_DontShowOnScreen));
        dashboard.reset();
    }

    // eglfs makes the first platform window the full-screen one and sizes
    // it to the screen: that must be the view, never the form.
    void viewIsTheFirstWindow()
    {
        WindowCreation windows;
        makeView(QSize(800, 480), Rotation::Auto);
        QVERIFY(dashboard->window.windowHandle());
        QCOMPARE(windows.order, (QVector<QWindow *>{view->windowHandle(), dashboard->window.windowHandle()}));
    }

    // The form's pacer still holds its repaints to one a frame, and so the
    // view's: a burst applied reading by reading paints the screen at most
    // once between two ticks, and its last reading is drawn at the next.
    void paced()
    {
        showView(QSize(800, 480), Rotation::Auto);
        pacedByHand();
        QLCDNumber *lcd = dashboard->ui.lcdNumber;
        PaintCounter screenPaints(view->viewport());
        PaintCounter lcdPaints(lcd, [lcd] { return lcd->intValue(); });

        int paintsAtTick = 0;
        int frames = 0;
        for (int i = 0; i < 1000; ++i) {
            if (i > 0 && i % 97 == 0) {
                QVERIFY2(screenPaints.paints - paintsAtTick <= 1, "painted twice in one frame");
                paintsAtTick = screenPaints.paints;
                clock->advance();
                ++frames;
            }
            dashboard->ui.speedsensor2(readingText(i));
            settle();
        }
        QVERIFY2(screenPaints.paints - paintsAtTick <= 1, "painted twice in one frame");
        QVERIFY(screenPaints.paints >= frames); // the screen did change meanwhile
        clock->advance();
        settle();
        QCOMPARE(lcdPaints.lastValue, 999);
    }
};

QTEST_MAIN(TestFittedView)
#include "test_fittedview.moc"
