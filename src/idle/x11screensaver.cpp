/*
 * Suspends the X server's screen saver over Qt's own connection. open() makes an object only once
 * the server has confirmed a new enough extension, so hold() and release() need no further check
 * and just switch the suspension on and off.
 */
#include "idle/x11screensaver.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

std::unique_ptr<X11ScreenSaver> X11ScreenSaver::open()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *display = native ? static_cast<Display *>(native->nativeResourceForIntegration("display")) : nullptr;
    if (!display) {
        qWarning("dashboard: Qt's X11 connection is not to be had, so the desktop may blank the screen over the "
                 "dashboard; turn its screen saver off (xset s off -dpms) to keep it on");
        return nullptr;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // The tests run left to right, so the version is asked only when the extension exists. Version
    // 1.0 is turned down, while 1.1 and 2.0 pass.
    if (!XScreenSaverQueryExtension(display, &event, &error) || !XScreenSaverQueryVersion(display, &major, &minor)
        || (major == 1 && minor < 1) || major < 1) {
        qWarning("dashboard: this X server has no screen saver extension (MIT-SCREEN-SAVER 1.1), so it may blank "
                 "the screen over the dashboard; turn its screen saver off (xset s off -dpms) to keep it on");
        return nullptr;
    }
    return std::unique_ptr<X11ScreenSaver>(new X11ScreenSaver(display));
}

void X11ScreenSaver::hold(QWindow &)
{
    // The suspension covers the whole server, so the window plays no part.
    suspend(true);
}

void X11ScreenSaver::release()
{
    suspend(false);
}

void X11ScreenSaver::suspend(bool suspended)
{
    auto *display = static_cast<Display *>(m_display);
    // Because the server counts suspensions, each True needs its own False; two holds in a row
    // would outlast one release.
    XScreenSaverSuspend(display, suspended ? True : False);
    XFlush(display); // now, not with Qt's next request
}
