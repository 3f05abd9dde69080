"""Writes SWF movies tag by tag: shapes, a timeline of placed shapes, sounds.

Coordinates are given in pixels and stored in twips (1/20 pixel). Nothing here depends on the
clock or on dictionary order, so the same movie gives the same bytes on every run.
"""

import struct
import zlib

TWIPS = 20

# Tag codes.
END = 0
SHOW_FRAME = 1
SET_BACKGROUND_COLOR = 9
DO_ACTION = 12
DEFINE_SOUND = 14
START_SOUND = 15
PLACE_OBJECT2 = 26
REMOVE_OBJECT2 = 28
DEFINE_SHAPE3 = 32
FILE_ATTRIBUTES = 69


def twips(value):
    return int(round(value * TWIPS))


def signed_bits(*values):
    """Bits a signed field needs to hold every value, sign bit included."""
    bits = 0
    for v in values:
        bits = max(bits, (v if v >= 0 else ~v).bit_length() + 1)
    return bits


def unsigned_bits(*values):
    return max([v.bit_length() for v in values] + [0])


class BitWriter:
    """Bit fields, most significant bit first, as SWF packs them."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def ub(self, bits, value):
        if value < 0 or value >= (1 << bits):
            raise ValueError(f"{value} does not fit {bits} unsigned bits")
        for i in range(bits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.count = 0

    def sb(self, bits, value):
        if bits and signed_bits(value) > bits or not bits and value:
            raise ValueError(f"{value} does not fit {bits} signed bits")
        self.ub(bits, value & ((1 << bits) - 1))

    def align(self):
        if self.count:
            self.out.append(self.acc << (8 - self.count))
            self.acc = 0
            self.count = 0

    def raw(self, data):
        self.align()
        self.out += data

    def bytes(self):
        self.align()
        return bytes(self.out)


def rect_bytes(xmin, xmax, ymin, ymax):
    """A RECT in twips."""
    w = BitWriter()
    n = signed_bits(xmin, xmax, ymin, ymax)
    w.ub(5, n)
    for v in (xmin, xmax, ymin, ymax):
        w.sb(n, v)
    return w.bytes()


def fixed16(value):
    return int(round(value * 65536))


class Matrix:
    """x' = a*x + c*y + tx, y' = b*x + d*y + ty; translation in pixels."""

    def __init__(self, a=1.0, b=0.0, c=0.0, d=1.0, tx=0.0, ty=0.0):
        self.a, self.b, self.c, self.d, self.tx, self.ty = a, b, c, d, tx, ty

    @staticmethod
    def make(x=0.0, y=0.0, scale=1.0, scale_y=None, rotate=0.0):
        """Scale, then rotate by `rotate` radians (clockwise on screen), then move to x, y."""
        import math

        sx = scale
        sy = scale if scale_y is None else scale_y
        cos, sin = math.cos(rotate), math.sin(rotate)
        return Matrix(sx * cos, sx * sin, -sy * sin, sy * cos, x, y)

    def key(self):
        """The values as stored, so equal keys write equal bytes."""
        return (fixed16(self.a), fixed16(self.b), fixed16(self.c), fixed16(self.d),
                twips(self.tx), twips(self.ty))

    def write(self, w):
        a, b, c, d, tx, ty = self.key()
        w.align()
        if (a, d) != (65536, 65536):
            w.ub(1, 1)
            n = signed_bits(a, d)
            w.ub(5, n)
            w.sb(n, a)
            w.sb(n, d)
        else:
            w.ub(1, 0)
        if b or c:
            w.ub(1, 1)
            n = signed_bits(b, c)
            w.ub(5, n)
            w.sb(n, b)
            w.sb(n, c)
        else:
            w.ub(1, 0)
        n = signed_bits(tx, ty) if tx or ty else 0
        w.ub(5, n)
        w.sb(n, tx)
        w.sb(n, ty)


IDENTITY = Matrix()


class ColorTransform:
    """Multiplies each channel (1.0 keeps it) and then adds (0..255) to it; with alpha."""

    def __init__(self, mult=(1.0, 1.0, 1.0, 1.0), add=(0, 0, 0, 0)):
        self.mult = mult
        self.add = add

    @staticmethod
    def alpha(value):
        return ColorTransform(mult=(1.0, 1.0, 1.0, value))

    def key(self):
        return (tuple(int(round(m * 256)) for m in self.mult),
                tuple(int(round(a)) for a in self.add))

    def write(self, w):
        mult, add = self.key()
        has_mult = mult != (256, 256, 256, 256)
        has_add = add != (0, 0, 0, 0)
        values = (mult if has_mult else ()) + (add if has_add else ())
        n = signed_bits(*values) if values else 0
        w.align()
        w.ub(1, 1 if has_add else 0)
        w.ub(1, 1 if has_mult else 0)
        w.ub(4, n)
        for v in values:
            w.sb(n, v)
        w.align()


def rgba(color):
    return bytes(color) if len(color) == 4 else bytes(color) + b"\xff"


class Solid:
    def __init__(self, color):
        self.color = color

    def __eq__(self, other):
        return isinstance(other, Solid) and rgba(self.color) == rgba(other.color)

    def write(self, out):
        out += b"\x00" + rgba(self.color)


class Gradient:
    """A linear gradient from x0,y0 to x1,y1, or a radial one around x0,y0 reaching radius; stops
    are (position 0..1, color)."""

    def __init__(self, stops, x0, y0, x1=None, y1=None, radius=None):
        self.stops = stops
        self.x0, self.y0, self.x1, self.y1, self.radius = x0, y0, x1, y1, radius

    def write(self, out):
        import math

        w = BitWriter()
        # Gradients are drawn in a square from -16384 to 16384 twips that the matrix places.
        if self.radius is not None:
            out.append(0x12)
            s = self.radius / 819.2
            Matrix(s, 0, 0, s, self.x0, self.y0).write(w)
        else:
            out.append(0x10)
            dx, dy = self.x1 - self.x0, self.y1 - self.y0
            length = math.hypot(dx, dy) / 1638.4
            angle = math.atan2(dy, dx)
            m = Matrix.make((self.x0 + self.x1) / 2, (self.y0 + self.y1) / 2, length, length, angle)
            m.write(w)
        out += w.bytes()
        out.append(len(self.stops))  # pad spread, linear RGB interpolation off
        for position, color in self.stops:
            out.append(int(round(position * 255)))
            out += rgba(color)


def _signed_area(points):
    area = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        area += x0 * y1 - x1 * y0
    return area / 2


class Path:
    """A closed outline: a start point and segments ('L', x, y) or ('Q', cx, cy, x, y)."""

    def __init__(self, start):
        self.start = start
        self.segments = []

    def line(self, x, y):
        self.segments.append(("L", x, y))
        return self

    def curve(self, cx, cy, x, y):
        self.segments.append(("Q", cx, cy, x, y))
        return self

    def polygon(self):
        """The outline as points, curves split in a few lines; for orientation and containment."""
        points = [self.start]
        for seg in self.segments:
            if seg[0] == "L":
                points.append((seg[1], seg[2]))
            else:
                (x0, y0), (cx, cy, x, y) = points[-1], seg[1:]
                for i in (1, 2, 3, 4):
                    t = i / 4
                    u = 1 - t
                    points.append((u * u * x0 + 2 * u * t * cx + t * t * x,
                                   u * u * y0 + 2 * u * t * cy + t * t * y))
        if points[-1] == points[0]:
            points.pop()
        return points

    def clockwise(self):
        """Clockwise as seen on screen (y grows downwards)."""
        return _signed_area(self.polygon()) > 0

    def points(self):
        yield self.start
        for seg in self.segments:
            yield from zip(seg[1::2], seg[2::2])


class Shape:
    """A DefineShape3: layers drawn one above the other, each with its own fills and lines.

    Every path is filled on its inside (`hole` paths on their outside, so they cut the filled
    path they lie in), whatever the direction they were drawn in. Putting overlapping outlines
    in separate layers makes them overlap the way one expects on every player."""

    def __init__(self):
        self.layers = []
        self.layer()

    def layer(self):
        self.layers.append({"fills": [], "lines": [], "paths": []})
        return self

    def _style(self, kind, style):
        styles = self.layers[-1][kind]
        styles.append(style)
        return len(styles)

    def add(self, path, fill=None, line=None, hole=False):
        """fill: a color tuple, Solid or Gradient; line: (width in pixels, color)."""
        layer = self.layers[-1]
        fill_index = 0
        if fill is not None:
            if isinstance(fill, tuple):
                fill = Solid(fill)
            if fill in layer["fills"]:
                fill_index = layer["fills"].index(fill) + 1
            else:
                fill_index = self._style("fills", fill)
        line_index = 0
        if line is not None:
            if line in layer["lines"]:
                line_index = layer["lines"].index(line) + 1
            else:
                line_index = self._style("lines", line)
        layer["paths"].append((path, fill_index, line_index, hole))
        return self

    def bounds(self):
        xs, ys = [], []
        for layer in self.layers:
            for path, _, line_index, _ in layer["paths"]:
                pad = layer["lines"][line_index - 1][0] / 2 if line_index else 0
                for x, y in path.points():
                    xs += [x - pad, x + pad]
                    ys += [y - pad, y + pad]
        if not xs:
            return (0, 0, 0, 0)
        return (twips(min(xs)), twips(max(xs)), twips(min(ys)), twips(max(ys)))

    @staticmethod
    def _styles(out, layer):
        fills, lines = layer["fills"], layer["lines"]
        if len(fills) >= 255 or len(lines) >= 255:
            raise ValueError("too many styles in one layer")
        out.append(len(fills))
        for fill in fills:
            fill.write(out)
        out.append(len(lines))
        for width, color in lines:
            out += struct.pack("<H", twips(width)) + rgba(color)
        return unsigned_bits(len(fills)), unsigned_bits(len(lines))

    def tag(self, shape_id):
        out = bytearray(struct.pack("<H", shape_id))
        out += rect_bytes(*self.bounds())
        layers = [layer for layer in self.layers if layer["paths"]] or self.layers[:1]
        fill_bits, line_bits = self._styles(out, layers[0])
        w = BitWriter()
        w.ub(4, fill_bits)
        w.ub(4, line_bits)
        for number, layer in enumerate(layers):
            if number:
                # A style change holding only the new styles; the paths set their own.
                w.ub(6, 0b010000)
                styles = bytearray()
                fill_bits, line_bits = self._styles(styles, layer)
                w.raw(styles)
                w.ub(4, fill_bits)
                w.ub(4, line_bits)
            for path, fill_index, line_index, hole in layer["paths"]:
                self._path(w, path, fill_index, line_index, hole, fill_bits, line_bits)
        w.ub(6, 0)  # end of shape
        out += w.bytes()
        return DEFINE_SHAPE3, bytes(out)

    @staticmethod
    def _path(w, path, fill_index, line_index, hole, fill_bits, line_bits):
        # Fill style 0 lies to the left of an edge, fill style 1 to its right; going clockwise
        # on screen the inside is on the right.
        inside_right = path.clockwise() != hole
        fill0, fill1 = (0, fill_index) if inside_right else (fill_index, 0)
        x, y = twips(path.start[0]), twips(path.start[1])
        # Move, and set both fills and the line, even to "none" in zero bits: nothing is left
        # over from the path before or from an earlier layer.
        w.ub(6, 0b001111)
        n = signed_bits(x, y)
        w.ub(5, n)
        w.sb(n, x)
        w.sb(n, y)
        w.ub(fill_bits, fill0)
        w.ub(fill_bits, fill1)
        w.ub(line_bits, line_index)
        for seg in path.segments:
            if seg[0] == "L":
                nx, ny = twips(seg[1]), twips(seg[2])
                dx, dy = nx - x, ny - y
                if dx or dy:
                    n = max(signed_bits(dx, dy), 2)
                    w.ub(2, 0b11)
                    w.ub(4, n - 2)
                    if dx and dy:
                        w.ub(1, 1)
                        w.sb(n, dx)
                        w.sb(n, dy)
                    else:
                        w.ub(1, 0)
                        w.ub(1, 1 if dy else 0)
                        w.sb(n, dy if dy else dx)
                x, y = nx, ny
            else:
                cx, cy, nx, ny = (twips(v) for v in seg[1:])
                deltas = (cx - x, cy - y, nx - cx, ny - cy)
                n = max(signed_bits(*deltas), 2)
                w.ub(2, 0b10)
                w.ub(4, n - 2)
                for d in deltas:
                    w.sb(n, d)
                x, y = nx, ny


# ADPCM, as the decoder rebuilds it: 4-bit codes, packets of 4096 samples.
_STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66,
    73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408,
    449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767,
]
_INDEX_CHANGE = [-1, -1, -1, -1, 2, 4, 6, 8]
ADPCM_PACKET = 4096


def _adpcm_step(predictor, index, code):
    step = _STEPS[index]
    diff = step >> 3
    if code & 4:
        diff += step
    if code & 2:
        diff += step >> 1
    if code & 1:
        diff += step >> 2
    predictor = predictor - diff if code & 8 else predictor + diff
    predictor = max(-32768, min(32767, predictor))
    index = max(0, min(88, index + _INDEX_CHANGE[code & 7]))
    return predictor, index


def adpcm_encode(samples):
    """Mono 16-bit samples as 4-bit ADPCM. The encoder runs the decoder's own steps on each
    code it picks, so its prediction never drifts from what a player decodes."""
    w = BitWriter()
    w.ub(2, 2)  # 4 bits per code
    index = 0
    for start in range(0, len(samples), ADPCM_PACKET):
        predictor = samples[start]
        index = min(index, 63)  # a packet's first step index has six bits
        w.sb(16, predictor)
        w.ub(6, index)
        for sample in samples[start + 1:start + ADPCM_PACKET]:
            step = _STEPS[index]
            diff = sample - predictor
            code = 8 if diff < 0 else 0
            diff = abs(diff)
            for bit in (4, 2, 1):
                if diff >= step:
                    code |= bit
                    diff -= step
                step >>= 1
            predictor, index = _adpcm_step(predictor, index, code)
            w.ub(4, code)
    return w.bytes()


def adpcm_decode(data, count):
    """The samples a player gets back from adpcm_encode's bytes."""
    bits = "".join(f"{b:08b}" for b in data)
    pos = 2
    samples = []

    def take(n):
        nonlocal pos
        value = int(bits[pos:pos + n], 2)
        pos += n
        return value

    index = 0
    while len(samples) < count:
        predictor = take(16)
        if predictor >= 32768:
            predictor -= 65536
        index = take(6)
        samples.append(predictor)
        for _ in range(min(ADPCM_PACKET - 1, count - len(samples))):
            predictor, index = _adpcm_step(predictor, index, take(4))
            samples.append(predictor)
    return samples


