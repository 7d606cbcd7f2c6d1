/*
 * Runs skipUnusedPlatformParts against a prepared environment and checks the one variable the row
 * names. Each row first clears all three variables and then sets at most that one, so neither the
 * order of the rows nor the environment the test was started from can change a result.
 */
#include "app/leanplatform.h"

#include <QtTest>

// What skipUnusedPlatformParts leaves in the environment, for each of the
// variables it may fill in: the user's value always stays.
class TestLeanPlatform : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expected");
        // Qt reads an empty QT_XCB_GL_INTEGRATION or QT_IM_MODULE as unset,
        // but an empty QT_NO_GLIB as "keep GLib".
        const QByteArray gl("QT_XCB_GL_INTEGRATION"), im("QT_IM_MODULE"), glib("QT_NO_GLIB");
        QTest::newRow("GL unset") << gl << false << QByteArray() << QByteArray("none");
        QTest::newRow("GL empty") << gl << true << QByteArray() << QByteArray("none");
        QTest::newRow("GL chosen") << gl << true << QByteArray("xcb_glx") << QByteArray("xcb_glx");
        QTest::newRow("input method unset") << im << false << QByteArray() << QByteArray("none");
        QTest::newRow("input method empty") << im << true << QByteArray() << QByteArray("none");
        QTest::newRow("input method chosen") << im << true << QByteArray("ibus") << QByteArray("ibus");
        QTest::newRow("GLib unset") << glib << false << QByteArray() << QByteArray("1");
        // The one row where an empty value has to survive; the two other empty rows above turn
        // into "none".
        QTest::newRow("GLib kept by an empty value") << glib << true << QByteArray() << QByteArray();
        QTest::newRow("GLib off by the user") << glib << true << QByteArray("0") << QByteArray("0");
    }
    void defaults()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expected);
        for (const char *n : {"QT_XCB_GL_INTEGRATION", "QT_IM_MODULE", "QT_NO_GLIB"})
            qunsetenv(n);
        if (set)
            qputenv(name.constData(), value);

        skipUnusedPlatformParts();

        // qgetenv gives an empty array both for an unset variable and for an empty one, and
        // QCOMPARE takes them as equal. Only this check proves that the empty QT_NO_GLIB is still
        // set.
        QVERIFY(qEnvironmentVariableIsSet(name.constData()));
        QCOMPARE(qgetenv(name.constData()), expected);
    }
};

QTEST_APPLESS_MAIN(TestLeanPlatform)
#include "test_leanplatform.moc"
