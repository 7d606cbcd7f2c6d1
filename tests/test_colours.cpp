#include "frozendashboard.h"
#include "ui/colourschemes.h"
#include "ui/ui_mainwindow.h"
#include "lamp/gpioctl.h"

#include <QApplication>
#include <QDial>
#include <QLCDNumber>
#include <QMainWindow>
#include <QStyle>
#include <QtTest>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

struct Scheme
{
    const char *widget;
    const ColourScheme &table;
    // Whether disabled text fades into the widget's Dark colour (the two
    // small dials) or keeps its colour (the large dial and the readout).
    bool disabledTextIsDark;
};

const Scheme schemes[] = {
    {"dial", dialScheme, true},
    {"dial_2", dial2Scheme, true},
    {"dial_3", dial3Scheme, false},
    {"lcdNumber", lcdNumberScheme, false},
};

const QPalette::ColorRole schemeRoles[] = {
    QPalette::WindowText, QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::Dark,
    QPalette::Mid, QPalette::Text, QPalette::BrightText, QPalette::ButtonText, QPalette::Base,
    QPalette::Window, QPalette::Shadow, QPalette::AlternateBase, QPalette::ToolTipBase,
    QPalette::ToolTipText,
};

const QPalette::ColorRole textRoles[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};

const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Set in one colour group or more.
bool anyBrushSet(const QPalette &palette, QPalette::ColorRole role)
{
    return std::any_of(std::begin(groups), std::end(groups),
                       [&](QPalette::ColorGroup group) { return palette.isBrushSet(group, role); });
}

bool inScheme(QPalette::ColorRole role)
{
    return std::find(std::begin(schemeRoles), std::end(schemeRoles), role) != std::end(schemeRoles);
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Qt derives PlaceholderText from Text (at half alpha) whenever Text is
// set, so it follows the scheme's Text rather than the widget's default.
// Nothing on the dashboard shows a placeholder.
bool derivedByQt(QPalette::ColorRole role)
{
    return role == QPalette::PlaceholderText;
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// How a style shows a dial's colours. Fusion (which the package sets for
// the board, and Qt's default under X11 and offscreen) paints the body from
// its Button colour with the saturation capped at 140 and the value raised
// to at least 180, under a soft radial gradient that is close to that
// colour at the centre, and the notches in its Dark colour a shade darker.
// Windows (Qt's default on eglfs and linuxfb) paints the body flat in the
// Button colour and the notches in the WindowText colour.
QColor dialBody(const QString &style, const QColor &button)
{
    if (style == QLatin1String("fusion"))
        return QColor::fromHsv(button.hsvHue(), qMin(140, button.hsvSaturation()), qMax(180, button.value()));
    return button;
}

QColor dialNotches(const QString &style, const QColor &dark, const QColor &windowText)
{
    return style == QLatin1String("fusion") ? dark.darker(120) : windowText;
}

} // namespace

class TestColours : public QObject
{
    Q_OBJECT

    GpioLog gpio;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<Ui_MainWindow> ui;

    QWidget *widget(const char *name) const
    {
        return window->findChild<QWidget *>(QString::fromLatin1(name));
    }

    static void addSchemeRows()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(schemes)); ++i)
            QTest::newRow(schemes[i].widget) << i;
    }

