#include "fit/turnpixels.h"

namespace {

// A pixel as it is, or from 0xAARRGGBB to the bytes R, G, B, A on a
// little-endian machine.
struct Same
{
    static QRgb pixel(QRgb p) { return p; }
};
struct ToRgba
{
    static QRgb pixel(QRgb p) { return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16); }
};

bool wordsAsTheyAre(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
           || format == QImage::Format_ARGB32_Premultiplied;
}

bool rgbaBytes(QImage::Format format)
{
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN
           && (format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888
               || format == QImage::Format_RGBA8888_Premultiplied);
}

template <typename Pixel>
void turnQuarters(const QImage &from, const QRect &part, int angle, QImage &into, QPoint at)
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
        auto *out = reinterpret_cast<QRgb *>(into.scanLine(at.y() + v)) + at.x();
        const QRgb *in = start + v * across;
        int u = 0;
        for (; u + 4 <= columns; u += 4, in += 4 * along) {
            out[u] = Pixel::pixel(in[0]);
            out[u + 1] = Pixel::pixel(in[along]);
            out[u + 2] = Pixel::pixel(in[2 * along]);
            out[u + 3] = Pixel::pixel(in[3 * along]);
        }
        for (; u < columns; ++u, in += along)
            out[u] = Pixel::pixel(*in);
    }
}

} // namespace

bool canTurnInto(QImage::Format format)
{
    return wordsAsTheyAre(format) || rgbaBytes(format);
}

bool turnInto(const QImage &from, const QRect &part, int angle, QImage &into, QPoint at)
{
    if (angle != 90 && angle != 180 && angle != 270)
        return false;
    if (!wordsAsTheyAre(from.format()) || !from.rect().contains(part) || part.isEmpty())
        return false;
    const QSize turned = angle == 180 ? part.size() : part.size().transposed();
    if (!canTurnInto(into.format()) || !into.rect().contains(QRect(at, turned)))
        return false;
    if (wordsAsTheyAre(into.format()))
        turnQuarters<Same>(from, part, angle, into, at);
    else
        turnQuarters<ToRgba>(from, part, angle, into, at);
    return true;
}
