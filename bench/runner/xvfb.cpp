/*
 * Starts Xvfb, waits until it reports its display and stops it on destruction.
 */
#include "runner/xvfb.h"

#include "runner/console.h"

Xvfb::Xvfb()
{
    m_proc.setProgram(QStringLiteral("Xvfb"));
    // With -displayfd the server picks a free number and writes it to descriptor 1, its standard
    // output.
    m_proc.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1920x1920x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start();
    if (!m_proc.waitForStarted(5000))
        die(QStringLiteral("cannot start Xvfb (%1); `make deps` installs it").arg(m_proc.errorString()));
    QByteArray display;
    // The newline marks the number as complete: "1" and then "2\n" make ":12", not ":1".
    while (!display.contains('\n') && m_proc.waitForReadyRead(10000))
        display += m_proc.readAllStandardOutput();
    if (!display.contains('\n'))
        die(QStringLiteral("Xvfb gave no display number: %1")
                .arg(QString::fromLocal8Bit(m_proc.readAllStandardError())));
    m_display = QStringLiteral(":") + QString::fromLatin1(display.trimmed());
}

Xvfb::~Xvfb()
{
    // A polite stop first, which lets the server remove its lock file.
    m_proc.terminate();
    if (!m_proc.waitForFinished(5000))
        m_proc.kill();
    m_proc.waitForFinished(1000);
}
