#include "fit/changedparts.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows looked at together: a band's columns are the union of its rows'.
constexpr int kBand = 8;

const QRgb *pixels(const QImage &image, QPoint at, int row)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(at.y() + row)) + at.x();
}

// Four pixels at a time, as two 64-bit words; a and b differ somewhere.
bool sameFour(const QRgb *a, const QRgb *b)
{
    quint64 a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + 2, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + 2, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

int firstDifference(const QRgb *a, const QRgb *b, int w)
{
    int f = 0;
    while (f + 4 <= w && sameFour(a + f, b + f))
        f += 4;
    while (a[f] == b[f])
        ++f;
    return f;
}

int lastDifference(const QRgb *a, const QRgb *b, int w)
{
    int l = w;
    while (l >= 4 && sameFour(a + l - 4, b + l - 4))
        l -= 4;
    --l;
    while (a[l] == b[l])
        --l;
    return l;
}

} // namespace

QVector<QRect> changedParts(const QImage &now, QPoint atNow, const QImage &before, QPoint atBefore, QSize size)
{
    QVector<QRect> parts;
    const int w = size.width();
    const size_t bytes = size_t(w) * sizeof(QRgb);
    for (int top = 0; top < size.height(); top += kBand) {
        const int end = std::min(top + kBand, size.height());
        int first = w, last = -1, firstRow = -1, lastRow = -1;
        for (int y = top; y < end; ++y) {
            const QRgb *a = pixels(now, atNow, y);
            const QRgb *b = pixels(before, atBefore, y);
            if (last < 0) {
                if (std::memcmp(a, b, bytes) == 0)
                    continue;
                first = firstDifference(a, b, w);
                last = lastDifference(a, b, w);
                firstRow = lastRow = y;
                continue;
            }
            // Once the band has columns, a row is looked at pixel by pixel
            // only where it differs outside them.
            const size_t head = size_t(first) * sizeof(QRgb);
            const size_t inside = size_t(last - first + 1) * sizeof(QRgb);
            const size_t tail = size_t(w - 1 - last) * sizeof(QRgb);
            bool differs = false;
            if (std::memcmp(a, b, head) != 0) {
                first = firstDifference(a, b, first);
                differs = true;
            }
            if (std::memcmp(a + last + 1, b + last + 1, tail) != 0) {
                last = last + 1 + lastDifference(a + last + 1, b + last + 1, w - 1 - last);
                differs = true;
            }
            if (differs || std::memcmp(a + first, b + first, inside) != 0)
                lastRow = y;
        }
        if (last < 0)
            continue;
        const QRect band(QPoint(first, firstRow), QPoint(last, lastRow));
        // One rectangle for two bands when it is at most a quarter larger
        // than both: fewer, larger pieces are cheaper to move.
        if (!parts.isEmpty()) {
            QRect &previous = parts.last();
            const QRect both = previous | band;
            const qint64 apart = qint64(previous.width()) * previous.height() + qint64(band.width()) * band.height();
            if (previous.bottom() + 1 >= band.top() && qint64(both.width()) * both.height() * 4 <= apart * 5) {
                previous = both;
                continue;
            }
        }
        parts << band;
    }
    return parts;
}
