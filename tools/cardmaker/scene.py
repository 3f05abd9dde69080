"""Describes a movie for the engine's SWF writer: shapes, a timeline of placed shapes, sounds.

The cards are drawn here; swf-assemble (src/swf, built with the program) writes their bytes from
the script Movie.script() gives (its statements are listed in src/swf/script.h). Coordinates are
pixels. Numbers are written exactly as Python holds them, so the same movie gives the same script
and the same bytes on every run.
"""

import math
import subprocess


def _num(value):
    return repr(float(value))


def _rgba(color):
    return tuple(color) if len(color) == 4 else tuple(color) + (255,)


def _color(color):
    return " ".join(str(int(c)) for c in _rgba(color))


class Matrix:
    """x' = a*x + c*y + tx, y' = b*x + d*y + ty; translation in pixels."""

    def __init__(self, a=1.0, b=0.0, c=0.0, d=1.0, tx=0.0, ty=0.0):
        self.a, self.b, self.c, self.d, self.tx, self.ty = a, b, c, d, tx, ty

    @staticmethod
    def make(x=0.0, y=0.0, scale=1.0, scale_y=None, rotate=0.0):
        """Scale, then rotate by `rotate` radians (clockwise on screen), then move to x, y."""
        sx = scale
        sy = scale if scale_y is None else scale_y
        cos, sin = math.cos(rotate), math.sin(rotate)
        return Matrix(sx * cos, sx * sin, -sy * sin, sy * cos, x, y)

    def words(self):
        return " ".join(_num(v) for v in (self.a, self.b, self.c, self.d, self.tx, self.ty))


class ColorTransform:
    """Multiplies each channel (1.0 keeps it) and then adds (0..255) to it; with alpha."""

    def __init__(self, mult=(1.0, 1.0, 1.0, 1.0), add=(0, 0, 0, 0)):
        self.mult = mult
        self.add = add

    @staticmethod
    def alpha(value):
        return ColorTransform(mult=(1.0, 1.0, 1.0, value))

    def words(self):
        return " ".join([_num(m) for m in self.mult] + [str(int(round(a))) for a in self.add])


class Solid:
    def __init__(self, color):
        self.color = color

    def words(self):
        return "solid " + _color(self.color)


class Gradient:
    """A linear gradient from x0,y0 to x1,y1, or a radial one around x0,y0 reaching radius; stops
    are (position 0..1, color)."""

    def __init__(self, stops, x0, y0, x1=None, y1=None, radius=None):
        self.stops = stops
        self.x0, self.y0, self.x1, self.y1, self.radius = x0, y0, x1, y1, radius

    def words(self):
        if self.radius is not None:
            where = ["radial", self.x0, self.y0, self.radius]
        else:
            where = ["linear", self.x0, self.y0, self.x1, self.y1]
        words = [where[0]] + [_num(v) for v in where[1:]] + [str(len(self.stops))]
        for position, color in self.stops:
            words += [_num(position), _color(color)]
        return " ".join(words)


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
        """The outline as points, curves split in a few lines; for containment."""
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

    def points(self):
        yield self.start
        for seg in self.segments:
            yield from zip(seg[1::2], seg[2::2])

    def words(self):
        words = [_num(self.start[0]), _num(self.start[1])]
        for seg in self.segments:
            words += [seg[0]] + [_num(v) for v in seg[1:]]
        return " ".join(words)


class Shape:
    """A shape in layers drawn one above the other, each with its own fills and lines.

    Every path is filled on its inside (`hole` paths on their outside, so they cut the filled
    path they lie in), whatever the direction they were drawn in. Putting overlapping outlines
    in separate layers makes them overlap the way one expects on every player."""

    def __init__(self):
        self.layers = [[]]

    def layer(self):
        self.layers.append([])
        return self

    def add(self, path, fill=None, line=None, hole=False):
        """fill: a color tuple, Solid or Gradient; line: (width in pixels, color)."""
        if isinstance(fill, tuple):
            fill = Solid(fill)
        self.layers[-1].append((path, fill, line, hole))
        return self

    def script(self, shape_id):
        lines = [f"shape {shape_id}"]
        for number, layer in enumerate(self.layers):
            if number:
                lines.append("layer")
            for path, fill, line, hole in layer:
                fill_words = fill.words() if fill else "-"
                line_words = f"{_num(line[0])} {_color(line[1])}" if line else "-"
                lines.append(f"path {fill_words} {line_words} {int(hole)} {path.words()}")
        lines.append("end")
        return lines


class Movie:
    """Definitions and frames in order; each object placed on the timeline keeps its own depth."""

    def __init__(self, width, height, fps, background):
        self.fps = fps
        self.lines = [f"movie {_num(width)} {_num(height)} {_num(fps)} "
                      + " ".join(str(int(c)) for c in background[:3])]
        self.next_id = 1

    def _id(self):
        character = self.next_id
        self.next_id += 1
        return character

    def define(self, shape):
        shape_id = self._id()
        self.lines += shape.script(shape_id)
        return shape_id

    def sound(self, samples, rate):
        """A mono 16-bit sound (stored as ADPCM)."""
        sound_id = self._id()
        self.lines.append(f"sound {sound_id} {rate} " + " ".join(str(s) for s in samples))
        return sound_id

    def start_sound(self, sound_id):
        self.lines.append(f"start {sound_id}")

    def action(self, code):
        """ActionScript 2 bytecode (bytes) run in this frame."""
        self.lines.append("action " + code.hex())

    def abc(self, code, document_class):
        """ActionScript 3 bytecode (an ABC file's bytes) run in this frame, defining the class
        `document_class` the movie's root is made as. The movie is then an ActionScript 3 one,
        which runs no ActionScript 2."""
        self.lines.append(f"abc {document_class} {code.hex()}")

    def frame(self, objects, loop_to=None):
        """objects: (depth, character, Matrix, ColorTransform or None) of what the frame shows;
        with loop_to the movie goes on from that frame (0 the first) after this one."""
        for depth, character, matrix, cxform in objects:
            extra = " " + cxform.words() if cxform else ""
            self.lines.append(f"object {depth} {character} {matrix.words()}{extra}")
        if loop_to is not None:
            self.lines.append(f"loop {loop_to}")
        self.lines.append("frame")

    def script(self):
        return "\n".join(self.lines) + "\n"

    def bytes(self, assembler):
        """The SWF file, as swf-assemble (the path `assembler`) writes it."""
        done = subprocess.run([assembler], input=self.script().encode("ascii"),
                              capture_output=True, check=False)
        if done.returncode != 0:
            raise SystemExit(f"{assembler}: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout
