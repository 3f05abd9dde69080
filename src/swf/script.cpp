/*
 * Turns a text script, one statement a line, into a Movie's bytes. Words splits a line into
 * whitespace-separated words and checks each number as it takes it, while ReadFill and ReadPath
 * read the longer fill and outline clauses. Assembler holds what a statement leaves open: the
 * shape being built until end, and the current frame's objects, scripts and loop target, which a
 * frame statement writes to the movie in a fixed order and then clears. AssembleMovie feeds
 * Assembler one line at a time, gets the compressed file from Finish, and turns any
 * invalid_argument into a ScriptError carrying the line number.
 */
#include "swf/script.h"

#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "swf/movie.h"

namespace velmora::swf {

namespace {

class Words {
  public:
    explicit Words(std::string_view line) : m_rest(line) {}

    // Returns and consumes the next word, or an empty view once only spaces, tabs or carriage
    // returns remain; callers take the empty view as the end of the line.
    std::string_view Next() {
        const size_t start = m_rest.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) {
            m_rest = {};
            return {};
        }
        m_rest.remove_prefix(start);
        // find_first_of gives npos for the last word on the line; the min turns that into the
        // word's full length.
        const size_t end = std::min(m_rest.find_first_of(" \t\r"), m_rest.size());
        std::string_view word = m_rest.substr(0, end);
        m_rest.remove_prefix(end);
        return word;
    }
    bool Done() { return m_rest.find_first_not_of(" \t\r") == std::string_view::npos; }

    std::string_view Word(const char* what) {
        std::string_view word = Next();
        if (word.empty()) throw std::invalid_argument(std::string("missing ") + what);
        return word;
    }
    double Real(const char* what) {
        const std::string_view word = Word(what);
        double value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must parse, so "1.5x" is rejected rather than read as 1.5. value == value
        // is false only for NaN, and the 1e9 bounds also keep infinities out.
        if (error != std::errc() || end != word.data() + word.size() || !(value == value) ||
            value > 1e9 || value < -1e9) {
            throw std::invalid_argument(std::string("not a number for ") + what + ": " +
                                        std::string(word));
        }
        return value;
    }
    long Integer(const char* what, long low, long high) {
        const std::string_view word = Word(what);
        long value = 0;
        // Both bounds are inclusive; from_chars takes no leading plus sign, so "+5" is rejected.
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size() || value < low ||
            value > high) {
            throw std::invalid_argument(std::string("not a whole number from ") +
                                        std::to_string(low) + " to " + std::to_string(high) +
                                        " for " + what + ": " + std::string(word));
        }
        return value;
    }
    // R G B, then A unless the colour is always opaque.
    Rgba Color(bool alpha = true) {
        // Rgba's alpha defaults to 255, so a colour read without alpha is opaque.
        Rgba c;
        c.r = static_cast<uint8_t>(Integer("red", 0, 255));
        c.g = static_cast<uint8_t>(Integer("green", 0, 255));
        c.b = static_cast<uint8_t>(Integer("blue", 0, 255));
        if (alpha) c.a = static_cast<uint8_t>(Integer("alpha", 0, 255));
        return c;
    }

  private:
    std::string_view m_rest;
};

// Reads a FILL clause: - gives no fill, solid gives the colour itself as the fill, linear takes
// two end points and radial a centre and radius, each followed by 1 to 15 stops.
std::optional<Fill> ReadFill(Words& words) {
    const std::string_view kind = words.Word("fill");
    if (kind == "-") return std::nullopt;
    if (kind == "solid") return words.Color();
    if (kind != "linear" && kind != "radial") {
        throw std::invalid_argument("no such fill: " + std::string(kind));
    }
    Gradient g;
    g.radial = kind == "radial";
    g.x0 = words.Real("x");
    g.y0 = words.Real("y");
    if (g.radial) {
        g.radius = words.Real("radius");
    } else {
        g.x1 = words.Real("x");
        g.y1 = words.Real("y");
    }
    const long stops = words.Integer("stops", 1, 15);
    for (long i = 0; i < stops; ++i) {
        // The position is read into a local first because function arguments are evaluated in
        // unspecified order; read inside emplace_back, the colour's words could be taken before
        // it.
        const double position = words.Real("stop");
        g.stops.emplace_back(position, words.Color());
    }
    return g;
}

