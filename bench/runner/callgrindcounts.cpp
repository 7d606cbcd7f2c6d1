/*
 * Profiles the harness under valgrind into a file in a temporary directory, has callgrind_annotate
 * turn that file into text, and picks the wanted counts out of the text line by line. Both
 * programs are waited for, so the caller blocks until the counts are ready.
 */
#include "runner/callgrindcounts.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

std::optional<Callgrind> callgrind(const QString &harness, const QProcessEnvironment &env, const QStringList &args,
                                   const QStringList &functions)
{
    QTemporaryDir dir;
    const QString outFile = dir.filePath(QStringLiteral("callgrind.out"));
    QProcess vg;
    vg.setProcessEnvironment(env);
    // Collection starts switched off, so what runs before the harness's first toggle stays out of
    // the counts.
    vg.start(QStringLiteral("valgrind"),
             QStringList{QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
                         QStringLiteral("--callgrind-out-file=") + outFile, harness}
                 + args);
    if (!vg.waitForStarted(5000) || !vg.waitForFinished(600000) || vg.exitCode() != 0)
        return std::nullopt;
    QProcess annotate;
    annotate.start(QStringLiteral("callgrind_annotate"), {QStringLiteral("--inclusive=yes"), outFile});
    if (!annotate.waitForFinished(120000) || annotate.exitCode() != 0)
        return std::nullopt;
    auto number = [](const QByteArray &text) { return QByteArray(text).replace(',', "").toDouble(); };
    Callgrind c;
    for (const QByteArray &raw : annotate.readAllStandardOutput().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.endsWith("PROGRAM TOTALS"))
            c.total = number(line.left(line.indexOf(' ')));
        for (const QString &f : functions) {
            if (!line.contains(f.toLatin1()))
                continue;
            auto &entry = c.functions[f];
            // For a line ending in "(4,000x)", the text after the last bracket is "4,000x)";
            // dropping two characters leaves 4,000 calls.
            if (line.contains("=> ") && line.endsWith("x)")) // a call site: "(N x)"
                entry.second = number(line.mid(line.lastIndexOf('(') + 1).chopped(2));
            else if (entry.first == 0 && !line.startsWith('.'))
                entry.first = number(line.left(line.indexOf(' ')));
        }
    }
    return c;
}
