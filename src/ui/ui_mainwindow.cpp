/*
 * Builds the dashboard form and keeps it fed from worker threads. setupUi creates the widgets,
 * puts the frame pacer and picture caches on them, connects the signals and only then starts the
 * workers. A reading arrives as text in one of two slots on the GUI thread, is parsed there and
 * moves the dials and the readout. The worker pointers are shared by setupUi, start and the
 * destructor, so setupUi is for one call per object and must come before start.
 */
#include "ui/ui_mainwindow.h"

#include "dialcache/dialbodycache.h"
#include "readoutcache/readoutcache.h"
#include "ui/colourschemes.h"
#include "ui/framepacer.h"
#include "ui/readingcount.h"
#include "lamp/gpioctl.h"
#include "sensors/readingtext.h"
#include "sensors/speedsensor.h"

#include <QCoreApplication>
#include <QDial>
#include <QFont>
#include <QLCDNumber>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QStatusBar>

Ui_MainWindow::Ui_MainWindow() = default;

Ui_MainWindow::~Ui_MainWindow()
{
    // Ask all first so that their sleeps end together, then join each.
    const std::initializer_list<Worker *> workers{r, t, e};
    // The pointers are null until setupUi has run, so a form that was never set up passes both
    // loops and the deletes do nothing.
    for (Worker *w : workers)
        if (w)
            w->requestStop();
    for (Worker *w : workers)
        if (w)
            w->wait();
    // Readings still queued for this form are never delivered: Qt discards an object's pending
    // events when it is destroyed.
    delete r;
    delete t;
    delete e;
}

