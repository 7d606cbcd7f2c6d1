/*
 * Works out where and how a form of fixed size is drawn on a screen. A setting's text becomes a
 * Rotation, which fitToScreen() settles to an angle; it then takes the largest scale at which the
 * turned form fits, centres the result and builds the transform that leads there. Nothing here
 * keeps state between calls.
 */
#include "fit/screenfit.h"

#include <QtGlobal>
#include <QtMath>

#include <algorithm>

std::optional<Rotation> rotationFromText(const QByteArray &text)
{
    if (text.isEmpty())
        return Rotation::Auto;
    if (text == "0")
        return Rotation::Deg0;
    if (text == "90")
        return Rotation::Deg90;
    if (text == "180")
        return Rotation::Deg180;
    if (text == "270")
        return Rotation::Deg270;
    // The match is exact: "090" and "-90" end here too, and the caller decides what to do instead.
    return std::nullopt;
}

namespace {

int degrees(Rotation asked, QSize screen)
{
    switch (asked) {
    case Rotation::Deg0:
        return 0;
    case Rotation::Deg90:
        return 90;
    case Rotation::Deg180:
        return 180;
    case Rotation::Deg270:
        return 270;
    case Rotation::Auto:
        break;
    }
    // Auto turns a screen only if it is strictly taller than wide: 1080 x 1920 gives 90, a square
    // one 0.
    return screen.height() > screen.width() ? 90 : 0;
}

} // namespace

ScreenFit fitToScreen(QSize screen, QSize form, Rotation asked)
{
    ScreenFit fit;
    fit.screen = screen;
    fit.target = QRectF(QPointF(), QSizeF(form));
    // Leaving here also keeps zero sides out of the divisions below; fitted stays false and the
    // transform stays the identity.
    if (screen.isEmpty() || form.isEmpty()) {
        qWarning("dashboard: the screen reports a size of %d x %d, so the picture is shown unfitted at "
                 "%d x %d; check the screen's mode and driver",
                 qMax(screen.width(), 0), qMax(screen.height(), 0), form.width(), form.height());
        return fit;
    }

    fit.angle = degrees(asked, screen);
    // A quarter turn swaps the sides that must fit. An 800 x 480 form turned by 90 on a 1080 x
    // 1920 screen counts as 480 x 800: the scale is min(2.25, 2.4) = 2.25, the picture 1080 x 1800
    // and its corner (0, 60).
    const QSizeF turned = fit.angle % 180 == 0 ? QSizeF(form) : QSizeF(form).transposed();
    fit.scale = std::min(screen.width() / turned.width(), screen.height() / turned.height());

    // Whole pixels for the corner: a half-pixel offset would blur every
    // edge of the picture.
    const QSizeF drawn = turned * fit.scale;
    const QPointF corner(qFloor((screen.width() - drawn.width()) / 2),
                         qFloor((screen.height() - drawn.height()) / 2));
    fit.target = QRectF(corner, drawn);

    // Qt's rotate() is exact for quarter turns, so whole pixels stay whole.
    QTransform turnAndScale;
    turnAndScale.rotate(fit.angle);
    turnAndScale.scale(fit.scale, fit.scale);
    // Turning about the origin leaves the picture at negative coordinates: in the example above it
    // spans x from -1080 to 0, so it is moved by (1080, 60) to reach its corner.
    const QPointF turnedCorner = turnAndScale.mapRect(QRectF(QPointF(), QSizeF(form))).topLeft();
    fit.transform = turnAndScale * QTransform::fromTranslate(corner.x() - turnedCorner.x(),
                                                             corner.y() - turnedCorner.y());
    fit.fitted = fit.angle != 0 || screen != form;
    return fit;
}
