#include "desktop/labwcrule.h"
#include "toolkit/qtcompat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// No "--" inside: a comment holding it is not XML, and labwc would
// refuse the whole file.
const QString kBegin = QStringLiteral("<!-- dashboard autostart: keeps the dashboard above other windows -->");
const QString kEnd = QStringLiteral("<!-- dashboard autostart: end -->");

// ToggleAlwaysOnTop is applied once, as the window first shows; the
// identifier is the program's name, as Qt gives it (a Wayland app_id, an
// X window's WM_CLASS).
QString rule(const QString &indent)
{
    QString lines = indent + kBegin + QLatin1Char('\n');
    for (const char *line : {"<windowRules>", "  <windowRule identifier=\"dashboard\">",
                             "    <action name=\"ToggleAlwaysOnTop\"/>", "  </windowRule>", "</windowRules>"})
        lines += indent + QLatin1String(line) + QLatin1Char('\n');
    return lines + indent + kEnd + QLatin1Char('\n');
}

// Where the line holding position at begins (Qt reads a start of -1 as
// the end of the text).
QtIndex lineStartOf(const QString &text, QtIndex at)
{
    return at == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
}

QString ownConfiguration(const QString &inside)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<labwc_config>\n") + inside + QStringLiteral("</labwc_config>\n");
}

} // namespace

QString labwcRcFile(const QString &configHome)
{
    return configHome + QLatin1String("/labwc/rc.xml");
}

// Edited as text, not through QDomDocument, which would rewrite the rest of the user's file.
std::optional<QString> withOnTopRule(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return ownConfiguration(rule(QStringLiteral("  ")));
    if (text->contains(kBegin))
        return *text;
    // The root's closing tag, with nothing but white space after it.
    static const QRegularExpression closing(QStringLiteral("</[A-Za-z_][\\w.:-]*\\s*>\\s*\\z"));
    const QRegularExpressionMatch end = closing.match(*text);
    if (!end.hasMatch())
        return std::nullopt;
    const QtIndex at = end.capturedStart();
    const QtIndex lineStart = lineStartOf(*text, at);
    const QString before = text->mid(lineStart, at - lineStart);
    QString result = *text;
    if (before.trimmed().isEmpty()) {
        // On a line of its own: the rule goes in as lines of their own.
        result.insert(lineStart, rule(before + QLatin1String("  ")));
    } else {
        result.insert(at, QLatin1Char('\n') + rule(QStringLiteral("  ")));
    }
    return result;
}

std::optional<QString> withoutOnTopRule(const QString &text)
{
    const QtIndex begin = text.indexOf(kBegin);
    const QtIndex end = begin < 0 ? -1 : text.indexOf(kEnd, begin);
    QString result = text;
    if (end >= 0) {
        QtIndex from = lineStartOf(text, begin);
        if (!text.mid(from, begin - from).trimmed().isEmpty())
            from = begin;
        QtIndex to = end + kEnd.size();
        if (to < text.size() && text.at(to) == QLatin1Char('\n'))
            ++to;
        result.remove(from, to - from);
    }
    if (result == ownConfiguration(QString()))
        return std::nullopt;
    return result;
}

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file's text, nothing when there is none; error says why it could
// not be read.
std::optional<QString> readText(const QString &file, QString &error)
{
    QFile in(file);
    if (in.open(QIODevice::ReadOnly))
        return QString::fromUtf8(in.readAll());
    if (QFileInfo::exists(file))
        error = in.errorString();
    return std::nullopt;
}

QString writeText(const QString &file, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(file).path()))
        return QStringLiteral("its directory cannot be made");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit())
        return out.errorString();
    return QString();
}

} // namespace

RuleChange addOnTopRule(const QString &file)
{
    QString error;
    const std::optional<QString> text = readText(file, error);
    if (!error.isEmpty())
        return {false, error};
    const std::optional<QString> changed = withOnTopRule(text);
    if (!changed)
        return {false, QStringLiteral("it does not end in the closing tag of its root element")};
    if (text && *changed == *text)
        return {false, QString()};
    error = writeText(file, *changed);
    return {error.isEmpty(), error};
}

RuleChange removeOnTopRule(const QString &file)
{
    QString error;
    const std::optional<QString> text = readText(file, error);
    if (!error.isEmpty())
        return {false, error};
    if (!text)
        return {false, QString()};
    const std::optional<QString> rest = withoutOnTopRule(*text);
    if (rest == text)
        return {false, QString()};
    if (!rest) {
        if (::unlink(QFile::encodeName(file).constData()) != 0)
            return {false, systemError(errno)};
        return {true, QString()};
    }
    error = writeText(file, *rest);
    return {error.isEmpty(), error};
}
