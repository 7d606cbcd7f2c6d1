#ifndef DIALHANDLE_H
#define DIALHANDLE_H

#include <QRectF>

#include <optional>

class QStyle;
class QStyleOptionSlider;

// Where a style may draw the part of a dial that moves with its value (its
// handle), in the option's coordinates: a rectangle that holds it with a
// margin for antialiasing. Known for Fusion (a knob and a short tick on a
// ring inside the body) and Qt's Windows style (an arrow through the
// centre); no value for any other style, whose dials are then drawn whole.
std::optional<QRectF> dialHandleBounds(const QStyle *style, const QStyleOptionSlider &option);

#endif
