"""Checks of the card generator: its bit fields against known bytes, the sound coding, and the
shipped movies as a player reads them (tags, frames, the characters each placement uses)."""

import os
import struct
import unittest
import zlib

from . import swf, synth

CARDS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "cards")


def read_movie(data):
    """Header values and the tags (code, body) of a SWF file; fails on a malformed one."""
    signature, version, length = data[:3], data[3], struct.unpack("<I", data[4:8])[0]
    if signature == b"CWS":
        body = zlib.decompress(data[8:])
    elif signature == b"FWS":
        body = data[8:]
    else:
        raise AssertionError(f"not a SWF file: {signature!r}")
    if 8 + len(body) != length:
        raise AssertionError(f"length field {length}, file {8 + len(body)}")
    nbits = body[0] >> 3
    rect_bytes = (5 + 4 * nbits + 7) // 8
    bits = "".join(f"{b:08b}" for b in body[:rect_bytes])[5:]
    xmin, xmax, ymin, ymax = (_signed(bits[i * nbits:(i + 1) * nbits]) for i in range(4))
    rate, frames = struct.unpack("<HH", body[rect_bytes:rect_bytes + 4])
    pos = rect_bytes + 4
    tags = []
    while pos < len(body):
        code_length = struct.unpack("<H", body[pos:pos + 2])[0]
        code, size = code_length >> 6, code_length & 0x3F
        pos += 2
        if size == 0x3F:
            size = struct.unpack("<I", body[pos:pos + 4])[0]
            pos += 4
        if pos + size > len(body):
            raise AssertionError(f"tag {code} runs past the end")
        tags.append((code, body[pos:pos + size]))
        pos += size
    return {"version": version, "size": (xmax - xmin, ymax - ymin), "rate": rate / 256,
            "frames": frames, "tags": tags}


def _signed(bits):
    value = int(bits, 2)
    return value - (1 << len(bits)) if bits[0] == "1" else value


class BitFieldTest(unittest.TestCase):
    def test_fields_give_known_bytes(self):
        translate = swf.BitWriter()
        swf.Matrix(tx=1).write(translate)
        identity = swf.BitWriter()
        swf.Matrix().write(identity)
        cases = [
            # The frame of a 550 x 400 movie, as every such header holds it.
            (swf.rect_bytes(0, 11000, 0, 8000), "7800055f00000fa000"),
            # No scale, no rotation, a move of 20 twips in six-bit fields.
            (translate.bytes(), "0ca000"),
            (identity.bytes(), "00"),
        ]
        for made, expected in cases:
            self.assertEqual(made.hex(), expected)

    def test_values_that_do_not_fit_are_refused(self):
        w = swf.BitWriter()
        for write in (lambda: w.ub(3, 8), lambda: w.ub(4, -1), lambda: w.sb(4, 8),
                      lambda: w.sb(4, -9), lambda: w.sb(0, 1)):
            self.assertRaises(ValueError, write)


class SoundTest(unittest.TestCase):
    def test_adpcm_follows_the_sound_across_packets(self):
        samples = synth.render(synth.SHENGRIKUAILE, 11025, beats=4)
        self.assertGreater(len(samples), 2 * swf.ADPCM_PACKET)
        back = swf.adpcm_decode(swf.adpcm_encode(samples), len(samples))
        self.assertEqual(len(back), len(samples))
        noise = sum((a - b) ** 2 for a, b in zip(samples, back))
        signal = sum(a * a for a in samples)
        self.assertGreater(signal / noise, 10 ** 2.5)  # better than 25 dB
        for start in range(0, len(samples), swf.ADPCM_PACKET):
            self.assertEqual(back[start], samples[start])  # each packet starts exact

    def test_scale_degrees_give_their_pitches(self):
        melody = synth.Melody("t", 60, 120, "1:1 3:0.5 5:1 | 1':1 5,:1 #4:1 b7:2 r:1")
        self.assertEqual([p for p, _ in melody.notes], [60, 64, 67, 72, 55, 66, 70, None])
        self.assertEqual(melody.seconds(), 8.5 * 60 / 120)


class ShippedCardsTest(unittest.TestCase):
    def test_every_card_is_a_well_formed_movie(self):
        names = sorted(n for n in os.listdir(CARDS_DIR) if n.endswith(".swf"))
        self.assertGreaterEqual(len(names), 8)
        for name in names:
            with self.subTest(card=name):
                with open(os.path.join(CARDS_DIR, name), "rb") as f:
                    movie = read_movie(f.read())
                self.check(movie)

    def check(self, movie):
        tags = movie["tags"]
        self.assertEqual(movie["size"], (11000, 8000))
        self.assertEqual(movie["rate"], 24)
        self.assertEqual(tags[0][0], swf.FILE_ATTRIBUTES)
        self.assertEqual(tags[-1], (swf.END, b""))
        self.assertEqual(sum(1 for code, _ in tags if code == swf.SHOW_FRAME), movie["frames"])
        self.assertGreaterEqual(movie["frames"], 24 * 3)  # a few seconds at least
        defined, shown = set(), {}
        for code, body in tags:
            if code in (swf.DEFINE_SHAPE3, swf.DEFINE_SOUND):
                (character,) = struct.unpack("<H", body[:2])
                self.assertNotIn(character, defined)
                defined.add(character)
            if code == swf.DEFINE_SOUND:
                flags, count = struct.unpack("<BI", body[2:7])
                self.assertEqual(flags >> 4, 1)  # ADPCM
                packets = -(-count // swf.ADPCM_PACKET)
                bits = 2 + packets * 22 + (count - packets) * 4
                self.assertEqual(len(body) - 7, -(-bits // 8))
            if code == swf.START_SOUND:
                self.assertIn(struct.unpack("<H", body[:2])[0], defined)
            if code == swf.PLACE_OBJECT2:
                flags, depth = struct.unpack("<BH", body[:3])
                if flags & 0b10:
                    character = struct.unpack("<H", body[3:5])[0]
                    self.assertIn(character, defined)
                    shown[depth] = character
                else:
                    self.assertIn(depth, shown, "a move of a depth that holds nothing")
            if code == swf.REMOVE_OBJECT2:
                self.assertIn(struct.unpack("<H", body)[0], shown)
                del shown[struct.unpack("<H", body)[0]]
            if code == swf.DO_ACTION:
                action, size, frame = struct.unpack("<BHH", body[:5])
                self.assertEqual((action, size), (0x81, 2))
                self.assertLess(frame, movie["frames"])


if __name__ == "__main__":
    unittest.main()
