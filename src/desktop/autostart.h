#ifndef AUTOSTART_H
#define AUTOSTART_H

#include <QByteArray>
#include <QString>

#include <optional>

// Starting the dashboard at every login of a desktop user: an XDG
// autostart entry, written and removed before the application object
// exists, so that no display is needed.

// argument as an Exec key's value holds it: quoted when it holds a
// reserved character, '%' doubled, then escaped as any string value.
// Nothing when a desktop entry cannot hold it (a control character other
// than tab, newline and carriage return).
std::optional<QString> desktopExecArgument(const QString &argument);

// The autostart entry for the program at programPath; nothing when its
// path cannot stand in one.
std::optional<QString> autostartEntry(const QString &programPath);

// The user's configuration directory: $XDG_CONFIG_HOME, or $HOME/.config
// when that is unset, empty or relative. Empty when HOME is not absolute
// either.
QString userConfigHome(const QByteArray &xdgConfigHome, const QByteArray &home);

// Where the entry goes: $XDG_CONFIG_HOME/autostart/dashboard.desktop,
// under $HOME/.config when XDG_CONFIG_HOME is unset, empty or relative.
// Empty when HOME is not absolute either.
QString autostartFile(const QByteArray &xdgConfigHome, const QByteArray &home);

struct AutostartOutcome
{
    int status;   // 0: line is for stdout; 1: for stderr
    QString line; // ends in a newline
};

// Writes entry to file atomically, making its directory; user names whom
// it is for in the line.
AutostartOutcome installAutostart(const QString &file, const QString &entry, const QString &user);

// Removes file; none there is no mistake.
AutostartOutcome removeAutostart(const QString &file, const QString &user);

// dashboard --autostart (install) or --no-autostart: for the user running
// it and the program's own path; prints the line and returns the status.
int runAutostart(bool install);

#endif
