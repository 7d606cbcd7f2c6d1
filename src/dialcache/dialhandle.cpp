#include "dialcache/dialhandle.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QtMath>

#include <algorithm>
#include <initializer_list>

namespace {

// The handle's angle, counter-clockwise from three o'clock: a wrapping
// dial goes round the whole circle from six o'clock; any other spans
// 300 degrees, leaving a gap at the bottom.
qreal handleAngle(const QStyleOptionSlider &o)
{
    if (o.maximum == o.minimum)
        return M_PI / 2;
    const int position = o.upsideDown ? o.sliderPosition : o.maximum - o.sliderPosition;
    const qreal f = qreal(position - o.minimum) / qreal(o.maximum - o.minimum);
    return o.dialWrapping ? M_PI * 3 / 2 - f * 2 * M_PI : (M_PI * 8 - f * 10 * M_PI) / 6;
}

// The width of the long notches, which the handle stays inside of.
int bigNotch(int radius)
{
    return std::clamp(radius / 6, 4, std::max(4, radius / 2));
}

QRectF around(std::initializer_list<QPointF> points, qreal margin)
{
    QRectF box(*points.begin(), QSizeF());
    for (const QPointF &p : points)
        box |= QRectF(p, QSizeF());
    return box.adjusted(-margin, -margin, margin, margin);
}

QPointF along(QPointF centre, qreal a, qreal length)
{
    return centre + QPointF(length * qCos(a), -length * qSin(a));
}

// A knob at 0.7 of the handle's reach and, on larger dials, a tick near
// the rim, both along the angle.
QRectF fusionHandle(const QStyleOptionSlider &o)
{
    const QRect rect = o.rect;
    const int r = std::min(rect.width(), rect.height()) / 2;
    const QPointF centre = QPointF(rect.topLeft()) + QPointF(rect.width() / 2.0, rect.height() / 2.0);
    const qreal reach = r - bigNotch(r) - 3;
    const qreal a = handleAngle(o);
    const qreal knob = r / 7.0 + 4;
    const qreal tick = r / 20.0 + 3;
    return around({along(centre, a, 0.70 * reach)}, knob)
           | around({along(centre, a, 0.88 * reach), along(centre, a, 0.98 * reach)}, tick);
}

// An arrow from behind the centre to near the rim, outlined in lines.
QRectF windowsHandle(const QStyleOptionSlider &o)
{
    const QRect rect = o.rect;
    const int r = std::min(rect.width(), rect.height()) / 2;
    const QPointF centre = QPointF(rect.left() + rect.width() / 2 + 0.5, rect.top() + rect.height() / 2 + 0.5);
    const int length = std::max(5, r - bigNotch(r) - 5);
    const qreal a = handleAngle(o);
    return around({along(centre, a, length), along(centre, a + M_PI * 5 / 6, length / 2),
                   along(centre, a - M_PI * 5 / 6, length / 2)},
                  3);
}

} // namespace

std::optional<QRectF> dialHandleBounds(const QStyle *style, const QStyleOptionSlider &option)
{
    if (!style)
        return std::nullopt;
    // The styles themselves: a style derived from one may draw its own dial.
    const char *name = style->metaObject()->className();
    if (qstrcmp(name, "QFusionStyle") == 0)
        return fusionHandle(option);
    if (qstrcmp(name, "QWindowsStyle") == 0)
        return windowsHandle(option);
    return std::nullopt;
}
