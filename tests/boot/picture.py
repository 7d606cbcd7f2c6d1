"""What the boot test looks for on the emulated screen: the dashboard's
window as the package shows it (Fusion style), in a 1280 x 400 PPM picture
from QEMU's screendump.

Positions are the form's widget geometry; the window fills the screen."""

import colorsys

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
    rgb = data[pos + 1:pos + 1 + 3 * width * height]
    if len(rgb) != 3 * width * height:
        raise ValueError(f"{path}: truncated")
    return Picture(width, height, rgb)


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


def problems(pic):
    """What keeps this picture from being the dashboard; empty when it is."""
    if (pic.width, pic.height) != (WIDTH, HEIGHT):
        return [f"the screen is {pic.width} x {pic.height}, not {WIDTH} x {HEIGHT}"]
    found = []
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


def readout_changed(a, b):
    x0, y0, w, h = READOUT
    changed = sum(a.pixel(x, y) != b.pixel(x, y)
                  for y in range(y0, y0 + h) for x in range(x0, x0 + w))
    return changed >= 50
