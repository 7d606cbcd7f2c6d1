/*
 * Walks down a window's widget tree and lists the visible rectangle of the first widget that draws
 * on each branch, looking through bare containers.
 */
#include "fit/widgetarea.h"

#include <QStyle>
#include <QWidget>

namespace {

bool drawsNothing(const QWidget *w)
{
    // A subclass with its own meta object counts as drawing, whatever it paints.
    return w->metaObject() == &QWidget::staticMetaObject && !w->autoFillBackground()
           && !w->testAttribute(Qt::WA_StyledBackground) && !w->style()->inherits("QStyleSheetStyle");
}

void add(const QWidget *parent, QPoint offset, const QRect &clip, QVector<WidgetPart> *area)
{
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || w->isHidden())
            continue;
        // geometry() is relative to the parent, so offset carries the parent's corner in window
        // coordinates.
        const QRect shows = w->geometry().translated(offset) & clip;
        if (shows.isEmpty())
            continue;
        if (drawsNothing(w))
            add(w, offset + w->pos(), shows, area);
        else
            *area << WidgetPart{w, shows};
    }
}

} // namespace

QVector<WidgetPart> widgetArea(const QWidget *window)
{
    QVector<WidgetPart> area;
    add(window, QPoint(), window->rect(), &area);
    return area;
}
