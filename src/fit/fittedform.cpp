#include "fit/fittedform.h"

#include "fit/changedparts.h"
#include "fit/widgetarea.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <cstring>

FittedForm::FittedForm(const ScreenFit &fit) : m_fit(fit)
{
    setTransform(fit.transform);
}

namespace {

// The part of from turned clockwise by angle (90, 180 or 270) into the
// top left of into, pixel by pixel.
void turnQuarters(const QImage &from, const QRect &part, int angle, QImage &into)
{
    const int w = part.width(), h = part.height();
    const int rows = angle == 180 ? h : w, columns = angle == 180 ? w : h;
    const qsizetype stride = from.bytesPerLine() / qsizetype(sizeof(QRgb));
    const QRgb *const corner = reinterpret_cast<const QRgb *>(from.constBits()) + part.top() * stride + part.left();
    // Where each row of the turned part starts in the upright image, and
    // the step to the next pixel along it.
    const QRgb *start = nullptr;
    qsizetype along = 0, across = 0;
    if (angle == 90) {
        start = corner + (h - 1) * stride; // bottom left, upwards
        along = -stride;
        across = 1;
    } else if (angle == 270) {
        start = corner + (w - 1); // top right, downwards
        along = stride;
        across = -1;
    } else {
        start = corner + (h - 1) * stride + (w - 1); // bottom right, leftwards
        along = -1;
        across = -stride;
    }
    for (int v = 0; v < rows; ++v) {
        auto *out = reinterpret_cast<QRgb *>(into.scanLine(v));
        const QRgb *in = start + v * across;
        int u = 0;
        for (; u + 4 <= columns; u += 4, in += 4 * along) {
            out[u] = in[0];
            out[u + 1] = in[along];
            out[u + 2] = in[2 * along];
            out[u + 3] = in[3 * along];
        }
        for (; u < columns; ++u, in += along)
            out[u] = *in;
    }
}

} // namespace

