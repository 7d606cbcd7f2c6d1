#include "fit/changedparts.h"

#include <QtTest>

// What the turned view moves to the screen: every pixel that differs
// between two pictures of a part, and little that does not.
class TestChangedParts : public QObject
{
    Q_OBJECT

private slots:
    void coversEveryDifference_data()
    {
        QTest::addColumn<QVector<QPoint>>("changed");
        QTest::addColumn<int>("atMost"); // pixels the answer may cover
        QTest::newRow("none") << QVector<QPoint>{} << 0;
        QTest::newRow("one pixel") << QVector<QPoint>{{17, 9}} << 1;
        QTest::newRow("first and last column") << QVector<QPoint>{{0, 3}, {60, 3}} << 61;
        QTest::newRow("corners") << QVector<QPoint>{{0, 0}, {60, 0}, {0, 40}, {60, 40}} << 2 * 61;
        // A later row of a band that differs only left, right or inside
        // of the columns an earlier row gave it.
        QTest::newRow("band widened left") << QVector<QPoint>{{30, 0}, {5, 2}} << 26 * 3;
        QTest::newRow("band widened right") << QVector<QPoint>{{30, 1}, {55, 4}} << 26 * 4;
        QTest::newRow("band, inside its columns") << QVector<QPoint>{{10, 8}, {40, 8}, {20, 14}} << 31 * 7;
        QTest::newRow("two bands apart") << QVector<QPoint>{{2, 1}, {58, 33}} << 2;
        QTest::newRow("a diagonal") << QVector<QPoint>{{0, 0}, {10, 10}, {20, 20}, {30, 30}, {40, 40}} << 5;
    }
    void coversEveryDifference()
    {
        QFETCH(QVector<QPoint>, changed);
        QFETCH(int, atMost);
        // Both pictures lie inside larger images, at other places.
        const QSize size(61, 41);
        QImage before(100, 60, QImage::Format_RGB32), now(80, 50, QImage::Format_RGB32);
        before.fill(Qt::white);
        now.fill(Qt::black);
        const QPoint atBefore(13, 7), atNow(5, 2);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                now.setPixel(atNow + QPoint(x, y), before.pixel(atBefore + QPoint(x, y)));
        for (const QPoint &p : changed)
            now.setPixel(atNow + p, qRgb(p.x(), p.y(), 7));

        const QVector<QRect> parts = changedParts(now, atNow, before, atBefore, size);
        QRegion covered;
        int area = 0;
        for (const QRect &r : parts) {
            QVERIFY2(QRect(QPoint(), size).contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4 lies outside the part")
                                                                        .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
            covered += r;
            area += r.width() * r.height();
        }
        for (const QPoint &p : changed)
            QVERIFY2(covered.contains(p), qPrintable(QStringLiteral("%1,%2 differs but is not covered").arg(p.x()).arg(p.y())));
        QVERIFY2(area <= atMost, qPrintable(QStringLiteral("%1 pixels covered for %2 changed").arg(area).arg(changed.size())));
    }
};

QTEST_GUILESS_MAIN(TestChangedParts)
#include "test_changedparts.moc"