private slots:
    void init()
    {
        gpioctl::setDefaultOpener(gpio.opener()); // no test here touches a board
        window = std::make_unique<QMainWindow>();
        ui = std::make_unique<Ui_MainWindow>();
        ui->setupUi(window.get());
    }
    void cleanup()
    {
        ui.reset();
        window.reset();
    }

    // The rules a typo in a table would break.
    void schemeRules_data() { addSchemeRows(); }
    void schemeRules()
    {
        QFETCH(int, index);
        const Scheme &s = schemes[index];
        const QPalette p = schemePalette(s.table);

        // Each role once: a repeated row would leave another role unset.
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            if (role == QPalette::PlaceholderText)
                continue;
            const bool listed = std::count(std::begin(schemeRoles), std::end(schemeRoles), role) > 0;
            for (QPalette::ColorGroup group : groups)
                QVERIFY2(p.isBrushSet(group, role) == listed,
                         qPrintable(QStringLiteral("role %1 group %2 set: %3").arg(r).arg(group).arg(!listed)));
        }

        for (QPalette::ColorRole role : schemeRoles) {
            for (QPalette::ColorGroup group : groups) {
                const QBrush brush = p.brush(group, role);
                QCOMPARE(brush.style(), Qt::SolidPattern);
                QVERIFY2(brush.color().alpha() == 255,
                         qPrintable(QStringLiteral("role %1 group %2 is not opaque").arg(role).arg(group)));
            }
            QCOMPARE(p.color(QPalette::Inactive, role), p.color(QPalette::Active, role));
        }

        // Disabled, the text roles, Base and AlternateBase change (below);
        // every other role keeps its colour.
        for (QPalette::ColorRole role : schemeRoles)
            if (!std::count(std::begin(textRoles), std::end(textRoles), role) && role != QPalette::Base
                && role != QPalette::AlternateBase)
                QCOMPARE(p.color(QPalette::Disabled, role), p.color(QPalette::Active, role));

        const QColor disabledWindow = p.color(QPalette::Disabled, QPalette::Window);
        QCOMPARE(p.color(QPalette::Disabled, QPalette::Base), disabledWindow);
        QCOMPARE(p.color(QPalette::Disabled, QPalette::AlternateBase), disabledWindow);
        for (QPalette::ColorRole role : textRoles) {
            const QColor expected = s.disabledTextIsDark ? p.color(QPalette::Disabled, QPalette::Dark)
                                                         : p.color(QPalette::Active, role);
            QVERIFY2(p.color(QPalette::Disabled, role) == expected,
                     qPrintable(QStringLiteral("disabled role %1 is %2, expected %3")
                                    .arg(role)
                                    .arg(describe(p.color(QPalette::Disabled, role)), describe(expected))));
        }
    }

    // The form gives each widget its scheme and leaves every other role as
    // a plain widget of the same class under the same parent has it.
    void formPalettes_data() { addSchemeRows(); }
    void formPalettes()
    {
        QFETCH(int, index);
        const Scheme &s = schemes[index];
        QWidget *w = widget(s.widget);
        QVERIFY(w);
        std::unique_ptr<QWidget> plain;
        if (qobject_cast<QLCDNumber *>(w))
            plain = std::make_unique<QLCDNumber>(ui->centralwidget);
        else
            plain = std::make_unique<QDial>(ui->centralwidget);

        const QPalette scheme = schemePalette(s.table);
        const QPalette actual = w->palette();
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            if (role == QPalette::NoRole || derivedByQt(role))
                continue;
            if (!inScheme(role))
                QVERIFY2(!anyBrushSet(actual, role), qPrintable(QStringLiteral("role %1 is set").arg(r)));
            const QPalette &expected = inScheme(role) ? scheme : plain->palette();
            for (QPalette::ColorGroup group : groups)
                QVERIFY2(actual.color(group, role) == expected.color(group, role),
                         qPrintable(QStringLiteral("role %1 group %2 is %3, expected %4")
                                        .arg(r)
                                        .arg(group)
                                        .arg(describe(actual.color(group, role)),
                                             describe(expected.color(group, role)))));
        }
    }

    void styleSheetsAndAutoFill()
    {
        QCOMPARE(ui->dial_3->styleSheet(), QStringLiteral("color: rgb(52, 101, 164);"));
        QCOMPARE(ui->lcdNumber->styleSheet(), QStringLiteral("color: rgb(46, 52, 54);"));
        // Each sheet on its own widget, none inherited from above.
        for (QWidget *w : {static_cast<QWidget *>(ui->dial), static_cast<QWidget *>(ui->dial_2),
                           ui->centralwidget, static_cast<QWidget *>(window.get())})
            QVERIFY2(w->styleSheet().isEmpty(), qPrintable(w->objectName()));
        QVERIFY(qApp->styleSheet().isEmpty());

        for (QWidget *w : {static_cast<QWidget *>(ui->dial), static_cast<QWidget *>(ui->dial_2),
                           static_cast<QWidget *>(ui->dial_3), static_cast<QWidget *>(ui->lcdNumber)})
            QVERIFY2(!w->autoFillBackground(), qPrintable(w->objectName()));
    }

    // Once polished, a sheet's colour replaces the palette's text roles, so
    // it must name the same colour as the scheme. Neither widget draws text,
    // so this is the only place where the sheet's colour shows.
    void styleSheetTextColour()
    {
        window->ensurePolished();
        const struct
        {
            QWidget *widget;
            QColor sheet;
        } cases[] = {
            {ui->dial_3, QColor(52, 101, 164)},
            {ui->lcdNumber, QColor(46, 52, 54)},
        };
        for (const auto &c : cases) {
            c.widget->ensurePolished();
            for (QPalette::ColorRole role : textRoles)
                for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                    QVERIFY2(c.widget->palette().color(group, role) == c.sheet,
                             qPrintable(QStringLiteral("%1 role %2: %3")
                                            .arg(c.widget->objectName())
                                            .arg(role)
                                            .arg(describe(c.widget->palette().color(group, role)))));
        }
    }

    // The colours as they reach the screen, in the picture `make screenshot`
    // takes, under the style QT_STYLE_OVERRIDE names (CTest runs this under
    // Fusion and Windows). Each expected colour is the table's, as that
    // style draws it.
    void picture()
    {
        cleanup(); // FrozenDashboard builds its own form
        FrozenDashboard d(QStringLiteral("40"), QStringLiteral("620"));
        const QString style = d.window.style()->objectName();
        QCOMPARE(style, qEnvironmentVariable("QT_STYLE_OVERRIDE").toLower());
        QVERIFY2(style == QLatin1String("fusion") || style == QLatin1String("windows"),
                 qPrintable(QStringLiteral("no expectations for style %1").arg(style)));

        // Stopped sensors and dropped queue: the readings stay put.
        QCoreApplication::processEvents();
        QCOMPARE(d.ui.dial->value(), 40);
        QCOMPARE(d.ui.dial_2->value(), 620);
        QCOMPARE(d.ui.lcdNumber->intValue(), 620);
        QCOMPARE(d.ui.dial_3->value(), 1200);

        const QImage img = d.picture();
        QCOMPARE(img.size(), QSize(1280, 400));
        auto at = [&](QWidget *w, QPoint p) { return img.pixelColor(w->mapTo(&d.window, p)); };
        auto expectNear = [](const QColor &actual, const QColor &expected, int tolerance, const QString &what) {
            QVERIFY2(near(actual, expected, tolerance),
                     qPrintable(QStringLiteral("%1 is %2, expected %3")
                                    .arg(what, describe(actual), describe(expected))));
        };
        const QColor background = d.window.palette().color(QPalette::Window);

        // Body centres: the grey, the blue and the yellow dial.
        const struct
        {
            QDial *dial;
            QColor button;
        } bodies[] = {
            {d.ui.dial, QColor(85, 87, 83)},
            {d.ui.dial_2, QColor(32, 74, 135)},
            {d.ui.dial_3, QColor(237, 212, 0)},
        };
        for (const auto &b : bodies)
            expectNear(at(b.dial, b.dial->rect().center()), dialBody(style, b.button), 8,
                       b.dial->objectName() + QStringLiteral(" body"));

        // dial_3's top notch: its Dark colour, or its style sheet's.
        const QColor notches = dialNotches(style, QColor(118, 106, 0), QColor(52, 101, 164));
        bool notch = false;
        for (int y = 0; y < 12 && !notch; ++y)
            notch = near(at(d.ui.dial_3, QPoint(d.ui.dial_3->width() / 2, y)), notches, 3);
        QVERIFY2(notch, qPrintable(QStringLiteral("dial_3's top notch is not %1").arg(describe(notches))));

        // Outline segments are drawn in the readout's Light and Dark colours.
        int light = 0, dark = 0;
        const QRect lcd(d.ui.lcdNumber->mapTo(&d.window, QPoint(0, 0)), d.ui.lcdNumber->size());
        for (int y = lcd.top(); y <= lcd.bottom(); ++y)
            for (int x = lcd.left(); x <= lcd.right(); ++x) {
                const QRgb px = img.pixel(x, y);
                light += px == qRgb(69, 78, 81);
                dark += px == qRgb(23, 26, 27);
            }
        QVERIFY2(light > 200 && dark > 200, qPrintable(QStringLiteral("light %1, dark %2").arg(light).arg(dark)));

        // No widget fills its own background: the window shows in the
        // corners around the dials and inside the readout.
        for (QWidget *w : {static_cast<QWidget *>(d.ui.dial), static_cast<QWidget *>(d.ui.dial_2),
                           static_cast<QWidget *>(d.ui.dial_3), static_cast<QWidget *>(d.ui.lcdNumber)})
            expectNear(at(w, QPoint(2, 2)), background, 0, w->objectName() + QStringLiteral(" corner"));
    }
};

QTEST_MAIN(TestColours)
#include "test_colours.moc"
