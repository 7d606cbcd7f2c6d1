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
    enum Kind { Run, Help, Version, Error };

    Kind kind = Run;
    // Help and Version: the text for stdout. Error: the one line for
    // stderr. Ends in a newline; empty for Run.
    QString text;
    // The exit status when kind is not Run: 0, or 2 for a bad command line.
    int status = 0;
};

// arguments as main got them, the program's name first. Qt's options are
// accepted in the forms Qt reads and hidden from the help.
CommandLineAction readCommandLine(const QStringList &arguments);

// argv in the locale's encoding, as QCoreApplication::arguments() has it.
QStringList commandLineArguments(int argc, char **argv);

// Writes the action's text where it belongs and returns its status.
int finishCommandLine(const CommandLineAction &action);

#endif