SOUND_RATES = {5512: 0, 11025: 1, 22050: 2, 44100: 3}


class Movie:
    """Tags in order; each object placed on the timeline keeps its own depth."""

    def __init__(self, width, height, fps, background):
        self.width, self.height, self.fps = width, height, fps
        self.tags = []
        self.next_id = 1
        self.frames = 0
        self.tags.append((FILE_ATTRIBUTES, struct.pack("<I", 0)))
        self.tags.append((SET_BACKGROUND_COLOR, bytes(background[:3])))

    def define(self, shape):
        shape_id = self.next_id
        self.next_id += 1
        self.tags.append(shape.tag(shape_id))
        return shape_id

    def sound(self, samples, rate):
        """A mono 16-bit sound, stored as ADPCM."""
        sound_id = self.next_id
        self.next_id += 1
        flags = (1 << 4) | (SOUND_RATES[rate] << 2) | (1 << 1)  # ADPCM, rate, 16 bit, mono
        body = struct.pack("<HBI", sound_id, flags, len(samples)) + adpcm_encode(samples)
        self.tags.append((DEFINE_SOUND, body))
        return sound_id

    def start_sound(self, sound_id):
        # No second copy when the timeline comes round while it still plays.
        self.tags.append((START_SOUND, struct.pack("<HB", sound_id, 0b00010000)))

    def place(self, depth, character=None, matrix=None, cxform=None, move=False):
        w = BitWriter()
        flags = ((1 if cxform else 0) << 3 | (1 if matrix else 0) << 2 |
                 (1 if character else 0) << 1 | (1 if move else 0))
        w.raw(struct.pack("<BH", flags, depth))
        if character:
            w.raw(struct.pack("<H", character))
        if matrix:
            matrix.write(w)
        if cxform:
            cxform.write(w)
        self.tags.append((PLACE_OBJECT2, w.bytes()))

    def remove(self, depth):
        self.tags.append((REMOVE_OBJECT2, struct.pack("<H", depth)))

    def goto_and_play(self, frame):
        """An action on the current frame: go on playing from `frame` (0 is the first)."""
        actions = struct.pack("<BHH", 0x81, 2, frame) + b"\x06\x00"
        self.tags.append((DO_ACTION, actions))

    def show_frame(self):
        self.tags.append((SHOW_FRAME, b""))
        self.frames += 1

    def bytes(self, compress=True):
        body = bytearray()
        body += rect_bytes(0, twips(self.width), 0, twips(self.height))
        body += struct.pack("<HH", int(round(self.fps * 256)), self.frames)
        for code, data in self.tags + [(END, b"")]:
            # Shape and sound tags always take the long header, as authoring tools write them.
            if len(data) < 0x3F and code not in (DEFINE_SHAPE3, DEFINE_SOUND):
                body += struct.pack("<H", code << 6 | len(data))
            else:
                body += struct.pack("<HI", code << 6 | 0x3F, len(data))
            body += data
        version = 10
        length = 8 + len(body)
        if compress:
            return b"CWS" + struct.pack("<BI", version, length) + zlib.compress(bytes(body), 9)
        return b"FWS" + struct.pack("<BI", version, length) + bytes(body)
