"""Checks of the card generator's own parts: melodies, the frames a timeline describes and the
ActionScript 3 bytecode of the test movies. The SWF bytes are the engine's (src/swf, tested in
tests/swf)."""

import unittest

from . import abc, synth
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


class AbcEncodingTest(unittest.TestCase):
    def test_numbers_take_their_variable_and_fixed_lengths(self):
        cases = [
            (abc.u30, 0, "00"), (abc.u30, 127, "7f"), (abc.u30, 128, "8001"),
            (abc.u30, 300, "ac02"), (abc.u30, 1 << 21, "80808001"),
            (abc.u30, (1 << 30) - 1, "ffffffff03"),
            (abc.u32, (1 << 32) - 1, "ffffffff0f"),
            (abc.s32, 5, "05"), (abc.s32, -1, "ffffffff0f"), (abc.s32, -(1 << 31), "8080808008"),
            (abc.s32, (1 << 31) - 1, "ffffffff07"),
            (abc.s24, 5, "050000"), (abc.s24, -1, "ffffff"), (abc.s24, -(1 << 23), "000080"),
            (abc.s24, 0x123456, "563412"),
        ]
        for encode, value, expected in cases:
            with self.subTest(encode=encode.__name__, value=value):
                self.assertEqual(encode(value).hex(), expected)
        for encode, value in ((abc.u30, -1), (abc.u30, 1 << 30), (abc.u32, 1 << 32),
                              (abc.s32, 1 << 31), (abc.s24, 1 << 23), (abc.s24, -(1 << 23) - 1)):
            with self.subTest(encode=encode.__name__, value=value):
                with self.assertRaises(ValueError):
                    encode(value)

    def test_pool_keeps_each_constant_once_after_the_implied_first(self):
        pool = abc.Pool()
        self.assertEqual(pool.qname("paint"), 1)
        self.assertEqual(pool.qname("URLLoader", "flash.net"), 2)
        self.assertEqual(pool.qname("paint"), 1)
        self.assertEqual(pool.string("贺卡"), 5)
        self.assertEqual(pool.int(-2), 1)
        self.assertEqual(pool.bytes().hex(), "".join([
            "02" "feffffff0f",  # one int: -2
            "00", "00",  # no unsigned integers, no doubles
            # Five strings: "", "paint", "flash.net", "URLLoader", and six bytes of UTF-8.
            "06" "00" "05" + b"paint".hex() + "09" + b"flash.net".hex() + "09"
            + b"URLLoader".hex() + "06" + "贺卡".encode().hex(),
            "03" "1601" "1603",  # the packages "" and flash.net
            "00",  # no namespace sets
            "03" "070102" "070204",  # paint in "", URLLoader in flash.net
        ]))


class AbcCodeTest(unittest.TestCase):
    def test_body_with_a_branch_and_a_handler(self):
        file = abc.Abc()
        method = file.method(params=1)
        code = abc.Code(file.pool, params=1)
        skip = abc.Label()
        code.getlocal(1).iffalse(skip)
        code.getlocal(0).pushint(-2).callpropvoid("paint", 1)
        code.place(skip)
        code.try_catch(lambda c: c.getlocal(0).callpropvoid("go", 0).returnvoid(),
                       lambda c: c.pop().returnvoid())
        file.body(method, code)
        self.assertEqual(file.bodies[0].hex(), "".join([
            "00",  # the method
            "02",  # at most `this` and -2 on the stack
            "02",  # `this` and the parameter
            "00" "00",  # no scopes
            "12",  # eighteen bytes of code:
            "d1" "12060000",  # if not the parameter, skip the next six bytes
            "d0" "2d01" "4f0101",  # this.paint(-2)
            "d0" "4f0200" "47",  # try { this.go(); return }
            "29" "47",  # catch: drop the error, return
            "01" "0b10100000",  # the try from byte 11 to 16, caught at 16, any error
            "00",  # no traits
        ]))

    def test_file_lays_out_its_parts_in_order(self):
        file = abc.Abc()
        method = file.method(params=1)
        file.body(method, abc.Code(file.pool, params=1).getlocal(1).returnvalue())
        file.script(method)
        self.assertEqual(file.bytes().hex(), "".join([
            "1000" "2e00",  # version 46.16
            "00" * 7,  # an empty constant pool
            "01" "0100000000",  # one method: a parameter, all untyped, no name, no flags
            "00",  # no metadata
            "00",  # no classes
            "01" "0000",  # a script run by that method, with no traits
            "01" "000102000002d1480000",  # its body: return the parameter
        ]))

    def test_document_class_is_made_by_the_script(self):
        file = abc.Abc()
        iinit = file.method()
        file.body(iinit, abc.Code(file.pool).getlocal(0).constructsuper(0).returnvoid())
        handler = file.method(params=1)
        file.body(handler, abc.Code(file.pool, params=1).returnvoid())
        traits = [abc.method_trait(file.pool, "onEvent", handler)]
        self.assertEqual(abc.document_class(file, "Card", "Sprite", "flash.display", iinit, traits),
                         0)
        # Names: 1 onEvent and 2 Card in the public package, 3 flash.display's Sprite.
        self.assertEqual(file.instances[0].hex(), "".join([
            "02" "03",  # Card extends Sprite
            "01",  # sealed
            "00",  # no interfaces
            "00",  # made by method 0
            "01" "01" "01" "00" "01",  # a trait: onEvent, a method, no slot, method 1
        ]))
        self.assertEqual(file.classes[0].hex(), "02" "00")  # method 2, no traits
        self.assertEqual(file.scripts[0].hex(), "".join([
            "03",  # run by method 3
            "01" "02" "04" "01" "00",  # a trait: Card, a class, in slot 1, class 0
        ]))
        self.assertEqual(file.bodies[-1].hex(), "".join([
            "03" "02" "01" "00" "01",  # method 3: two on the stack, one local, one scope
            "0b",
            "d0" "30",  # the global object is the scope
            "6500" "6003" "5800",  # Sprite's subclass 0 made there
            "6802" "47",  # as Card
            "00" "00",
        ]))

    def test_depths_are_counted(self):
        pool = abc.Pool()
        code = abc.Code(pool)
        code.getlocal(0).pushscope()
        code.getlex("Object").pushint(1).pushint(2).construct(2)  # 3 deep before construct
        code.setlocal(5).returnvoid()
        self.assertEqual((code.max_stack, code.max_scope, code.local_count), (3, 1, 6))
        self.assertEqual(code.bytes()[-3:].hex(), "630547")  # a far local takes its index

    def test_broken_bodies_are_refused(self):
        pool = abc.Pool()
        with self.assertRaises(ValueError):
            abc.Code(pool).pop()
        with self.assertRaises(ValueError):
            abc.Code(pool).getlocal(0).pop().bytes()  # runs off its end
        unplaced = abc.Code(pool).pushbool(True).iftrue(abc.Label()).returnvoid()
        with self.assertRaises(ValueError):
            unplaced.bytes()
        at_end = abc.Label()
        past_end = abc.Code(pool).pushbool(True).iftrue(at_end).returnvoid().place(at_end)
        with self.assertRaises(ValueError):
            past_end.bytes()


if __name__ == "__main__":
    unittest.main()
