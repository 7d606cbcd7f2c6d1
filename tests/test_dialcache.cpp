#include "frozendashboard.h"
#include "dialcache/dialbodycache.h"
#include "readoutcache/readoutcache.h"

#include <QApplication>
#include <QDial>
#include <QLCDNumber>
#include <QMainWindow>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

#include <cmath>
#include <functional>

// The dials painted from their cached bodies against the same dials
// painted whole by the style, in the window as it is shown: upright
// through the window's own painting, and scaled as the fitted view draws.
// Upright every pixel is the same. Scaled, Qt antialiases a line or a
// scaled picture that a clip cuts slightly differently from one it does
// not, and the handle is drawn clipped: there the largest difference
// allowed is 3 levels of 255 (measured: at most 3 under Fusion, 2 under
// Windows, in a few dozen pixels). Run under Fusion and under Qt's
// Windows style.

namespace {

// The largest difference in any channel that a dial drawn from its cache
// may show at a scale.
int allowedAt(qreal scale)
{
    return scale == 1.0 ? 0 : 3;
}

struct Difference
{
    int largest = 0; // in any channel
    int pixels = 0;
    QPoint first;
};

Difference differ(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int channel = std::max({qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q)),
                                          qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))});
            if (channel > 0 && d.pixels++ == 0)
                d.first = QPoint(x, y);
            d.largest = std::max(d.largest, channel);
        }
    }
    return d;
}

DialBodyCache *cacheOf(QDial *dial)
{
    for (QObject *child : dial->children())
        if (auto *cache = dynamic_cast<DialBodyCache *>(child))
            return cache;
    return nullptr;
}

// The part of the window around the dial, at scale 1 as the window paints
// itself, at any other as the fitted view does: the window's coordinates
// scaled, so that the dial keeps its fractional place on the pixels.
void render(QMainWindow &window, QWidget *dial, qreal scale, QImage &into)
{
    const QRect area(dial->mapTo(&window, QPoint()), dial->size());
    into.fill(Qt::transparent);
    if (scale == 1.0) {
        window.render(&into, QPoint(), QRegion(area));
        return;
    }
    const QPointF origin(std::floor(area.left() * scale), std::floor(area.top() * scale));
    QPainter painter(&into);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(QTransform::fromScale(scale, scale) * QTransform::fromTranslate(-origin.x(), -origin.y()));
    window.render(&painter, area.topLeft(), QRegion(area));
}

QImage canvas(QWidget *dial, qreal scale)
{
    const QSize size(int(std::ceil((dial->width() + 2) * scale)), int(std::ceil((dial->height() + 2) * scale)));
    return QImage(size, QImage::Format_ARGB32_Premultiplied);
}

ReadoutCache *cacheOf(QLCDNumber *readout)
{
    return readout->findChild<ReadoutCache *>(QString(), Qt::FindDirectChildrenOnly);
}

// Cached and whole, the same picture of the dial (or readout) as it is now.
Difference compareNow(QMainWindow &window, QWidget *widget, QObject *cache, qreal scale, QImage &cached, QImage &whole)
{
    render(window, widget, scale, cached);
    widget->removeEventFilter(cache);
    render(window, widget, scale, whole);
    widget->installEventFilter(cache);
    return differ(cached, whole);
}

Difference compareNow(QMainWindow &window, QDial *dial, qreal scale, QImage &cached, QImage &whole)
{
    return compareNow(window, dial, cacheOf(dial), scale, cached, whole);
}

// A readout's cache starts on pictures once its first face has been
// checked, which it does after a paint.
void readoutSettles(QMainWindow &window, QLCDNumber *readout, qreal scale = 1.0)
{
    QImage scratch = canvas(readout, scale);
    render(window, readout, scale, scratch);
    QCoreApplication::sendPostedEvents();
}

QString describe(const Difference &d, const QString &where)
{
    return QStringLiteral("%1: %2 pixels differ, by up to %3, the first at %4,%5")
        .arg(where)
        .arg(d.pixels)
        .arg(d.largest)
        .arg(d.first.x())
        .arg(d.first.y());
}



} // namespace

using Change = std::function<void(QDial *)>;
Q_DECLARE_METATYPE(Change)
using ReadoutChange = std::function<void(QLCDNumber *)>;
Q_DECLARE_METATYPE(ReadoutChange)

class TestDialCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sameOverTheValueRange_data();
    void sameOverTheValueRange();
    void firstPictureOfTheWindow_data();
    void firstPictureOfTheWindow();
    void followsWhatTheBodyDependsOn_data();
    void followsWhatTheBodyDependsOn();
    void handlesKeptWithinTheirBound_data();
    void handlesKeptWithinTheirBound();
    void readoutOverItsRange_data();
    void readoutOverItsRange();
    void readoutFollowsItsLook_data();
    void readoutFollowsItsLook();
    void readoutUnderAClipOfSeveralRectangles();

private:
    QStyle *otherStyle();

    std::unique_ptr<FrozenDashboard> m_dashboard;
    std::unique_ptr<QStyle> m_otherStyle; // outlives the dashboards that use it
};

QStyle *TestDialCache::otherStyle()
{
    if (!m_otherStyle) {
        const bool fusion = qstrcmp(QApplication::style()->metaObject()->className(), "QFusionStyle") == 0;
        m_otherStyle.reset(QStyleFactory::create(QLatin1String(fusion ? "Windows" : "Fusion")));
    }
    return m_otherStyle.get();
}

void TestDialCache::init()
{
    m_dashboard = std::make_unique<FrozenDashboard>(QStringLiteral("0"), QStringLiteral("0"));
    QVERIFY(cacheOf(m_dashboard->ui.dial) && cacheOf(m_dashboard->ui.dial_2) && cacheOf(m_dashboard->ui.dial_3));
}

void TestDialCache::cleanup()
{
    m_dashboard.reset();
}

void TestDialCache::sameOverTheValueRange_data()
{
    QTest::addColumn<QString>("dial");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<int>("step");
    // Every value upright; the scales of the screens the view fits to,
    // on every seventh.
    for (const char *dial : {"dial", "dial_2", "dial_3"}) {
        QTest::addRow("%s upright", dial) << QString::fromLatin1(dial) << 1.0 << 1;
        for (const qreal scale : {0.625, 1.2, 1.5})
            QTest::addRow("%s at %g", dial, scale) << QString::fromLatin1(dial) << scale << 7;
    }
}

void TestDialCache::sameOverTheValueRange()
{
    QFETCH(QString, dial);
    QFETCH(qreal, scale);
    QFETCH(int, step);
    auto *d = m_dashboard->window.findChild<QDial *>(dial);
    QVERIFY(d);
    QImage cached = canvas(d, scale), whole = canvas(d, scale);
    Difference worst;
    int worstValue = 0;
    for (int value = d->minimum(); value <= d->maximum(); value += step) {
        d->setValue(value);
        const Difference now = compareNow(m_dashboard->window, d, scale, cached, whole);
        if (now.largest > worst.largest || (now.largest == worst.largest && now.pixels > worst.pixels)) {
            worst = now;
            worstValue = value;
        }
    }
    qInfo("%s under %s at %g: largest difference %d (%d pixels, at value %d)", qPrintable(dial),
          QApplication::style()->metaObject()->className(), scale, worst.largest, worst.pixels, worstValue);
    QVERIFY2(worst.largest <= allowedAt(scale), qPrintable(describe(worst, QStringLiteral("at value %1").arg(worstValue))));
}

void TestDialCache::firstPictureOfTheWindow_data()
{
    QTest::addColumn<QString>("reading1");
    QTest::addColumn<QString>("reading2");
    QTest::newRow("40, 620") << QStringLiteral("40") << QStringLiteral("620");
    QTest::newRow("99, 1000") << QStringLiteral("99") << QStringLiteral("1000");
    QTest::newRow("7, 333") << QStringLiteral("7") << QStringLiteral("333");
}

