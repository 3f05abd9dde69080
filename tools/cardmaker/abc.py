"""A small writer of ActionScript 3 bytecode: an ABC file (the body of a DoABC tag) made of a
constant pool, methods, classes, scripts and method bodies, laid out as the AVM2 overview has
them. Only what the test movies need: public names, integers and strings, calls, forward
branches and try/catch. Each body counts its own stack and scope depths, which the player's
verifier checks against what the body says."""

import struct

# The namespace kind of a package's public names.
PACKAGE_NAMESPACE = 0x16
# The multiname kind of a name in one namespace.
QNAME = 0x07
# Trait kinds.
TRAIT_METHOD = 1
TRAIT_CLASS = 4
# Instance flags.
CLASS_SEALED = 0x01

ABC_MINOR, ABC_MAJOR = 16, 46


def u30(value):
    """The variable-length unsigned encoding: seven bits a byte, low bits first."""
    if not 0 <= value < 1 << 30:
        raise ValueError(f"{value} does not fit in a u30")
    return _variable(value)


def u32(value):
    if not 0 <= value < 1 << 32:
        raise ValueError(f"{value} does not fit in a u32")
    return _variable(value)


def s32(value):
    """A signed 32-bit value: its two's complement, written as a u32."""
    if not -(1 << 31) <= value < 1 << 31:
        raise ValueError(f"{value} does not fit in an s32")
    return _variable(value & 0xFFFFFFFF)


