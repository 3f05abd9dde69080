"""The sample cards: each a few seconds of vector animation with its greeting drawn from glyph
outlines. A card is a function giving the bytes of its movie."""

import math

from . import draw
from .anim import (Rand, Timeline, back_out, clamp, ease_in_out, ease_out, fade, pop_in,
                   progress, still, wave)
from .glyphs import text_shape
from .swf import ColorTransform, Gradient, Matrix, Movie, Shape

WIDTH, HEIGHT, FPS = 550, 400, 24


def backdrop(movie, timeline, top, bottom):
    shape = Shape().add(draw.rect(0, 0, WIDTH, HEIGHT),
                        fill=Gradient([(0, top), (1, bottom)], 0, 0, 0, HEIGHT))
    timeline.add(still(movie.define(shape)))


def greeting(movie, text, size, fill, outline=None, shadow=(0, 0, 0, 110), spacing=0.0,
             vertical=False):
    """The text as shapes centred on 0, 0, back to front: its soft shadow, its outline (when
    given) and its face; the outline lies outside the face so it never thins the strokes."""
    width = max(size / 16, 2.0)
    layers = []
    for color, line in ((shadow, (width, shadow)), (outline, (width * 2, outline)), (fill, None)):
        if color is None:
            continue
        layers.append(movie.define(text_shape(text, size, color, line=line, spacing=spacing,
                                              vertical=vertical)))
    return layers


def show_greeting(timeline, shapes, x, y, start, duration=0.6, pulse=0.0):
    """Pops the greeting in at `start`; a pulse makes it breathe gently afterwards."""

    def placed(character, dx, dy):
        def state(t):
            if t < start:
                return None
            u = progress(t, start, duration)
            s = max(back_out(u), 0.001)
            if pulse and u >= 1:
                s *= 1 + pulse * wave(t - start - duration, 2.4)
            return character, Matrix.make(x + dx * s, y + dy * s, s), fade(clamp(u * 2))

        return state

    shadow, *rest = shapes
    timeline.add(placed(shadow, 3, 3))
    for shape in rest:
        timeline.add(placed(shape, 0, 0))


# 烟花满天: fireworks over a town at night.

def _burst_shape(color, rays, rand):
    shape = Shape()
    for i in range(rays):
        a = 2 * math.pi * i / rays + rand.uniform(-0.08, 0.08)
        x, y = 100 * math.cos(a), 100 * math.sin(a)
        shape.add(draw.circle(x, y, 4.2), fill=color)
        shape.layer()
        shape.add(draw.band([(x * 0.55, y * 0.55), (x * 0.97, y * 0.97)],
                            lambda u: 0.4 + 2.8 * u), fill=color[:3] + (150,))
        shape.layer()
    return shape


def yanhua():
    movie = Movie(WIDTH, HEIGHT, FPS, (11, 16, 51))
    timeline = Timeline(movie)
    rand = Rand(2024)
    backdrop(movie, timeline, (8, 12, 46), (58, 32, 86))

    sky = Shape()
    for _ in range(60):
        sky.add(draw.circle(rand.uniform(0, WIDTH), rand.uniform(0, 250), rand.uniform(0.6, 1.6)),
                fill=(255, 255, 230, int(rand.uniform(90, 230))))
    sky_id = movie.define(sky)
    timeline.add(lambda t: (sky_id, Matrix(), fade(0.75 + 0.25 * wave(t, 3.0))))

    town = [(0, HEIGHT)]
    x = 0
    while x < WIDTH:
        w, h = rand.uniform(28, 60), rand.uniform(40, 110)
        town += [(x, HEIGHT - h), (x + w, HEIGHT - h)]
        x += w
    town += [(WIDTH, HEIGHT - 50), (WIDTH, HEIGHT)]
    houses = Shape().add(draw.polygon(town), fill=(20, 14, 40))
    windows = Shape()
    for _ in range(26):
        windows.add(draw.rect(rand.uniform(5, WIDTH - 12), rand.uniform(HEIGHT - 95, HEIGHT - 12),
                              6, 8), fill=(255, 214, 110, 200))
    timeline.add(still(movie.define(houses)))
    windows_id = movie.define(windows)
    timeline.add(lambda t: (windows_id, Matrix(), fade(0.8 + 0.2 * wave(t, 1.7))))

    palette = [(255, 90, 90), (255, 210, 80), (120, 220, 255), (200, 130, 255), (120, 255, 160),
               (255, 150, 60)]
    bursts = [movie.define(_burst_shape(c, 18, rand)) for c in palette]
    inner = [movie.define(_burst_shape(c, 10, rand)) for c in palette]
    glow = movie.define(Shape().add(draw.circle(0, 0, 100), fill=Gradient(
        [(0, (255, 250, 220, 200)), (1, (255, 250, 220, 0))], 0, 0, radius=100)))
    rocket = movie.define(Shape()
                          .add(draw.band([(0, 0), (0, 36)], lambda u: 3.5 * (1 - u) + 0.3),
                               fill=(255, 230, 170, 200))
                          .layer().add(draw.circle(0, 0, 2.8), fill=(255, 255, 240)))

    def firework(start, x, y, colour, size):
        rise, bloom = 0.6, 1.3

        def trail(t):
            u = progress(t, start, rise)
            if t < start or u >= 1:
                return None
            e = ease_out(u)
            return rocket, Matrix.make(x, HEIGHT + 10 - (HEIGHT + 10 - y) * e), None

        def flash(t):
            u = progress(t, start + rise, 0.5)
            if t < start + rise or u >= 1:
                return None
            return glow, Matrix.make(x, y, size * (0.3 + 0.5 * u)), fade((1 - u) * 0.9)

        def ring(shape, reach, turn):
            def state(t):
                u = progress(t, start + rise, bloom)
                if t < start + rise or u >= 1:
                    return None
                s = max(ease_out(u) * reach * size, 0.01)
                drop = 28 * u * u
                return (shape, Matrix.make(x, y + drop, s, rotate=turn + 0.2 * u),
                        fade(1 - ease_in_out(clamp((u - 0.45) / 0.55))))

            return state

        timeline.add(trail)
        timeline.add(flash)
        timeline.add(ring(bursts[colour], 1.0, 0.0))
        timeline.add(ring(inner[(colour + 2) % len(inner)], 0.55, 0.3))

    loop_from, seconds = 2.5, 8.0
    shows = [(0.0, 160, 120, 0, 0.9), (0.5, 400, 100, 1, 1.0), (2.5, 270, 135, 2, 1.1),
             (3.2, 110, 95, 3, 0.8), (4.0, 440, 130, 4, 0.9), (4.8, 300, 85, 5, 1.0),
             (5.5, 170, 150, 1, 0.85), (6.1, 390, 105, 0, 0.95)]
    for show in shows:
        firework(*show)

    show_greeting(timeline, greeting(movie, "新年快乐", 72, (255, 214, 74), (190, 20, 30)),
                  WIDTH / 2, 255, 1.1, pulse=0.03)
    show_greeting(timeline, greeting(movie, "万事如意", 30, (255, 240, 200), None), WIDTH / 2,
                  320, 1.8)
    timeline.render(seconds, loop_from)
    return movie.bytes()


# File name (without .swf) -> maker.
CARDS = {
    "yanhua": yanhua,
}
