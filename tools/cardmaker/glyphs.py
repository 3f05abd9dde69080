"""Chinese text as outlines, taken from the glyphs of WenQuanYi Zen Hei, so a card shows its
greeting on any player whether or not it has a font."""

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTCollection

from .scene import Path, Shape

FONT_FILE = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
FONT_NAME = "WenQuanYi Zen Hei"

_font = None


def _load():
    global _font
    if _font is None:
        for font in TTCollection(FONT_FILE).fonts:
            if font["name"].getDebugName(1) == FONT_NAME:
                _font = font
                break
        else:
            raise SystemExit(f"{FONT_FILE} holds no {FONT_NAME}")
    return _font


class _OutlinePen(BasePen):
    """Contours of one glyph in pixels: font units scaled, y turned downwards, moved to x, y."""

    def __init__(self, glyph_set, scale, x, y):
        super().__init__(glyph_set)
        self.scale, self.x, self.y = scale, x, y
        self.paths = []
        self.path = None

    def _at(self, point):
        return (self.x + point[0] * self.scale, self.y - point[1] * self.scale)

    def _moveTo(self, point):
        self.path = Path(self._at(point))

    def _lineTo(self, point):
        self.path.line(*self._at(point))

    def _qCurveToOne(self, control, point):
        self.path.curve(*self._at(control), *self._at(point))

    def _curveToOne(self, c1, c2, point):
        raise SystemExit(f"{FONT_NAME} is expected to hold quadratic outlines only")

    def _closePath(self):
        if self.path is not None:
            if self.path.segments and self.path.segments[-1][-2:] != self.path.start:
                self.path.line(*self.path.start)
            self.paths.append(self.path)
        self.path = None

    _endPath = _closePath


def _area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def _inside(point, polygon):
    x, y = point
    inside = False
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def glyph_groups(char, size, x, y):
    """The outline groups of one character drawn `size` pixels high (the em) with its baseline
    origin at x, y: each group is an outer contour with the holes that lie in it. Groups may
    overlap, so each is meant for a layer of its own. Also gives the advance width."""
    font = _load()
    glyph_name = font.getBestCmap().get(ord(char))
    if glyph_name is None:
        raise SystemExit(f"{FONT_NAME} has no glyph for {char!r}")
    glyph_set = font.getGlyphSet()
    scale = size / font["head"].unitsPerEm
    pen = _OutlinePen(glyph_set, scale, x, y)
    glyph_set[glyph_name].draw(pen)
    contours = [(path, path.polygon()) for path in pen.paths]
    contours = [(path, poly, _area(poly)) for path, poly in contours if len(poly) >= 3]
    if not contours:
        return [], glyph_set[glyph_name].width * scale
    # Outer contours all run one way, holes the other (the font keeps to this); the largest
    # contour is an outer one.
    outer_sign = max(contours, key=lambda c: abs(c[2]))[2] > 0
    outers = [c for c in contours if (c[2] > 0) == outer_sign]
    groups = {id(path): (path, []) for path, _, _ in outers}
    for path, poly, area in contours:
        if (area > 0) == outer_sign:
            continue
        holders = [o for o in outers if _inside(poly[0], o[1])]
        if holders:
            holder = min(holders, key=lambda o: abs(o[2]))
            groups[id(holder[0])][1].append(path)
    ordered = [groups[id(path)] for path, _, _ in outers]
    return ordered, glyph_set[glyph_name].width * scale


def text_shape(text, size, fill, line=None, spacing=0.0, vertical=False, shape=None, at=(0, 0)):
    """A shape of the text centred on `at`, one line across (or down when vertical); with
    `shape` the text is drawn into it, in layers of its own."""
    shape = shape or Shape()
    placed = []
    pen = 0.0
    for char in text:
        if vertical:
            groups, advance = glyph_groups(char, size, -size / 2, pen + size * 0.88)
            placed.append(groups)
            pen += size + spacing
        else:
            groups, advance = glyph_groups(char, size, pen, 0)
            placed.append(groups)
            pen += advance + spacing
    length = pen - spacing
    # Centre: across by the advances; down by the ideographs, which reach from 0.88 em above
    # the baseline to 0.12 em below it.
    dx = at[0] + (0.0 if vertical else -length / 2)
    dy = at[1] + (-length / 2 if vertical else size * 0.38)
    first = not shape.layers[-1]
    for groups in placed:
        for outer, holes in groups:
            if not first:
                shape.layer()
            first = False
            shape.add(_moved(outer, dx, dy), fill=fill, line=line)
            for hole in holes:
                shape.add(_moved(hole, dx, dy), fill=fill, line=line, hole=True)
    return shape


def _moved(path, dx, dy):
    moved = Path((path.start[0] + dx, path.start[1] + dy))
    for seg in path.segments:
        if seg[0] == "L":
            moved.line(seg[1] + dx, seg[2] + dy)
        else:
            moved.curve(seg[1] + dx, seg[2] + dy, seg[3] + dx, seg[4] + dy)
    return moved
