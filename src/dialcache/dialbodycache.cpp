#include "dialcache/dialbodycache.h"

#include "raster/backdrop.h"
#include "dialcache/dialhandle.h"
#include "raster/plainraster.h"

#include <QApplication>
#include <QDial>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// QDial's own option, as its paint event makes it.
struct DialOption : QDial
{
    static void init(const QDial *dial, QStyleOptionSlider *option) { (dial->*(&DialOption::initStyleOption))(option); }
};

} // namespace

DialBodyCache::DialBodyCache(QDial *dial) : QObject(dial), m_dial(dial)
{
    dial->installEventFilter(this);
}

bool DialBodyCache::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dial && event->type() == QEvent::Paint)
        return paint();
    return false;
}

const QStyle *DialBodyCache::drawingStyle() const
{
    const QStyle *style = m_dial->style();
    // A style sheet that only sets colours hands the dial to the
    // application's style.
    return style->inherits("QStyleSheetStyle") && !m_dial->testAttribute(Qt::WA_SetStyle) ? QApplication::style()
                                                                                        : style;
}

std::optional<DialBodyCache::Key> DialBodyCache::lookOf(const QStyleOptionSlider &option) const
{
    const std::optional<QColor> under = backdrop(m_dial);
    if (!under)
        return std::nullopt;
    Key key;
    key.style = m_dial->style();
    key.palette = option.palette.cacheKey();
    key.state = int(option.state);
    key.direction = int(option.direction);
    key.size = option.rect.size();
    key.minimum = option.minimum;
    key.maximum = option.maximum;
    key.singleStep = option.singleStep;
    key.pageStep = option.pageStep;
    key.notchTarget = option.notchTarget;
    key.tickInterval = option.tickInterval;
    key.subControls = int(option.subControls);
    key.upsideDown = option.upsideDown;
    key.wrapping = option.dialWrapping;
    key.backdrop = under->rgba();
    return key;
}

std::optional<MovingParts> DialBodyCache::movingParts() const
{
    QStyleOptionSlider option;
    DialOption::init(m_dial, &option);
    const QStyle *drawing = drawingStyle();
    const std::optional<QRectF> handle = dialHandleBounds(drawing, option);
    const std::optional<Key> key = handle ? lookOf(option) : std::nullopt;
    if (!key)
        return std::nullopt;
    if (!(*key == m_told) || m_toldLook == 0) {
        m_told = *key;
        ++m_toldLook;
    }
    MovingParts parts;
    parts.look = m_toldLook;
    // As the paint clips the style to it, unscaled.
    parts.rects << (handle->toAlignedRect().adjusted(-1, -1, 1, 1) & m_dial->rect());
    parts.states << option.sliderPosition;
    return parts;
}

