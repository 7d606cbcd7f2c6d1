/*
 * Walks up from the widget's parent to the first window or self-filling ancestor and takes the
 * colour from its palette, giving up where something else might be painted.
 */
#include "raster/backdrop.h"

#include <QBrush>
#include <QPalette>
#include <QStyle>
#include <QWidget>

std::optional<QColor> backdrop(const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (w->isWindow() || w->autoFillBackground()) {
            if (w->testAttribute(Qt::WA_TranslucentBackground) || w->style()->inherits("QStyleSheetStyle"))
                return std::nullopt;
            const QBrush brush = w->palette().brush(w->isWindow() ? QPalette::Window : w->backgroundRole());
            if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
                return std::nullopt;
            return brush.color();
        }
        // Only an exact QWidget is passed over; a subclass may paint content of its own.
        if (w->metaObject() != &QWidget::staticMetaObject)
            return std::nullopt;
    }
    return std::nullopt;
}
