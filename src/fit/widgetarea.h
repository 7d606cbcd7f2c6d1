#ifndef WIDGETAREA_H
#define WIDGETAREA_H

#include <QRect>
#include <QVector>

class QWidget;

// The parts of a window that its widgets draw, in the window's coordinates:
// each visible widget's rectangle, clipped to its parents, except plain
// containers that draw nothing themselves (a bare QWidget that fills no
// background and has no style sheet), whose own widgets count instead.
// The rest shows only the window's background, which changes with a
// repaint of the whole window or when a widget moves, resizes or hides,
// which changes these rectangles.
struct WidgetPart
{
    const QWidget *widget = nullptr;
    QRect rect;
    bool operator==(const WidgetPart &o) const { return widget == o.widget && rect == o.rect; }
    bool operator!=(const WidgetPart &o) const { return !(*this == o); }
};
QVector<WidgetPart> widgetArea(const QWidget *window);

#endif
