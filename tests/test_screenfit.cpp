/*
 * Checks the fitting rules as plain calculations on sizes, with no window or screen involved.
 * fitToScreen is given a screen size, the form's size and a rotation, and its result is checked
 * both as numbers and by mapping points through its transform. The remaining tests cover what
 * feeds that choice: the rotation read from text or from the environment, and the platform names
 * and screen sizes that decide how the form is shown.
 */
#include "fit/screenfit.h"
#include "fit/showonscreen.h"

#include <QtTest>

#include <cmath>

// Lets Rotation travel in a QVariant, which the test table's columns and QFETCH need. It has to
// stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(Rotation)

namespace {

// The scales and targets in fit_data are worked out from this size.
const QSize kForm(1280, 400);

} // namespace

// Where the form is drawn for each screen the dashboard meets, what the
// environment asks for, and on which back ends the form is fitted at all.
class TestScreenFit : public QObject
{
    Q_OBJECT

private slots:
    // origin: where the form's top-left corner lands, which says which way
    // it is turned (clockwise: at 90 the form's top runs down the screen's
    // right edge).
    void fit_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<Rotation>("asked");
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<int>("angle");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QPointF>("origin");
        // Unfitted means that nothing has to change: the screen has the form's size and no turn
        // results. The 180 row below has the same size and scale, yet counts as fitted because it
        // turns.
        QTest::newRow("the form's own screen") << kForm << Rotation::Auto << false << 0 << 1.0 << QRectF(0, 0, 1280, 400) << QPointF(0, 0);
        QTest::newRow("the form's own screen, 0 asked") << kForm << Rotation::Deg0 << false << 0 << 1.0 << QRectF(0, 0, 1280, 400) << QPointF(0, 0);
        QTest::newRow("the form's own screen, 180") << kForm << Rotation::Deg180 << true << 180 << 1.0 << QRectF(0, 0, 1280, 400) << QPointF(1280, 400);
        // Turned, the form is 400 wide and 1280 high, so the scale is the smaller of 1280/400 =
        // 3.2 and 400/1280 = 0.3125. That gives 125 x 400, and the side margin of (1280 - 125) / 2
        // = 577.5 drops to the whole pixel 577. The form's top-left corner lands at the target's
        // top right, 577 + 125 = 702.
        QTest::newRow("the form's own screen, 90") << kForm << Rotation::Deg90 << true << 90 << 0.3125 << QRectF(577, 0, 125, 400) << QPointF(702, 0);
        QTest::newRow("400x1280 portrait bar") << QSize(400, 1280) << Rotation::Auto << true << 90 << 1.0 << QRectF(0, 0, 400, 1280) << QPointF(400, 0);
        QTest::newRow("400x1280, 270") << QSize(400, 1280) << Rotation::Deg270 << true << 270 << 1.0 << QRectF(0, 0, 400, 1280) << QPointF(0, 1280);
        // An asked 0 overrides the turn a portrait screen would get by itself, at the price of a
        // smaller picture: 400/1280 = 0.3125 instead of 1.0.
        QTest::newRow("400x1280, 0") << QSize(400, 1280) << Rotation::Deg0 << true << 0 << 0.3125 << QRectF(0, 577, 400, 125) << QPointF(0, 577);
        QTest::newRow("720x1280") << QSize(720, 1280) << Rotation::Auto << true << 90 << 1.0 << QRectF(160, 0, 400, 1280) << QPointF(560, 0);
        // The width is the limit: 800/1280 = 0.625 is less than 480/400 = 1.2. The height becomes
        // 250, which leaves (480 - 250) / 2 = 115 above and below.
        QTest::newRow("800x480") << QSize(800, 480) << Rotation::Auto << true << 0 << 0.625 << QRectF(0, 115, 800, 250) << QPointF(0, 115);
        QTest::newRow("1920x1080") << QSize(1920, 1080) << Rotation::Auto << true << 0 << 1.5 << QRectF(0, 240, 1920, 600) << QPointF(0, 240);
        // Here the height is the limit, 480/400 = 1.2 against 1920/1280 = 1.5, so the bars are at
        // the sides: (1920 - 1536) / 2 = 192.
        QTest::newRow("1920x480") << QSize(1920, 480) << Rotation::Auto << true << 0 << 1.2 << QRectF(192, 0, 1536, 480) << QPointF(192, 0);
        QTest::newRow("square: not portrait") << QSize(1280, 1280) << Rotation::Auto << true << 0 << 1.0 << QRectF(0, 440, 1280, 400) << QPointF(0, 440);
        // The spare pixel would put the form at x = 0.5; the margin is rounded down to 0, so the
        // picture stays on whole pixels. The screen still counts as fitted, since its size is not
        // the form's.
        QTest::newRow("half a pixel over") << QSize(1281, 400) << Rotation::Auto << true << 0 << 1.0 << QRectF(0, 0, 1280, 400) << QPointF(0, 0);
    }
    void fit()
    {
        QFETCH(QSize, screen);
        QFETCH(Rotation, asked);
        QFETCH(bool, fitted);
        QFETCH(int, angle);
        QFETCH(double, scale);
        QFETCH(QRectF, target);
        QFETCH(QPointF, origin);

        const ScreenFit fit = fitToScreen(screen, kForm, asked);

        QCOMPARE(fit.fitted, fitted);
        QCOMPARE(fit.screen, screen);
        QCOMPARE(fit.angle, angle);
        QCOMPARE(fit.scale, scale);
        QCOMPARE(fit.target, target);
        // The transform draws the whole form onto the target, turned the
        // same way, and scales both directions alike.
        QCOMPARE(fit.transform.mapRect(QRectF(QPointF(), QSizeF(kForm))), target);
        // The mapped rectangle is the same for a turn of 90 and of 270, so only a corner shows
        // which of them was made.
        QCOMPARE(fit.transform.map(QPointF(0, 0)), origin);
        const QLineF unitX = fit.transform.map(QLineF(0, 0, 1, 0));
        const QLineF unitY = fit.transform.map(QLineF(0, 0, 0, 1));
        QCOMPARE(unitX.length(), scale);
        QCOMPARE(unitY.length(), scale);
        // QLineF measures angles counterclockwise with y pointing down, so unturned the x axis is
        // at 0 and the y axis at 270: 0 - 270 + 360 = 90. A turn moves both alike and keeps the
        // 90, while a mirrored picture would give 270.
        QCOMPARE(std::fmod(unitX.angle() - unitY.angle() + 360.0, 360.0), 90.0); // not mirrored
    }

    // A screen with no size leaves the form as it is, said in one line.
    void emptyScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("said");
        QTest::newRow("zero") << QSize(0, 0) << "0 x 0";
        // A default QSize is -1 x -1, yet the message has to say 0 x 0: negative sides are
        // reported as zero.
        QTest::newRow("invalid") << QSize() << "0 x 0";
        QTest::newRow("no width") << QSize(0, 1280) << "0 x 1280";
        QTest::newRow("no height") << QSize(1280, 0) << "1280 x 0";
    }
    void emptyScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, said);
        // Must come before the call. The test also fails if the message never arrives, so this
        // checks the wording as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("dashboard: the screen reports a size of %1, so the picture is "
                                                       "shown unfitted at 1280 x 400; check the screen's mode and driver")
                                            .arg(said)));
        // Not even a turn that was asked for.
        const ScreenFit fit = fitToScreen(screen, kForm, Rotation::Deg90);
        QVERIFY(!fit.fitted);
        QCOMPARE(fit.angle, 0);
        QVERIFY(fit.transform.isIdentity());
    }

    void rotationText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Rotation>("rotation");
        // No text is a valid answer meaning Auto, unlike the bad texts below, which give no value
        // at all.
        QTest::newRow("unset") << QByteArray() << true << Rotation::Auto;
        QTest::newRow("0") << QByteArray("0") << true << Rotation::Deg0;
        QTest::newRow("90") << QByteArray("90") << true << Rotation::Deg90;
        QTest::newRow("180") << QByteArray("180") << true << Rotation::Deg180;
        QTest::newRow("270") << QByteArray("270") << true << Rotation::Deg270;
        QTest::newRow("not a quarter") << QByteArray("45") << false << Rotation::Auto;
        QTest::newRow("a whole turn") << QByteArray("360") << false << Rotation::Auto;
        QTest::newRow("negative") << QByteArray("-90") << false << Rotation::Auto;
        // The text must match exactly; a plain number parse would skip the space and accept this.
        QTest::newRow("padded") << QByteArray(" 90") << false << Rotation::Auto;
        QTest::newRow("unit") << QByteArray("90deg") << false << Rotation::Auto;
        QTest::newRow("a word") << QByteArray("auto") << false << Rotation::Auto;
    }
    void rotationText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(Rotation, rotation);
        const std::optional<Rotation> parsed = rotationFromText(text);
        QCOMPARE(parsed.has_value(), valid);
        // For a bad text the optional is empty and must not be dereferenced; the rotation column
        // is then only a filler.
        if (valid)
            QCOMPARE(*parsed, rotation);
    }

    // From the environment: a value that is not a rotation is named in one
    // line with the ones accepted, and the turn is chosen by itself.
    void rotationEnvironment_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<Rotation>("rotation");
        QTest::addColumn<bool>("said");
        QTest::newRow("unset") << false << QByteArray() << Rotation::Auto << false;
        QTest::newRow("empty") << true << QByteArray() << Rotation::Auto << false;
        QTest::newRow("270") << true << QByteArray("270") << Rotation::Deg270 << false;
        QTest::newRow("bad") << true << QByteArray("sideways") << Rotation::Auto << true;
    }
    void rotationEnvironment()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(Rotation, rotation);
        QFETCH(bool, said);
        // Clears whatever the caller or an earlier row left. A failing QCOMPARE returns before the
        // clearing at the end, so the next row depends on this one.
        qunsetenv("DASHBOARD_ROTATION");
        if (set)
            qputenv("DASHBOARD_ROTATION", value);
        // The expected line spells out "sideways", so another bad value in the table would need
        // its own text here.
        if (said)
            QTest::ignoreMessage(QtWarningMsg,
                                 "dashboard: DASHBOARD_ROTATION=sideways is not a rotation; give 0, 90, 180 or 270 "
                                 "(degrees clockwise), or leave it unset to turn a portrait screen by itself; "
                                 "turning by itself");
        QCOMPARE(rotationFromEnvironment(), rotation);
        qunsetenv("DASHBOARD_ROTATION");
    }

    void platforms_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("fits");
        // eglfs and linuxfb draw straight to the display with no window system to place or size
        // the window, so the form has to be fitted there.
        QTest::newRow("eglfs") << "eglfs" << true;
        QTest::newRow("linuxfb") << "linuxfb" << true;
        QTest::newRow("xcb") << "xcb" << false;
        QTest::newRow("wayland") << "wayland" << false;
        QTest::newRow("offscreen") << "offscreen" << false;
        QTest::newRow("vnc") << "vnc" << false;
        QTest::newRow("none") << "" << false;
    }
    void platforms()
    {
        QFETCH(QString, platform);
        QFETCH(bool, fits);
        QCOMPARE(fitsScreenOn(platform), fits);
    }

    // Under a window system: full screen only on a screen of exactly the
    // window's size.
    void windowFillsScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("fills");
        QTest::newRow("its size") << QSize(1280, 400) << true;
        QTest::newRow("larger") << QSize(1920, 1080) << false;
        // The comparison is exact: fitToScreen draws at scale 1.0 on this same size, but as a
        // window it does not fill the screen.
        QTest::newRow("one pixel wider") << QSize(1281, 400) << false;
        QTest::newRow("as wide, taller") << QSize(1280, 800) << false;
        QTest::newRow("smaller") << QSize(800, 480) << false;
        QTest::newRow("turned") << QSize(400, 1280) << false;
        QTest::newRow("no screen") << QSize() << false;
    }
    void windowFillsScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(bool, fills);
        QCOMPARE(fillsScreenAsWindow(screen, QSize(1280, 400)), fills);
    }
};

QTEST_APPLESS_MAIN(TestScreenFit)
#include "test_screenfit.moc"