void FittedForm::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    QWidget *form = widget();
    if (!form || !form->isVisible())
        return;

    // The scene keeps one rectangle of the form to repaint.
    const QRect changed = option->exposedRect.toAlignedRect() & form->rect();
    if (changed.isEmpty())
        return;
    if (m_fit.angle == 0) {
        form->render(painter, changed.topLeft(), changed);
        return;
    }

    // Upright: image pixels are the form's coordinates times the scale.
    const QTransform scale = QTransform::fromScale(m_fit.scale, m_fit.scale);
    const QSize size = scale.mapRect(QRectF(form->rect())).toAlignedRect().size();
    bool whole = changed == form->rect();
    if (m_upright.size() != size) {
        // Opaque, as the form paints its background everywhere: turned, it
        // is copied onto the screen rather than blended.
        m_upright = QImage(size, QImage::Format_RGB32);
        m_upright.fill(form->palette().color(QPalette::Window));
        whole = true;
    }
    // Pixels left alone keep the last picture only on the device that got
    // it (not on a grab's pixmap, nor a backing store made anew).
    const QPaintDevice *device = painter->paintEngine() ? painter->paintEngine()->paintDevice() : nullptr;
    const QSize deviceSize = device ? QSize(device->width(), device->height()) : QSize();
    whole = whole || device != m_device || deviceSize != m_deviceSize;
    m_device = device;
    m_deviceSize = deviceSize;
    // A backing store with an alpha channel, as eglfs's is, may clear each
    // region before it is repainted (X11's does not, though its images
    // have one too): there all of it is drawn again. Every pixel the form
    // left there is opaque, so one that is not was cleared.
    bool cleared = false;
    if (!whole && device && device->devType() == QInternal::Image) {
        const auto *image = static_cast<const QImage *>(device);
        const QPointF centre = painter->deviceTransform().map(QPointF(changed.topLeft()) + QPointF(0.5, 0.5));
        const QPoint probe(int(std::floor(centre.x())), int(std::floor(centre.y())));
        cleared = image->hasAlphaChannel() && image->rect().contains(probe) && qAlpha(image->pixel(probe)) != 255;
    }
    // Outside its widgets the form shows its background, which changes
    // only with a repaint of it all or a change of the widgets' layout.
    const QVector<WidgetPart> widgets = widgetArea(form);
    whole = whole || widgets != m_widgets;
    m_widgets = widgets;
    const bool unscaled = m_fit.scale == 1.0;

    // At scale 1 the upright picture is the window's own, drawn as the
    // window draws itself; the view's smoothing is for other scales.
    const QPainter::RenderHints hints = m_fit.scale == 1.0 ? QPainter::RenderHints() : painter->renderHints();
    painter->save();
    painter->resetTransform();
    if (whole) {
        m_parts.clear();
        for (const WidgetPart &w : widgets)
            keepParts(w.widget, w.rect, changed);
        const QRect inUpright = scale.mapRect(QRectF(changed)).toAlignedRect() & m_upright.rect();
        {
            QPainter upright(&m_upright);
            upright.setRenderHints(hints);
            upright.setClipRect(inUpright);
            upright.setTransform(scale);
            form->render(&upright, changed.topLeft(), changed);
        }
        drawTurned(painter, inUpright);
        painter->restore();
        return;
    }

    const int bytesPerPixel = int(sizeof(QRgb));
    // Widget by widget, as each rectangle rendered paints every widget in
    // it, and the raster engine's clip to a region of several rectangles
    // is far slower than to one. Each is rendered into the corner of a
    // kept image, whose painter Qt keeps with it. A widget that tells
    // what moved in it only has that rendered again.
    QVector<QRect> parts;
    QRegion moved;
    QSize largest;
    for (const WidgetPart &w : widgets) {
        const QRect part = w.rect & changed;
        if (part.isEmpty())
            continue;
        if (unscaled && part == w.rect) {
            if (const std::optional<MovingParts> now = movingPartsOf(w.widget)) {
                // The first picture of a look is drawn and turned whole,
                // with no need of the last one.
                const auto before = m_parts.constFind(w.widget);
                const std::optional<QRegion> changedIn =
                    before != m_parts.constEnd() ? changedBetween(*before, *now) : std::nullopt;
                moved += changedIn ? changedIn->translated(w.widget->mapTo(form, QPoint())) & w.rect : QRegion(w.rect);
                m_parts.insert(w.widget, *now);
                continue;
            }
        }
        keepParts(w.widget, w.rect, changed);
        parts << part;
        largest = largest.expandedTo(scale.mapRect(QRectF(part)).toAlignedRect().size());
    }
    if (!moved.isEmpty()) {
        // Straight into the upright picture: the form's background and
        // each widget in it, as a whole render would draw them there.
        {
            QPainter upright(&m_upright);
            upright.setRenderHints(hints);
            form->render(&upright, moved.boundingRect().topLeft(), moved);
        }
        if (!cleared)
            for (const QRect &r : moved)
                drawTurned(painter, r);
    }
    if (!parts.isEmpty()) {
        if (m_scratch.width() < largest.width() || m_scratch.height() < largest.height())
            m_scratch = QImage(largest.expandedTo(m_scratch.size()), m_upright.format());
        QPainter upright(&m_scratch);
        upright.setRenderHints(hints);
        for (const QRect &part : parts) {
            const QRect inUpright = scale.mapRect(QRectF(part)).toAlignedRect() & m_upright.rect();
            if (inUpright.isEmpty())
                continue;
            // At a fractional scale, over the last picture of the part, with
            // which its edge pixels are blended; at scale 1 the form's
            // background covers every pixel.
            if (!unscaled) {
                const size_t rowBytes = size_t(inUpright.width()) * sizeof(QRgb);
                for (int y = 0; y < inUpright.height(); ++y)
                    std::memcpy(m_scratch.scanLine(y),
                                m_upright.constScanLine(inUpright.top() + y) + inUpright.left() * bytesPerPixel, rowBytes);
            }
            upright.resetTransform();
            upright.setClipRect(QRect(QPoint(), inUpright.size()));
            upright.setTransform(scale * QTransform::fromTranslate(-inUpright.left(), -inUpright.top()));
            form->render(&upright, part.topLeft(), part);
            for (const QRect &piece : changedParts(m_scratch, QPoint(), m_upright, inUpright.topLeft(), inUpright.size())) {
                const QRect inImage = piece.translated(inUpright.topLeft());
                const size_t pieceBytes = size_t(piece.width()) * sizeof(QRgb);
                for (int y = piece.top(); y <= piece.bottom(); ++y)
                    std::memcpy(m_upright.scanLine(inUpright.top() + y) + inImage.left() * bytesPerPixel,
                                m_scratch.constScanLine(y) + piece.left() * bytesPerPixel, pieceBytes);
                if (!cleared)
                    drawTurned(painter, inImage);
            }
        }
    }
    if (cleared)
        drawTurned(painter, scale.mapRect(QRectF(changed)).toAlignedRect() & m_upright.rect());
    painter->restore();
}

void FittedForm::keepParts(const QWidget *widget, const QRect &shows, const QRect &rendered)
{
    // Only a picture of all of the widget, as it is now, is the base
    // that later moves are drawn over.
    std::optional<MovingParts> parts;
    if (m_fit.scale == 1.0 && rendered.contains(shows))
        parts = movingPartsOf(widget);
    if (parts)
        m_parts.insert(widget, *parts);
    else
        m_parts.remove(widget);
}

// The part of the upright image turned onto the screen, in slices so that
// the turned buffer stays small.
void FittedForm::drawTurned(QPainter *painter, const QRect &inUpright)
{
    // At most this many pixels a slice.
    const int slicePixels = 16 * 1024;
    const bool byRows = m_fit.angle == 180;
    const int across = byRows ? inUpright.width() : inUpright.height();
    const int step = std::max(1, slicePixels / std::max(1, across));
    QTransform turn;
    turn.rotate(m_fit.angle);
    const QTransform toScreen = turn * QTransform::fromTranslate(m_fit.transform.dx(), m_fit.transform.dy());
    const int length = byRows ? inUpright.height() : inUpright.width();
    for (int at = 0; at < length; at += step) {
        const int n = std::min(step, length - at);
        const QRect slice = byRows ? QRect(inUpright.left(), inUpright.top() + at, inUpright.width(), n)
                                   : QRect(inUpright.left() + at, inUpright.top(), n, inUpright.height());
        const QSize part = byRows ? slice.size() : slice.size().transposed();
        if (m_turned.width() < part.width() || m_turned.height() < part.height())
            m_turned = QImage(part.expandedTo(m_turned.size()), m_upright.format());
        turnQuarters(m_upright, slice, m_fit.angle, m_turned);
        painter->drawImage(toScreen.mapRect(QRectF(slice)).topLeft(), m_turned, QRect(QPoint(), part));
    }
}
