/*
 * Checks the functions behind the login autostart entry from the inside out: how a program path is
 * quoted for the Exec line, the entry's full text, the file it belongs in, and installing and
 * removing that file. The quoting, location and failure tests are table driven: Qt Test runs each
 * once per row of its _data() function. The file system tests work in a fresh QTemporaryDir, which
 * is deleted when the test function returns. Outcomes are compared by status and by the exact
 * message, so rewording a message means changing it here as well.
 */
#include "desktop/autostart.h"

#include <QtTest>

// The autostart entry's text, where it goes, and writing and removing it
// in a temporary configuration directory.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    // As the entry's file holds it: Exec's quoting first, then the escapes
    // of any string value (so a backslash of the quoting is doubled).
    void execArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("value");
        // Takes UTF-8 literals, so the path with non-ASCII letters reaches the function intact.
        auto row = [](const char *name, const char *argument, const char *value) {
            QTest::newRow(name) << QString::fromUtf8(argument) << QString::fromUtf8(value);
        };
        row("plain", "/usr/bin/dashboard", "/usr/bin/dashboard");
        // None of these characters calls for quotes, so the value equals the argument.
        row("not reserved", "/opt/a-b_c.d+e=f,g@h:i/dashboard", "/opt/a-b_c.d+e=f,g@h:i/dashboard");
        row("UTF-8", "/opt/Armaturenbrett-für/仪表", "/opt/Armaturenbrett-für/仪表");
        row("space", "/opt/my apps/dashboard", "\"/opt/my apps/dashboard\"");
        // A percent sign starts a field code in Exec and is doubled to stand for itself. That
        // alone brings no quotes; in the next row the space does.
        row("percent alone", "/opt/100%/dashboard", "/opt/100%%/dashboard");
        row("percent quoted", "/opt/100% sure/%u", "\"/opt/100%% sure/%%u\"");
        // In the file this reads \\" inside the quotes: quoting turns " into \", then the string
        // escape doubles that backslash.
        row("double quote", "/opt/a\"b", "\"/opt/a\\\\\"b\"");
        row("backtick", "/opt/a`b", "\"/opt/a\\\\`b\"");
        row("dollar", "/opt/$HOME", "\"/opt/\\\\$HOME\"");
        // One backslash becomes two by quoting and four by the string escape; the C++ literal
        // doubles them once more to eight.
        row("backslash", "/opt/a\\b", "\"/opt/a\\\\\\\\b\"");
        row("single quote", "/opt/it's", "\"/opt/it's\"");
        row("the rest reserved", "/o/<>~|&;*?#()", "\"/o/<>~|&;*?#()\"");
        // The line break turns into a backslash and an n in the string escape, after quoting, so
        // this backslash is not doubled. It still forces the quotes, as do tab and carriage
        // return.
        row("newline", "/opt/a\nb", "\"/opt/a\\nb\"");
        row("tab", "/opt/a\tb", "\"/opt/a\\tb\"");
        row("carriage return", "/opt/a\rb", "\"/opt/a\\rb\"");
        // Without the quotes an empty argument would vanish from the command line.
        row("empty", "", "\"\"");
    }
    void execArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, value);
        // Compared as an optional, so a refusal and an empty text can't be mistaken for each
        // other.
        QCOMPARE(desktopExecArgument(argument), std::optional<QString>(value));
    }

    // A string value holds no other control character, escaped or not.
    void execArgumentUnwritable()
    {
        // The literals are split because a hex escape takes in every hex digit that follows:
        // "\x01b" would be the single character 0x1b. The expected result is an empty optional.
        for (const char *argument : {"/opt/a\x01" "b", "/opt/a\x1b" "b", "/opt/a\x7f" "b"})
            QCOMPARE(desktopExecArgument(QString::fromLatin1(argument)), std::optional<QString>());
    }

    void entry()
    {
        QCOMPARE(autostartEntry(QStringLiteral("/usr/bin/dashboard")),
                 std::optional<QString>(QStringLiteral("[Desktop Entry]\n"
                                                       "Type=Application\n"
                                                       "Name=Dashboard\n"
                                                       "Comment=Instrument dashboard, started on top at login\n"
                                                       "Icon=dashboard\n"
                                                       "Exec=env /usr/bin/dashboard --on-top\n"
                                                       "Terminal=false\n")));
        // The space and the dollar sign both need quoting, which shows that the entry passes its
        // path through the same rules as desktopExecArgument(). The quotes enclose the path only,
        // not env or --on-top.
        const std::optional<QString> odd = autostartEntry(QStringLiteral("/opt/my $apps/dashboard"));
        QVERIFY(odd);
        // The leading line break ties the match to the start of a line, and the trailing one to
        // its end.
        QVERIFY2(odd->contains(QLatin1String("\nExec=env \"/opt/my \\\\$apps/dashboard\" --on-top\n")),
                 qPrintable(*odd));
        // A path that can't be written makes the whole entry fail, rather than giving one with a
        // damaged Exec line.
        QCOMPARE(autostartEntry(QStringLiteral("/opt/a\x01" "b")), std::optional<QString>());
    }

    void file_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("file");
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/srv/cfg") << QByteArray("/home/pi")
                                         << "/srv/cfg/autostart/dashboard.desktop";
        // A null QByteArray stands for a variable that is not set, an empty one for a variable set
        // to nothing; both fall back to .config under HOME.
        QTest::newRow("unset") << QByteArray() << QByteArray("/home/pi") << "/home/pi/.config/autostart/dashboard.desktop";
        QTest::newRow("empty") << QByteArray("") << QByteArray("/home/pi") << "/home/pi/.config/autostart/dashboard.desktop";
        // A relative XDG_CONFIG_HOME is passed over as if it were not set, not resolved against
        // the working directory.
        QTest::newRow("relative") << QByteArray("cfg") << QByteArray("/home/pi")
                                  << "/home/pi/.config/autostart/dashboard.desktop";
        QTest::newRow("XDG_CONFIG_HOME without HOME") << QByteArray("/srv/cfg") << QByteArray()
                                                      << "/srv/cfg/autostart/dashboard.desktop";
        // With no absolute directory to build on, the result is an empty string, so callers have
        // to check for that before using it as a path.
        QTest::newRow("no HOME") << QByteArray() << QByteArray() << QString();
        QTest::newRow("relative HOME") << QByteArray("cfg") << QByteArray("pi") << QString();
    }
    void file()
    {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, file);
        QCOMPARE(autostartFile(xdgConfigHome, home), file);
    }

    // Written where no directory was yet, written again over the old
    // entry, removed, and removed when there is none.
    void installAndRemove()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // Neither "new" nor "autostart" exists yet, so the first install has to create both
        // levels.
        const QString dir = config.filePath(QStringLiteral("new/autostart"));
        const QString file = dir + QLatin1String("/dashboard.desktop");
        // Reads the file afresh on each call. A file that can't be opened gives an empty string,
        // which fails the comparisons below.
        auto contents = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };

        const QString first = QStringLiteral("[Desktop Entry]\nExec=first\n");
        AutostartOutcome outcome = installAutostart(file, first, QStringLiteral("pi"));
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.line, QStringLiteral("Wrote %1: the dashboard starts on top at every login of user pi to a "
                                              "desktop. 'dashboard --no-autostart' undoes it.\n")
                                   .arg(file));
        QCOMPARE(contents(), first);

        const QString second = QStringLiteral("[Desktop Entry]\nExec=second\n");
        QCOMPARE(installAutostart(file, second, QStringLiteral("pi")).status, 0);
        // The whole text is compared, so an entry appended to the old one would fail here.
        QCOMPARE(contents(), second);
        // Hidden entries are listed too, since a temporary file may have a name that starts with a
        // dot.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("dashboard.desktop")}); // no temporary file left

        outcome = removeAutostart(file, QStringLiteral("pi"));
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.line,
                 QStringLiteral("Removed %1: the dashboard no longer starts at login of user pi.\n").arg(file));
        QVERIFY(!QFileInfo::exists(file));

        // Removing twice is a success with a message of its own, so a script may run the removal
        // without checking first.
        outcome = removeAutostart(file, QStringLiteral("pi"));
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.line,
                 QStringLiteral("User pi has no autostart entry for the dashboard (%1): nothing to remove.\n").arg(file));
        // Nor any autostart directory at all.
        QCOMPARE(removeAutostart(config.filePath(QStringLiteral("none/autostart/dashboard.desktop")), QStringLiteral("pi"))
                     .status,
                 0);
    }

    // What stands in the way fails as root too: a file where the
    // configuration directory should be, a directory where the entry
    // should be. One line each, naming the path, the cause and a remedy.
    void failures_data()
    {
        QTest::addColumn<bool>("install");
        // A trailing slash asks for a directory at that place, no slash for a plain file;
        // failures() decides by that character.
        QTest::addColumn<QString>("inTheWay"); // relative to the temporary directory
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("line"); // %1: the temporary directory
        // Here cfg is a file, so no autostart directory can be made beneath it.
        QTest::newRow("directory not made") << true << "cfg" << "cfg"
            << "dashboard: cannot create %1/cfg/autostart (Not a directory); make it a directory that user pi may "
               "write to, or point XDG_CONFIG_HOME at one\n";
        QTest::newRow("entry not written") << true << "cfg/autostart/dashboard.desktop/" << "cfg"
            << "dashboard: cannot write %1/cfg/autostart/dashboard.desktop (Filename refers to a directory); it must "
               "be a file, or none yet, in a directory that user pi may write to: fix that, or point "
               "XDG_CONFIG_HOME at a directory of theirs\n";
        // This message names the temporary directory twice; arg() fills in both places in one
        // call.
        QTest::newRow("entry not removed") << false << "cfg/autostart/dashboard.desktop/" << "cfg"
            << "dashboard: cannot remove %1/cfg/autostart/dashboard.desktop (Is a directory); remove it by hand, or "
               "give user pi write access to %1/cfg/autostart\n";
    }
    void failures()
    {
        QFETCH(bool, install);
        QFETCH(QString, inTheWay);
        QFETCH(QString, config);
        QFETCH(QString, line);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir root(tmp.path());
        if (inTheWay.endsWith(QLatin1Char('/'))) {
            // The extra level makes the obstacle a directory that isn't empty, so a plain
            // directory removal would fail on it too. Finding "kept" afterwards shows that its
            // contents were not touched.
            QVERIFY(root.mkpath(inTheWay + QLatin1String("kept")));
        } else {
            // Opening for writing creates an empty file, and the end of the block closes it before
            // the function under test runs.
            QFile file(root.filePath(inTheWay));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString file = root.filePath(config + QLatin1String("/autostart/dashboard.desktop"));
        const AutostartOutcome outcome = install ? installAutostart(file, QStringLiteral("[Desktop Entry]\n"),
                                                                    QStringLiteral("pi"))
                                                 : removeAutostart(file, QStringLiteral("pi"));
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.line, line.arg(tmp.path()));
        // Left as it was.
        QVERIFY(inTheWay.endsWith(QLatin1Char('/')) ? QFileInfo::exists(root.filePath(inTheWay + QLatin1String("kept")))
                                                    : QFileInfo(root.filePath(inTheWay)).isFile());
    }
};

// Runs the tests without creating an application object. The moc output is included below because
// the class with Q_OBJECT is defined in a source file, not a header.
QTEST_APPLESS_MAIN(TestAutostart)
#include "test_autostart.moc"
