#ifndef FITTEDFORM_H
#define FITTEDFORM_H

#include "fit/movingparts.h"
#include "fit/screenfit.h"
#include "fit/widgetarea.h"

#include <QGraphicsProxyWidget>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QVector>

// The form in the fitted view's scene: Qt's proxy for a widget, which
// places it with the fit's transform and hands it mouse, touch and keys,
// with a cheaper way to paint a turned form.
//
// Qt's raster engine paints turned widgets slowly: each widget's clip
// becomes a path and the styles skip their pixmap caches, five times the
// plain window's cost a frame. So a turned form is rendered upright, at
// its scale, a piece at a time into a small image, and turned onto the
// screen by whole quarters, without resampling.
//
// Where a frame changed is the form's to tell: the scene keeps one
// rectangle around all of a frame's changes, mostly background that did
// not change, and a backing store that clears what it repaints (eglfs's)
// would have all of it drawn again. So the view asks the form what to
// repaint: of a widget that tells its moving parts (a dial's handle, the
// readout's places), only the parts that moved; any other widget
// (buttons, menu and status bars) whole, after anything happens to it or
// in it, as such widgets change with input, focus or a change of state or
// look, each an event, or when what it shows changed without one (a text
// the program set, shownstate.h); the background, where a widget moved,
// came or went, or all of it with the form's own look.
class FittedForm : public QGraphicsProxyWidget
{
public:
    explicit FittedForm(const ScreenFit &fit);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Turned: the part of the screen that shows what changed in the form
    // since the last call.
    QRegion toRepaint();
    // Turned: the part of the screen the next paint is to draw, all of
    // which the device may have cleared; a paint with none given draws
    // what its option exposes.
    void setExposed(const QRegion &onScreen) { m_exposed = onScreen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Watched for what happens to them: the widgets that tell nothing.
    void watchOthers(const QVector<WidgetPart> &widgets);
    // Where a rectangle of the form shows on the screen.
    QRect onScreen(const QRect &inForm) const;
    // Where what part shows may differ on the screen from when it was
    // last repainted, now that it tells now.
    QRegion changedOnScreen(const WidgetPart &part, const MovingParts &now) const;
    // Renders part of the upright picture, in its pixels, on a picture
    // that stands for the piece around it, and turns it onto the screen.
    void drawPart(QPainter *painter, const QRegion &inUpright, const QRect &piece);
    void drawTurned(QPainter *painter, const QRect &inScratch, QPoint uprightAt);
    bool tellsParts() const { return m_fit.scale == 1.0; }

    const ScreenFit m_fit;
    QTransform m_turn;            // upright picture's pixels onto the screen's
    QRegion m_exposed;
    QImage m_scratch;             // a piece of the form, upright, as rendered
    QImage m_turned;              // a slice of it, turned
    QVector<WidgetPart> m_widgets; // where the form's widgets were when last drawn whole
    bool m_formChanged = false;    // its look, since it was last asked
    bool m_othersChanged = false;  // something happened to a widget that tells nothing
    bool m_asked = false;          // since the last paint, with m_widgets as they are
    // What each widget that tells its parts showed when last repainted.
    QHash<const QWidget *, MovingParts> m_parts;
    // The same for the others, as far as shownState tells.
    QHash<const QWidget *, quint64> m_shown;
};

#endif
