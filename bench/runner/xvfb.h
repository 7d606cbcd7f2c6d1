#ifndef RUNNER_XVFB_H
#define RUNNER_XVFB_H

#include <QProcess>
#include <QString>

// A private X server for one measurement, so that its CPU time is the
// dashboard's drawing alone. Dies if the server does not start; stops it
// when it goes.
class Xvfb
{
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    QString display() const { return m_display; }
    qint64 pid() const { return m_proc.processId(); }

private:
    QProcess m_proc;
    QString m_display;
};

#endif
