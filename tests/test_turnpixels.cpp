// The turned view's pixel copy against Qt's own turn of the same part,
// converted to the device's format: every angle, the device formats the
// board and the desktop have, parts that are not a multiple of the copy's
// four pixels wide, and what it must refuse.
#include "fit/turnpixels.h"

#include <QPainter>
#include <QtTest>

Q_DECLARE_METATYPE(QImage::Format)

namespace {

// Every pixel different, alpha opaque, so that a pixel from the wrong place
// or with its channels in the wrong order shows.
QImage upright(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 + 1, y * 11 + 2, (x * 13 + y * 17) & 0xff));
    return image;
}

// The device's image, black, larger than the picture.
QImage device(QImage::Format format)
{
    QImage image(QSize(16, 15), format);
    image.fill(Qt::black);
    return image;
}

void addColumns()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QRect>("part");
    QTest::addColumn<QPoint>("at");
}

} // namespace

class TestTurnPixels : public QObject
{
    Q_OBJECT

private slots:
    void likeQtsTurn_data()
    {
        addColumns();
        const QList<QPair<const char *, QImage::Format>> formats{
            {"RGB32 (X11, linuxfb)", QImage::Format_RGB32},
            {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied},
            {"RGBA8888 (eglfs)", QImage::Format_RGBA8888},
            {"RGBX8888", QImage::Format_RGBX8888},
            {"RGBA8888 premultiplied", QImage::Format_RGBA8888_Premultiplied},
        };
        for (const int angle : {90, 180, 270}) {
            for (const auto &format : formats) {
                const QByteArray name = QByteArray::number(angle) + ", " + format.first;
                // Four wide and more, so that the unrolled loop and its rest
                // both run; the part away from the corner of either image.
                QTest::newRow(name + ", 7 x 5 part") << angle << format.second << QRect(3, 2, 7, 5) << QPoint(4, 1);
                QTest::newRow(name + ", 1 x 9 part") << angle << format.second << QRect(0, 1, 1, 9) << QPoint(0, 0);
            }
        }
    }
    void likeQtsTurn()
    {
        QFETCH(int, angle);
        QFETCH(QImage::Format, format);
        QFETCH(QRect, part);
        QFETCH(QPoint, at);
        const QImage from = upright(QSize(12, 11));
        QImage into = device(format);
        QImage expected = into.copy();
        const QImage turned = from.copy(part).transformed(QTransform().rotate(angle)).convertToFormat(format);
        QPainter(&expected).drawImage(at, turned);

        QVERIFY(turnInto(from, part, angle, into, at));
        for (int y = 0; y < into.height(); ++y)
            for (int x = 0; x < into.width(); ++x)
                QVERIFY2(into.pixel(x, y) == expected.pixel(x, y),
                         qPrintable(QStringLiteral("%1,%2: %3, not %4")
                                        .arg(x).arg(y)
                                        .arg(into.pixel(x, y), 8, 16, QLatin1Char('0'))
                                        .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'))));
    }

    // Nothing written where it cannot be done right: the painter's slower
    // path takes over.
    void refuses_data()
    {
        addColumns();
        QTest::newRow("16-bit device") << 90 << QImage::Format_RGB16 << QRect(0, 0, 4, 4) << QPoint();
        QTest::newRow("24-bit device") << 90 << QImage::Format_RGB888 << QRect(0, 0, 4, 4) << QPoint();
        QTest::newRow("no turn") << 0 << QImage::Format_RGB32 << QRect(0, 0, 4, 4) << QPoint();
        QTest::newRow("not a quarter") << 45 << QImage::Format_RGB32 << QRect(0, 0, 4, 4) << QPoint();
        QTest::newRow("part outside the picture") << 90 << QImage::Format_RGB32 << QRect(10, 0, 4, 4) << QPoint();
        // 6 wide and 2 high turned is 2 wide and 6 high: it fits upright
        // at 0,10 of the 16 x 15 device, not turned.
        QTest::newRow("turned part past the device") << 90 << QImage::Format_RGB32 << QRect(0, 0, 6, 2) << QPoint(0, 10);
        QTest::newRow("device's left edge") << 180 << QImage::Format_RGB32 << QRect(0, 0, 4, 4) << QPoint(-1, 0);
    }
    void refuses()
    {
        QFETCH(int, angle);
        QFETCH(QImage::Format, format);
        QFETCH(QRect, part);
        QFETCH(QPoint, at);
        const QImage from = upright(QSize(12, 11));
        QImage into = device(format);
        const QImage before = into.copy();
        QVERIFY(!turnInto(from, part, angle, into, at));
        QCOMPARE(into, before);
    }
};

QTEST_GUILESS_MAIN(TestTurnPixels)
#include "test_turnpixels.moc"
