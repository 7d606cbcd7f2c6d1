#ifndef PLAINRASTER_H
#define PLAINRASTER_H

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

// Whether pixels kept from an earlier paint may be copied through this
// painter as they are: raster painting, one device pixel to a pixel, fully
// opaque. Anything else is drawn by the style as it would be uncached.
inline bool paintsPlainRaster(QPainter &p)
{
    const QPaintEngine *engine = p.paintEngine();
    const QPaintDevice *target = engine ? engine->paintDevice() : nullptr;
    return target && engine->type() == QPaintEngine::Raster && target->devicePixelRatioF() == 1.0
           && p.opacity() == 1.0;
}

#endif
