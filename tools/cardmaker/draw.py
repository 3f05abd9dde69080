"""Outlines the cards are drawn from, in pixels; curves are quadratic as SWF stores them."""

import math

from .scene import Path


def polygon(points):
    path = Path(points[0])
    for x, y in points[1:]:
        path.line(x, y)
    path.line(*points[0])
    return path


def rect(x, y, w, h):
    return polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)])


def rounded_rect(x, y, w, h, r):
    path = Path((x + r, y))
    path.line(x + w - r, y).curve(x + w, y, x + w, y + r)
    path.line(x + w, y + h - r).curve(x + w, y + h, x + w - r, y + h)
    path.line(x + r, y + h).curve(x, y + h, x, y + h - r)
    path.line(x, y + r).curve(x, y, x + r, y)
    return path


def ellipse(cx, cy, rx, ry=None, start=0.0):
    """Eight arcs; `start` turns where the outline begins (radians)."""
    ry = rx if ry is None else ry
    k = 1 / math.cos(math.pi / 8)
    path = Path((cx + rx * math.cos(start), cy + ry * math.sin(start)))
    for i in range(1, 9):
        a = start + i * math.pi / 4
        m = a - math.pi / 8
        path.curve(cx + rx * k * math.cos(m), cy + ry * k * math.sin(m),
                   cx + rx * math.cos(a), cy + ry * math.sin(a))
    return path


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def star(cx, cy, outer, inner, points=5, turn=-math.pi / 2):
    corners = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = turn + i * math.pi / points
        corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(corners)


def rays(count, length, half_angle):
    """Thin wedges from 0, 0, evenly round, each 2 * half_angle wide (radians)."""
    wedges = []
    for i in range(count):
        a = i * 2 * math.pi / count
        wedges.append(polygon([(0, 0), (length * math.cos(a - half_angle),
                                        length * math.sin(a - half_angle)),
                               (length * math.cos(a + half_angle),
                                length * math.sin(a + half_angle))]))
    return wedges


def sparkle(cx, cy, r):
    """A four-pointed glint with curved sides."""
    path = Path((cx, cy - r))
    for i in range(1, 5):
        a = -math.pi / 2 + i * math.pi / 2
        path.curve(cx, cy, cx + r * math.cos(a), cy + r * math.sin(a))
    return path


def petal(cx, cy, length, width, angle):
    """A petal from cx, cy pointing at `angle`, `length` long."""
    ca, sa = math.cos(angle), math.sin(angle)

    def at(u, v):
        return (cx + u * ca - v * sa, cy + u * sa + v * ca)

    path = Path(at(0, 0))
    path.curve(*at(length * 0.35, width), *at(length * 0.8, width * 0.55))
    path.curve(*at(length * 1.05, 0), *at(length * 0.8, -width * 0.55))
    path.curve(*at(length * 0.35, -width), *at(0, 0))
    return path


def heart(cx, cy, size):
    s = size / 2
    path = Path((cx, cy + s))
    path.curve(cx - s * 1.6, cy - s * 0.1, cx - s * 0.95, cy - s * 0.75)
    path.curve(cx - s * 0.4, cy - s * 1.2, cx, cy - s * 0.45)
    path.curve(cx + s * 0.4, cy - s * 1.2, cx + s * 0.95, cy - s * 0.75)
    path.curve(cx + s * 1.6, cy - s * 0.1, cx, cy + s)
    return path


def band(points, width):
    """A stroke along a polyline as a filled outline (for stems, strings, branches)."""
    left, right = [], []
    for i, (x, y) in enumerate(points):
        x0, y0 = points[max(i - 1, 0)]
        x1, y1 = points[min(i + 1, len(points) - 1)]
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy) or 1
        w = width(i / (len(points) - 1)) if callable(width) else width
        ox, oy = -dy / n * w / 2, dx / n * w / 2
        left.append((x + ox, y + oy))
        right.append((x - ox, y - oy))
    return polygon(left + right[::-1])


def cloud(cx, cy, w):
    """Puffs along a flat bottom."""
    h = w * 0.32
    path = Path((cx - w / 2, cy))
    path.curve(cx - w * 0.55, cy - h * 0.9, cx - w * 0.25, cy - h * 0.8)
    path.curve(cx - w * 0.15, cy - h * 1.75, cx + w * 0.08, cy - h * 1.1)
    path.curve(cx + w * 0.3, cy - h * 1.6, cx + w * 0.33, cy - h * 0.7)
    path.curve(cx + w * 0.58, cy - h * 0.6, cx + w / 2, cy)
    path.line(cx - w / 2, cy)
    return path


def note(cx, cy, size):
    """An eighth note: head, stem and flag, as three outlines."""
    head = ellipse(cx, cy, size * 0.32, size * 0.24, start=-0.4)
    stem = rect(cx + size * 0.24, cy - size * 1.1, size * 0.08, size * 1.1)
    flag = Path((cx + size * 0.32, cy - size * 1.1))
    flag.curve(cx + size * 0.45, cy - size * 0.75, cx + size * 0.7, cy - size * 0.6)
    flag.curve(cx + size * 0.5, cy - size * 0.8, cx + size * 0.32, cy - size * 0.85)
    flag.line(cx + size * 0.32, cy - size * 1.1)
    return [head, stem, flag]


def snowflake(cx, cy, r, arm=0.12):
    """Six arms with side twigs, as thin outlines."""
    parts = []
    for i in range(6):
        a = i * math.pi / 3
        ca, sa = math.cos(a), math.sin(a)
        parts.append(band([(cx, cy), (cx + r * ca, cy + r * sa)], r * arm))
        for along, twig in ((0.55, 0.35), (0.8, 0.22)):
            bx, by = cx + r * along * ca, cy + r * along * sa
            for side in (-1, 1):
                b = a + side * math.pi / 4
                parts.append(band([(bx, by), (bx + r * twig * math.cos(b),
                                              by + r * twig * math.sin(b))], r * arm * 0.8))
    return parts