// Consumes the rest of the line, so the outline must end its statement. For example "0 0 L 10 0 Q
// 10 10 0 10" starts at 0, 0, draws a line to 10, 0, then a curve with control point 10, 10 to 0,
// 10.
Path ReadPath(Words& words) {
    const double x = words.Real("x");
    Path path({x, words.Real("y")});
    for (std::string_view seg = words.Next(); !seg.empty(); seg = words.Next()) {
        if (seg == "L") {
            const double px = words.Real("x");
            path.Line(px, words.Real("y"));
        } else if (seg == "Q") {
            const double cx = words.Real("x");
            const double cy = words.Real("y");
            const double px = words.Real("x");
            path.Curve(cx, cy, px, words.Real("y"));
        } else {
            throw std::invalid_argument("no such segment: " + std::string(seg));
        }
    }
    return path;
}

class Assembler {
  public:
    // Checks come before dispatch: only movie may come before the movie, and while a shape is open
    // only layer, path and end are taken. Only the first word is tested for #, so a comment must
    // start its line, after any spaces.
    void Line(std::string_view line) {
        Words words(line);
        const std::string_view what = words.Next();
        if (what.empty() || what.front() == '#') return;
        if (!m_movie && what != "movie") throw std::invalid_argument("no movie yet");
        if (m_shape && what != "layer" && what != "path" && what != "end") {
            throw std::invalid_argument("the shape is not ended");
        }
        if (what == "movie") {
            if (m_movie) throw std::invalid_argument("a second movie");
            const double width = words.Real("width");
            const double height = words.Real("height");
            const double fps = words.Real("frame rate");
            m_movie = std::make_unique<Movie>(width, height, fps, words.Color(false));
        } else if (what == "shape") {
            m_shapeId = Id(words);
            m_shape = std::make_unique<Shape>();
        } else if (what == "layer") {
            NeedShape().Layer();
        } else if (what == "path") {
            Shape& shape = NeedShape();
            std::optional<Fill> fill = ReadFill(words);
            std::optional<LineStyle> style;
            // LINE begins with either - or the width; that word is already taken, so a one-word
            // Words parses it as the width, and the colour comes from the main line.
            if (std::string_view first = words.Word("line"); first != "-") {
                Words width(first);
                style = LineStyle{width.Real("line width"), words.Color()};
            }
            const bool hole = words.Integer("hole", 0, 1) == 1;
            shape.Add(ReadPath(words), std::move(fill), style, hole);
        } else if (what == "end") {
            // DefineShape hands out the next id itself; Expect makes the script's ID match it, so
            // shapes and sounds must be numbered in the order they are defined.
            Expect(m_movie->DefineShape(NeedShape()), m_shapeId);
            m_shape.reset();
        } else if (what == "sound") {
            const uint16_t id = Id(words);
            const int rate = static_cast<int>(words.Integer("rate", 1, 96000));
            std::vector<int16_t> samples;
            // Every remaining word is a sample, so a sound line with no samples gives an empty
            // sound.
            while (!words.Done()) {
                samples.push_back(static_cast<int16_t>(words.Integer("sample", -32768, 32767)));
            }
            Expect(m_movie->DefineSoundAdpcm(samples, rate), id);
        } else if (what == "start") {
            m_movie->StartSound(static_cast<uint16_t>(words.Integer("sound", 1, 0xFFFE)));
        } else if (what == "object") {
            const auto depth = static_cast<uint16_t>(words.Integer("depth", 1, 0xFFFF));
            ObjectState state;
            state.character = static_cast<uint16_t>(words.Integer("character", 1, 0xFFFE));
            Matrix& m = state.matrix;
            for (double* v : {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty}) *v = words.Real("matrix");
            // Any word after the matrix commits to the full colour transform: all four multipliers
            // and then all four additions must follow.
            if (!words.Done()) {
                for (double& v : state.cxform.mult) v = words.Real("multiplier");
                for (int& v : state.cxform.add) {
                    v = static_cast<int>(words.Integer("addition", -255, 255));
                }
            }
            if (!m_objects.emplace(depth, state).second) {
                throw std::invalid_argument("depth " + std::to_string(depth) + " twice");
            }
        } else if (what == "action") {
            Language(2);
            m_actions.push_back(Hex(words.Word("action bytes")));
        } else if (what == "abc") {
            Language(3);
            std::string name(words.Word("document class"));
            m_abc.emplace_back(Hex(words.Word("bytecode")), std::move(name));
        } else if (what == "loop") {
            // A second loop in the same frame replaces the first.
            m_loop = static_cast<uint16_t>(words.Integer("frame", 0, 0xFFFE));
        } else if (what == "frame") {
            // Placements go first through Update, which also removes the depths this frame leaves
            // out, then DoAction and DoAbc tags, then the goto, and ShowFrame last. Because each
            // list is cleared here, every frame must name again each object it shows.
            m_movie->Update(m_objects);
            m_objects.clear();
            for (const std::vector<uint8_t>& code : m_actions) m_movie->DoAction(code);
            m_actions.clear();
            for (const auto& [code, name] : m_abc) m_movie->DoAbc(code, name);
            m_abc.clear();
            if (m_loop) m_movie->GotoAndPlay(*m_loop);
            m_loop.reset();
            m_movie->ShowFrame();
        } else {
            throw std::invalid_argument("no such statement: " + std::string(what));
        }
        // Checked after every statement, so a stray word fails the line instead of being ignored.
        if (!words.Done()) throw std::invalid_argument("more on the line than its statement");
    }

