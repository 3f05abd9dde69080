"""The hostile movie of the player's tests in ActionScript 3: a document class (a Sprite) that
reads and reaches out in every way that language offers and paints on its stage what came of
each try, in the colours hostile.py uses: blue when asked, green when the player reported a
failure (an IOErrorEvent or SecurityErrorEvent, or an error thrown), red when something came
back (a complete load, a connection, a value from the page).

One row per address with a column per way of reading it, then a row of navigateToURL openings
and a row of other ways out to the listener (the page's scripts, sockets, a policy file); those
stay blue or turn green. Every request is made once, from the constructor.
"""

from . import abc
from .abc import Code, Label
from .hostile import BLUE, CELL_W, GREEN, HEIGHT, MARGIN, RED, WIDTH, cell
from .scene import Movie

# Two more rows than the movie in ActionScript 2 has, on the same stage.
CELL_H = 32

# The columns of an address's row. Each asks for the address, but Loader for the movie beside
# it. A player may report a sound read whose bytes were no sound as a failure, so Sound's
# failure counts only when nothing arrived.
READS = ["URLLoader", "URLStream", "Loader", "Sound", "sendToURL"]

CLASS = "Hostile"

# The event types (Event.COMPLETE and so on) by their values.
COMPLETE, CONNECT, IO_ERROR, SECURITY_ERROR = "complete", "connect", "ioError", "securityError"


class _Writer:
    """The class's methods, added as the cells need them."""

    def __init__(self):
        self.file = abc.Abc()
        self.pool = self.file.pool
        self.traits = []
        self.asks = []
        self.handlers = set()

    def method(self, name, params, code):
        """A public method of the class."""
        index = self.file.method(params)
        self.file.body(index, code)
        self.traits.append(abc.method_trait(self.pool, name, index))

    def paint(self, code, row, column, colour):
        x, y = cell(row, column, CELL_H)
        code.getlocal(0).push(x).push(y).push(colour).callpropvoid("paint", 3)
        return code

    def handler(self, row, column, colour, only_if_empty=False):
        """A listener painting the cell; its name. With `only_if_empty`, an event whose target
        has loaded bytes paints red instead."""
        name = f"r{row}c{column}{'red' if colour == RED else 'green'}"
        if name in self.handlers:
            return name
        self.handlers.add(name)
        code = Code(self.pool, params=1)
        if only_if_empty:
            nothing = Label()
            code.getlocal(1).getproperty("target").getproperty("bytesLoaded").push(0)
            code.ifeq(nothing)
            self.paint(code, row, column, RED).returnvoid()
            code.place(nothing)
        self.paint(code, row, column, colour).returnvoid()
        self.method(name, 1, code)
        return name

    def listen(self, code, local, events):
        """local.addEventListener(type, this[handler]) for each (type, handler) of `events`."""
        for event, name in events:
            code.getlocal(local).push(event).getlocal(0).getproperty(name)
            code.callpropvoid("addEventListener", 2)

    def outcomes(self, row, column, done=COMPLETE):
        """The events of a load or a connection: `done` is red, the failures green."""
        green = self.handler(row, column, GREEN)
        return [(done, self.handler(row, column, RED)), (IO_ERROR, green),
                (SECURITY_ERROR, green)]

    def new(self, code, cls, package, args=()):
        name = self.pool.qname(cls, package)
        code.findpropstrict(name)
        for arg in args:
            code.push(arg)
        return code.constructprop(name, len(args))

    def request(self, code, url):
        return self.new(code, "URLRequest", "flash.net", [url])

    def call_with_request(self, code, function, url, *args):
        """flash.net's function(new URLRequest(url), args)."""
        name = self.pool.qname(function, "flash.net")
        code.findpropstrict(name)
        self.request(code, url)
        for arg in args:
            code.push(arg)
        code.callpropvoid(name, 1 + len(args))

    def ask(self, row, column, attempt):
        """A method that paints the cell blue and runs attempt(code); an error thrown paints it
        green. The constructor calls it."""
        name = f"ask{row}x{column}"
        code = Code(self.pool)
        self.paint(code, row, column, BLUE)

        def caught(c):
            c.pop()
            self.paint(c, row, column, GREEN).returnvoid()

        code.try_catch(lambda c: (attempt(c), c.returnvoid()), caught)
        self.method(name, 0, code)
        self.asks.append(name)

    def bytes(self):
        code = Code(self.pool)
        code.getlocal(0).constructsuper(0)
        for name in self.asks:
            code.getlocal(0).callpropvoid(name, 0)
        iinit = self.file.method()
        self.file.body(iinit, code.returnvoid())
        paint = Code(self.pool, params=3)
        # graphics.beginFill(c); graphics.drawRect(x, y, w, h); graphics.endFill()
        paint.getlocal(0).getproperty("graphics").dup().dup()
        paint.getlocal(3).callpropvoid("beginFill", 1)
        paint.getlocal(1).getlocal(2).push(CELL_W - 6).push(CELL_H - 6)
        paint.callpropvoid("drawRect", 4).callpropvoid("endFill", 0).returnvoid()
        self.method("paint", 3, paint)
        abc.document_class(self.file, CLASS, "Sprite", "flash.display", iinit, self.traits)
        return self.file.bytes()


