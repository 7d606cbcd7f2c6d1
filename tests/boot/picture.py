"""What the boot test looks for on the emulated screen: the dashboard's
window as the package shows it (Fusion style), in a PPM picture from
QEMU's screendump.

Positions are the form's widget geometry. On a screen of another size the
form is fitted: turned upright on a screen taller than wide, scaled by one
factor to the largest size that fits, centred on whole pixels, the rest of
the screen in the window's colour. Fit maps form positions onto the screen
that way, so the same checks read any screen."""

import collections
import colorsys
import math
import struct
import zlib

WIDTH, HEIGHT = 1280, 400

# Each dial's body centre and its Button colour; Fusion paints the body in
# that hue, saturation at most 140 and value at least 180 (of 255).
DIALS = {
    "grey dial": ((30 + 171 // 2, 40 + 171 // 2), (85, 87, 83)),
    "blue dial": ((480 + 171 // 2, 30 + 191 // 2), (32, 74, 135)),
    "yellow dial": ((230 + 231 // 2, 170 + 211 // 2), (237, 212, 0)),
}
DIAL_TOLERANCE = 12
# Start and Close: their labels' area inside each button.
BUTTONS = {"Start": (1120, 130, 89, 25), "Close": (1120, 180, 89, 25)}
READOUT = (770, 120, 251, 101)


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])


def read_ppm(path):
    """Reads a binary PPM (P6, maxval 255), as QEMU writes it."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not a binary PPM with 8-bit samples")
    width, height = int(fields[1]), int(fields[2])
    # QEMU 7.2 writes each row as its line buffer holds it, padded to 4
    # bytes: at a width that is not a multiple of 4 the rows are longer
    # than the header says. The row length is what the file holds.
    row = 3 * width
    pixels = len(data) - (pos + 1)
    stride = pixels // height if height else row
    if stride < row or stride - row > 3 or pixels != stride * height:
        raise ValueError(f"{path}: {pixels} pixel bytes, not {height} rows of "
                         f"{width} pixels (padded to 4 bytes at most)")
    body = data[pos + 1:]
    rgb = body if stride == row else b"".join(body[y * stride:y * stride + row] for y in range(height))
    return Picture(width, height, rgb)


class Fit:
    """Where the form lies on a screen of width x height, turned clockwise
    by angle (by itself: a quarter on a screen taller than wide)."""

    def __init__(self, width, height, angle=None):
        self.width, self.height = width, height
        self.angle = (90 if height > width else 0) if angle is None else angle
        turned = (WIDTH, HEIGHT) if self.angle % 180 == 0 else (HEIGHT, WIDTH)
        self.scale = min(width / turned[0], height / turned[1])
        self.size = (turned[0] * self.scale, turned[1] * self.scale)
        self.corner = (math.floor((width - self.size[0]) / 2), math.floor((height - self.size[1]) / 2))

    def to_screen(self, x, y):
        """The screen point where form point (x, y) is drawn."""
        tx, ty = {0: (x, y), 90: (HEIGHT - y, x), 180: (WIDTH - x, HEIGHT - y),
                  270: (y, WIDTH - x)}[self.angle]
        return self.corner[0] + tx * self.scale, self.corner[1] + ty * self.scale

    def pixel_of(self, x, y):
        """The screen pixel that shows form pixel (x, y)."""
        sx, sy = self.to_screen(x + 0.5, y + 0.5)
        return min(int(sx), self.width - 1), min(int(sy), self.height - 1)

    def __str__(self):
        return (f"{WIDTH} x {HEIGHT} turned {self.angle}, scale {self.scale:g}, "
                f"at {self.corner[0]},{self.corner[1]} on {self.width} x {self.height}")


class Upright:
    """The form as it would be at its own size, read from a fitted screen."""

    def __init__(self, pic, fit):
        self.screen, self.fit = pic, fit
        self.width, self.height = WIDTH, HEIGHT

    def pixel(self, x, y):
        return self.screen.pixel(*self.fit.pixel_of(x, y))


def off_band(pic, fit):
    """The pixels outside the drawn form (a pixel off its edges, which are
    blended) that differ from the commonest colour there, sampled every few
    pixels, and that colour."""
    x0, y0 = fit.corner
    x1, y1 = x0 + fit.size[0], y0 + fit.size[1]
    outside = [(x, y) for y in range(0, pic.height, 3) for x in range(0, pic.width, 3)
               if not (x0 - 1 <= x <= x1 and y0 - 1 <= y <= y1)]
    counts = collections.Counter(pic.pixel(*p) for p in outside)
    if not counts:
        return [], None
    band = counts.most_common(1)[0][0]
    return [p for p in outside if pic.pixel(*p) != band], band


def turned_back(pic, angle):
    """The screen as one sees it on a panel turned by angle: upright."""
    if angle % 360 == 0:
        return pic
    w, h = (pic.width, pic.height) if angle == 180 else (pic.height, pic.width)
    source = {90: lambda x, y: (pic.width - 1 - y, x),
              180: lambda x, y: (pic.width - 1 - x, pic.height - 1 - y),
              270: lambda x, y: (y, pic.height - 1 - x)}[angle]
    rgb = bytearray(3 * w * h)
    for y in range(h):
        for x in range(w):
            i = 3 * (y * w + x)
            rgb[i:i + 3] = pic.pixel(*source(x, y))
    return Picture(w, h, bytes(rgb))


# By hand: the standard library writes no PNG, and QEMU's own PNG screendump cannot turn a screen back.
def write_png(pic, path):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + pic.rgb[3 * y * pic.width:3 * (y + 1) * pic.width] for y in range(pic.height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", pic.width, pic.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def fusion_body(button):
    h, s, v = colorsys.rgb_to_hsv(*(c / 255 for c in button))
    r, g, b = colorsys.hsv_to_rgb(h, min(140 / 255, s), max(180 / 255, v))
    return tuple(round(c * 255) for c in (r, g, b))


def ink(pic, rect):
    """The dark pixels (text) inside rect, as a set of offsets."""
    x0, y0, w, h = rect
    # A button's 2-pixel frame is not its label.
    return {(x - x0, y - y0)
            for y in range(y0 + 3, y0 + h - 3) for x in range(x0 + 3, x0 + w - 3)
            if sum(pic.pixel(x, y)) < 3 * 110}


def problems(pic, fit):
    """What keeps this screen from showing the dashboard as fit places it;
    empty when it does."""
    if (pic.width, pic.height) != (fit.width, fit.height):
        return [f"the screen is {pic.width} x {pic.height}, not {fit.width} x {fit.height}"]
    found = []
    # linuxfb draws the mouse pointer into the picture: 16 x 16 at most.
    odd, band = off_band(pic, fit)
    xs, ys = [x for x, _ in odd], [y for _, y in odd]
    if odd and (max(xs) - min(xs) > 32 or max(ys) - min(ys) > 32):
        found.append(f"the screen around the dashboard ({fit}) is not one colour {band}: "
                     f"{len(odd)} pixels differ between ({min(xs)}, {min(ys)}) and ({max(xs)}, {max(ys)})")
    return found + form_problems(pic, fit)


def form_problems(pic, fit):
    """What keeps the form where fit places it from being the dashboard,
    whatever is around it."""
    found = []
    pic = Upright(pic, fit)
    for name, (pos, button) in DIALS.items():
        want, got = fusion_body(button), pic.pixel(*pos)
        if max(abs(a - b) for a, b in zip(want, got)) > DIAL_TOLERANCE:
            found.append(f"{name} at {pos} is {got}, expected {want}")
    labels = {name: ink(pic, rect) for name, rect in BUTTONS.items()}
    for name, pixels in labels.items():
        # Two CJK glyphs at 9 points are well over a hundred pixels.
        if len(pixels) < 60:
            found.append(f"{name}'s label has {len(pixels)} dark pixels, too few for its glyphs")
    # Without a CJK font both labels are the same two boxes.
    if len(labels["Start"] ^ labels["Close"]) < 40:
        found.append("Start's and Close's labels look alike (missing glyphs drawn as boxes?)")
    return found


def readout_changed(a, b, fit):
    a, b = Upright(a, fit), Upright(b, fit)
    x0, y0, w, h = READOUT
    changed = sum(a.pixel(x, y) != b.pixel(x, y)
                  for y in range(y0, y0 + h) for x in range(x0, x0 + w))
    return changed >= 50
