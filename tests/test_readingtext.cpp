/*
 * Checks both directions of the conversion between a reading and its text, with Qt's own
 * conversions as the reference, so the parse rows list inputs only and no expected values.
 */
#include "sensors/readingtext.h"

#include <QtTest>

class TestReadingText : public QObject
{
    Q_OBJECT

private slots:
    // Every reading a sensor can send, and some it cannot, read as
    // QString::number writes them.
    void textOfEveryReading()
    {
        // Runs two past each end of 0 to 1000, which brings in the minus sign.
        for (int v = -2; v <= 1002; ++v)
            QCOMPARE(readingText(v), QString::number(v));
        QCOMPARE(readingText(123456), QStringLiteral("123456"));
    }

    // The parse gives what QString::toInt() gives for any text, well formed
    // or not.
    void parseAsToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("one digit") << QStringLiteral("7");
        QTest::newRow("largest reading") << QStringLiteral("1000");
        QTest::newRow("leading zeros") << QStringLiteral("007");
        QTest::newRow("nine digits") << QStringLiteral("999999999");
        // The largest int, which still parses; the next row is one more and overflows.
        QTest::newRow("ten digits") << QStringLiteral("2147483647");
        QTest::newRow("overflow") << QStringLiteral("2147483648");
        QTest::newRow("long overflow") << QStringLiteral("99999999999");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral(" 12 ");
        QTest::newRow("plus") << QStringLiteral("+5");
        QTest::newRow("minus") << QStringLiteral("-3");
        QTest::newRow("fraction") << QStringLiteral("1.5");
        QTest::newRow("letters") << QStringLiteral("12a");
        QTest::newRow("other digits") << QStringLiteral("\u0661\u0662");
        QTest::newRow("full-width digits") << QStringLiteral("\uff11\uff12");
    }
    void parseAsToInt()
    {
        QFETCH(QString, text);
        // toInt() returns 0 for text it cannot convert, so "12a", "1.5" and the overflows must
        // give 0 too, the same as a real "0".
        QCOMPARE(parseReading(text), text.toInt());
    }
};

QTEST_APPLESS_MAIN(TestReadingText)
#include "test_readingtext.moc"
