#ifndef FITTEDFORM_H
#define FITTEDFORM_H

#include "fit/movingparts.h"
#include "fit/screenfit.h"
#include "fit/widgetarea.h"

#include <QGraphicsProxyWidget>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QVector>

class QPaintDevice;

// The form in the fitted view's scene: Qt's proxy for a widget, which
// places it with the fit's transform and hands it mouse, touch and keys,
// with a cheaper way to paint a turned form.
//
// Qt's raster engine paints turned widgets slowly: each widget's clip
// becomes a path and the styles skip their pixmap caches, five times the
// plain window's cost a frame. So a turned form is rendered upright, at
// its scale, into an image, and the part of that image that changed is
// turned onto the screen by whole quarters, without resampling. The scene
// merges a frame's repaints into one rectangle around them all, so of it
// only the widgets are rendered again, and only the pixels that differ
// from the last picture are turned and drawn. Unscaled, a widget whose
// painting tells its moving parts (a dial's handle, the readout's places)
// is not compared: only the parts that moved since its last picture are
// rendered again, all in one go, and turned.
class FittedForm : public QGraphicsProxyWidget
{
public:
    explicit FittedForm(const ScreenFit &fit);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void drawTurned(QPainter *painter, const QRect &inUpright);
    // What each widget told of its parts when its whole picture was last
    // rendered; only at scale 1.
    void keepParts(const QWidget *widget, const QRect &shows, const QRect &rendered);

    const ScreenFit m_fit;
    QImage m_upright;             // the form at its scale, not turned, as last drawn
    QImage m_turned;              // a piece of it, turned
    QImage m_scratch;             // a part rendered anew, before it is compared
    const QPaintDevice *m_device = nullptr; // what the last picture went to
    QSize m_deviceSize;
    QVector<WidgetPart> m_widgets; // where the form's widgets were then
    QHash<const QWidget *, MovingParts> m_parts;
};

#endif
