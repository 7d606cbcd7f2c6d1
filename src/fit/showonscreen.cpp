/*
 * Decides how the window reaches the screen. On eglfs or linuxfb the screen's size and the
 * rotation asked for go through fitToScreen(), and a FittedView is made if the result says so; on
 * other platforms the window is shown directly. A null result therefore means that the window
 * shows itself.
 */
#include "fit/showonscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

bool fitsScreenOn(const QString &platformName)
{
    // Qt gives the plugin's name in lower case, without its arguments.
    return platformName == QLatin1String("eglfs") || platformName == QLatin1String("linuxfb");
}

bool fillsScreenAsWindow(const QSize &screen, const QSize &window)
{
    // Without a screen the size is a default QSize(), -1 x -1, which isValid() turns down.
    return screen.isValid() && screen == window;
}

Rotation rotationFromEnvironment()
{
    const QByteArray text = qgetenv("DASHBOARD_ROTATION");
    if (const std::optional<Rotation> rotation = rotationFromText(text))
        return *rotation;
    qWarning("dashboard: DASHBOARD_ROTATION=%s is not a rotation; give 0, 90, 180 or 270 (degrees clockwise), "
             "or leave it unset to turn a portrait screen by itself; turning by itself",
             text.constData());
    return Rotation::Auto;
}

std::unique_ptr<FittedView> showOnScreen(QWidget &window)
{
    // The screen as Qt's own settings left it (QT_QPA_EGLFS_ROTATION,
    // QT_SCALE_FACTOR): the fit comes on top of them.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize();
    if (!fitsScreenOn(QGuiApplication::platformName())) {
        if (fillsScreenAsWindow(screenSize, window.size()))
            window.showFullScreen();
        else
            window.show();
        return nullptr;
    }
    // The rotation is read on this path alone, so DASHBOARD_ROTATION has no effect under a window
    // system.
    const ScreenFit fit = fitToScreen(screenSize, window.size(), rotationFromEnvironment());
    if (!fit.fitted) {
        window.show();
        return nullptr;
    }
    auto view = std::make_unique<FittedView>(&window, fit);
    view->showFullScreen();
    return view;
}
