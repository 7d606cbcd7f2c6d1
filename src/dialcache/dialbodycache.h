#ifndef DIALBODYCACHE_H
#define DIALBODYCACHE_H

#include "fit/movingparts.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRegion>
#include <QTransform>

#include <deque>
#include <tuple>

class QDial;
class QPainter;
class QStyle;
class QStyleOptionSlider;

// Paints a dial from a picture of the parts that do not move with its
// value (body, notches, focus ring), kept at the resolution it is drawn
// at, and lets the style draw only the rectangle where the handle is.
// Every pixel is the style's own: the picture is the style's drawing on
// the dial's backdrop, copied as it is, and the handle's rectangle is
// the style drawing the whole dial clipped to it.
//
// Made for the style in use and any change of it: the picture is redrawn
// when anything but the value changes (palette, style, size, state such
// as enabled or focused, notches, scale). Where it cannot be exact (a
// style whose handle it does not know, a turned painter, a backdrop that
// is not one plain colour) the dial paints itself as before. Scaled, the
// pixels the dial only partly covers are the style's own too, and the
// handle's clipped drawing differs from the style's whole one by a few
// levels where Qt antialiases across the clip: at most 3 of 255.
//
// The handle's rectangle at each value is kept too, as the device showed
// it once the style had drawn it there, so that a value shown before is
// copied rather than drawn: the style's handle fills antialiased
// ellipses, which Qt 6's raster engine hands to a pool of threads. Kept
// for the device's place and pixel format it was drawn on (the style's
// gradients come out a level apart elsewhere), up to handleMemoBytes, the
// first kept dropped first, and dropped with the body. Where the body is
// drawn under it, only the part whose pixels are not the body's is kept,
// and the body copied around it. Scaled, the style draws the handle every
// time, as before.
//
// What moves is the handle alone: it tells a turned view the handle's
// rectangle and value, so that only the old and the new handle are drawn
// again (unscaled, where every pixel outside the handle is the body's).
class DialBodyCache : public QObject, public MovingPartsSource
{
    Q_OBJECT

public:
    // Owned by dial, whose paint events it takes over.
    explicit DialBodyCache(QDial *dial);

    std::optional<MovingParts> movingParts() const override;

    // The bytes the kept handles' pixels may take, per dial: all 100 values
    // of the form's first dial (0.66 MB), about 150 of the second's 1,000
    // and 110 of the third's 501.
    static constexpr qsizetype handleMemoBytes = 1 << 20;
    qsizetype handleBytes() const { return m_handleBytes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Key
    {
        const QStyle *style = nullptr;
        qint64 palette = 0;
        int state = 0;
        int direction = 0;
        QSize size;
        int minimum = 0, maximum = 0, singleStep = 0, pageStep = 0;
        qreal notchTarget = 0;
        int tickInterval = 0;
        int subControls = 0;
        bool upsideDown = false, wrapping = false;
        int hints = 0;
        qreal scaleX = 0, scaleY = 0, offsetX = 0, offsetY = 0;
        QRgb backdrop = 0;

        auto tied() const
        {
            return std::tie(style, palette, state, direction, size, minimum, maximum, singleStep, pageStep,
                            notchTarget, tickInterval, subControls, upsideDown, wrapping, hints, scaleX,
                            scaleY, offsetX, offsetY, backdrop);
        }
        bool operator==(const Key &o) const { return tied() == o.tied(); }
    };

    bool paint();
    // What the picture depends on but the value and the painter: none
    // if no cache can be made for it.
    std::optional<Key> lookOf(const QStyleOptionSlider &option) const;
    const QStyle *drawingStyle() const;
    // Keeps the handle's picture at a position, dropping the first kept
    // while they would take more than handleMemoBytes.
    struct Handle
    {
        QImage pixels; // as the device showed them, where not the body's
        QPoint at;     // where on the device
        QRect shown;   // the handle's rectangle on the device
        QImage::Format format; // the device's
    };
    // Of the handle's rectangle as the device shows it, the part whose
    // pixels are not the body's: all of it where the body is not drawn yet.
    QRect differingFromBody(const QImage &device, const QRect &shown, QPoint origin) const;
    void keepHandle(int position, Handle handle);
    void dropHandles();

    QDial *const m_dial;
    Key m_key;
    QImage m_body;     // the dial's device pixels without the handle
    QRegion m_covered; // the part of the body drawn so far
    // The handle's device pixels at each slider position drawn.
    QHash<int, Handle> m_handles;
    std::deque<int> m_handleOrder; // first kept first
    qsizetype m_handleBytes = 0;
    mutable Key m_told; // the look last told as moving parts, and its number
    mutable quint64 m_toldLook = 0;
};

#endif
