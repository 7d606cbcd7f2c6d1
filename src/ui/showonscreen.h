#ifndef SHOWONSCREEN_H
#define SHOWONSCREEN_H

#include "ui/fittedview.h"

#include <QString>

#include <memory>

class QWidget;

// Whether the back end gives the program a whole screen of whatever size
// the board has (eglfs, linuxfb), which the form is then fitted to. Under
// a window system the form keeps its own window.
bool fitsScreenOn(const QString &platformName);

// DASHBOARD_ROTATION; a value that is not a rotation is said in one line
// and taken as unset.
Rotation rotationFromEnvironment();

// Shows window as it is, or, on a full-screen back end whose screen is
// not the window's size or when a turn is asked for, fitted to the screen.
// The view returned, if any, must live while the event loop runs and go
// before window.
std::unique_ptr<FittedView> showOnScreen(QWidget &window);

#endif
