#ifndef SCREENFIT_H
#define SCREENFIT_H

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <optional>

// How the picture is turned on the screen, clockwise. Auto turns it a
// quarter on a screen taller than wide, so that it stands upright on a
// portrait panel mounted on its side.
enum class Rotation { Auto, Deg0, Deg90, Deg180, Deg270 };

// "" (unset) is Auto; "0", "90", "180" and "270" are themselves; anything
// else is no rotation at all.
std::optional<Rotation> rotationFromText(const QByteArray &text);

// Where a form of a fixed size is drawn on a screen: turned, scaled by one
// factor in both directions and centred. The form itself keeps its size
// and layout; only the picture is transformed.
struct ScreenFit
{
    // False when the form is shown as it is: the screen has the form's
    // size and no turn is asked for, or the screen has no size.
    bool fitted = false;
    QSize screen;
    int angle = 0;    // 0, 90, 180 or 270, clockwise
    qreal scale = 1.0;
    QRectF target;    // the drawn form on the screen; its corner on whole pixels
    QTransform transform; // form coordinates to screen coordinates
};

// The largest picture of form that fits screen, turned as asked. An empty
// screen (a driver that reports no mode) leaves the form unfitted and says
// so in one line.
ScreenFit fitToScreen(QSize screen, QSize form, Rotation asked);

#endif
