#include "desktop/labwcrule.h"

#include <QtTest>

// The window rule that keeps the dashboard on top under labwc: added to
// the user's rc.xml and taken out again, leaving their own settings as
// they were, and always a file that labwc can read.
class TestLabwcRule : public QObject
{
    Q_OBJECT

    // labwc refuses a file that is not well-formed XML, and reads only
    // windowRule elements inside windowRules.
    static void checkRule(const QString &text)
    {
        QXmlStreamReader xml(text);
        QStringList path;
        int rules = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                path << xml.name().toString();
                if (path.mid(path.size() - 3).join(QLatin1Char('/')) == QLatin1String("windowRules/windowRule/action")
                    && xml.attributes().value(QLatin1String("name")) == QLatin1String("ToggleAlwaysOnTop"))
                    ++rules;
            } else if (xml.isEndElement()) {
                path.removeLast();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString() + QLatin1Char('\n') + text));
        QVERIFY2(text.contains(QLatin1String("<windowRule identifier=\"dashboard\">")), qPrintable(text));
        QCOMPARE(rules, 1);
    }

private slots:
    // Added to what the user has, once; and out again, byte for byte.
    void addAndRemove_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("settings of their own")
            << "<?xml version=\"1.0\"?>\n<labwc_config>\n  <theme><name>PiXnoir</name></theme>\n"
               "  <windowRules>\n    <windowRule identifier=\"foot\" serverDecoration=\"yes\"/>\n"
               "  </windowRules>\n</labwc_config>\n";
        QTest::newRow("openbox's root, tabs, no newline at the end")
            << "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n\t<core/>\n\t</openbox_config>";
        QTest::newRow("comments and white space after the root")
            << "<labwc_config>\n  <!-- </labwc_config> -->\n  <core/>\n</labwc_config >\n\n  \n";
    }
    void addAndRemove()
    {
        QFETCH(QString, text);
        const std::optional<QString> added = withOnTopRule(text);
        QVERIFY(added);
        checkRule(*added);
        QVERIFY2(added->contains(QLatin1String("<core/>")) || added->contains(QLatin1String("PiXnoir")),
                 qPrintable(*added));
        QCOMPARE(withOnTopRule(added), added); // run twice, added once
        QCOMPARE(withoutOnTopRule(*added), std::optional<QString>(text));
        QCOMPARE(withoutOnTopRule(text), std::optional<QString>(text)); // none there
    }

    // No file, or an empty one: a configuration of its own, which goes
    // again in whole.
    void ownFile()
    {
        for (const std::optional<QString> &text : {std::optional<QString>(), std::optional<QString>(QStringLiteral(" \n"))}) {
            const std::optional<QString> added = withOnTopRule(text);
            QVERIFY(added);
            checkRule(*added);
            QVERIFY(added->startsWith(QLatin1String("<?xml version=\"1.0\"?>\n<labwc_config>\n")));
            QCOMPARE(withoutOnTopRule(*added), std::optional<QString>());
        }
        // Cut by hand down to the rule at the very start: still found.
        const QString own = *withOnTopRule(std::nullopt);
        QCOMPARE(withoutOnTopRule(own.mid(own.indexOf(QLatin1String("<!--")))),
                 std::optional<QString>(QStringLiteral("</labwc_config>\n")));
    }

    // A root on one line: still readable after either change.
    void oneLine()
    {
        const QString text = QStringLiteral("<labwc_config><core/></labwc_config>");
        const std::optional<QString> added = withOnTopRule(text);
        QVERIFY(added);
        checkRule(*added);
        const std::optional<QString> removed = withoutOnTopRule(*added);
        QVERIFY(removed);
        QVERIFY(!removed->contains(QLatin1String("dashboard")));
        QVERIFY(QXmlStreamReader(*removed).readNextStartElement());
    }

    // Nothing to add it before: left alone.
    void refused()
    {
        for (const char *text : {"<labwc_config>\n  <core/>\n", "not XML", "<labwc_config/>",
                                 "<labwc_config></labwc_config>\n<!-- trailing -->\n"})
            QCOMPARE(withOnTopRule(QString::fromLatin1(text)), std::optional<QString>());
    }

    // The files: made with its directory, the user's kept through a link,
    // removed when it was the rule's alone, and an unreadable one refused.
    void files()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString made = labwcRcFile(tmp.filePath(QStringLiteral("made")));
        QCOMPARE(made, tmp.filePath(QStringLiteral("made/labwc/rc.xml")));
        RuleChange change = addOnTopRule(made);
        QVERIFY2(change.changed && change.error.isEmpty(), qPrintable(change.error));
        QCOMPARE(addOnTopRule(made).changed, false);
        change = removeOnTopRule(made);
        QVERIFY2(change.changed && change.error.isEmpty(), qPrintable(change.error));
        QVERIFY(!QFileInfo::exists(made));
        change = removeOnTopRule(made);
        QVERIFY(!change.changed && change.error.isEmpty());

        const QString theirs = tmp.filePath(QStringLiteral("dotfiles-rc.xml"));
        const QByteArray own = "<labwc_config>\n  <core/>\n</labwc_config>\n";
        {
            QFile f(theirs);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(own) == own.size());
        }
        const QString linked = labwcRcFile(tmp.filePath(QStringLiteral("linked")));
        QVERIFY(QDir().mkpath(QFileInfo(linked).path()));
        QVERIFY(QFile::link(theirs, linked));
        QVERIFY(addOnTopRule(linked).changed);
        QVERIFY(QFileInfo(linked).isSymLink());
        QFile f(theirs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("ToggleAlwaysOnTop"));
        f.close();
        QVERIFY(removeOnTopRule(linked).changed);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), own);

        const QString directory = labwcRcFile(tmp.filePath(QStringLiteral("directory")));
        QVERIFY(QDir().mkpath(directory));
        for (const RuleChange &c : {addOnTopRule(directory), removeOnTopRule(directory)}) {
            QVERIFY(!c.changed);
            QVERIFY2(!c.error.isEmpty(), "a directory in its place is not an rc.xml");
        }
    }
};

QTEST_APPLESS_MAIN(TestLabwcRule)
#include "test_labwcrule.moc"
