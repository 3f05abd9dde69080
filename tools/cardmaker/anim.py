"""A timeline of objects whose place, size and colour are functions of time.

Each object keeps one depth (the order in which it was added); every frame says what each depth
shows (nothing when the object's function gives None), and the SWF writer writes what changed."""

import math

from .scene import ColorTransform, Matrix


class Timeline:
    def __init__(self, movie):
        self.movie = movie
        self.objects = []
        self.cues = {}

    def add(self, state):
        """state(t) -> None while hidden, else (shape id, Matrix, ColorTransform or None);
        t is the time in seconds since the start of the movie."""
        self.objects.append(state)

    def cue(self, frame, action):
        """action(movie) runs before the frame's placements (for instance a sound starting)."""
        self.cues.setdefault(frame, []).append(action)

    def render(self, seconds, loop_from=None):
        """Writes every frame; with loop_from (seconds) the last frame goes back there."""
        movie = self.movie
        frames = int(round(seconds * movie.fps))
        for frame in range(frames):
            for action in self.cues.get(frame, []):
                action(movie)
            t = frame / movie.fps
            shown = []
            for index, state in enumerate(self.objects):
                now = state(t)
                if now is not None:
                    shown.append((index + 1, *now))
            last = loop_from is not None and frame == frames - 1
            movie.frame(shown, int(round(loop_from * movie.fps)) if last else None)


# Easing and timing helpers; u runs from 0 to 1.

def clamp(u, low=0.0, high=1.0):
    return max(low, min(high, u))


def progress(t, start, duration):
    """0 before start, 1 after start + duration, linear between."""
    return clamp((t - start) / duration)


def ease_out(u):
    return 1 - (1 - u) ** 3


def ease_in_out(u):
    return u * u * (3 - 2 * u)


def back_out(u, overshoot=1.7):
    """Past the end and back: a pop."""
    u -= 1
    return 1 + u * u * ((overshoot + 1) * u + overshoot)


def wave(t, period, phase=0.0):
    return math.sin(2 * math.pi * (t / period + phase))


def fade(alpha):
    return None if alpha >= 1 else ColorTransform.alpha(alpha)


def still(character, x=0.0, y=0.0, scale=1.0, rotate=0.0):
    """A state for an object that never moves."""
    matrix = Matrix.make(x, y, scale, rotate=rotate)
    return lambda t: (character, matrix, None)


class Rand:
    """A small fixed generator (LCG), so scattered stars and petals land alike on every run."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def uniform(self, low, high):
        return low + (high - low) * self.next()
