/*
 * Feeds made-up argument lists to readCommandLine and checks the CommandLineAction it returns:
 * which kind of action was chosen, the exit status, the text to print and the on-top flag. Most
 * cases are rows of a table that Qt Test hands one at a time to the test function of the same
 * name, so a new case is usually just a new row. The rows fix which options win over others, which
 * of Qt's own options pass and in what form, and the exact wording of each error. The test
 * functions share no state, and none needs another to have run first.
 */
#include "app/commandline.h"

#include <QtTest>

// Run without an application object, as main reads its command line.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after the program's name
        QTest::addColumn<int>("kind");
        // In these rows the status is 2 for the error kind and 0 for every other kind.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // the line on stderr

        // A row must stream exactly the type its column was declared with, so the enumerators
        // become plain ints here and read() casts action.kind to match.
        const int run = CommandLineAction::Run, help = CommandLineAction::Help,
                  version = CommandLineAction::Version, error = CommandLineAction::Error,
                  autostart = CommandLineAction::Autostart, noAutostart = CommandLineAction::NoAutostart;
        // Splits on every single space and keeps empty parts: s("") would give a list holding one
        // empty string, not an empty list. That is why the first row passes QStringList(), and why
        // words in a row must be separated by one space only.
        auto s = [](const char *words) { return QString::fromLatin1(words).split(QLatin1Char(' ')); };

        QTest::newRow("no arguments") << QStringList() << run << 0 << QString();
        QTest::newRow("--help") << s("--help") << help << 0 << QString();
        QTest::newRow("-h") << s("-h") << help << 0 << QString();
        QTest::newRow("-help") << s("-help") << help << 0 << QString();
        QTest::newRow("--version") << s("--version") << version << 0 << QString();
        QTest::newRow("-v") << s("-v") << version << 0 << QString();
        // Help wins although it comes second, so the result does not simply follow the order of
        // the arguments.
        QTest::newRow("help before version") << s("--version --help") << help << 0 << QString();
        QTest::newRow("version among Qt's options") << s("-platform offscreen --version -reverse") << version << 0 << QString();

        QTest::newRow("--on-top") << s("--on-top") << run << 0 << QString();
        QTest::newRow("--autostart") << s("--autostart") << autostart << 0 << QString();
        QTest::newRow("--no-autostart") << s("--no-autostart") << noAutostart << 0 << QString();
        // Help also lifts the rule that --autostart must stand alone: this gives the help text,
        // not an error.
        QTest::newRow("help before --autostart") << s("--autostart --help") << help << 0 << QString();
        // The entry would start the program without them.
        QTest::newRow("--autostart with Qt's") << s("--autostart -style Fusion") << error << 2
            << QStringLiteral("dashboard: --autostart takes no other options. Try 'dashboard --help'.\n");
        // The program's own --on-top counts as another option here, just like one of Qt's.
        QTest::newRow("--autostart with --on-top") << s("--on-top --autostart") << error << 2
            << QStringLiteral("dashboard: --autostart takes no other options. Try 'dashboard --help'.\n");
        // The message names --autostart although --no-autostart comes first; the text is compared
        // exactly, so this choice is part of what is tested.
        QTest::newRow("both ways") << s("--no-autostart --autostart") << error << 2
            << QStringLiteral("dashboard: --autostart takes no other options. Try 'dashboard --help'.\n");
        QTest::newRow("--no-autostart with Qt's") << s("--no-autostart -reverse") << error << 2
            << QStringLiteral("dashboard: --no-autostart takes no other options. Try 'dashboard --help'.\n");
        // The error quotes the option without its "=yes". The unknown option with a value below is
        // cut at the '=' in the same way.
        QTest::newRow("--autostart with a value") << s("--autostart=yes") << error << 2
            << QStringLiteral("dashboard: unexpected value after '--autostart'. Try 'dashboard --help'.\n");

        QTest::newRow("unknown long option") << s("--bogus") << error << 2
            << QStringLiteral("dashboard: unknown option '--bogus'. Try 'dashboard --help'.\n");
        QTest::newRow("unknown short option") << s("-x") << error << 2
            << QStringLiteral("dashboard: unknown option '-x'. Try 'dashboard --help'.\n");
        QTest::newRow("unknown option with a value") << s("--bogus=1") << error << 2
            << QStringLiteral("dashboard: unknown option '--bogus'. Try 'dashboard --help'.\n");
        // "offscreen" has to be consumed as the value of -platform, or it would be reported as a
        // stray argument before -bogus is reached. Of the two unknown options only the first is
        // named.
        QTest::newRow("the first of two unknown, after Qt's") << s("-platform offscreen -bogus --worse") << error << 2
            << QStringLiteral("dashboard: unknown option '-bogus'. Try 'dashboard --help'.\n");
        // Finding --help must not end the reading, or the unknown option after it would go
        // unnoticed.
        QTest::newRow("a mistake beats --help") << s("--help --bogus") << error << 2
            << QStringLiteral("dashboard: unknown option '--bogus'. Try 'dashboard --help'.\n");

        // Qt's own, in the forms Qt reads.
        QTest::newRow("Qt: values") << s("-platform offscreen -platformpluginpath p -platformtheme t -plugin evdevtouch "
                                         "-plugin tslib -qwindowgeometry 100x100+0+0 -qwindowicon i.png -qwindowtitle T "
                                         "-session s -style Fusion -stylesheet a.qss")
                                    << run << 0 << QString();
        QTest::newRow("Qt: double dashes") << s("--platform offscreen --style Fusion --reverse") << run << 0 << QString();
        // The '=' form is accepted for these options only as far as Qt reads it;
        // "--platform=eglfs" further down is turned down with a hint to write two words.
        QTest::newRow("Qt: '=' forms") << s("-style=Fusion --style=Fusion -stylesheet=a.qss -qmljsdebugger=port:1234,block")
                                       << run << 0 << QString();
        QTest::newRow("Qt: no values") << s("-reverse -widgetcount -nograb -dograb -sync -testability -cmap")
                                       << run << 0 << QString();
        QTest::newRow("Qt: X11") << s("-display :0 -geometry 1x1 -title T -icon i -name N -visual 33 -ncols 8 -fn f "
                                      "-font f -bg red -background red -fg x -foreground x -btn x -button x -im s "
                                      "-inputstyle s")
                                 << run << 0 << QString();
        // Whatever follows an option that takes a value is that value, even with leading dashes:
        // --bogus is the window title here, while on its own it is an unknown option.
        QTest::newRow("Qt: a value that looks like an option") << s("-qwindowtitle --bogus") << run << 0 << QString();
        QTest::newRow("Qt: a value that looks like an '=' form") << s("-qwindowtitle -platform=eglfs") << run << 0 << QString();
        // -platform is the last word, so nothing is left to serve as its value.
        QTest::newRow("Qt: value missing") << s("-reverse -platform") << error << 2
            << QStringLiteral("dashboard: missing value after '-platform'. Try 'dashboard --help'.\n");
        QTest::newRow("Qt: value not taken") << s("-reverse=1") << error << 2
            << QStringLiteral("dashboard: unexpected value after '-reverse'. Try 'dashboard --help'.\n");
        QTest::newRow("Qt: '=' that Qt ignores") << s("-style=Fusion --platform=eglfs") << error << 2
            << QStringLiteral("dashboard: Qt ignores '--platform=eglfs'; write '--platform eglfs'.\n");

        QTest::newRow("stray argument") << s("-platform eglfs 1280x400") << error << 2
            << QStringLiteral("dashboard: unexpected argument '1280x400': the dashboard takes none. Try 'dashboard --help'.\n");
        // After "--" a leading dash no longer makes an option, so -x is called an unexpected
        // argument here and an unknown option in the row without "--".
        QTest::newRow("stray argument after --") << s("-- -x") << error << 2
            << QStringLiteral("dashboard: unexpected argument '-x': the dashboard takes none. Try 'dashboard --help'.\n");
        QTest::newRow("-- alone") << s("--") << run << 0 << QString();
    }
    void read()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QString, error);

        // The list starts with the program's name, as argv does, so the row's arguments begin at
        // the second place.
        const CommandLineAction action = readCommandLine(QStringList{QStringLiteral("dashboard")} + arguments);
        QCOMPARE(int(action.kind), kind);
        QCOMPARE(action.status, status);
        // A wrong kind has already ended the test at the comparison above, so the branch taken is
        // the one the row expects. The error column is compared only in the Error branch; the
        // other rows leave it empty.
        switch (action.kind) {
        case CommandLineAction::Run:
        case CommandLineAction::Autostart:
        case CommandLineAction::NoAutostart:
            QCOMPARE(action.text, QString());
            break;
        case CommandLineAction::Help:
            // Only the opening is checked here; helpText() looks at the option lines.
            QVERIFY(action.text.startsWith(QLatin1String("Usage: dashboard")));
            break;
        case CommandLineAction::Version:
            // The version macro is joined to its neighbours at compile time, so it must expand to
            // a string literal.
            QCOMPARE(action.text, QStringLiteral("dashboard " PROJECT_VERSION_TEXT "\n"));
            break;
        case CommandLineAction::Error:
            QCOMPARE(action.text, error);
            break;
        }
    }

    void onTop_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("onTop");
        // Unlike the helper in read_data(), this one drops empty parts, so s("") really is an
        // empty list.
        auto s = [](const char *words) { return QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts); };
        QTest::newRow("no arguments") << s("") << false;
        QTest::newRow("Qt's only") << s("-platform xcb") << false;
        QTest::newRow("--on-top") << s("--on-top") << true;
        QTest::newRow("among Qt's") << s("-platform xcb --on-top -style Fusion") << true;
    }
    void onTop()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, onTop);
        const CommandLineAction action = readCommandLine(QStringList{QStringLiteral("dashboard")} + arguments);
        // --on-top leaves the kind at Run and only sets a flag beside it, so both are checked.
        QCOMPARE(int(action.kind), int(CommandLineAction::Run));
        QCOMPARE(action.onTop, onTop);
    }

    // Our options with what they do; Qt's only as a mention, not one by one.
    void helpText()
    {
        const QString text = readCommandLine({QStringLiteral("dashboard"), QStringLiteral("--help")}).text;
        // Each string is a whole line with its padding and newline, so realigning the option
        // column in the help text means changing these too.
        for (const char *line : {"  -h, --help      Show this help and exit.\n", "  -v, --version   Show the version and exit.\n",
                                 "  --on-top        Keep the window above the others.\n",
                                 "  --no-autostart  Undo --autostart.\n"})
            QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("-platform")), qPrintable(text));
        // These are substring searches: "--style" would also be found inside "--stylesheet".
        for (const char *hidden : {"-qwindowgeometry", "-widgetcount", "--style", "-foreground"})
            QVERIFY2(!text.contains(QLatin1String(hidden)), qPrintable(text));
        QVERIFY(text.endsWith(QLatin1Char('\n')));
    }

    // A bare execve gives no program name; nothing to read, nothing to say.
    void emptyArgv()
    {
        // The list is wholly empty, without even a program name, so reading its first element
        // unchecked would be out of range.
        const CommandLineAction action = readCommandLine({});
        QCOMPARE(int(action.kind), int(CommandLineAction::Run));
    }
};

// This macro's main() creates no application object, so code that came to depend on one could fail
// here, where QTEST_MAIN would hide it.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