    std::vector<uint8_t> Finish() {
        if (!m_movie) throw std::invalid_argument("no movie");
        if (m_shape) throw std::invalid_argument("the shape is not ended");
        // Anything collected since the last frame statement means the script ended inside a frame;
        // it is an error, not dropped.
        if (!m_objects.empty() || m_loop || !m_actions.empty() || !m_abc.empty())
            throw std::invalid_argument("the last frame is not ended");
        // Bytes with its default argument gives the compressed form.
        return m_movie->Bytes();
    }

  private:
    static uint16_t Id(Words& words) {
        return static_cast<uint16_t>(words.Integer("id", 1, 0xFFFE));
    }
    static void Expect(uint16_t made, uint16_t named) {
        if (made != named) {
            throw std::invalid_argument("id " + std::to_string(named) + " where the next is " +
                                        std::to_string(made));
        }
    }
    // Two digits make a byte, high digit first, in either case: "0aFF" gives 0x0A, 0xFF. Word
    // already rules out an empty string.
    static std::vector<uint8_t> Hex(std::string_view hex) {
        if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < hex.size(); i += 2) {
            const auto digit = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                throw std::invalid_argument("not a hex digit");
            };
            bytes.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
        }
        return bytes;
    }
    // A movie runs scripts of one ActionScript only: an ActionScript 3 movie skips DoAction.
    void Language(int version) {
        // 0 means no script has been seen yet, so the first action or abc statement fixes the
        // language.
        if (m_language && m_language != version) {
            throw std::invalid_argument("ActionScript 2 and 3 in one movie");
        }
        m_language = version;
    }
    Shape& NeedShape() {
        if (!m_shape) throw std::invalid_argument("no shape begun");
        return *m_shape;
    }

    std::unique_ptr<Movie> m_movie;
    std::unique_ptr<Shape> m_shape;
    uint16_t m_shapeId = 0;
    std::map<uint16_t, ObjectState> m_objects;
    std::optional<uint16_t> m_loop;
    std::vector<std::vector<uint8_t>> m_actions;  // this frame's, written after its placements
    std::vector<std::pair<std::vector<uint8_t>, std::string>> m_abc;  // and bytecode, class
    int m_language = 0;  // the ActionScript of the scripts so far
};

}  // namespace

std::vector<uint8_t> AssembleMovie(std::istream& script) {
    Assembler assembler;
    std::string line;
    size_t number = 0;
    try {
        while (std::getline(script, line)) {
            ++number;
            assembler.Line(line);
        }
        ++number;
        return assembler.Finish();
    } catch (const std::invalid_argument& error) {
        throw ScriptError(number, error.what());
    }
}

}  // namespace velmora::swf
