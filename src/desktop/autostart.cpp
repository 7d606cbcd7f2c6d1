#include "desktop/autostart.h"

#include "desktop/labwcrule.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

std::optional<QString> desktopExecArgument(const QString &argument)
{
    // By hand: no library quotes for the Exec key (GLib's g_shell_quote()
    // uses single quotes, which it does not take; Qt writes no desktop entry).
    // Its reserved characters: an argument holding any of them must be
    // quoted in whole.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (control && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return std::nullopt;
        quote = quote || control || reserved.contains(c);
    }
    QString exec;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%'))
            exec += QLatin1Char('%'); // a field code otherwise
        else if (quote && QStringLiteral("\"`$\\").contains(c))
            exec += QLatin1Char('\\');
        exec += c;
    }
    if (quote)
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    // A string value's own escapes come on top: a launcher undoes them
    // first, before the quoting. GKeyFile does these four, but would make
    // GLib a build dependency for them.
    QString value;
    for (const QChar c : exec) {
        switch (c.unicode()) {
        case '\\': value += QLatin1String("\\\\"); break;
        case '\n': value += QLatin1String("\\n"); break;
        case '\t': value += QLatin1String("\\t"); break;
        case '\r': value += QLatin1String("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

std::optional<QString> autostartEntry(const QString &programPath)
{
    const std::optional<QString> program = desktopExecArgument(programPath);
    if (!program)
        return std::nullopt;
    // No back end: Qt takes the session's own, a Wayland client under
    // labwc, where its window rule keeps it on top, and an X client under
    // X11. As an X client under labwc, XWayland would stack it below
    // windows opened later and hand them the taps meant for it. env comes
    // first because GLib's launchers look for the first word as a file
    // before they undo its escapes, and miss a path holding a % (%%).
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Dashboard\n"
                          "Comment=Instrument dashboard, started on top at login\n"
                          "Icon=dashboard\n"
                          "Exec=env %1 --on-top\n"
                          "Terminal=false\n")
        .arg(*program);
}

namespace {

// The entry's place under the user's configuration directory.
QString entryUnder(const QString &configHome)
{
    return configHome + QLatin1String("/autostart/dashboard.desktop");
}

} // namespace

// Not QStandardPaths: Qt 5 takes a relative XDG_CONFIG_HOME, or no HOME, as given.
QString userConfigHome(const QByteArray &xdgConfigHome, const QByteArray &home)
{
    if (xdgConfigHome.startsWith('/'))
        return QFile::decodeName(xdgConfigHome);
    if (home.startsWith('/'))
        return QFile::decodeName(home) + QLatin1String("/.config");
    return QString();
}

QString autostartFile(const QByteArray &xdgConfigHome, const QByteArray &home)
{
    const QString config = userConfigHome(xdgConfigHome, home);
    return config.isEmpty() ? QString() : entryUnder(config);
}

namespace {

AutostartOutcome failure(const QString &line)
{
    return {1, QStringLiteral("dashboard: %1\n").arg(line)};
}

QString directoryOf(const QString &file)
{
    return QFileInfo(file).path();
}

} // namespace

AutostartOutcome installAutostart(const QString &file, const QString &entry, const QString &user)
{
    const QString dir = directoryOf(file);
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(dir).toStdString(), ec);
    if (ec)
        return failure(QStringLiteral("cannot create %1 (%2); make it a directory that user %3 may write to, "
                                      "or point XDG_CONFIG_HOME at one")
                           .arg(dir, QString::fromLocal8Bit(ec.message().c_str()), user));
    // Never a half-written entry for the desktop to read at login.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(entry.toUtf8()) < 0 || !out.commit())
        return failure(QStringLiteral("cannot write %1 (%2); it must be a file, or none yet, in a directory that "
                                      "user %3 may write to: fix that, or point XDG_CONFIG_HOME at a directory of theirs")
                           .arg(file, out.errorString(), user));
    return {0, QStringLiteral("Wrote %1: the dashboard starts on top at every login of user %2 to a desktop. "
                              "'dashboard --no-autostart' undoes it.\n")
                   .arg(file, user)};
}

AutostartOutcome removeAutostart(const QString &file, const QString &user)
{
    if (::unlink(QFile::encodeName(file).constData()) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {0, QStringLiteral("User %1 has no autostart entry for the dashboard (%2): nothing to remove.\n")
                           .arg(user, file)};
        return failure(QStringLiteral("cannot remove %1 (%2); remove it by hand, or give user %3 write access to %4")
                           .arg(file, QString::fromLocal8Bit(std::strerror(error)), user, directoryOf(file)));
    }
    return {0, QStringLiteral("Removed %1: the dashboard no longer starts at login of user %2.\n").arg(file, user)};
}

namespace {

QString userName()
{
    const uid_t uid = ::geteuid();
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// The path the running program was started from, links resolved. Not
// QCoreApplication::applicationFilePath(): there is no application object yet.
std::optional<QByteArray> ownPath()
{
    QByteArray path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), size_t(path.size()));
    if (n >= path.size())
        errno = ENAMETOOLONG;
    if (n <= 0 || n >= path.size())
        return std::nullopt;
    path.truncate(int(n));
    return path;
}

// Appends sentence to a line that ends in a newline.
QString withSentence(const QString &line, const QString &sentence)
{
    return line.chopped(1) + QLatin1Char(' ') + sentence + QLatin1Char('\n');
}

AutostartOutcome autostart(bool install)
{
    const QString user = userName();
    const QString config = userConfigHome(qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME"));
    if (config.isEmpty())
        return failure(QStringLiteral("cannot tell where the autostart entries of user %1 go: neither HOME nor "
                                      "XDG_CONFIG_HOME is an absolute path; set HOME to the user's home directory")
                           .arg(user));
    const QString file = entryUnder(config);
    const QString rc = labwcRcFile(config);
    if (!install) {
        const AutostartOutcome removed = removeAutostart(file, user);
        if (removed.status != 0)
            return removed;
        const RuleChange rule = removeOnTopRule(rc);
        if (!rule.error.isEmpty())
            return failure(QStringLiteral("cannot take the dashboard's window rule out of %1 (%2); remove the lines "
                                          "between its two 'dashboard autostart' comments by hand")
                               .arg(rc, rule.error));
        if (!rule.changed)
            return removed;
        return {0, withSentence(removed.line, QStringLiteral("Took its window rule out of %1.").arg(rc))};
    }

    const std::optional<QByteArray> path = ownPath();
    if (!path)
        return failure(QStringLiteral("cannot read the program's own path from /proc/self/exe (%1); "
                                      "mount /proc, as every Linux desktop has it")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A desktop entry is UTF-8, whatever the locale.
    const QString program = QString::fromUtf8(*path);
    const std::optional<QString> entry = program.toUtf8() == *path ? autostartEntry(program) : std::nullopt;
    if (!entry)
        return failure(QStringLiteral("cannot name %1 in a desktop entry: its path holds control characters "
                                      "or is not UTF-8; move the program to a plain path and run it from there")
                           .arg(program));
    // Only labwc needs the rule; it is in place before the entry that
    // relies on it.
    const bool labwc = !QStandardPaths::findExecutable(QStringLiteral("labwc")).isEmpty();
    if (labwc) {
        const RuleChange rule = addOnTopRule(rc);
        if (!rule.error.isEmpty())
            return failure(QStringLiteral("cannot add to %1 the window rule that keeps the dashboard on top under "
                                          "labwc (%2); make it a configuration that user %3 may write to, then run "
                                          "'dashboard --autostart' again")
                               .arg(rc, rule.error, user));
    }
    const AutostartOutcome written = installAutostart(file, *entry, user);
    if (written.status != 0 || !labwc)
        return written;
    return {0, withSentence(written.line, QStringLiteral("Under labwc its window rule in %1 keeps it on top.").arg(rc))};
}

} // namespace

int runAutostart(bool install)
{
    const AutostartOutcome outcome = autostart(install);
    std::FILE *out = outcome.status == 0 ? stdout : stderr;
    std::fputs(outcome.line.toLocal8Bit().constData(), out);
    std::fflush(out);
    return outcome.status;
}
