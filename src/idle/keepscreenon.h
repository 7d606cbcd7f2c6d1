#ifndef KEEPSCREENON_H
#define KEEPSCREENON_H

#include "idle/screenhold.h"

#include <QObject>
#include <QString>
#include <QWindow>

#include <memory>
#include <optional>

// How the desktop is asked not to blank the screen while the dashboard is
// shown: through the Wayland compositor's idle inhibitor, or by suspending
// the X server's screen saver (which holds off DPMS too). eglfs and
// linuxfb have no desktop to ask.
enum class IdleMechanism { None, Wayland, X11 };
IdleMechanism idleMechanismFor(const QString &platformName);

// DASHBOARD_ALLOW_BLANKING: 1 lets the desktop blank the screen over the
// dashboard, 0 or unset keeps it on while shown. Nothing for any other
// value, which is said in one line and taken as unset.
std::optional<bool> allowBlankingFromText(const QByteArray &text);
bool allowBlankingFromEnvironment();

// Holds the screen on while window is shown (not hidden, not minimized)
// and lets go when it is not. Let go when destroyed, too.
class KeepScreenOn : public QObject
{
    Q_OBJECT

public:
    KeepScreenOn(QWindow &window, std::unique_ptr<ScreenHold> hold);
    ~KeepScreenOn() override;
    bool holding() const { return m_holding; }

private:
    void follow(QWindow::Visibility visibility);

    QWindow &m_window;
    std::unique_ptr<ScreenHold> m_hold;
    bool m_holding = false;
};

// For the window shown on this platform: nothing where there is no desktop
// to ask, where the user allows blanking, or where the desktop offers no
// way (said in one line).
std::unique_ptr<KeepScreenOn> keepScreenOn(QWindow *window);

#endif