def _variable(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def s24(value):
    """A branch offset: three bytes, little-endian, signed."""
    if not -(1 << 23) <= value < 1 << 23:
        raise ValueError(f"{value} does not fit in an s24")
    return struct.pack("<i", value)[:3]


def _counted(entries):
    """A pool's entries after their count; index 0 is implied, so a pool with entries counts
    one more than it holds."""
    if not entries:
        return u30(0)
    return u30(len(entries) + 1) + b"".join(entries)


class Pool:
    """The constant pool: each constant once, indices from 1."""

    def __init__(self):
        self._ints, self._strings, self._namespaces, self._multinames = {}, {}, {}, {}

    @staticmethod
    def _index(table, key):
        return table.setdefault(key, len(table) + 1)

    def int(self, value):
        s32(value)  # checks the range
        return self._index(self._ints, value)

    def string(self, text):
        return self._index(self._strings, text)

    def namespace(self, package):
        return self._index(self._namespaces, (PACKAGE_NAMESPACE, self.string(package)))

    def qname(self, name, package=""):
        """A public name of a package (a class's public members are in the package ""), as a
        multiname index."""
        return self._index(self._multinames, (QNAME, self.namespace(package), self.string(name)))

    def bytes(self):
        strings = [u30(len(s.encode("utf-8"))) + s.encode("utf-8") for s in self._strings]
        namespaces = [bytes([kind]) + u30(name) for kind, name in self._namespaces]
        multinames = [bytes([kind]) + u30(ns) + u30(name) for kind, ns, name in self._multinames]
        return (_counted([s32(v) for v in self._ints])
                + _counted([])  # unsigned integers
                + _counted([])  # doubles
                + _counted(strings) + _counted(namespaces)
                + _counted([])  # namespace sets
                + _counted(multinames))


# Opcodes.
THROW = 0x03
JUMP = 0x10
IFTRUE = 0x11
IFFALSE = 0x12
IFEQ = 0x13
POPSCOPE = 0x1D
PUSHNULL = 0x20
PUSHTRUE = 0x26
PUSHFALSE = 0x27
POP = 0x29
DUP = 0x2A
PUSHSTRING = 0x2C
PUSHINT = 0x2D
PUSHSCOPE = 0x30
CONSTRUCT = 0x42
CALLPROPERTY = 0x46
RETURNVOID = 0x47
RETURNVALUE = 0x48
CONSTRUCTSUPER = 0x49
CONSTRUCTPROP = 0x4A
CALLPROPVOID = 0x4F
NEWCLASS = 0x58
FINDPROPSTRICT = 0x5D
GETLEX = 0x60
SETPROPERTY = 0x61
GETLOCAL = 0x62
SETLOCAL = 0x63
GETSCOPEOBJECT = 0x65
GETPROPERTY = 0x66
INITPROPERTY = 0x68
GETLOCAL0 = 0xD0
SETLOCAL0 = 0xD4


class Label:
    """A place in a body that forward branches go to."""

    def __init__(self):
        self.at = None
        self.branches = []  # where each branch's offset is written


class Code:
    """A method's body, instruction by instruction. `params` is the method's parameter count:
    local 0 is `this`, the parameters follow."""

    def __init__(self, pool, params=0):
        self.pool = pool
        self.out = bytearray()
        self.depth = self.max_stack = 0
        self.scope = self.max_scope = 0
        self.local_count = params + 1
        self.exceptions = []
        self.labels = []
        self.last = None

    def _op(self, code, operands=b"", pops=0, pushes=0):
        if pops > self.depth:
            raise ValueError(f"opcode {code:#04x} takes {pops} values from a stack of "
                             f"{self.depth}")
        self.last = code
        self.out.append(code)
        self.out += operands
        self.depth += pushes - pops
        self.max_stack = max(self.max_stack, self.depth)
        return self

    def _name(self, name):
        return name if isinstance(name, int) else self.pool.qname(name)

    # Locals and scopes.
    def getlocal(self, n):
        self.local_count = max(self.local_count, n + 1)
        if n < 4:
            return self._op(GETLOCAL0 + n, pushes=1)
        return self._op(GETLOCAL, u30(n), pushes=1)

    def setlocal(self, n):
        self.local_count = max(self.local_count, n + 1)
        if n < 4:
            return self._op(SETLOCAL0 + n, pops=1)
        return self._op(SETLOCAL, u30(n), pops=1)

    def pushscope(self):
        self._op(PUSHSCOPE, pops=1)
        self.scope += 1
        self.max_scope = max(self.max_scope, self.scope)
        return self

    def popscope(self):
        self.scope -= 1
        return self._op(POPSCOPE)

    def getscopeobject(self, index):
        return self._op(GETSCOPEOBJECT, bytes([index]), pushes=1)

    # Values.
    def pushint(self, value):
        return self._op(PUSHINT, u30(self.pool.int(value)), pushes=1)

    def pushstring(self, text):
        return self._op(PUSHSTRING, u30(self.pool.string(text)), pushes=1)

    def pushnull(self):
        return self._op(PUSHNULL, pushes=1)

    def pushbool(self, value):
        return self._op(PUSHTRUE if value else PUSHFALSE, pushes=1)

    def push(self, value):
        """An int, a str, a bool or None."""
        if value is None:
            return self.pushnull()
        if isinstance(value, bool):
            return self.pushbool(value)
        if isinstance(value, int):
            return self.pushint(value)
        return self.pushstring(value)

    def pop(self):
        return self._op(POP, pops=1)

    def dup(self):
        return self._op(DUP, pops=1, pushes=2)

    # Names: a str is a public name; an int is a multiname index of the pool.
    def getlex(self, name):
        return self._op(GETLEX, u30(self._name(name)), pushes=1)

    def findpropstrict(self, name):
        return self._op(FINDPROPSTRICT, u30(self._name(name)), pushes=1)

    def getproperty(self, name):
        return self._op(GETPROPERTY, u30(self._name(name)), pops=1, pushes=1)

    def setproperty(self, name):
        return self._op(SETPROPERTY, u30(self._name(name)), pops=2)

    def initproperty(self, name):
        return self._op(INITPROPERTY, u30(self._name(name)), pops=2)

    # Calls: the object, then the arguments, are on the stack.
    def callproperty(self, name, argc):
        return self._op(CALLPROPERTY, u30(self._name(name)) + u30(argc), pops=1 + argc,
                        pushes=1)

    def callpropvoid(self, name, argc):
        return self._op(CALLPROPVOID, u30(self._name(name)) + u30(argc), pops=1 + argc)

    def constructprop(self, name, argc):
        return self._op(CONSTRUCTPROP, u30(self._name(name)) + u30(argc), pops=1 + argc,
                        pushes=1)

    def construct(self, argc):
        return self._op(CONSTRUCT, u30(argc), pops=1 + argc, pushes=1)

    def constructsuper(self, argc):
        return self._op(CONSTRUCTSUPER, u30(argc), pops=1 + argc)

    def newclass(self, index):
        return self._op(NEWCLASS, u30(index), pops=1, pushes=1)

    def throw(self):
        return self._op(THROW, pops=1)

    def returnvoid(self):
        return self._op(RETURNVOID)

    def returnvalue(self):
        return self._op(RETURNVALUE, pops=1)

    # Forward branches; an offset counts from the end of its instruction.
    def _branch(self, code, label, pops):
        self._op(code, pops=pops)
        self.labels.append(label)
        label.branches.append(len(self.out))
        self.out += b"\0\0\0"
        return self

    def jump(self, label):
        return self._branch(JUMP, label, 0)

    def iftrue(self, label):
        return self._branch(IFTRUE, label, 1)

    def iffalse(self, label):
        return self._branch(IFFALSE, label, 1)

    def ifeq(self, label):
        """Branches when the two values on the stack are equal (==)."""
        return self._branch(IFEQ, label, 2)

    def place(self, label):
        if label.at is not None:
            raise ValueError("a label placed twice")
        label.at = len(self.out)
        for at in label.branches:
            self.out[at:at + 3] = s24(label.at - (at + 3))
        return self

    def try_catch(self, body, handler):
        """body(code), and when it throws, handler(code). The handler starts with the error
        alone on the stack and no scope pushed; neither part may leave values for what follows,
        so here each ends with a return."""
        start, depth, scope = len(self.out), self.depth, self.scope
        body(self)
        end = len(self.out)
        self.depth, self.scope = 1, 0
        self.max_stack = max(self.max_stack, 1)
        self.exceptions.append((start, end, len(self.out)))
        handler(self)
        self.depth, self.scope = depth, scope
        return self

    def bytes(self):
        """The code. It may not run off its end, nor branch to a label never placed."""
        if self.last not in (RETURNVOID, RETURNVALUE, THROW, JUMP):
            raise ValueError("a body that does not end with a return")
        if any(label.at is None or label.at == len(self.out) for label in self.labels):
            raise ValueError("a branch to no instruction")
        return bytes(self.out)

    def exception_bytes(self):
        # Any error (type 0), not bound to a name.
        return u30(len(self.exceptions)) + b"".join(
            u30(start) + u30(end) + u30(target) + u30(0) + u30(0)
            for start, end, target in self.exceptions)


def method_trait(pool, name, method):
    """A method `name` (public) of a class's instances."""
    return u30(pool.qname(name)) + bytes([TRAIT_METHOD]) + u30(0) + u30(method)


def class_trait(pool, name, slot, index):
    """The class `index` as the global `name` (public), in slot `slot`."""
    return u30(pool.qname(name)) + bytes([TRAIT_CLASS]) + u30(slot) + u30(index)


def _traits(traits):
    return u30(len(traits)) + b"".join(traits)


class Abc:
    """An ABC file: methods, their bodies, classes and scripts, in the order they are added."""

    def __init__(self):
        self.pool = Pool()
        self.methods, self.bodies, self.instances, self.classes, self.scripts = [], [], [], [], []

    def method(self, params=0):
        """A method taking `params` untyped parameters and returning anything; its index."""
        # Parameter types and the return type any (0), no name, no flags.
        self.methods.append(u30(params) + u30(0) + u30(0) * params + u30(0) + b"\0")
        return len(self.methods) - 1

    def body(self, method, code):
        """The code of the method `method` (a Code)."""
        data = code.bytes()
        self.bodies.append(u30(method) + u30(code.max_stack) + u30(code.local_count)
                           + u30(0) + u30(code.max_scope) + u30(len(data)) + data
                           + code.exception_bytes() + u30(0))

    def klass(self, name, base, base_package, iinit, cinit, traits=()):
        """A public class `name` extending `base` of `base_package`; iinit makes an instance,
        cinit runs once for the class. Its index."""
        pool = self.pool
        self.instances.append(u30(pool.qname(name)) + u30(pool.qname(base, base_package))
                              + bytes([CLASS_SEALED]) + u30(0) + u30(iinit)
                              + _traits(list(traits)))
        self.classes.append(u30(cinit) + _traits([]))
        return len(self.instances) - 1

    def script(self, init, traits=()):
        self.scripts.append(u30(init) + _traits(list(traits)))

    def bytes(self):
        return (struct.pack("<HH", ABC_MINOR, ABC_MAJOR) + self.pool.bytes()
                + u30(len(self.methods)) + b"".join(self.methods)
                + u30(0)  # metadata
                + u30(len(self.instances)) + b"".join(self.instances) + b"".join(self.classes)
                + u30(len(self.scripts)) + b"".join(self.scripts)
                + u30(len(self.bodies)) + b"".join(self.bodies))


def document_class(abc, name, base, base_package, iinit, traits=()):
    """A public class `name` extending base_package.base, made by the file's one script as the
    player expects of a movie's document class; `iinit` is its constructor's method index and
    `traits` its instances' methods."""
    pool = abc.pool
    cinit = abc.method()
    abc.body(cinit, Code(pool).returnvoid())
    index = abc.klass(name, base, base_package, iinit, cinit, traits)
    init = abc.method()
    code = Code(pool)
    # The class is made with the global object as its outer scope.
    code.getlocal(0).pushscope()
    code.getscopeobject(0).getlex(pool.qname(base, base_package)).newclass(index)
    code.initproperty(name).returnvoid()
    abc.body(init, code)
    abc.script(init, [class_trait(pool, name, 1, index)])
    return index
