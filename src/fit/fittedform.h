#ifndef FITTEDFORM_H
#define FITTEDFORM_H

#include "fit/screenfit.h"

#include <QGraphicsProxyWidget>
#include <QImage>

// The form in the fitted view's scene: Qt's proxy for a widget, which
// places it with the fit's transform and hands it mouse, touch and keys,
// with a cheaper way to paint a turned form.
//
// Qt's raster engine paints turned widgets slowly: each widget's clip
// becomes a path and the styles skip their pixmap caches, five times the
// plain window's cost a frame. So a turned form is rendered upright, at
// its scale, into an image, and the changed part of that image is turned
// onto the screen by whole quarters, without resampling.
class FittedForm : public QGraphicsProxyWidget
{
public:
    explicit FittedForm(const ScreenFit &fit);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    const ScreenFit m_fit;
    QImage m_upright; // the form at its scale, not turned
    QImage m_turned;  // the changed part of it, turned
};

#endif
