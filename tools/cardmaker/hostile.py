"""Hostile movies for the player's tests: a card that tries to read files and reach the network
and shows on its stage what came of each try.

The stage (320 x 240) is a grid of cells, one row per address and one column per way of asking;
each cell turns blue when its request is made, green when the player says it failed and red
when it brought something back. The last row opens addresses (getURL) and stays blue. A second
movie, all red, is the file the loadMovie cells ask for: if one loads, red shows.
"""

from . import actions as asm
from .actions import Actions, member, plus, var
from .draw import rect
from .scene import Matrix, Movie, Shape

WIDTH, HEIGHT = 320, 240
CELL_W, CELL_H = 50, 36
MARGIN = 10

BLUE, GREEN, RED = 0x0000FF, 0x00FF00, 0xFF0000

# The columns of the grid: how a row's address is asked for.
WAYS = ["LoadVars", "XML", "loadSound", "loadVariables", "loadMovie"]


def cell(row, column, height=CELL_H):
    """The cell's top left corner on the stage, its rows `height` apart."""
    return MARGIN + column * CELL_W, MARGIN + row * height


def _root(a):
    a.get("_root")


def _paint_function():
    """paint(x, y, c): a filled cell of colour c at x, y on the root timeline."""
    body = Actions()
    x, y = var("x"), var("y")
    body.call_method(_root, "beginFill", var("c"), 100)
    body.call_method(_root, "moveTo", x, y)
    for px, py in ((plus(x, CELL_W - 6), y), (plus(x, CELL_W - 6), plus(y, CELL_H - 6)),
                   (x, plus(y, CELL_H - 6)), (x, y)):
        body.call_method(_root, "lineTo", px, py)
    body.call_method(_root, "endFill")
    return body


def _paint(a, row, column, colour):
    x, y = cell(row, column)
    return a.call_method(_root, "paint", x, y, colour)


def _outcome_handler(row, column, param="ok"):
    """function (ok) { paint(cell, ok ? RED : GREEN) }"""
    body = Actions()
    body.get(param)
    body.if_else(_paint(Actions(), row, column, RED), _paint(Actions(), row, column, GREEN))
    return body


def _ask(a, row, column, way, url):
    name = f"r{row}c{column}"
    _paint(a, row, column, BLUE)
    if way in ("LoadVars", "XML", "loadSound"):
        # o = new Class(); o.onLoad = function (ok) {...}; o.load(url)
        a.push(name)
        a.new_object("Sound" if way == "loadSound" else way)
        a.op(asm.SET_VARIABLE)
        a.set_member(var(name), "onLoad",
                     lambda b: b.function("", ["ok"], _outcome_handler(row, column)))
        if way == "loadSound":
            a.call_method(var(name), "loadSound", url, False)
        else:
            a.call_method(var(name), "load", url)
        return
    # A clip of its own in the cell: loadVariables tells it onData, loadMovie fills it.
    x, y = cell(row, column)
    depth = 100 + row * 10 + column
    a.call_method(_root, "createEmptyMovieClip", name, depth)
    a.set_member(member(_root, name), "_x", lambda b: b.push(x))
    a.set_member(member(_root, name), "_y", lambda b: b.push(y))
    if way == "loadVariables":
        handler = _paint(Actions(), row, column, RED)
        a.set_member(member(_root, name), "onData", lambda b: b.function("", [], handler))
        a.get_url2(url, "_root." + name, asm.LOAD_VARIABLES_INTO_CLIP)
    else:
        a.get_url2(url, "_root." + name, asm.LOAD_MOVIE_INTO_CLIP)


def hostile_movie(rows, openings, assembler):
    """rows: one list per row of the addresses asked for in each column (a row of one address
    asks it in every column); openings: (address, window) pairs given to getURL; written by the
    swf-assemble program `assembler`."""
    movie = Movie(WIDTH, HEIGHT, 12, (0x80, 0x80, 0x80))
    a = Actions()
    a.function("paint", ["x", "y", "c"], _paint_function())
    for row, addresses in enumerate(rows):
        if isinstance(addresses, str):
            addresses = [addresses] * len(WAYS)
        for column, (way, url) in enumerate(zip(WAYS, addresses)):
            _ask(a, row, column, way, url)
    for column, (url, window) in enumerate(openings):
        _paint(a, len(rows), column, BLUE)
        a.get_url(url, window)
    # The timeline stops here, so each request is made once.
    a.op(asm.STOP)
    movie.action(a.bytes())
    movie.frame([])
    return movie.bytes(assembler)


def red_movie(assembler):
    """A movie that is one red rectangle: what a loadMovie that worked would show."""
    movie = Movie(WIDTH, HEIGHT, 12, (0xFF, 0, 0))
    shape = Shape().add(rect(0, 0, WIDTH, HEIGHT), fill=(0xFF, 0, 0))
    movie.frame([(1, movie.define(shape), Matrix(), None)])
    return movie.bytes(assembler)
