/*
 * Picks the way to keep the screen on from Qt's platform name and ties it to the window's
 * visibility. keepScreenOn() is the entry: it checks the platform and the user's setting, opens
 * the matching ScreenHold and hands it to a KeepScreenOn, which then follows the window until it
 * is destroyed.
 */
#include "idle/keepscreenon.h"

#include "idle/waylandidleinhibit.h"
#include "idle/x11screensaver.h"

#include <QGuiApplication>

IdleMechanism idleMechanismFor(const QString &platformName)
{
    // Qt names the Wayland plugins wayland, wayland-egl, wayland-xcomposite-*.
    if (platformName == QLatin1String("xcb"))
        return IdleMechanism::X11;
    if (platformName.startsWith(QLatin1String("wayland")))
        return IdleMechanism::Wayland;
    return IdleMechanism::None;
}

std::optional<bool> allowBlankingFromText(const QByteArray &text)
{
    // qgetenv() gives an empty array for an unset variable, so unset and set to nothing both count
    // as 0.
    if (text.isEmpty() || text == "0")
        return false;
    if (text == "1")
        return true;
    return std::nullopt;
}

bool allowBlankingFromEnvironment()
{
    const QByteArray text = qgetenv("DASHBOARD_ALLOW_BLANKING");
    // This tests whether there is a value, not what it is: "0" yields a present false and returns
    // here without the warning.
    if (const std::optional<bool> allow = allowBlankingFromText(text))
        return *allow;
    qWarning("dashboard: DASHBOARD_ALLOW_BLANKING=%s is neither 1 (let the desktop blank the screen) nor 0; "
             "keeping the screen on while the dashboard is shown",
             text.constData());
    return false;
}

KeepScreenOn::KeepScreenOn(QWindow &window, std::unique_ptr<ScreenHold> hold)
    : m_window(window), m_hold(std::move(hold))
{
    connect(&window, &QWindow::visibilityChanged, this, &KeepScreenOn::follow);
    // The signal tells only of changes, so a window already shown would otherwise go unheld until
    // its next one.
    follow(window.visibility());
}

KeepScreenOn::~KeepScreenOn()
{
    if (m_holding)
        m_hold->release();
}

void KeepScreenOn::follow(QWindow::Visibility visibility)
{
    const bool shown = visibility != QWindow::Hidden && visibility != QWindow::Minimized;
    // Going from windowed to full screen changes visibility but not shown, so nothing is called.
    // This keeps hold() and release() strictly in turn, as ScreenHold requires.
    if (shown == m_holding)
        return;
    if (shown)
        m_hold->hold(m_window);
    else
        m_hold->release();
    m_holding = shown;
}

std::unique_ptr<KeepScreenOn> keepScreenOn(QWindow *window)
{
    const IdleMechanism mechanism = idleMechanismFor(QGuiApplication::platformName());
    // The environment is read last, so a bad value draws no warning on platforms with no desktop
    // to ask.
    if (!window || mechanism == IdleMechanism::None || allowBlankingFromEnvironment())
        return nullptr;
    std::unique_ptr<ScreenHold> hold;
    if (mechanism == IdleMechanism::X11)
        hold = X11ScreenSaver::open();
    else
        hold = WaylandIdleInhibit::open();
    if (!hold)
        return nullptr;
    return std::make_unique<KeepScreenOn>(*window, std::move(hold));
}
