/*
 * Runs preferUtf8Locale() on the process's real environment, once per table row: ctype() sets
 * LC_ALL, LC_CTYPE and LANG from the row, makes the call, then compares all three, so a change to
 * LANG or LC_ALL fails too.
 */
#include "app/utf8locale.h"

#include <QtTest>

// The character set the program starts with, for each way a locale may or
// may not have been set: the user's choice stays.
class TestUtf8Locale : public QObject
{
    Q_OBJECT

private slots:
    void ctype_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcCtype");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QByteArray>("expected"); // LC_CTYPE afterwards
        const QByteArray none, utf8("C.UTF-8");
        QTest::newRow("nothing set") << none << none << none << utf8;
        QTest::newRow("LANG=C") << none << none << QByteArray("C") << utf8;
        QTest::newRow("LANG=POSIX") << none << none << QByteArray("POSIX") << utf8;
        // LC_CTYPE outranks LANG, so the UTF-8 in LANG does not count here and the C is replaced.
        QTest::newRow("LC_CTYPE=C over a LANG") << none << QByteArray("C") << QByteArray("en_GB.UTF-8") << utf8;
        QTest::newRow("a LANG chosen") << none << none << QByteArray("en_GB.UTF-8") << none;
        QTest::newRow("a Latin-1 LANG chosen") << none << none << QByteArray("de_DE.ISO-8859-1") << none;
        QTest::newRow("LC_CTYPE chosen") << none << QByteArray("fr_FR.UTF-8") << QByteArray("C") << QByteArray("fr_FR.UTF-8");
        // LC_ALL outranks LC_CTYPE, so a value written there would have no effect; it must stay
        // unset.
        QTest::newRow("LC_ALL=C wins") << QByteArray("C") << none << none << none;
    }
    void ctype()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcCtype);
        QFETCH(QByteArray, lang);
        QFETCH(QByteArray, expected);
        // Rows share one process: without the unsetting, an LC_CTYPE left by one row would pass
        // for the user's choice in the next.
        const auto set = [](const char *name, const QByteArray &value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("LC_ALL", lcAll);
        set("LC_CTYPE", lcCtype);
        set("LANG", lang);
        preferUtf8Locale();
        // An unset variable reads as a null QByteArray, which equals the empty one in the table.
        QCOMPARE(qgetenv("LC_CTYPE"), expected);
        QCOMPARE(qgetenv("LANG"), lang);
        QCOMPARE(qgetenv("LC_ALL"), lcAll);
    }
};

QTEST_APPLESS_MAIN(TestUtf8Locale)
#include "test_utf8locale.moc"
