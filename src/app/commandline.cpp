#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <QPair>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

// Qt's own options, which QApplication reads from the same command line:
// QCoreApplication's, QGuiApplication's, the X11 back end's and
// QApplication's, and the old X11 ones that Qt 5 still lets through.
struct QtOption
{
    const char *names; // separated by '|'
    const char *value; // nullptr: takes no value
    bool equalsForm;   // Qt also reads -name=value
};

constexpr QtOption kQtOptions[] = {
    {"qmljsdebugger", "port:N[,block]", true},
    {"platform", "name[:options]", false},
    {"platformpluginpath", "path", false},
    {"platformtheme", "theme", false},
    {"plugin", "plugin", false},
    {"qwindowgeometry", "geometry", false},
    {"qwindowicon", "icon", false},
    {"qwindowtitle", "title", false},
    {"reverse", nullptr, false},
    {"session", "session", false},
    {"testability", nullptr, false},
    {"display", "display", false},
    {"geometry", "geometry", false},
    {"title", "title", false},
    {"icon", "icon", false},
    {"name", "name", false},
    {"visual", "visual", false},
    {"nograb", nullptr, false},
    {"dograb", nullptr, false},
    {"style", "style", true},
    {"stylesheet", "file", true},
    {"widgetcount", nullptr, false},
    {"ncols", "count", false},
    {"cmap", nullptr, false},
    {"fn|font", "font", false},
    {"bg|background", "colour", false},
    {"fg|foreground", "colour", false},
    {"btn|button", "colour", false},
    {"im", "server", false},
    {"inputstyle", "style", false},
    {"sync", nullptr, false},
};

const QtOption *findQtOption(const QString &name)
{
    for (const QtOption &o : kQtOptions)
        if (QString::fromLatin1(o.names).split(QLatin1Char('|')).contains(name))
            return &o;
    return nullptr;
}

QString dashes(const QString &argument)
{
    return argument.left(argument.startsWith(QLatin1String("--")) ? 2 : 1);
}

// The option named by an argument, without its dashes and value.
QString optionName(const QString &argument)
{
    return argument.mid(dashes(argument).size()).section(QLatin1Char('='), 0, 0);
}

CommandLineAction error(const QString &line)
{
    return {CommandLineAction::Error, QStringLiteral("dashboard: %1\n").arg(line), 2};
}

QString tryHelp()
{
    return QStringLiteral("Try 'dashboard --help'.");
}

// The first option argument as typed (up to any '='), for an option the
// parser found unknown.
QString typedOption(const QStringList &arguments, const QString &name)
{
    for (const QString &a : arguments.mid(1)) {
        if (a == QLatin1String("--"))
            break;
        if (a.startsWith(QLatin1Char('-')) && optionName(a) == name)
            return a.section(QLatin1Char('='), 0, 0);
    }
    return QStringLiteral("--") + name;
}

// Qt takes the value of most of its options only as the next argument and
// leaves "-platform=eglfs" unread, so the program would start without it.
// Returns the first such argument, or an empty string.
QString ignoredEqualsForm(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a == QLatin1String("--"))
            break;
        if (!a.startsWith(QLatin1Char('-')))
            continue;
        const QtOption *o = findQtOption(optionName(a));
        if (!o)
            continue;
        if (a.contains(QLatin1Char('='))) {
            if (!o->equalsForm)
                return a;
        } else if (o->value) {
            ++i; // its value, whatever it looks like
        }
    }
    return QString();
}

