#ifndef RUNNER_CALLGRINDCOUNTS_H
#define RUNNER_CALLGRINDCOUNTS_H

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// What callgrind counted between the harness's toggles: the total, and
// the inclusive cost and call count of each function named.
struct Callgrind
{
    double total = 0;
    QMap<QString, std::pair<double, double>> functions; // name: cost, calls
};

// Runs the harness with args under callgrind and reads the counts back
// with callgrind_annotate; nothing if either fails.
std::optional<Callgrind> callgrind(const QString &harness, const QProcessEnvironment &env, const QStringList &args,
                                   const QStringList &functions);

#endif