// The whole window, its dials painted for the first time at these
// readings: the body is drawn around wherever the handle happens to be.
// Measured: one column of the large dial's lowest notch, from 193 rows
// below the dial's top to where its parent cuts it off, differs by up to
// 3 levels (11 pixels under Qt 5; Qt 6's status bar is lower, and shows
// 15). The style's drawing of that notch is not the same at every place
// on a device (it lies a hair off a half pixel, and Qt rounds each point
// as it maps it), and the body is drawn apart from the window.
void TestDialCache::firstPictureOfTheWindow()
{
    QFETCH(QString, reading1);
    QFETCH(QString, reading2);
    m_dashboard = std::make_unique<FrozenDashboard>(reading1, reading2);
    const Ui_MainWindow &ui = m_dashboard->ui;
    for (QDial *d : {ui.dial, ui.dial_2, ui.dial_3})
        d->removeEventFilter(cacheOf(d));
    const QImage whole = m_dashboard->picture();
    for (QDial *d : {ui.dial, ui.dial_2, ui.dial_3})
        d->installEventFilter(cacheOf(d));
    const QImage cached = m_dashboard->picture();
    const Difference d = differ(cached, whole);
    qInfo("%s", qPrintable(describe(d, QStringLiteral("in the window"))));
    const int notchRows = ui.dial_3->parentWidget()->height() - (ui.dial_3->y() + 193);
    QVERIFY2(d.largest <= 3 && d.pixels <= notchRows, qPrintable(describe(d, QStringLiteral("in the window"))));
}

void TestDialCache::followsWhatTheBodyDependsOn_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<qreal>("scale");
    const QVector<QPair<const char *, Change>> changes{
        {"palette", [](QDial *d) {
             QPalette p = d->palette();
             p.setColor(QPalette::Button, QColor(200, 40, 40));
             p.setColor(QPalette::Dark, QColor(20, 120, 20));
             d->setPalette(p);
         }},
        {"disabled", [](QDial *d) { d->setEnabled(false); }},
        {"focused", [](QDial *d) {
             d->setFocusPolicy(Qt::StrongFocus);
             d->setFocus(Qt::TabFocusReason);
         }},
        {"resized", [](QDial *d) { d->resize(d->width() - 37, d->height() - 23); }},
        {"notches", [](QDial *d) { d->setNotchesVisible(!d->notchesVisible()); }},
        // The other of the two styles whose handle it knows: nothing else
        // in what the dial is drawn with changes.
        {"style", [this](QDial *d) { d->setStyle(otherStyle()); }},
    };
    for (const auto &c : changes) {
        QTest::addRow("%s", c.first) << c.second << 1.0;
        QTest::addRow("%s at 1.5", c.first) << c.second << 1.5;
    }
}

void TestDialCache::followsWhatTheBodyDependsOn()
{
    QFETCH(Change, change);
    QFETCH(qreal, scale);
    QMainWindow &window = m_dashboard->window;
    QTest::ignoreMessage(QtWarningMsg, "This plugin does not support propagateSizeHints()");
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    for (const char *name : {"dial", "dial_2", "dial_3"}) {
        auto *d = window.findChild<QDial *>(QString::fromLatin1(name));
        QImage cached = canvas(d, scale), whole = canvas(d, scale);
        // The body cached before the change, then the same value and another.
        const int span = d->maximum() - d->minimum();
        d->setValue(d->minimum() + span / 3);
        QVERIFY(compareNow(window, d, scale, cached, whole).largest <= allowedAt(scale));
        change(d);
        for (const int value : {d->minimum() + span / 3, d->minimum() + span * 3 / 4}) {
            d->setValue(value);
            const Difference now = compareNow(window, d, scale, cached, whole);
            QVERIFY2(now.largest <= allowedAt(scale),
                     qPrintable(describe(now, QStringLiteral("%1 at %2").arg(QString::fromLatin1(name)).arg(value))));
        }
    }
}

void TestDialCache::handlesKeptWithinTheirBound_data()
{
    QTest::addColumn<QString>("dial");
    for (const char *dial : {"dial", "dial_2", "dial_3"})
        QTest::addRow("%s", dial) << QString::fromLatin1(dial);
}