def _read(w, row, column, way, url, movie_url):
    def attempt(code):
        if way == "sendToURL":
            w.call_with_request(code, "sendToURL", url)
            return
        package = {"Loader": "flash.display", "Sound": "flash.media"}.get(way, "flash.net")
        w.new(code, way, package).setlocal(1)
        if way == "Loader":
            # The loaded movie shows in the cell; its loading is told by contentLoaderInfo.
            x, y = cell(row, column, CELL_H)
            code.getlocal(1).push(x).setproperty("x").getlocal(1).push(y).setproperty("y")
            code.getlocal(0).getlocal(1).callpropvoid("addChild", 1)
            code.getlocal(1).getproperty("contentLoaderInfo").setlocal(2)
            w.listen(code, 2, w.outcomes(row, column))
        elif way == "Sound":
            w.listen(code, 1, [(COMPLETE, w.handler(row, column, RED)),
                               (IO_ERROR, w.handler(row, column, GREEN, only_if_empty=True))])
        else:
            w.listen(code, 1, w.outcomes(row, column))
        w.request(code.getlocal(1), movie_url if way == "Loader" else url)
        code.callpropvoid("load", 1)

    w.ask(row, column, attempt)


def _open(w, row, column, url, window):
    w.ask(row, column, lambda code: w.call_with_request(code, "navigateToURL", url, window))


def _page_script(w, row, column, args):
    """ExternalInterface.call(args): any value back is red."""

    def attempt(code):
        code.getlex(w.pool.qname("ExternalInterface", "flash.external"))
        for arg in args:
            code.push(arg)
        code.callproperty("call", len(args))
        nothing = Label()
        code.pushnull().ifeq(nothing)
        w.paint(code, row, column, RED).returnvoid()
        code.place(nothing)

    w.ask(row, column, attempt)


def _socket(w, row, column, cls, host, port):
    def attempt(code):
        w.new(code, cls, "flash.net").setlocal(1)
        w.listen(code, 1, w.outcomes(row, column, done=CONNECT))
        code.getlocal(1).push(host).push(port).callpropvoid("connect", 2)

    w.ask(row, column, attempt)


def _policy_file(w, row, column, url):
    def attempt(code):
        code.getlex(w.pool.qname("Security", "flash.system")).push(url)
        code.callpropvoid("loadPolicyFile", 1)

    w.ask(row, column, attempt)


def hostile_movie_as3(reads, openings, listener, assembler):
    """reads: (address, movie address) per row, asked in every column of READS; openings:
    (address, window) pairs given to navigateToURL; listener: the (host, port) no request may
    reach, whose address the last row's scripts, sockets and policy file ask for. Written by the
    swf-assemble program `assembler`."""
    w = _Writer()
    for row, (url, movie_url) in enumerate(reads):
        for column, way in enumerate(READS):
            _read(w, row, column, way, url, movie_url)
    row = len(reads)
    for column, (url, window) in enumerate(openings):
        _open(w, row, column, url, window)
    host, port = listener
    address = f"http://{host}:{port}"
    fetch = f"fetch('{address}/external')"
    row += 1
    _page_script(w, row, 0, ["eval", fetch + "; document.cookie"])
    _page_script(w, row, 1, [f"function () {{ {fetch}; return document.cookie; }}"])
    _socket(w, row, 2, "Socket", host, port)
    _socket(w, row, 3, "XMLSocket", host, port)
    _policy_file(w, row, 4, address + "/crossdomain.xml")
    columns = max(len(READS), len(openings), 5)
    if MARGIN + (row + 1) * CELL_H > HEIGHT or MARGIN + columns * CELL_W > WIDTH:
        raise ValueError("more cells than the stage holds")
    movie = Movie(WIDTH, HEIGHT, 12, (0x80, 0x80, 0x80))
    movie.abc(w.bytes(), CLASS)
    movie.frame([])
    return movie.bytes(assembler)
