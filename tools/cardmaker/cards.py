"""The sample cards: each a few seconds of vector animation with its greeting drawn from glyph
outlines. A card is a function giving its movie (scene.Movie), which swf-assemble writes."""

import math

from . import draw, synth
from .anim import (Rand, Timeline, back_out, clamp, ease_in_out, ease_out, fade, progress,
                   still, wave)
from .glyphs import glyph_groups, text_shape
from .scene import Gradient, Matrix, Movie, Shape

WIDTH, HEIGHT, FPS = 550, 400, 24
SOUND_RATE = 11025
# Every card plays an opening of INTRO seconds and then repeats its last LOOP seconds; whatever
# moves in a loop repeats itself in a whole fraction of LOOP, so the seam never shows.
INTRO, LOOP = 2.5, 6.0


# Text shadows: a dark card takes a deep one, a light card a faint one.
DARK_SHADOW = (0, 0, 0, 110)
LIGHT_SHADOW = (60, 30, 30, 50)


# Shared pieces.

def backdrop(movie, timeline, top, bottom):
    shape = Shape().add(draw.rect(0, 0, WIDTH, HEIGHT),
                        fill=Gradient([(0, top), (1, bottom)], 0, 0, 0, HEIGHT))
    timeline.add(still(movie.define(shape)))