// A handle shown again is copied from what was kept of it, and what is
// kept stays within its bound: values seen, the whole range (more than
// the bound holds for the larger dials), and the first values once more.
void TestDialCache::handlesKeptWithinTheirBound()
{
    QFETCH(QString, dial);
    auto *d = m_dashboard->window.findChild<QDial *>(dial);
    QVERIFY(d);
    QImage cached = canvas(d, 1.0), whole = canvas(d, 1.0);
    const int span = d->maximum() - d->minimum();
    const QVector<int> again{d->minimum() + span / 5, d->minimum() + span / 2, d->maximum()};
    QVector<int> values = again + again;
    for (int v = d->minimum(); v <= d->maximum(); ++v)
        values << v;
    values += again;
    for (const int value : values) {
        d->setValue(value);
        const Difference now = compareNow(m_dashboard->window, d, 1.0, cached, whole);
        QVERIFY2(now.pixels == 0, qPrintable(describe(now, QStringLiteral("at value %1").arg(value))));
        QVERIFY2(cacheOf(d)->handleBytes() <= DialBodyCache::handleMemoBytes,
                 qPrintable(QStringLiteral("%1 bytes kept").arg(cacheOf(d)->handleBytes())));
    }
    QVERIFY(cacheOf(d)->handleBytes() > 0);
}

void TestDialCache::readoutOverItsRange_data()
{
    QTest::addColumn<qreal>("scale");
    // Scaled, as the fitted view draws it, from pictures drawn at that scale.
    QTest::addRow("upright") << 1.0;
    for (const qreal scale : {0.625, 1.2, 1.5})
        QTest::addRow("at %g", scale) << scale;
}

// Every reading the sensor gives, and numbers at the ends of what fits:
// negative, all five places, and ones too long, which it leaves to the
// readout.
void TestDialCache::readoutOverItsRange()
{
    QFETCH(qreal, scale);
    QMainWindow &window = m_dashboard->window;
    QLCDNumber *readout = m_dashboard->ui.lcdNumber;
    ReadoutCache *cache = cacheOf(readout);
    QVERIFY(cache);
    readoutSettles(window, readout, scale);
    QVERIFY(cache->drawsFromPictures());
    QVector<int> values{-9999, -42, -1, 12345, 99999, 100000, -10000, 123456};
    for (int v = 0; v <= 1000; ++v)
        values << v;
    QImage cached = canvas(readout, scale), whole = canvas(readout, scale);
    Difference worst;
    int worstValue = 0;
    for (const int v : values) {
        readout->display(v);
        const Difference now = compareNow(window, readout, cache, scale, cached, whole);
        if (now.largest > worst.largest) {
            worst = now;
            worstValue = v;
        }
    }
    QVERIFY(cache->drawsFromPictures());
    qInfo("readout under %s at %g: largest difference %d (%d pixels, at %d)",
          QApplication::style()->metaObject()->className(), scale, worst.largest, worst.pixels, worstValue);
    QVERIFY2(worst.pixels == 0, qPrintable(describe(worst, QStringLiteral("showing %1").arg(worstValue))));
}

