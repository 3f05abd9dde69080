"""Checks of the card generator's own parts: melodies and the frames a timeline describes. The
SWF bytes are the engine's (src/swf, tested in tests/swf)."""

import unittest

from . import synth
from .anim import Timeline, fade
from .scene import Matrix, Movie


class MelodyTest(unittest.TestCase):
    def test_scale_degrees_give_their_pitches(self):
        melody = synth.Melody("t", 60, 120, "1:1 3:0.5 5:1 | 1':1 5,:1 #4:1 b7:2 r:1")
        self.assertEqual([p for p, _ in melody.notes], [60, 64, 67, 72, 55, 66, 70, None])
        self.assertEqual(melody.seconds(), 8.5 * 60 / 120)


class TimelineTest(unittest.TestCase):
    def test_frames_name_what_each_depth_shows(self):
        movie = Movie(100, 100, 4, (0, 0, 0))
        timeline = Timeline(movie)
        timeline.add(lambda t: (1, Matrix.make(t * 4, 0), None))
        # Shown from the second frame on, fading in.
        timeline.add(lambda t: None if t < 0.25 else (2, Matrix(), fade(t)))
        timeline.cue(1, lambda m: m.start_sound(3))
        timeline.render(1.0, loop_from=0.5)
        frames = movie.script().split("frame\n")
        self.assertEqual(len(frames), 5)  # four frames and what follows the last
        self.assertEqual(frames[0].splitlines()[1:],
                         ["object 1 1 1.0 0.0 -0.0 1.0 0.0 0.0"])
        self.assertEqual(frames[1].splitlines(), [
            "start 3",
            "object 1 1 1.0 0.0 -0.0 1.0 1.0 0.0",
            "object 2 2 1.0 0.0 0.0 1.0 0.0 0.0 1.0 1.0 1.0 0.25 0 0 0 0",
        ])
        self.assertEqual(frames[3].splitlines()[-1], "loop 2")
        self.assertNotIn("loop", frames[2])
        self.assertEqual(frames[4], "")


if __name__ == "__main__":
    unittest.main()