def greeting(movie, text, size, fill, outline=None, shadow=DARK_SHADOW, spacing=0.0,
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
                s *= 1 + pulse * wave(t - start - duration, 3.0)
            return character, Matrix.make(x + dx * s, y + dy * s, s), fade(clamp(u * 2))

        return state

    shadow, *rest = shapes
    timeline.add(placed(shadow, 3, 3))
    for shape in rest:
        timeline.add(placed(shape, 0, 0))


def card(seed, sky=None, melody=None, beats=None):
    """Makes a card maker of a function that draws into a movie and its timeline: with `sky`
    (top and bottom colours) on a gradient backdrop, with `melody` (its first `beats` beats)
    as the card's own music, starting with the first frame and played once."""

    def wrap(draw_card):
        def make():
            movie = Movie(WIDTH, HEIGHT, FPS, sky[0] if sky else (0, 0, 0))
            timeline = Timeline(movie)
            if sky:
                backdrop(movie, timeline, *sky)
            if melody:
                sound = movie.sound(synth.render(melody, SOUND_RATE, beats), SOUND_RATE)
                timeline.cue(0, lambda m: m.start_sound(sound))
            draw_card(movie, timeline, Rand(seed))
            timeline.render(INTRO + LOOP, INTRO)
            return movie

        make.__name__ = draw_card.__name__
        return make

    return wrap


def looping(period, phase=0.0):
    """Where in its round (0..1) a repeating motion is at time t."""
    return lambda t: (t / period + phase) % 1.0


def falling(characters, rand, count, period, scale=(0.7, 1.2), sway=18, spin=1.0,
            top=-30, bottom=HEIGHT + 30, alpha=(0.7, 1.0)):
    """Things drifting down across the whole card, each round lasting `period` seconds; the
    characters (one or a list) take turns."""
    if not isinstance(characters, list):
        characters = [characters]
    states = []
    for i in range(count):
        character = characters[i % len(characters)]
        x0 = rand.uniform(10, WIDTH - 10)
        phase = (i + rand.uniform(0, 0.8)) / count
        size = rand.uniform(*scale)
        turn = rand.uniform(-1, 1) * spin
        a = rand.uniform(*alpha)
        wobble = rand.uniform(0, 1)
        where = looping(period, phase)

        def state(t, character=character, x0=x0, size=size, turn=turn, a=a, wobble=wobble,
                  where=where):
            u = where(t)
            x = x0 + sway * math.sin(2 * math.pi * (2 * u + wobble))
            y = top + (bottom - top) * u
            return character, Matrix.make(x, y, size, rotate=2 * math.pi * turn * u), fade(a)

        states.append(state)
    return states


def letters(movie, timeline, text, size, fill, outline, x, y, start, gap=0.25, spacing=6,
            pulse=0.0, shadow=DARK_SHADOW):
    """A greeting that pops in one character after another."""
    advances = [glyph_groups(ch, size, 0, 0)[1] + spacing for ch in text]
    left = x - (sum(advances) - spacing) / 2
    for i, ch in enumerate(text):
        show_greeting(timeline, greeting(movie, ch, size, fill, outline, shadow),
                      left + sum(advances[:i]) + advances[i] / 2 - spacing / 2, y,
                      start + i * gap, pulse=pulse)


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


@card(seed=2024, sky=((8, 12, 46), (58, 32, 86)))
def yanhua(movie, timeline, rand):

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
    timeline.add(lambda t: (windows_id, Matrix(), fade(0.8 + 0.2 * wave(t, 1.5))))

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

    shows = [(0.0, 160, 120, 0, 0.9), (0.5, 400, 100, 1, 1.0), (2.5, 270, 135, 2, 1.1),
             (3.2, 110, 95, 3, 0.8), (4.0, 440, 130, 4, 0.9), (4.8, 300, 85, 5, 1.0),
             (5.5, 170, 150, 1, 0.85), (6.1, 390, 105, 0, 0.95), (6.6, 230, 110, 3, 0.9)]
    for show in shows:
        firework(*show)

    show_greeting(timeline, greeting(movie, "新年快乐", 72, (255, 214, 74), (190, 20, 30)),
                  WIDTH / 2, 255, 1.1, pulse=0.03)
    show_greeting(timeline, greeting(movie, "万事如意", 30, (255, 240, 200), None), WIDTH / 2,
                  320, 1.8)


# 灯笼高挂: two red lanterns swinging under the eaves, to the tune of 新年好.

def _lantern(char):
    gold, dark = (250, 200, 70), (150, 10, 20)
    shape = Shape()
    shape.add(draw.band([(0, 0), (0, 62)], 2.2), fill=(90, 40, 20))
    shape.layer().add(draw.rounded_rect(-26, 58, 52, 14, 4), fill=gold)
    shape.layer().add(draw.ellipse(0, 130, 64, 60), fill=Gradient(
        [(0, (255, 90, 60)), (0.7, (215, 25, 30)), (1, (160, 10, 20))], 0, 122, radius=70))
    for rx in (44, 22):
        shape.layer().add(draw.ellipse(0, 130, rx, 60), line=(1.6, dark))
    text_shape(char, 50, gold, line=(2, dark), shape=shape.layer(), at=(0, 130))
    shape.layer().add(draw.rounded_rect(-26, 186, 52, 14, 4), fill=gold)
    for dx in (-12, -4, 4, 12):
        shape.layer().add(draw.band([(dx * 0.5, 198), (dx, 250)], lambda u: 3.2 - 1.8 * u),
                          fill=(220, 30, 40))
    shape.layer().add(draw.circle(0, 204, 6), fill=gold)
    return shape


@card(seed=88, sky=((196, 24, 32), (110, 6, 16)), melody=synth.XINNIANHAO, beats=24)
def denglong(movie, timeline, rand):

    glows = Shape()
    for _ in range(9):
        r = rand.uniform(20, 60)
        x, y = rand.uniform(0, WIDTH), rand.uniform(60, HEIGHT)
        glows.layer().add(draw.circle(x, y, r), fill=Gradient(
            [(0, (255, 210, 120, 70)), (1, (255, 210, 120, 0))], x, y, radius=r))
    glow_id = movie.define(glows)
    timeline.add(lambda t: (glow_id, Matrix.make(0, 6 * wave(t, 6.0)),
                            fade(0.8 + 0.2 * wave(t, 3))))

    eaves = Shape().add(draw.rect(0, 0, WIDTH, 26), fill=(90, 20, 20))
    eaves.layer().add(draw.rect(0, 24, WIDTH, 6), fill=(230, 180, 60))
    for x in range(0, WIDTH, 44):
        eaves.layer().add(draw.ellipse(x + 22, 30, 20, 7), fill=(120, 30, 25))
    timeline.add(still(movie.define(eaves)))

    sparkle_id = movie.define(Shape().add(draw.sparkle(0, 0, 7), fill=(255, 225, 120)))
    for state in falling(sparkle_id, rand, 14, 6.0, sway=12, spin=0.5, alpha=(0.5, 0.9)):
        timeline.add(state)

    for x, char, phase, size in ((120, "福", 0.0, 1.0), (430, "春", 0.35, 1.0),
                                 (275, "喜", 0.7, 0.62)):
        lantern = movie.define(_lantern(char))

        def swing(t, lantern=lantern, x=x, phase=phase, size=size):
            drop = 1 - ease_out(progress(t, phase * 0.8, 0.9))
            angle = 0.11 * wave(t, 3.0, phase) * (1 + 2 * drop)
            return lantern, Matrix.make(x, 28 - 280 * drop, size, rotate=angle), None

        timeline.add(swing)

    letters(movie, timeline, "恭贺新禧", 60, (255, 215, 80), (120, 0, 10), WIDTH / 2, 340,
            1.0, gap=0.3, spacing=14, pulse=0.03)


# 新春快乐: a plum branch bursting into flower while petals drift down.

def _blossom(petal_color, heart_color, size=1.0):
    shape = Shape()
    for i in range(5):
        angle = -math.pi / 2 + i * 2 * math.pi / 5
        shape.layer().add(draw.petal(0, 0, 17 * size, 11 * size, angle),
                          fill=petal_color, line=(0.8, (200, 60, 90)))
    shape.layer().add(draw.circle(0, 0, 4.5 * size), fill=heart_color)
    for i in range(8):
        a = i * math.pi / 4 + 0.2
        shape.layer().add(draw.circle(7.5 * size * math.cos(a), 7.5 * size * math.sin(a),
                                      1.3 * size), fill=(250, 210, 60))
    return shape


@card(seed=2025, sky=((255, 250, 238), (255, 222, 208)))
def xinchun(movie, timeline, rand):

    bark = (92, 52, 40)
    branches = Shape()
    main = [(-10, 330), (60, 300), (130, 250), (190, 232), (260, 180), (300, 120), (340, 70)]
    twigs = [[(130, 250), (150, 190), (140, 140)], [(190, 232), (240, 250), (300, 246)],
             [(260, 180), (320, 190), (370, 170)], [(60, 300), (70, 250), (40, 210)],
             [(300, 120), (260, 90), (250, 50)]]
    branches.add(draw.band(main, lambda u: 16 - 12 * u), fill=bark)
    for twig in twigs:
        branches.layer().add(draw.band(twig, lambda u: 6 - 4.5 * u), fill=bark)
    timeline.add(still(movie.define(branches)))

    pink = movie.define(_blossom((255, 170, 190), (230, 60, 90)))
    red = movie.define(_blossom((240, 80, 110), (180, 20, 50), 0.9))
    spots = [(60, 300), (100, 272), (130, 250), (150, 190), (140, 140), (190, 232), (240, 250),
             (300, 246), (225, 205), (260, 180), (320, 190), (370, 170), (300, 120), (330, 85),
             (340, 70), (70, 250), (40, 210), (260, 90), (250, 50), (285, 150)]
    for i, (x, y) in enumerate(spots):
        start = 0.15 + i * 0.085  # every flower open before the loop
        flower = pink if i % 3 else red
        size = rand.uniform(0.75, 1.15)
        turn = rand.uniform(0, 1.2)

        def bloom(t, flower=flower, x=x, y=y, start=start, size=size, turn=turn):
            if t < start:
                return None
            u = back_out(progress(t, start, 0.7))
            return flower, Matrix.make(x, y, max(u, 0.001) * size,
                                       rotate=turn + 0.08 * wave(t, 3.0, turn)), None

        timeline.add(bloom)

    petal_id = movie.define(Shape().add(draw.petal(-8, 0, 16, 10, 0), fill=(255, 160, 185)))
    for state in falling(petal_id, rand, 12, 6.0, scale=(0.6, 1.0), sway=26, spin=1.5):
        timeline.add(state)

    show_greeting(timeline, greeting(movie, "新春快乐", 64, (205, 20, 30), (255, 230, 150),
                                     LIGHT_SHADOW, vertical=True, spacing=6),
                  470, 185, 1.0, pulse=0.025)
    show_greeting(timeline, greeting(movie, "万事如意", 28, (150, 60, 40), None, LIGHT_SHADOW),
                  200, 360, 1.8)


# 福到了: the upside-down 福 on a red diamond, with gold coins raining.

def _coin():
    gold = (245, 190, 50)
    face = Gradient([(0, (255, 235, 150)), (1, gold)], 0, -4, radius=16)
    rim = (1.5, (190, 130, 20))
    # The square hole is cut with the coin's own fill and rim.
    return (Shape().add(draw.circle(0, 0, 14), fill=face, line=rim)
            .add(draw.rect(-4, -4, 8, 8), fill=face, line=rim, hole=True))


@card(seed=8)
def fudaole(movie, timeline, rand):
    shape = Shape().add(draw.rect(0, 0, WIDTH, HEIGHT), fill=Gradient(
        [(0, (220, 40, 40)), (0.6, (150, 10, 20)), (1, (90, 0, 10))], WIDTH / 2, 170, radius=380))
    timeline.add(still(movie.define(shape)))

    rays = Shape()
    for ray in draw.rays(16, 330, 0.09):
        rays.layer().add(ray, fill=(255, 200, 80, 40))
    rays_id = movie.define(rays)
    timeline.add(lambda t: (rays_id, Matrix.make(WIDTH / 2, 170, rotate=2 * math.pi * t / 24),
                            fade(clamp(t / 1.5))))

    coin_id = movie.define(_coin())
    for state in falling(coin_id, rand, 10, 3.0, scale=(0.7, 1.1), sway=8, spin=1.5):
        timeline.add(state)

    diamond = Shape()
    diamond.add(draw.polygon([(0, -125), (125, 0), (0, 125), (-125, 0)]), fill=(225, 30, 35),
                line=(6, (250, 200, 70)))
    diamond.layer().add(draw.polygon([(0, -108), (108, 0), (0, 108), (-108, 0)]),
                        line=(1.5, (250, 200, 70)))
    # 福 stands upside down: the luck has arrived (倒 sounds like 到).
    fu = text_shape("福", 130, (25, 10, 10), line=(3, (250, 200, 70)))
    fu_id = movie.define(fu)
    diamond_id = movie.define(diamond)

    def spin_in(character, turn):
        def state(t):
            u = ease_out(progress(t, 0.1, 1.3))
            sway = 0.06 * wave(t, 3.0) * progress(t, 1.4, 0.6)
            return (character, Matrix.make(WIDTH / 2, 170, max(u, 0.001),
                                           rotate=turn + (1 - u) * 4 * math.pi + sway),
                    fade(clamp(u * 1.5)))

        return state

    timeline.add(spin_in(diamond_id, 0.0))
    timeline.add(spin_in(fu_id, math.pi))

    show_greeting(timeline, greeting(movie, "福到了", 54, (255, 215, 80), (110, 0, 10),
                                     spacing=10), WIDTH / 2, 345, 1.5, pulse=0.03)


# 生日蛋糕: a cake with flickering candles, to the birthday song.

@card(seed=1893, sky=((255, 236, 242), (255, 196, 214)), melody=synth.SHENGRIKUAILE)
def dangao(movie, timeline, rand):

    flags = Shape()
    colours = [(255, 120, 140), (255, 200, 80), (120, 200, 240), (150, 220, 140), (200, 150, 240)]
    for i in range(12):
        x = 10 + i * 46
        y = 16 + 12 * math.sin(i * math.pi / 11)
        flags.layer().add(draw.polygon([(x, y), (x + 36, y + 2), (x + 18, y + 36)]),
                          fill=colours[i % len(colours)])
    flags.layer().add(draw.band([(10 + i * 46, 16 + 12 * math.sin(i * math.pi / 11))
                                 for i in range(13)], 1.5), fill=(150, 90, 90))
    flags_id = movie.define(flags)
    timeline.add(lambda t: (flags_id, Matrix.make(0, 2 * wave(t, 2.0)), None))

    cake = Shape()
    cake.add(draw.ellipse(275, 350, 190, 22), fill=(235, 235, 245), line=(2, (200, 200, 215)))
    cake.layer().add(draw.rounded_rect(135, 255, 280, 92, 14), fill=(190, 120, 80))
    cake.layer().add(draw.rect(135, 292, 280, 14), fill=(255, 190, 200))
    cake.layer().add(draw.rounded_rect(175, 190, 200, 72, 12), fill=(245, 170, 190))
    for left, right, top, colour in ((135, 415, 255, (255, 250, 245)),
                                      (175, 375, 190, (255, 255, 250))):
        drip = draw.Path((left, top + 6))
        n = 8
        w = (right - left) / n
        for i in range(n):
            x = left + i * w
            drip.curve(x + w * 0.25, top + 26 + (i % 2) * 8, x + w * 0.5, top + 14)
            drip.curve(x + w * 0.75, top + 2, x + w, top + 6)
        drip.line(right, top - 2).line(left, top - 2).line(left, top + 6)
        cake.layer().add(drip, fill=colour)
    for x in (200, 245, 305, 350):
        cake.layer().add(draw.circle(x, 186, 9), fill=(230, 30, 60))
        cake.layer().add(draw.petal(x, 178, 8, 5, -math.pi / 2 - 0.5), fill=(60, 160, 70))
    for x in (165, 215, 265, 315, 365):
        cake.layer().add(draw.circle(x, 320, 5), fill=(255, 240, 120))
    timeline.add(still(movie.define(cake)))

    candle = Shape()
    candle.add(draw.rounded_rect(-6, 0, 12, 48, 3), fill=(140, 200, 255))
    for y in (6, 20, 34):
        candle.layer().add(draw.polygon([(-6, y), (6, y - 6), (6, y), (-6, y + 6)]),
                           fill=(255, 255, 255))
    candle.layer().add(draw.band([(0, 0), (0, -7)], 1.5), fill=(60, 40, 30))
    candle_id = movie.define(candle)
    flame = Shape()
    path = draw.Path((0, 0))
    path.curve(-10, -4, -6, -14).curve(-2, -22, 0, -32).curve(2, -22, 6, -14)
    path.curve(10, -4, 0, 0)
    flame.add(path, fill=Gradient([(0, (255, 255, 220)), (0.5, (255, 200, 60)),
                                   (1, (255, 110, 30))], 0, -8, radius=22))
    flame_id = movie.define(flame)
    halo_id = movie.define(Shape().add(draw.circle(0, 0, 40), fill=Gradient(
        [(0, (255, 220, 120, 130)), (1, (255, 220, 120, 0))], 0, 0, radius=40)))
    for i, x in enumerate((215, 245, 275, 305, 335)):
        timeline.add(still(candle_id, x, 142))
        lit = 0.5 + i * 0.18

        def halo(t, x=x, lit=lit, i=i):
            if t < lit:
                return None
            return halo_id, Matrix.make(x, 122, 0.9 + 0.12 * wave(t, 1.0, i / 5)), fade(0.8)

        def fire(t, x=x, lit=lit, i=i):
            if t < lit:
                return None
            grow = ease_out(progress(t, lit, 0.3))
            flicker = 1 + 0.12 * wave(t, 0.5, i / 5) + 0.06 * wave(t, 0.3, i / 7)
            return (flame_id, Matrix.make(x, 133, max(grow, 0.001), max(grow * flicker, 0.001),
                                          rotate=0.08 * wave(t, 0.75, i / 3)), None)

        timeline.add(halo)
        timeline.add(fire)

    confetti = []
    for colour in colours:
        confetti.append(movie.define(Shape().add(draw.rect(-4, -2, 8, 4), fill=colour)))
    for state in falling(confetti, rand, 20, 6.0, sway=20, spin=2.0):
        timeline.add(state)

    letters(movie, timeline, "生日快乐", 56, (235, 60, 110), (255, 255, 255), WIDTH / 2, 82, 1.0,
            gap=0.25, spacing=10, pulse=0.03, shadow=LIGHT_SHADOW)


# 生日快乐歌: balloons and notes rising while the song plays.

def _balloon(colour):
    shape = Shape()
    shape.add(draw.band([(0, 34), (4, 60), (-3, 85), (2, 110)], 1.2), fill=(120, 120, 130))
    shape.layer().add(draw.polygon([(-5, 38), (5, 38), (0, 30)]), fill=colour)
    shape.layer().add(draw.ellipse(0, 0, 28, 34), fill=Gradient(
        [(0, tuple(min(255, c + 90) for c in colour)), (1, colour)], -9, -12, radius=42))
    shape.layer().add(draw.ellipse(-10, -14, 5, 9), fill=(255, 255, 255, 120))
    return shape


@card(seed=1893 * 2, sky=((190, 225, 255), (255, 240, 250)), melody=synth.SHENGRIKUAILE)
def shengrige(movie, timeline, rand):

    clouds = movie.define(Shape().add(draw.cloud(0, 0, 120), fill=(255, 255, 255, 220)))
    for y, phase, size in ((90, 0.0, 1.0), (170, 0.5, 0.7), (60, 0.7, 0.55)):
        where = looping(6.0, phase)
        timeline.add(lambda t, y=y, where=where, size=size:
                     (clouds, Matrix.make(-80 + (WIDTH + 160) * where(t), y, size), None))

    colours = [(235, 60, 80), (250, 170, 40), (70, 150, 235), (120, 200, 90), (180, 100, 220),
               (255, 110, 170)]
    balloons = [movie.define(_balloon(c)) for c in colours]
    for i in range(9):
        x0 = 40 + i * 58 + rand.uniform(-12, 12)
        where = looping(6.0 if i % 2 else 3.0, rand.uniform(0, 1))
        wobble = rand.uniform(0, 1)
        size = rand.uniform(0.75, 1.1)

        def rise(t, i=i, x0=x0, where=where, wobble=wobble, size=size):
            u = where(t)
            y = HEIGHT + 60 - (HEIGHT + 200) * u
            return (balloons[i % len(balloons)],
                    Matrix.make(x0 + 14 * wave(u, 0.5, wobble), y, size,
                                rotate=0.12 * wave(u, 0.5, wobble + 0.25)), None)

        timeline.add(rise)

    note_shape = Shape()
    for part in draw.note(0, 0, 30):
        note_shape.layer().add(part, fill=(90, 60, 160))
    note_id = movie.define(note_shape)
    for i in range(6):
        where = looping(3.0, i / 6)
        x0 = 60 + i * 85

        def float_up(t, x0=x0, where=where, i=i):
            u = where(t)
            return (note_id, Matrix.make(x0 + 20 * wave(u, 1.0, i / 6), 330 - 200 * u,
                                         0.8 + 0.3 * u, rotate=0.3 * wave(u, 1.0)),
                    fade(math.sin(math.pi * u)))

        timeline.add(float_up)

    letters(movie, timeline, "祝你生日快乐", 50, (255, 90, 120), (255, 255, 255), WIDTH / 2, 200,
            0.8, gap=0.22, spacing=8, pulse=0.03, shadow=LIGHT_SHADOW)


# 许个心愿: stars twinkling, a shooting star and sky lanterns rising.

def _crescent(r, bite):
    """The lit part of a circle of radius r from which the same circle moved `bite` to the
    right is taken away."""
    h = math.sqrt(r * r - bite * bite / 4)
    top, bottom = math.atan2(-h, bite / 2), math.atan2(h, bite / 2)
    points = []
    for i in range(33):  # the outer rim, round the left from top to bottom
        a = top - (2 * math.pi - (bottom - top)) * i / 32
        points.append((r * math.cos(a), r * math.sin(a)))
    inner_bottom, inner_top = math.atan2(h, -bite / 2), math.atan2(-h, -bite / 2)
    for i in range(1, 32):  # the inner edge back up
        a = inner_bottom + (inner_top + 2 * math.pi - inner_bottom) * i / 32
        points.append((bite + r * math.cos(a), r * math.sin(a)))
    return draw.polygon(points)


@card(seed=777, sky=((10, 14, 52), (70, 40, 110)))
def xinyuan(movie, timeline, rand):

    moon = Shape().add(draw.circle(0, 0, 60), fill=Gradient(
        [(0, (255, 250, 200, 90)), (1, (255, 250, 200, 0))], 0, 0, radius=60))
    moon.layer().add(_crescent(30, 24), fill=(255, 245, 190))
    moon_id = movie.define(moon)
    timeline.add(still(moon_id, 470, 70, rotate=-0.5))

    star_id = movie.define(Shape().add(draw.star(0, 0, 7, 3), fill=(255, 250, 200)))
    for i in range(22):
        x, y = rand.uniform(10, WIDTH - 10), rand.uniform(10, 260)
        size = rand.uniform(0.4, 1.1)
        phase = rand.uniform(0, 1)
        period = (1.0, 1.5, 2.0, 3.0)[i % 4]
        timeline.add(lambda t, x=x, y=y, size=size, phase=phase, period=period:
                     (star_id, Matrix.make(x, y, size * (0.8 + 0.3 * wave(t, period, phase)),
                                           rotate=0.4 * wave(t, LOOP, phase)),
                      fade(0.65 + 0.35 * wave(t, period, phase))))

    trail = Shape().add(draw.band([(0, 0), (-120, -45)], lambda u: 4 * (1 - u) + 0.2),
                        fill=Gradient([(0, (255, 255, 230, 255)), (1, (255, 255, 230, 0))],
                                      0, 0, -120, -45))
    trail.layer().add(draw.star(0, 0, 8, 3.5, turn=0), fill=(255, 255, 240))
    trail_id = movie.define(trail)
    for start, x0, y0 in ((0.6, 120, 40), (3.4, 260, 20), (6.4, 60, 70)):
        def shoot(t, start=start, x0=x0, y0=y0):
            u = progress(t, start, 1.1)
            if t < start or u >= 1:
                return None
            return (trail_id, Matrix.make(x0 + 320 * u, y0 + 120 * u, 0.6 + 0.4 * u),
                    fade(math.sin(math.pi * u)))

        timeline.add(shoot)

    lantern = Shape()
    lantern.add(draw.circle(0, 0, 34), fill=Gradient(
        [(0, (255, 190, 90, 120)), (1, (255, 190, 90, 0))], 0, 0, radius=34))
    lantern.layer().add(draw.polygon([(-14, -18), (14, -18), (10, 16), (-10, 16)]),
                        fill=Gradient([(0, (255, 230, 140)), (1, (240, 120, 40))], 0, 8,
                                      radius=26))
    lantern.layer().add(draw.rect(-10, 14, 20, 3), fill=(150, 70, 30))
    lantern_id = movie.define(lantern)
    for i in range(7):
        x0 = 50 + i * 75 + rand.uniform(-20, 20)
        where = looping(6.0, rand.uniform(0, 1))
        size = rand.uniform(0.5, 1.1)
        timeline.add(lambda t, x0=x0, where=where, size=size, i=i:
                     (lantern_id, Matrix.make(x0 + 10 * wave(where(t), 1.0, i / 7),
                                              HEIGHT + 30 - (HEIGHT + 60) * where(t),
                                              size * (1 - 0.4 * where(t))),
                      fade(0.9 * min(1.0, (1 - where(t)) * 3))))

    show_greeting(timeline, greeting(movie, "许个心愿", 64, (255, 236, 160), (120, 60, 150),
                                     spacing=8), WIDTH / 2, 230, 1.0, pulse=0.03)
    show_greeting(timeline, greeting(movie, "心想事成", 34, (230, 220, 255), None, spacing=6),
                  WIDTH / 2, 305, 1.8)


# 好久不见: two flowers grow side by side and butterflies visit, to 友谊地久天长.

def _flower(petals, colour, centre):
    shape = Shape()
    for i in range(petals):
        shape.layer().add(draw.petal(0, 0, 30, 16, i * 2 * math.pi / petals), fill=colour,
                          line=(1, tuple(max(0, c - 50) for c in colour)))
    shape.layer().add(draw.circle(0, 0, 10), fill=centre)
    return shape


def _butterfly(colour):
    shape = Shape()
    for side in (-1, 1):
        wing = draw.Path((0, -2))
        wing.curve(side * 30, -34, side * 26, -4).curve(side * 22, 10, 0, 2)
        shape.layer().add(wing, fill=colour)
        low = draw.Path((0, 2))
        low.curve(side * 20, 26, side * 8, 18).curve(side * 2, 12, 0, 2)
        shape.layer().add(low, fill=tuple(max(0, c - 40) for c in colour))
    shape.layer().add(draw.ellipse(0, 2, 3, 12), fill=(60, 40, 40))
    return shape


@card(seed=0, sky=((225, 245, 255), (250, 245, 225)), melody=synth.YOUYI, beats=32)
def haojiu(movie, timeline, rand):

    hill = draw.Path((0, 330))
    hill.curve(140, 290, 280, 320).curve(420, 350, WIDTH, 310)
    hill.line(WIDTH, HEIGHT).line(0, HEIGHT).line(0, 330)
    timeline.add(still(movie.define(Shape().add(hill, fill=(150, 205, 120)))))

    stem = Shape().add(draw.band([(0, 0), (6, -60), (-4, -120), (0, -170)], 5), fill=(70, 150, 70))
    stem.layer().add(draw.petal(2, -60, 40, 14, -0.5), fill=(90, 170, 80))
    stem.layer().add(draw.petal(-2, -100, 34, 12, math.pi + 0.5), fill=(90, 170, 80))
    stem_id = movie.define(stem)
    heads = [(movie.define(_flower(8, (255, 150, 170), (250, 200, 60))), 8),
             (movie.define(_flower(6, (255, 210, 90), (200, 100, 40))), 6)]
    for x, (head, petals), start, lean in ((200, heads[0], 0.2, -0.06),
                                           (350, heads[1], 0.6, 0.06)):
        def grow(t, x=x, start=start, lean=lean):
            u = ease_out(progress(t, start, 1.2))
            if u <= 0:
                return None
            return stem_id, Matrix.make(x, 330, 1.0, max(u, 0.001),
                                        rotate=lean + 0.04 * wave(t, 3.0, start)), None

        # A head turns by one petal each loop, so it looks the same when the loop comes round.
        def bloom(t, x=x, head=head, petals=petals, start=start, lean=lean):
            if t < start + 1.0:
                return None
            u = back_out(progress(t, start + 1.0, 0.7))
            angle = lean + 0.04 * wave(t, 3.0, start)
            turn = 2 * math.pi * t / petals / LOOP + start
            return (head, Matrix.make(x + 170 * math.sin(angle), 330 - 170 * math.cos(angle),
                                      max(u, 0.001), rotate=turn), None)

        timeline.add(grow)
        timeline.add(bloom)

    for colour, phase, size in (((140, 110, 230), 0.0, 0.8), ((255, 140, 60), 0.5, 0.65)):
        fly = movie.define(_butterfly(colour))
        where = looping(6.0, phase)

        def flutter(t, fly=fly, where=where, size=size, phase=phase):
            a = 2 * math.pi * where(t)
            x = WIDTH / 2 + 200 * math.sin(a)
            y = 150 + 60 * math.sin(2 * a + phase)
            flap = 0.25 + 0.75 * abs(wave(t, 0.5, phase))
            return fly, Matrix.make(x, y, size * flap, size, rotate=0.3 * math.cos(a)), None

        timeline.add(flutter)

    show_greeting(timeline, greeting(movie, "好久不见", 62, (230, 90, 120), (255, 255, 255),
                                     LIGHT_SHADOW, spacing=8), WIDTH / 2, 60, 1.2, pulse=0.025)
    show_greeting(timeline, greeting(movie, "甚是想念", 32, (120, 90, 60), None, LIGHT_SHADOW,
                                     spacing=6),
                  WIDTH / 2, 120, 1.8)


# 天冷加衣: snow falling on a snowman whose scarf flutters.

@card(seed=1212, sky=((120, 160, 215), (225, 238, 250)))
def tianleng(movie, timeline, rand):

    ground = draw.Path((0, 320))
    ground.curve(160, 290, 300, 315).curve(440, 340, WIDTH, 300)
    ground.line(WIDTH, HEIGHT).line(0, HEIGHT).line(0, 320)
    scene = Shape().add(ground, fill=(250, 252, 255))
    for x, h in ((60, 130), (120, 90), (480, 120)):
        scene.layer().add(draw.rect(x - 5, 318 - 10, 10, 14), fill=(110, 70, 40))
        for k, (w, top) in enumerate(((40, 0.45), (32, 0.2), (22, 0.0))):
            y = 312 - h * (1 - top)
            scene.layer().add(draw.polygon([(x, y - h * 0.35), (x + w, y + 12), (x - w, y + 12)]),
                              fill=(40, 110, 70))
            scene.layer().add(draw.polygon([(x, y - h * 0.35), (x + w * 0.4, y - h * 0.12),
                                            (x - w * 0.4, y - h * 0.12)]), fill=(245, 250, 255))
    timeline.add(still(movie.define(scene)))

    snowman = Shape()
    snowman.add(draw.circle(0, 0, 52), fill=Gradient([(0, (255, 255, 255)), (1, (210, 225, 240))],
                                                     -15, -15, radius=70))
    snowman.layer().add(draw.circle(0, -78, 36), fill=Gradient(
        [(0, (255, 255, 255)), (1, (210, 225, 240))], -10, -90, radius=50))
    for x in (-12, 12):
        snowman.layer().add(draw.circle(x, -86, 3.5), fill=(30, 30, 40))
    snowman.layer().add(draw.polygon([(0, -78), (26, -72), (0, -70)]), fill=(250, 130, 40))
    for y in (-10, 12, 34):
        snowman.layer().add(draw.circle(0, y, 4), fill=(30, 30, 40))
    snowman.layer().add(draw.rect(-30, -118, 60, 8), fill=(40, 40, 60))
    snowman.layer().add(draw.rounded_rect(-20, -150, 40, 34, 4), fill=(40, 40, 60))
    snowman.layer().add(draw.rect(-20, -126, 40, 6), fill=(220, 40, 50))
    snowman.layer().add(draw.rounded_rect(-34, -52, 68, 14, 7), fill=(220, 40, 50))
    timeline.add(still(movie.define(snowman), 150, 270))
    scarf = Shape().add(draw.band([(0, 0), (6, 20), (2, 40)], lambda u: 14 - 4 * u),
                        fill=(220, 40, 50))
    for y in (12, 24):
        scarf.layer().add(draw.rect(-4, y, 12, 3), fill=(255, 255, 255))
    scarf_id = movie.define(scarf)
    timeline.add(lambda t: (scarf_id, Matrix.make(168, 228, rotate=-0.35 + 0.25 * wave(t, 1.0)),
                            None))

    flakes = []
    for size in (10, 7):
        flake = Shape()
        for part in draw.snowflake(0, 0, size):
            flake.layer().add(part, fill=(255, 255, 255))
        flakes.append(movie.define(flake))
    for state in falling(flakes, rand, 26, 6.0, scale=(0.5, 1.2), sway=20, spin=0.6,
                         alpha=(0.6, 1.0)):
        timeline.add(state)

    show_greeting(timeline, greeting(movie, "天冷了", 56, (40, 80, 150), (255, 255, 255),
                                     LIGHT_SHADOW, spacing=8), 380, 110, 1.0, pulse=0.02)
    show_greeting(timeline, greeting(movie, "记得加衣", 56, (210, 40, 60), (255, 255, 255),
                                     LIGHT_SHADOW, spacing=8), 380, 190, 1.8, pulse=0.02)


# 周末愉快: the sun rises over green hills, clouds drift and birds fly by, to 茉莉花.

@card(seed=1111, sky=((120, 190, 245), (255, 230, 180)), melody=synth.MOLIHUA, beats=16)
def zhoumo(movie, timeline, rand):

    rays = Shape()
    for ray in draw.rays(12, 160, 0.12):
        rays.layer().add(ray, fill=(255, 240, 150, 90))
    rays.layer().add(draw.circle(0, 0, 70), fill=Gradient(
        [(0, (255, 250, 200, 200)), (1, (255, 240, 150, 0))], 0, 0, radius=70))
    rays.layer().add(draw.circle(0, 0, 44), fill=Gradient(
        [(0, (255, 245, 170)), (1, (255, 190, 60))], -10, -10, radius=50))
    sun = movie.define(rays)

    def rise(t):
        u = ease_out(progress(t, 0.0, 2.2))
        return sun, Matrix.make(WIDTH / 2 + 40, 300 - 190 * u, rotate=2 * math.pi * t / 12), None

    timeline.add(rise)

    clouds = movie.define(Shape().add(draw.cloud(0, 0, 130), fill=(255, 255, 255, 230)))
    for y, phase, size in ((70, 0.1, 0.9), (140, 0.6, 0.6), (40, 0.4, 0.5)):
        where = looping(6.0, phase)
        timeline.add(lambda t, y=y, where=where, size=size:
                     (clouds, Matrix.make(-90 + (WIDTH + 180) * where(t), y, size), None))

    hills = Shape()
    back = draw.Path((0, 280))
    back.curve(120, 220, 260, 275).curve(400, 235, WIDTH, 270)
    back.line(WIDTH, HEIGHT).line(0, HEIGHT).line(0, 280)
    hills.add(back, fill=(120, 190, 110))
    front = draw.Path((0, 330))
    front.curve(200, 280, 360, 330).curve(460, 355, WIDTH, 320)
    front.line(WIDTH, HEIGHT).line(0, HEIGHT).line(0, 330)
    hills.layer().add(front, fill=(90, 165, 85))
    timeline.add(still(movie.define(hills)))

    bird = draw.Path((-16, -6))
    bird.curve(-8, -10, 0, 0).curve(8, -10, 16, -6).curve(8, -4, 0, 4).curve(-8, -4, -16, -6)
    bird_id = movie.define(Shape().add(bird, fill=(60, 60, 80)))
    for i in range(4):
        where = looping(3.0 if i % 2 else 6.0, i / 4)
        y0 = 90 + i * 22 + rand.uniform(-8, 8)
        timeline.add(lambda t, where=where, y0=y0, i=i:
                     (bird_id, Matrix.make(WIDTH + 30 - (WIDTH + 60) * where(t),
                                           y0 + 10 * wave(where(t), 0.5), 0.8,
                                           0.8 * (0.3 + 0.7 * abs(wave(t, 0.4, i / 4)))), None))

    show_greeting(timeline, greeting(movie, "周末愉快", 66, (255, 120, 40), (255, 255, 255),
                                     LIGHT_SHADOW, spacing=10), WIDTH / 2, 335, 1.2, pulse=0.03)


# File name (without .swf) -> maker.
CARDS = {
    "yanhua": yanhua,
    "denglong": denglong,
    "xinchun": xinchun,
    "fudaole": fudaole,
    "dangao": dangao,
    "shengrige": shengrige,
    "xinyuan": xinyuan,
    "haojiu": haojiu,
    "tianleng": tianleng,
    "zhoumo": zhoumo,
}