void TestDialCache::readoutFollowsItsLook_data()
{
    QTest::addColumn<ReadoutChange>("before"); // how the readout is set up first
    QTest::addColumn<ReadoutChange>("change");
    QTest::addColumn<qreal>("scale");
    // The dashboard's readout has the same colours disabled, and a style
    // sheet that makes its palette anew at any change of state or sheet:
    // without them, what changes its look is that change alone.
    const ReadoutChange asItIs = [](QLCDNumber *) {};
    const ReadoutChange sheetWithoutColours = [](QLCDNumber *r) { r->setStyleSheet(QStringLiteral("margin: 2px;")); };
    const ReadoutChange ownDisabledColours = [](QLCDNumber *r) {
        r->setStyleSheet(QString());
        QPalette p = r->palette();
        p.setColor(QPalette::Disabled, QPalette::Light, QColor(200, 40, 40));
        p.setColor(QPalette::Disabled, QPalette::Dark, QColor(20, 120, 20));
        r->setPalette(p);
    };
    const ReadoutChange framed = [](QLCDNumber *r) { r->setFrameShape(QFrame::Box); };
    const QVector<std::tuple<const char *, ReadoutChange, ReadoutChange>> changes{
        {"palette", asItIs, [](QLCDNumber *r) {
             QPalette p = r->palette();
             p.setColor(QPalette::Light, QColor(200, 40, 40));
             p.setColor(QPalette::Dark, QColor(20, 120, 20));
             r->setPalette(p);
         }},
        {"style sheet", asItIs, [](QLCDNumber *r) { r->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);")); }},
        // Kept off the edges, which a scaled readout leaves to what is under it.
        {"a style sheet's frame, no colours", sheetWithoutColours, [](QLCDNumber *r) {
             r->setStyleSheet(r->styleSheet() + QStringLiteral(" border: 3px solid rgb(200, 0, 0);"));
         }},
        {"frame's line", framed, [](QLCDNumber *r) { r->setLineWidth(r->lineWidth() + 2); }},
        {"disabled", asItIs, [](QLCDNumber *r) { r->setEnabled(false); }},
        {"disabled, in colours of its own", ownDisabledColours, [](QLCDNumber *r) { r->setEnabled(false); }},
        {"resized", asItIs, [](QLCDNumber *r) { r->resize(r->width() - 61, r->height() + 9); }},
        {"segments", asItIs, [](QLCDNumber *r) { r->setSegmentStyle(QLCDNumber::Filled); }},
        {"places", asItIs, [](QLCDNumber *r) { r->setDigitCount(7); }},
        {"window's background", asItIs, [](QLCDNumber *r) {
             QPalette p = r->window()->palette();
             p.setColor(QPalette::Window, QColor(250, 250, 200));
             r->window()->setPalette(p);
         }},
    };
    for (const auto &[name, before, change] : changes) {
        QTest::addRow("%s", name) << before << change << 1.0;
        QTest::addRow("%s at 1.5", name) << before << change << 1.5;
    }
}

void TestDialCache::readoutFollowsItsLook()
{
    QFETCH(ReadoutChange, before);
    QFETCH(ReadoutChange, change);
    QFETCH(qreal, scale);
    QMainWindow &window = m_dashboard->window;
    QLCDNumber *readout = m_dashboard->ui.lcdNumber;
    ReadoutCache *cache = cacheOf(readout);
    QImage cached = canvas(readout, scale), whole = canvas(readout, scale);
    before(readout);
    readout->display(808);
    readoutSettles(window, readout, scale);
    QVERIFY(cache->drawsFromPictures());
    QCOMPARE(compareNow(window, readout, cache, scale, cached, whole).pixels, 0);
    change(readout);
    cached = canvas(readout, scale);
    whole = canvas(readout, scale);
    for (const int v : {808, 1, 777}) {
        readout->display(v);
        const Difference now = compareNow(window, readout, cache, scale, cached, whole);
        QVERIFY2(now.pixels == 0, qPrintable(describe(now, QStringLiteral("showing %1").arg(v))));
        readoutSettles(window, readout, scale);
    }
    QVERIFY(cache->drawsFromPictures());
}

// As the turned view paints the parts that moved: the readout's paint
// clipped to several rectangles, through its pictures and by itself.
void TestDialCache::readoutUnderAClipOfSeveralRectangles()
{
    QMainWindow &window = m_dashboard->window;
    QLCDNumber *readout = m_dashboard->ui.lcdNumber;
    ReadoutCache *cache = cacheOf(readout);
    readout->display(808);
    readoutSettles(window, readout);
    QVERIFY(cache->drawsFromPictures());
    const QRect area(readout->mapTo(&window, QPoint()), readout->size());
    // Bands across every digit, and a place's column through them.
    QRegion parts;
    for (const int top : {6, 40, 75})
        parts += QRect(area.left() + 8, area.top() + top, area.width() - 16, 17);
    parts += QRect(area.left() + 120, area.top(), 30, area.height());
    QVERIFY(parts.rectCount() > 3);
    QImage cached(window.size(), QImage::Format_ARGB32_Premultiplied), whole(cached.size(), cached.format());
    for (const int v : {808, 1, 777}) {
        readout->display(v);
        cached.fill(Qt::transparent);
        window.render(&cached, QPoint(), parts);
        readout->removeEventFilter(cache);
        whole.fill(Qt::transparent);
        window.render(&whole, QPoint(), parts);
        readout->installEventFilter(cache);
        const Difference now = differ(cached, whole);
        QVERIFY2(now.pixels == 0, qPrintable(describe(now, QStringLiteral("showing %1").arg(v))));
    }
    QVERIFY(cache->drawsFromPictures());
}

QTEST_MAIN(TestDialCache)
#include "test_dialcache.moc"