void Ui_MainWindow::setupUi(QMainWindow *MainWindow)
{
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QString::fromUtf8("MainWindow"));
    MainWindow->resize(1280, 400);
    // Readings come far faster than the screen can show them.
    new FramePacer(MainWindow);

    // The widgets belong to MainWindow through their parents, so the destructor leaves them alone.
    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QString::fromUtf8("centralwidget"));

    // The range stays at Qt's default of 0 to 99; setValue clamps anything outside it.
    dial = new QDial(centralwidget);
    dial->setGeometry(QRect(30, 40, 171, 171));
    dial->setPalette(schemePalette(dialScheme));
    dial->setAutoFillBackground(false);
    dial->setObjectName(QString::fromUtf8("dial"));

    dial_2 = new QDial(centralwidget);
    dial_2->setGeometry(QRect(480, 30, 171, 191));
    dial_2->setPalette(schemePalette(dial2Scheme));
    // Set before the value: under the default maximum of 99, the 500 would be clamped to 99.
    dial_2->setMaximum(999);
    dial_2->setValue(500);
    dial_2->setOrientation(Qt::Horizontal);
    dial_2->setObjectName(QString::fromUtf8("dial_2"));

    dial_3 = new QDial(centralwidget);
    dial_3->setEnabled(true);
    dial_3->setGeometry(QRect(230, 170, 231, 211));
    dial_3->setPalette(schemePalette(dial3Scheme));
    QFont font;
    font.setPointSize(20);
    dial_3->setFont(font);
    dial_3->setMouseTracking(false);
    dial_3->setTabletTracking(false);
    dial_3->setFocusPolicy(Qt::WheelFocus);
    dial_3->setAcceptDrops(false);
    dial_3->setLayoutDirection(Qt::RightToLeft);
    dial_3->setAutoFillBackground(false);
    dial_3->setStyleSheet(QString::fromUtf8("color: rgb(52, 101, 164);"));
    dial_3->setInputMethodHints(Qt::ImhNone);
    dial_3->setMaximum(5000);
    dial_3->setValue(1000);
    dial_3->setSliderPosition(1000);
    dial_3->setTracking(true);
    dial_3->setInvertedAppearance(false);
    dial_3->setInvertedControls(false);
    dial_3->setWrapping(false);
    dial_3->setNotchTarget(100.0);
    dial_3->setNotchesVisible(true);
    dial_3->setObjectName(QString::fromUtf8("dial_3"));

    lcdNumber = new QLCDNumber(centralwidget);
    lcdNumber->setGeometry(QRect(770, 120, 251, 101));
    lcdNumber->setPalette(schemePalette(lcdNumberScheme));
    lcdNumber->setAutoFillBackground(false);
    lcdNumber->setStyleSheet(QString::fromUtf8("color: rgb(46, 52, 54);"));
    lcdNumber->setFrameShape(QFrame::NoFrame);
    lcdNumber->setFrameShadow(QFrame::Plain);
    lcdNumber->setLineWidth(0);
    lcdNumber->setMidLineWidth(0);
    lcdNumber->setSmallDecimalPoint(true);
    lcdNumber->setDigitCount(5);
    lcdNumber->setSegmentStyle(QLCDNumber::Outline);
    lcdNumber->setObjectName(QString::fromUtf8("lcdNumber"));

    pushButton = new QPushButton(centralwidget);
    pushButton->setGeometry(QRect(1120, 130, 89, 25));
    pushButton->setObjectName(QString::fromUtf8("pushButton"));

    pushButton_2 = new QPushButton(centralwidget);
    pushButton_2->setGeometry(QRect(1120, 180, 89, 25));
    pushButton_2->setObjectName(QString::fromUtf8("pushButton_2"));

    MainWindow->setCentralWidget(centralwidget);

    menubar = new QMenuBar(MainWindow);
    menubar->setGeometry(QRect(0, 0, 1280, 28));
    menubar->setObjectName(QString::fromUtf8("menubar"));
    MainWindow->setMenuBar(menubar);

    statusbar = new QStatusBar(MainWindow);
    statusbar->setObjectName(QString::fromUtf8("statusbar"));
    MainWindow->setStatusBar(statusbar);

    // For dial_3 this replaces the setWrapping(false) above. With wrapping on, the scale runs the
    // full circle.
    dial->setWrapping(true);
    dial_2->setWrapping(true);
    dial_3->setWrapping(true);
    // Only the handle moves; the rest of each dial is painted from a picture.
    for (QDial *d : {dial, dial_2, dial_3})
        new DialBodyCache(d);
    // The readout is fed whole numbers only, so its digits can be pictures.
    new ReadoutCache(lcdNumber);

    retranslateUi(MainWindow);

    QObject::connect(pushButton_2, &QPushButton::clicked, MainWindow, &QMainWindow::close);
    // Looks for slots of MainWindow named on_objectName_signalName, so the object names must be
    // set by now. This form's own slots are connected by hand.
    QMetaObject::connectSlotsByName(MainWindow);

    // The leading :: is needed because inside this class SpeedSensor1 names the slot. The workers
    // get no parent, so the destructor has to delete them.
    r = new ::SpeedSensor1;
    t = new ::SpeedSensor2;
    // Queued: the slots touch widgets, which only the GUI thread may do.
    // Every reading is its own event, so none is merged or dropped.
    QObject::connect(r, &SpeedSensor::sinOut, this, &Ui_MainWindow::SpeedSensor1, Qt::QueuedConnection);
    QObject::connect(t, &SpeedSensor::sinOut, this, &Ui_MainWindow::speedsensor2, Qt::QueuedConnection);

    e = new ::gpioctl;

    // Until sensor 2's first reading is applied, the readout shows 0 while dial_2 and dial_3 stand
    // at their preset 500 and 1000.
    lcdNumber->display(0);

    QObject::connect(pushButton, &QPushButton::clicked, this, &Ui_MainWindow::start);

    // Started last, since a signal emitted before its connection exists is lost.
    r->start();
    t->start();
    e->start();
}

void Ui_MainWindow::retranslateUi(QMainWindow *MainWindow)
{
    MainWindow->setWindowTitle(QCoreApplication::translate("MainWindow", "MainWindow", nullptr));
    // Changing the flags of a visible window hides it, so this runs before the window is shown; a
    // later call needs a show() after it.
    MainWindow->setWindowFlags(Qt::FramelessWindowHint);
    // The labels mean Start and Close. The source text is also the translation lookup key, so
    // editing it detaches existing translations.
    pushButton->setText(QCoreApplication::translate("MainWindow", "启动", nullptr));
    pushButton_2->setText(QCoreApplication::translate("MainWindow", "关闭", nullptr));
}

// The widgets repaint themselves only when what they show changes, and
// the window's pacer folds all of a frame's repaints into one.
void Ui_MainWindow::SpeedSensor1(const QString &reading)
{
    dial->setValue(parseReading(reading));
    // Counted even when the value is unchanged, so a steady sensor still registers as delivering.
    countReadingApplied(1);
}

void Ui_MainWindow::speedsensor2(const QString &reading)
{
    const int v = parseReading(reading);
    dial_2->setValue(v);
    lcdNumber->display(v);
    // A reading of 120 sets 1200; the maximum of 5000 is reached at 500, and larger readings stay
    // there.
    dial_3->setValue(10 * v);
    countReadingApplied(2);
}

void Ui_MainWindow::start()
{
    r->start();
    t->start();
    e->start();
    // A blinker that waits to try again tries at once.
    e->tryNow();
}
