#ifndef CHANGEDPARTS_H
#define CHANGEDPARTS_H

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// Where two pictures of the same part differ: now's pixels from atNow and
// before's from atBefore, size wide and high, both images of 32 bits a
// pixel. The answer covers every differing pixel, in rectangles relative
// to the part's corner: bands of rows, each from its first differing
// column to its last, neighbours merged where that adds little area.
QVector<QRect> changedParts(const QImage &now, QPoint atNow, const QImage &before, QPoint atBefore, QSize size);

#endif