bool DialBodyCache::paint()
{
    QStyleOptionSlider option;
    DialOption::init(m_dial, &option);
    const QStyle *style = m_dial->style();
    const QStyle *drawing = drawingStyle();
    const std::optional<QRectF> handle = dialHandleBounds(drawing, option);
    const std::optional<Key> look = handle ? lookOf(option) : std::nullopt;
    if (!look)
        return false;
    const std::optional<QColor> under = QColor::fromRgba(look->backdrop);

    QPainter p(m_dial);
    if (!paintsPlainRaster(p))
        return false;
    const QTransform world = p.worldTransform();
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale)
        return false;
    // Painting in device pixels: undo the dial's place in its window and
    // the view's scale, if any. The picture is drawn with the device's
    // own transform, so the styles take the same way (their pixmap caches
    // among it) as they do on the device.
    const QTransform between = world.inverted() * device;
    if (between.type() > QTransform::TxScale)
        return false;
    const QTransform deviceSpace = between.inverted();

    // The device pixels wholly inside the dial, from the picture; those
    // it only partly covers when scaled, the style's own.
    const QRectF onDevice = device.mapRect(QRectF(m_dial->rect()));
    const QRect inner(QPoint(int(std::ceil(onDevice.left())), int(std::ceil(onDevice.top()))),
                      QPoint(int(std::floor(onDevice.right())) - 1, int(std::floor(onDevice.bottom())) - 1));
    if (inner.isEmpty())
        return false;
    const QRegion edges = QRegion(onDevice.toAlignedRect()) - inner;

    Key key = *look;
    key.hints = int(p.renderHints());
    key.scaleX = device.m11();
    key.scaleY = device.m22();
    key.offsetX = onDevice.left() - inner.left();
    key.offsetY = onDevice.top() - inner.top();
    if (!(key == m_key) || m_body.size() != inner.size()) {
        m_key = key;
        // Opaque, on a plain backdrop: copied, not converted, onto the screen.
        m_body = QImage(inner.size(), QImage::Format_RGB32);
        m_body.fill(*under);
        m_covered = QRegion();
        dropHandles();
    }
    const QPoint origin = inner.topLeft();

    const QRect handleOnDevice = device.mapRect(*handle).toAlignedRect().adjusted(-1, -1, 1, 1) & inner;
    // Only where the dial shows: its parents cut it to their own
    // rectangles, and a picture copied as it is must not draw past them.
    QRect shows = m_dial->rect();
    for (const QWidget *w = m_dial->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        shows &= QRect(m_dial->mapFrom(w, QPoint()), w->size());
    shows = between.map(QRegion(shows)).boundingRect();
    const QRegion needed = (QRegion(inner) & shows).subtracted(handleOnDevice);
    const QRegion missing = needed.translated(-origin).subtracted(m_covered);
    if (!missing.isEmpty()) {
        // The style's whole drawing at this value on the backdrop, as on
        // the device, and of it all but the handle's rectangle. Clipped as
        // the device clips it: Qt antialiases a line where it crosses a
        // clip slightly differently.
        QImage scratch(m_body.size(), m_body.format());
        scratch.fill(*under);
        {
            QPainter whole(&scratch);
            whole.setClipRect(shows.translated(-origin));
            whole.setWorldTransform(device * QTransform::fromTranslate(-origin.x(), -origin.y()));
            whole.setRenderHints(p.renderHints());
            whole.setPen(p.pen());
            whole.setBrush(p.brush());
            whole.setFont(p.font());
            whole.setBackground(p.background());
            whole.setBackgroundMode(p.backgroundMode());
            whole.setLayoutDirection(p.layoutDirection());
            style->drawComplexControl(QStyle::CC_Dial, &option, &whole, m_dial);
        }
        QPainter body(&m_body);
        body.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : missing)
            body.drawImage(r.topLeft(), scratch, r);
    }
    m_covered += missing;

    // The handle: copied where this value's was kept from an earlier
    // paint on a device like this one, at the same place; drawn by the
    // style, and kept, where not. Unscaled only, where the style draws
    // nothing but the handle.
    const QPaintDevice *target = p.paintEngine()->paintDevice();
    const QImage *image = device.type() <= QTransform::TxTranslate && edges.isEmpty()
                                  && target->devType() == QInternal::Image
                              ? static_cast<const QImage *>(target)
                              : nullptr;
    const QRect shown = handleOnDevice & shows;
    QRegion fromBody = needed;
    const auto kept = image ? m_handles.constFind(option.sliderPosition) : m_handles.constEnd();
    if (kept != m_handles.constEnd() && kept->shown == shown && kept->format == image->format()) {
        // What is not the body's, over the body.
        fromBody += QRegion(shown) - QRect(kept->at, kept->pixels.size());
        p.save();
        p.setWorldTransform(deviceSpace);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(kept->at, kept->pixels);
        p.restore();
    } else {
        // The style, clipped a little wider than the handle: where a clip
        // cuts a line or a scaled picture, Qt antialiases it slightly
        // differently, and the body's pixels then cover that seam.
        const int seam = device.type() == QTransform::TxScale ? 3 : 0;
        p.save();
        p.setWorldTransform(deviceSpace);
        const QRect drawn = handleOnDevice.adjusted(-seam, -seam, seam, seam);
        if (edges.isEmpty())
            p.setClipRect(drawn, Qt::IntersectClip);
        else
            p.setClipRegion(edges + drawn, Qt::IntersectClip);
        p.setWorldTransform(world);
        style->drawComplexControl(QStyle::CC_Dial, &option, &p, m_dial);
        p.restore();
        // Kept as the device shows it, the style's own pixels, when all of
        // it was drawn: inside the paint's clip and the device.
        if (image && !shown.isEmpty()) {
            QRegion clip = p.paintEngine()->systemClip();
            clip = clip.isEmpty() ? QRegion(image->rect()) : clip & image->rect();
            if (p.hasClipping())
                clip &= p.deviceTransform().map(p.clipRegion());
            if ((QRegion(shown) - clip).isEmpty()) {
                const QRect differs = differingFromBody(*image, shown, origin);
                keepHandle(option.sliderPosition, Handle{image->copy(differs), differs.topLeft(), shown, image->format()});
            }
        }
    }

    p.save();
    p.setWorldTransform(deviceSpace);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : fromBody)
        p.drawImage(r.topLeft(), m_body, r.translated(-origin));
    p.restore();
    return true;
}

QRect DialBodyCache::differingFromBody(const QImage &device, const QRect &shown, QPoint origin) const
{
    // Compared only where the body is drawn and both hold 0xffRRGGBB for
    // an opaque pixel; elsewhere all of it is kept.
    const QImage::Format f = device.format();
    const bool comparable = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32
                            || f == QImage::Format_ARGB32_Premultiplied;
    if (!comparable || !(QRegion(shown.translated(-origin)) - m_covered).isEmpty())
        return shown;
    QRect differs;
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        const auto *on = reinterpret_cast<const QRgb *>(device.constScanLine(y));
        const auto *body = reinterpret_cast<const QRgb *>(m_body.constScanLine(y - origin.y())) - origin.x();
        int first = shown.left();
        while (first <= shown.right() && on[first] == body[first])
            ++first;
        if (first > shown.right())
            continue;
        int last = shown.right();
        while (on[last] == body[last])
            --last;
        differs |= QRect(first, y, last - first + 1, 1);
    }
    return differs;
}

void DialBodyCache::keepHandle(int position, Handle handle)
{
    const qsizetype bytes = handle.pixels.sizeInBytes();
    if (const auto old = m_handles.constFind(position); old != m_handles.constEnd()) {
        m_handleBytes -= old->pixels.sizeInBytes();
        m_handleOrder.erase(std::find(m_handleOrder.begin(), m_handleOrder.end(), position));
        m_handles.erase(old);
    }
    while (!m_handleOrder.empty() && m_handleBytes + bytes > handleMemoBytes) {
        m_handleBytes -= m_handles.take(m_handleOrder.front()).pixels.sizeInBytes();
        m_handleOrder.pop_front();
    }
    m_handleOrder.push_back(position);
    m_handleBytes += bytes;
    m_handles.insert(position, std::move(handle));
}

void DialBodyCache::dropHandles()
{
    m_handles.clear();
    m_handleOrder.clear();
    m_handleBytes = 0;
}
