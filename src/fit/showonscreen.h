#ifndef SHOWONSCREEN_H
#define SHOWONSCREEN_H

#include "fit/fittedview.h"

#include <QSize>
#include <QString>

#include <memory>

class QWidget;

// Whether the back end gives the program a whole screen of whatever size
// the board has (eglfs, linuxfb), which the form is then fitted to. Under
// a window system the form keeps its own window.
bool fitsScreenOn(const QString &platformName);

// Under a window system: whether the window goes full screen, which it does
// on a screen of exactly its size, so that it covers the desktop's panels
// too. On any other screen, or none, it stays a window of its own size.
bool fillsScreenAsWindow(const QSize &screen, const QSize &window);

// DASHBOARD_ROTATION; a value that is not a rotation is said in one line
// and taken as unset.
Rotation rotationFromEnvironment();

// Shows window as it is (full screen on a window system's screen of its
// size), or, on a full-screen back end whose screen is not the window's
// size or when a turn is asked for, fitted to the screen.
// The view returned, if any, must live while the event loop runs and go
// before window.
std::unique_ptr<FittedView> showOnScreen(QWidget &window);

#endif