// Not QCommandLineParser::helpText(): it needs the application object, made only after this.
QString helpText(const QList<QCommandLineOption> &options)
{
    QString text = QStringLiteral(
        "Usage: dashboard [options]\n"
        "Instrument dashboard: three dials and a readout fed by two simulated speed sensors.\n"
        "\n"
        "Options:\n");
    QVector<QPair<QString, QString>> rows; // names as typed, description
    int width = 0;
    for (const QCommandLineOption &o : options) {
        if (o.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        QStringList names;
        for (const QString &n : o.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        rows.append({names.join(QLatin1String(", ")), o.description()});
        width = std::max(width, static_cast<int>(rows.constLast().first.size()));
    }
    for (const auto &row : rows)
        text += QStringLiteral("  %1  %2\n").arg(row.first, -width).arg(row.second);
    text += QStringLiteral("\nQt's own options, such as -platform eglfs or -style Fusion, are passed to Qt.\n");
    return text;
}

} // namespace

CommandLineAction readCommandLine(const QStringList &arguments)
{
    // An empty argv (a bare execve) has no program name for the parser.
    if (arguments.isEmpty())
        return {};

    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption onTop(QStringLiteral("on-top"), QStringLiteral("Keep the window above the others."));
    const QCommandLineOption autostart(QStringLiteral("autostart"),
                                       QStringLiteral("Start the dashboard, on top, at every login of this desktop user."));
    const QCommandLineOption noAutostart(QStringLiteral("no-autostart"), QStringLiteral("Undo --autostart."));
    QList<QCommandLineOption> options{help, version, onTop, autostart, noAutostart};
    for (const QtOption &q : kQtOptions) {
        QCommandLineOption o(QString::fromLatin1(q.names).split(QLatin1Char('|')));
        if (q.value)
            o.setValueName(QString::fromLatin1(q.value));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        options << o;
    }

    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform), not bundled letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(options);

    if (!parser.parse(arguments)) {
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString typed = typedOption(arguments, parser.unknownOptionNames().constFirst());
            return error(QStringLiteral("unknown option '%1'. %2").arg(typed, tryHelp()));
        }
        // A value missing at the end, or one given to an option without.
        QString cause = parser.errorText();
        if (!cause.isEmpty())
            cause[0] = cause[0].toLower();
        return error(QStringLiteral("%1 %2").arg(cause, tryHelp()));
    }
    const QString ignored = ignoredEqualsForm(arguments);
    if (!ignored.isEmpty()) {
        const QString separate = QString(ignored).replace(ignored.indexOf(QLatin1Char('=')), 1, QLatin1Char(' '));
        return error(QStringLiteral("Qt ignores '%1'; write '%2'.").arg(ignored, separate));
    }
    // Nothing here reads a file or a word; a stray one is most likely an
    // option's value that lost its option ("dashboard eglfs"), and starting
    // anyway would hide the mistake.
    if (!parser.positionalArguments().isEmpty()) {
        const QString stray = parser.positionalArguments().constFirst();
        return error(QStringLiteral("unexpected argument '%1': the dashboard takes none. %2").arg(stray, tryHelp()));
    }

    // Asking for help is answered before the version.
    if (parser.isSet(help))
        return {CommandLineAction::Help, helpText(options), 0};
    if (parser.isSet(version))
        return {CommandLineAction::Version, QStringLiteral("dashboard " DASHBOARD_VERSION "\n"), 0};
    // The entry is written for the program as it is; other options would
    // be silently left out of it.
    for (const QCommandLineOption *o : {&autostart, &noAutostart}) {
        if (!parser.isSet(*o))
            continue;
        if (arguments.size() > 2)
            return error(QStringLiteral("--%1 takes no other options. %2").arg(o->names().constFirst(), tryHelp()));
        CommandLineAction action;
        action.kind = o == &autostart ? CommandLineAction::Autostart : CommandLineAction::NoAutostart;
        return action;
    }
    CommandLineAction run;
    run.onTop = parser.isSet(onTop);
    return run;
}

QStringList commandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int finishCommandLine(const CommandLineAction &action)
{
    std::FILE *out = action.kind == CommandLineAction::Error ? stderr : stdout;
    std::fputs(action.text.toLocal8Bit().constData(), out);
    std::fflush(out);
    return action.status;
}
