"""Public-domain folk melodies and a small synthesizer that plays them as 16-bit samples.

A melody is a key note and a list of (scale degree, beats): degree 1 is the key note, "1'" an
octave above, "5," an octave below, "#4" a half step up, "r" a rest. Rendering is plain
arithmetic with no randomness, so a tune comes out as the same samples on every run."""

import math

_MAJOR = {"1": 0, "2": 2, "3": 4, "4": 5, "5": 7, "6": 9, "7": 11}


def _semitones(degree):
    shift = 0
    if degree.startswith("#"):
        shift, degree = 1, degree[1:]
    elif degree.startswith("b"):
        shift, degree = -1, degree[1:]
    octave = 12 * degree.count("'") - 12 * degree.count(",")
    return _MAJOR[degree.strip("',")] + shift + octave


class Melody:
    def __init__(self, title, key_midi, bpm, notes):
        """notes: text of 'degree:beats' words, bars may be split by '|' for reading."""
        self.title = title
        self.key_midi = key_midi
        self.bpm = bpm
        self.notes = []
        for word in notes.replace("|", " ").split():
            degree, beats = word.split(":")
            pitch = None if degree == "r" else key_midi + _semitones(degree)
            self.notes.append((pitch, float(beats)))

    def beats(self):
        return sum(b for _, b in self.notes)

    def seconds(self):
        return self.beats() * 60.0 / self.bpm


# 新年好: the children's new-year song, sung to the 1884 American melody of "Clementine".
XINNIANHAO = Melody("新年好", 65, 132, """
    1:0.5 1:0.5 1:1 5,:1 | 3:0.5 3:0.5 3:1 1:1 | 1:0.5 3:0.5 5:1 5:1 | 4:0.5 3:0.5 2:2 |
    2:0.5 3:0.5 4:1 4:1 | 3:0.5 2:0.5 3:1 1:1 | 1:0.5 3:0.5 2:1 5,:1 | 7,:0.5 2:0.5 1:2 |
    1:0.5 1:0.5 1:1 5,:1 | 3:0.5 3:0.5 3:1 1:1 | 1:0.5 3:0.5 5:1 5:1 | 4:0.5 3:0.5 2:2 |
    2:0.5 3:0.5 4:1 4:1 | 3:0.5 2:0.5 3:1 1:1 | 1:0.5 3:0.5 2:1 5,:1 | 7,:0.5 2:0.5 1:2 | r:1
""")

# 生日快乐: "Good Morning to All" (1893), the birthday song's melody.
SHENGRIKUAILE = Melody("生日快乐", 67, 100, """
    5,:0.75 5,:0.25 | 6,:1 5,:1 1:1 | 7,:2 5,:0.75 5,:0.25 | 6,:1 5,:1 2:1 | 1:2 5,:0.75 5,:0.25 |
    5:1 3:1 1:1 | 7,:1 6,:1 4:0.75 4:0.25 | 3:1 1:1 2:1 | 1:3 | r:1
""")

# 茉莉花: the Jiangsu folk song.
MOLIHUA = Melody("茉莉花", 64, 76, """
    3:1 3:0.5 5:0.5 6:0.5 1':0.5 1':0.5 6:0.5 | 5:1 5:0.5 6:0.5 5:2 |
    3:1 3:0.5 5:0.5 6:0.5 1':0.5 1':0.5 6:0.5 | 5:1 5:0.5 6:0.5 5:2 |
    5:1 5:1 5:1 3:0.5 5:0.5 | 6:1 6:1 5:2 |
    3:1 2:0.5 3:0.5 5:1 3:0.5 2:0.5 | 1:1 1:0.5 2:0.5 1:2 |
    3:0.5 2:0.5 1:0.5 3:0.5 2:1.5 3:0.5 | 5:0.5 6:0.5 1':0.5 6:0.5 5:2 |
    2:1 3:0.5 5:0.5 2:0.5 3:0.5 1:0.5 6,:0.5 | 5,:3 r:1 |
    6,:0.5 1:0.5 2:1 3:0.5 1:0.5 2:0.5 1:0.5 | 6,:0.5 5,:0.5 6,:0.5 1:0.5 5,:2 | r:1
""")

# 友谊地久天长: "Auld Lang Syne", the Scottish air.
YOUYI = Melody("友谊地久天长", 65, 92, """
    5,:1 | 1:1.5 1:0.5 1:1 3:1 | 2:1.5 1:0.5 2:1 3:0.5 2:0.5 | 1:1.5 1:0.5 3:1 5:1 | 6:3 6:1 |
    5:1.5 3:0.5 3:1 1:1 | 2:1.5 1:0.5 2:1 3:0.5 2:0.5 | 1:1.5 6,:0.5 6,:1 5,:1 | 1:3 6:1 |
    5:1.5 3:0.5 3:1 1:1 | 2:1.5 1:0.5 2:1 6:1 | 5:1.5 3:0.5 3:1 5:1 | 6:3 1':1 |
    5:1.5 3:0.5 3:1 1:1 | 2:1.5 1:0.5 2:1 3:0.5 2:0.5 | 1:1.5 6,:0.5 6,:1 5,:1 | 1:4 | r:1
""")

TUNES = {
    "xinnianhao": XINNIANHAO,
    "shengrikuaile": SHENGRIKUAILE,
    "molihua": MOLIHUA,
    "youyi": YOUYI,
}

# A mellow plucked tone: partial number, loudness, how fast it dies away (per second).
_PARTIALS = [(1, 1.0, 2.2), (2, 0.45, 3.5), (3, 0.22, 5.0), (4, 0.12, 7.0), (6, 0.05, 9.0)]


def render(melody, rate, beats=None, volume=0.55):
    """The melody (or its first `beats` beats) as 16-bit samples; a soft octave below joins the
    tune and a short echo gives it room."""
    beat = 60.0 / melody.bpm
    notes = []
    at = 0.0
    for pitch, length in melody.notes:
        if beats is not None and at >= beats:
            break
        if pitch is not None:
            notes.append((at * beat, min(length, (beats or 1e9) - at) * beat, pitch))
        at += length
    total = at * beat + 0.6
    count = int(total * rate)
    mix = [0.0] * count
    for start, length, pitch in notes:
        for midi, gain in ((pitch, 1.0), (pitch - 12, 0.22)):
            _pluck(mix, rate, start, length, 440.0 * 2 ** ((midi - 69) / 12), gain)
    delay = int(0.19 * rate)
    for i in range(delay, count):
        mix[i] += 0.28 * mix[i - delay]
    peak = max(abs(v) for v in mix) or 1.0
    scale = volume * 32767 / peak
    # Fade the last few milliseconds so a loop never clicks.
    tail = int(0.05 * rate)
    out = []
    for i, v in enumerate(mix):
        if i >= count - tail:
            v *= (count - i) / tail
        out.append(int(round(v * scale)))
    return out


def _pluck(mix, rate, start, length, freq, gain):
    attack = 0.008
    release = 0.12
    first = int(start * rate)
    last = min(len(mix), int((start + length + release) * rate))
    step = 2 * math.pi * freq / rate
    for partial, loud, decay in _PARTIALS:
        if freq * partial >= rate / 2:
            continue
        w = step * partial
        for i in range(first, last):
            t = (i - first) / rate
            env = math.exp(-decay * t) * min(1.0, t / attack)
            if t > length:
                env *= max(0.0, 1 - (t - length) / release)
            mix[i] += gain * loud * env * math.sin(w * (i - first))
