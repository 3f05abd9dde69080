"""A small assembler of ActionScript 2 bytecode (the body of a DoAction tag): pushes, variables,
members, method and function calls, functions, branches and the URL actions."""

import struct

# Action codes.
END = 0x00
STOP = 0x07
NOT = 0x12
POP = 0x17
GET_VARIABLE = 0x1C
SET_VARIABLE = 0x1D
CALL_FUNCTION = 0x3D
NEW_OBJECT = 0x40
ADD2 = 0x47
GET_MEMBER = 0x4E
SET_MEMBER = 0x4F
CALL_METHOD = 0x52
GET_URL = 0x83
PUSH = 0x96
JUMP = 0x99
GET_URL2 = 0x9A
DEFINE_FUNCTION = 0x9B
IF = 0x9D

# GetURL2 flags: what loadVariables, loadMovie and getURL compile to (the high bits; the format's
# description has them the other way round, players read them as authoring tools write them).
LOAD_VARIABLES_INTO_CLIP = 0xC0
LOAD_MOVIE_INTO_CLIP = 0x40
OPEN_IN_WINDOW = 0x00


def _string(text):
    return text.encode("utf-8") + b"\x00"


class Actions:
    """Actions in order; bytes() ends them as a DoAction tag's body."""

    def __init__(self):
        self.out = bytearray()

    def op(self, code, data=None):
        self.out.append(code)
        if code >= 0x80:
            data = data or b""
            self.out += struct.pack("<H", len(data)) + data
        return self

    def push(self, *values):
        data = bytearray()
        for value in values:
            if value is None:
                data.append(2)
            elif isinstance(value, bool):
                data += bytes([5, 1 if value else 0])
            elif isinstance(value, int):
                data += b"\x07" + struct.pack("<i", value)
            else:
                data += b"\x00" + _string(value)
        return self.op(PUSH, bytes(data))

    def get(self, name):
        """The variable's value on the stack."""
        return self.push(name).op(GET_VARIABLE)

    def call_method(self, obj, method, *args, keep=False):
        """obj.method(args); `obj` is a function that puts the object on the stack. The result
        is dropped unless `keep`."""
        self._args(args)
        obj(self)
        self.push(method).op(CALL_METHOD)
        return self if keep else self.op(POP)

    def call_function(self, name, *args):
        self._args(args)
        return self.push(name).op(CALL_FUNCTION).op(POP)

    def new_object(self, cls, *args):
        """A new object on the stack."""
        self._args(args)
        return self.push(cls).op(NEW_OBJECT)

    def set_member(self, obj, name, value):
        """obj[name] = value; `obj` and `value` put theirs on the stack."""
        obj(self)
        self.push(name)
        value(self)
        return self.op(SET_MEMBER)

    def function(self, name, params, body):
        """Defines a function (named: a variable of the timeline; unnamed: a value on the
        stack) whose code is the Actions `body`."""
        code = bytes(body.out)
        data = _string(name) + struct.pack("<H", len(params))
        data += b"".join(_string(p) for p in params) + struct.pack("<H", len(code))
        self.op(DEFINE_FUNCTION, data)
        self.out += code
        return self

    def if_else(self, when_true, when_false):
        """Pops a condition and runs one of two Actions."""
        true_code, false_code = bytes(when_true.out), bytes(when_false.out)
        self.op(NOT)
        # When false, skip the true branch and its jump over the false one.
        self.op(IF, struct.pack("<h", len(true_code) + 5))
        self.out += true_code
        self.op(JUMP, struct.pack("<h", len(false_code)))
        self.out += false_code
        return self

    def get_url(self, url, target):
        return self.op(GET_URL, _string(url) + _string(target))

    def get_url2(self, url, target, flags):
        return self.push(url, target).op(GET_URL2, bytes([flags]))

    def _args(self, args):
        # Arguments go last first, then their count.
        for arg in reversed(args):
            if callable(arg):
                arg(self)
            else:
                self.push(arg)
        self.push(len(args))

    def bytes(self):
        return bytes(self.out) + bytes([END])


def var(name):
    """An argument or object: the variable's value."""
    return lambda a: a.get(name)


def member(obj, name):
    """obj.name."""
    return lambda a: (obj(a), a.push(name), a.op(GET_MEMBER))


def plus(x, n):
    """x + n."""
    return lambda a: (x(a), a.push(n), a.op(ADD2))
