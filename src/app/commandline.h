#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QString>
#include <QStringList>

// What the command line asks for. It is read before the application object
// exists, so that --help, --version and a mistake are answered without a
// display; QApplication is then handed the whole command line, Qt's own
// options included.
struct CommandLineAction
{
    enum Kind { Run, Help, Version, Error, Autostart, NoAutostart };

    Kind kind = Run;
    // Help and Version: the text for stdout. Error: the one line for
    // stderr. Ends in a newline; empty for the others.
    QString text;
    // The exit status for Help, Version and Error: 0, or 2 for a bad
    // command line.
    int status = 0;
    // Run: keep the window above the others (a desktop session).
    bool onTop = false;
};

// arguments as main got them, the program's name first. Qt's options are
// accepted in the forms Qt reads and hidden from the help.
CommandLineAction readCommandLine(const QStringList &arguments);

// argv in the locale's encoding, as QCoreApplication::arguments() has it.
QStringList commandLineArguments(int argc, char **argv);

// Writes the action's text where it belongs and returns its status.
int finishCommandLine(const CommandLineAction &action);

#endif
