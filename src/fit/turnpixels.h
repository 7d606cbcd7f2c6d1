#ifndef TURNPIXELS_H
#define TURNPIXELS_H

#include <QImage>

// The turned view's pixel copy: a part of an upright picture turned a
// quarter, a half or three quarters clockwise, written into a device's
// image in the device's own order of bytes. Nothing of Qt's painter: on the
// board it is the whole cost of a turned frame.

// Whether turnInto() writes into images of this format: 32-bit pixels as
// 0xAARRGGBB words (X11's, linuxfb's, Qt's own), or as the bytes R, G, B, A
// (OpenGL's, eglfs's backing store) on a little-endian machine.
bool canTurnInto(QImage::Format format);

// Turns part of from (RGB32 or ARGB32 premultiplied, as the view renders
// the form) clockwise by angle (90, 180 or 270) into into, its top left
// corner at at. false, and nothing written, where into's format cannot be
// written, part is not within from, or the turned part not within into.
bool turnInto(const QImage &from, const QRect &part, int angle, QImage &into, QPoint at);

#endif
