#ifndef BACKDROP_H
#define BACKDROP_H

#include <QColor>

#include <optional>

class QWidget;

// The colour under a widget that fills no background of its own: the
// background of its window, or of the nearest parent that fills its own,
// if that is one plain colour and nothing in between draws anything. No
// value otherwise, and a picture of the widget made apart from it cannot
// be copied onto it as it is.
std::optional<QColor> backdrop(const QWidget *widget);

#endif
