#include "fit/fittedform.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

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
    if (m_upright.size() != size) {
        // Opaque, as the form paints its background everywhere: turned, it
        // is copied onto the screen rather than blended.
        m_upright = QImage(size, QImage::Format_RGB32);
        m_upright.fill(form->palette().color(QPalette::Window));
    }
    const QRect inUpright = scale.mapRect(QRectF(changed)).toAlignedRect() & m_upright.rect();
    {
        QPainter upright(&m_upright);
        upright.setRenderHints(painter->renderHints());
        upright.setClipRect(inUpright);
        upright.setTransform(scale);
        form->render(&upright, changed.topLeft(), changed);
    }

    // Then a quarter turn and a shift by whole pixels put it on the
    // screen: each pixel moved, none resampled, into a buffer kept for it.
    QTransform turn;
    turn.rotate(m_fit.angle);
    const QTransform toScreen = turn * QTransform::fromTranslate(m_fit.transform.dx(), m_fit.transform.dy());
    const QSize turnedSize = m_fit.angle == 180 ? m_upright.size() : m_upright.size().transposed();
    if (m_turned.size() != turnedSize)
        m_turned = QImage(turnedSize, m_upright.format());
    const QSize part = m_fit.angle == 180 ? inUpright.size() : inUpright.size().transposed();
    turnQuarters(m_upright, inUpright, m_fit.angle, m_turned);
    painter->save();
    painter->resetTransform();
    painter->drawImage(toScreen.mapRect(QRectF(inUpright)).topLeft(), m_turned, QRect(QPoint(), part));
    painter->restore();
}
