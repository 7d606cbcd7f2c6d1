/*
 * Reads a process's CPU time, memory and context switches from text files under /proc. Each file
 * is opened separately, so if a later one cannot be read, its fields stay zero while the earlier
 * figures are kept.
 */
#include "runner/procsample.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

ProcSample sampleProcess(qint64 pid)
{
    ProcSample s;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return s;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: state is the
    // 3rd field, utime and stime the 14th and 15th.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // The list starts at field 3, so field n is at n - 3, which puts utime at 11 and stime at 12.
    // Both are in clock ticks: 250 + 50 at 100 ticks a second is 3 s.
    if (f.size() > 12)
        s.cpuS = double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &l : status.readAll().split('\n')) {
            const QList<QByteArray> kv = l.simplified().split(' ');
            // The kernel gives these in kB, so 51200 becomes 50 MiB.
            if (kv.size() >= 2 && kv[0] == "VmRSS:")
                s.rssMiB = kv[1].toDouble() / 1024;
            if (kv.size() >= 2 && kv[0] == "VmHWM:")
                s.peakRssMiB = kv[1].toDouble() / 1024;
        }
    }
    QFile task(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (task.open(QIODevice::ReadOnly)) {
        for (const QByteArray &l : task.readAll().split('\n')) {
            const QList<QByteArray> kv = l.simplified().split(' ');
            // The ending also matches "nonvoluntary_ctxt_switches:", so both kinds are added up.
            if (kv.size() >= 2 && kv[0].endsWith("voluntary_ctxt_switches:"))
                s.guiSwitches += kv[1].toDouble();
        }
    }
    return s;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' ')) : QString();
}
