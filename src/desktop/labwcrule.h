#ifndef LABWCRULE_H
#define LABWCRULE_H

#include <QString>

#include <optional>

// labwc keeps no X window above the others on its request
// (_NET_WM_STATE_ABOVE); only a window rule in its own configuration does.
// The rule goes into the user's rc.xml between two marker comments, so
// that it can be taken out again and the rest of the file stays as it was.

// The user's labwc configuration under configHome: labwc/rc.xml.
QString labwcRcFile(const QString &configHome);

// rc.xml's text with the rule, which is added once; a configuration of its
// own when there is no file (nullopt) or an empty one. Nothing when the
// text does not end in its root element's closing tag, before which the
// rule would go.
std::optional<QString> withOnTopRule(const std::optional<QString> &text);

// rc.xml's text without the rule. Nothing when no more is left than
// withOnTopRule made of no file: the file can go.
std::optional<QString> withoutOnTopRule(const QString &text);

struct RuleChange
{
    bool changed = false;
    QString error; // why the file could not be changed, or empty
};

// Adds the rule to file, or writes file with it.
RuleChange addOnTopRule(const QString &file);

// Takes the rule out of file, and removes the file if it held no more.
RuleChange removeOnTopRule(const QString &file);

#endif
