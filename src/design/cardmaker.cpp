/*
 * Turns a self-made card into Flash movie bytes. CheckMadeCard vets the photos, title, greeting,
 * length, music and stage size. MakeCardMovie refuses what it rejects, then defines JPEG photo
 * bitmaps, the theme's shapes and the text shapes, and writes each frame by asking every object
 * where it stands at that time. The theme motions are closures over a shared Stage and a Rand
 * whose seed depends only on the theme, so a theme scatters its objects the same way on every run.
 * Photos use depths 1 and 2, theme objects start at depth 10 and the words at depth 1000, so the
 * words stay on top. Mp3Within cuts music down to whole frames.
 */
#include "design/cardmaker.h"

#include <jpeglib.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>

#include "swf/movie.h"
#include "swf/sound.h"

namespace velmora {

using swf::Matrix;
using swf::Path;
using swf::Rgba;
using swf::Shape;

// Built once, on the first call; each entry pairs a theme with the name CardThemeNamed matches and
// a shown label.
const std::vector<CardThemeInfo>& CardThemes() {
    static const std::vector<CardThemeInfo> themes = {
        {CardTheme::Lanterns, "lanterns", "灯笼摇曳"},
        {CardTheme::Fireworks, "fireworks", "烟花绽放"},
        {CardTheme::Snow, "snow", "雪花飘落"},
        {CardTheme::Petals, "petals", "花瓣飞舞"},
        {CardTheme::Balloons, "balloons", "气球升空"},
        {CardTheme::Hearts, "hearts", "爱心飘飘"},
    };
    return themes;
}

// Exact comparison, so case and spacing must match; an unknown name gives nothing.
std::optional<CardTheme> CardThemeNamed(std::string_view name) {
    for (const CardThemeInfo& info : CardThemes()) {
        if (name == info.name) return info.theme;
    }
    return std::nullopt;
}

namespace {

constexpr double kPi = std::numbers::pi;

// Malformed UTF-8 becomes U+FFFD rather than failing, and HasControl counts U+FFFD, so
// CheckMadeCard refuses such text instead of passing it on.
std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        out += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    }
    return out;
}

// A code point U8_APPEND cannot encode, such as a surrogate, is dropped silently.
std::string Utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        uint8_t buffer[4];
        int32_t at = 0;
        UBool error = false;
        U8_APPEND(buffer, at, 4, static_cast<UChar32>(c), error);
        if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(at));
    }
    return out;
}

// Counts C0 controls, DEL, C1 controls and U+FFFD; lineBreaks lets CR and LF through, which the
// greeting needs and the title does not.
bool HasControl(std::u32string_view text, bool lineBreaks) {
    return std::any_of(text.begin(), text.end(), [lineBreaks](char32_t c) {
        if (lineBreaks && (c == U'\n' || c == U'\r')) return false;
        return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == U'\uFFFD';
    });
}

// Only spaces, CR, LF and ideographic spaces count, so a tab makes text non-blank; empty text is
// blank.
bool Blank(std::u32string_view text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) {
        return c == U' ' || c == U'\n' || c == U'\r' || c == U'\u3000';
    });
}

// The greeting's lines: its own breaks kept, long lines wrapped to `perLine` characters.
std::vector<std::u32string> GreetingLines(std::u32string_view greeting, size_t perLine) {
    // Starts with one empty line, so text without breaks still fills a line. Example: "ab" CR LF
    // "cdef" with perLine 3 gives "ab", "cde", "f".
    std::vector<std::u32string> lines(1);
    for (size_t i = 0; i < greeting.size(); ++i) {
        const char32_t c = greeting[i];
        if (c == U'\r' || c == U'\n') {
            // CR LF counts as one break, and a lone CR or LF also breaks; two breaks in a row keep
            // an empty line between them.
            if (c == U'\r' && i + 1 < greeting.size() && greeting[i + 1] == U'\n') ++i;
            lines.emplace_back();
            continue;
        }
        if (lines.back().size() >= perLine) lines.emplace_back();
        lines.back() += c;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Trailing empty lines are gone, so an all-blank greeting gives no lines and MakeCardMovie
    // draws no band.
    return lines;
}

// Outlines, in pixels round 0, 0.
Path Ellipse(double cx, double cy, double rx, double ry) {
    // Eight quadratic curves of 45 degrees each; each control point is where the tangents at the
    // arc's ends meet, at radius 1/cos(22.5°) along the middle angle.
    const double k = 1 / std::cos(kPi / 8);
    // The last curve ends at angle 2π, back at this start point, which closes the outline.
    Path path({cx + rx, cy});
    for (int i = 1; i <= 8; ++i) {
        const double a = i * kPi / 4;
        const double m = a - kPi / 8;
        path.Curve(cx + rx * k * std::cos(m), cy + ry * k * std::sin(m), cx + rx * std::cos(a),
                   cy + ry * std::sin(a));
    }
    return path;
}

Path Rectangle(double x, double y, double w, double h) {
    Path path({x, y});
    path.Line(x + w, y).Line(x + w, y + h).Line(x, y + h).Line(x, y);
    return path;
}

// Two mirror-image halves, two curves each: the tip is at 0, s and the notch between the lobes at
// 0, -0.45s.
Path Heart(double size) {
    const double s = size / 2;
    Path path({0, s});
    path.Curve(-s * 1.6, -s * 0.1, -s * 0.95, -s * 0.75);
    path.Curve(-s * 0.4, -s * 1.2, 0, -s * 0.45);
    path.Curve(s * 0.4, -s * 1.2, s * 0.95, -s * 0.75);
    path.Curve(s * 1.6, -s * 0.1, 0, s);
    return path;
}

// Pointed at -length/2 and rounded toward +x, symmetric about the x axis.
Path Petal(double length, double width) {
    Path path({-length / 2, 0});
    path.Curve(-length * 0.15, width, length * 0.3, width * 0.55);
    path.Curve(length * 0.55, 0, length * 0.3, -width * 0.55);
    path.Curve(-length * 0.15, -width, -length / 2, 0);
    return path;
}

// A small fixed generator, so scattered things land alike on every run.
class Rand {
  public:
    explicit Rand(uint32_t seed) : m_state(seed) {}
    double Uniform(double low, double high) {
        // A linear congruential step; the unsigned product wraps modulo 2^32, and dividing by 2^32
        // gives a fraction in [0, 1), so results lie in [low, high).
        m_state = m_state * 1664525u + 1013904223u;
        return low + (high - low) * (m_state / 4294967296.0);
    }

  private:
    uint32_t m_state;
};

double Clamp(double u) { return std::clamp(u, 0.0, 1.0); }
// Cubic ease: fast at first, level at 1; EaseOut(0.5) is 0.875.
double EaseOut(double u) { return 1 - (1 - u) * (1 - u) * (1 - u); }

// A theme's objects: for each, what it shows at time t (nothing for hidden).
using State = std::function<std::optional<swf::ObjectState>(double)>;

// Every motion closure holds this by reference, so it must outlive the states; MakeCardMovie keeps
// it for its whole frame loop.
struct Stage {
    double width, height, seconds;
    // A motion that repeats `times` times in the movie, so the loop never shows.
    double Round(double t, double approxPeriod, double phase) const {
        // Example: a 12-second card with a 2.5-second period gives times round(4.8) = 5, so each
        // cycle takes 2.4 s and u is back at phase when the movie loops. The result lies in [0,
        // 1).
        const double times = std::max(1.0, std::round(seconds / approxPeriod));
        const double u = t * times / seconds + phase;
        return u - std::floor(u);
    }
};

// Clamped so that computed fades such as 1 - v*v stay in range.
swf::CxForm Alpha(double a) { return swf::CxForm::Alpha(Clamp(a)); }

// Cycles through the shapes, which must not be empty, and gives each object its own position,
// size, spin, alpha and sway.
std::vector<State> Falling(const Stage& stage, const std::vector<uint16_t>& shapes, Rand& rand,
                           int count, double spin, bool rising) {
    std::vector<State> states;
    for (int i = 0; i < count; ++i) {
        const uint16_t shape = shapes[static_cast<size_t>(i) % shapes.size()];
        const double x0 = rand.Uniform(10, stage.width - 10);
        // Spread evenly by i/count, with a jitter of at most 0.8/count, so objects do not bunch
        // together.
        const double phase = (i + rand.Uniform(0, 0.8)) / count;
        const double size = rand.Uniform(0.6, 1.2);
        const double turn = rand.Uniform(-1, 1) * spin;
        const double alpha = rand.Uniform(0.7, 1.0);
        const double wobble = rand.Uniform(0, 1);
        // About half the objects cross once per movie and the rest twice.
        const double period = rand.Uniform(0, 1) < 0.5 ? stage.seconds : stage.seconds / 2;
        states.push_back([=, &stage](double t) -> std::optional<swf::ObjectState> {
            const double u = stage.Round(t, period, phase);
            // Sways ±16 px sideways, two swings per cycle.
            const double x = x0 + 16 * std::sin(2 * kPi * (2 * u + wobble));
            // Rising objects go from 60 px below the bottom to 80 px above the top, and falling
            // ones from 30 px above to 30 px below, so each enters and leaves out of sight.
            const double y = rising ? stage.height + 60 - (stage.height + 140) * u
                                    : -30 + (stage.height + 60) * u;
            // Makes `turn` whole turns per cycle; a spin of 0 keeps objects upright.
            return swf::ObjectState{
                shape, Matrix::Make(x, y, size, std::nullopt, 2 * kPi * turn * u), Alpha(alpha)};
        });
    }
    return states;
}

}  // namespace

// Gives the first problem's message, in this order, or an empty string. Lengths are counted in
// code points, not bytes, and music is checked only when present.
std::string CheckMadeCard(const MadeCard& card, const swf::GlyphFont& font) {
    const std::u32string title = CodePoints(card.title);
    const std::u32string greeting = CodePoints(card.greeting);
    if (card.photos.empty() && Blank(title) && Blank(greeting)) {
        return "请至少添加一张照片，或写上标题或祝福语！";
    }
    if (card.photos.size() > kMaxMadeCardPhotos) return "一张贺卡最多放六张照片！";
    if (title.size() > kMaxTitleCharacters) return "标题最多20个字！";
    if (greeting.size() > kMaxGreetingCharacters) return "祝福语最多200个字！";
    if (title.find(U'|') != std::u32string::npos || greeting.find(U'|') != std::u32string::npos) {
        return "标题和祝福语中不能含有“|”！";
    }
    if (HasControl(title, false) || HasControl(greeting, true)) {
        return "标题和祝福语中不能含有控制字符！";
    }
    // Every character of the title and greeting must be in the glyph font; the message shows what
    // the font reports as missing.
    const std::u32string missing = font.Missing(title + greeting);
    if (!missing.empty()) return "字体中没有这些字：" + Utf8(missing);
    if (card.seconds < kMinMadeCardSeconds || card.seconds > kMaxMadeCardSeconds)
        return "贺卡的长度应在5到20秒之间！";
    if (!card.music.empty()) {
        const std::vector<swf::Mp3Frame> frames = swf::SplitMp3(card.music);
        if (frames.empty()) return "音乐不是MP3声音，贺卡放不了！";
        // Only the first MP3 frame's rate is checked.
        if (!swf::SoundRateCode(frames.front().rate)) {
            return "音乐的采样率是" + std::to_string(frames.front().rate) +
                   "赫兹，贺卡只能放11025、22050或44100赫兹的MP3！";
        }
    }
    if (card.width < 100 || card.width > 2000 || card.height < 100 || card.height > 2000) {
        return "舞台大小应在100×100到2000×2000之间！";
    }
    return {};
}

// Takes packed RGB, 3 bytes per pixel, top row first; throws when the buffer does not match width
// × height × 3.
std::vector<uint8_t> EncodeJpeg(const CardPhoto& photo, int quality) {
    if (photo.width <= 0 || photo.height <= 0 ||
        photo.rgb.size() !=
            static_cast<size_t>(photo.width) * static_cast<size_t>(photo.height) * 3) {
        throw std::invalid_argument("a photo's size does not match its pixels");
    }
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    // libjpeg ends the process on an error unless told otherwise; with valid RGB rows written
    // to memory there is none to expect.
    jpeg_create_compress(&jpeg);
    // jpeg_mem_dest allocates the buffer and sets size when compression finishes; the bytes are
    // copied out and the buffer is freed after the compressor is destroyed.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = static_cast<JDIMENSION>(photo.width);
    jpeg.image_height = static_cast<JDIMENSION>(photo.height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, quality, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < jpeg.image_height) {
        // libjpeg takes non-const rows but only reads them.
        auto* row =
            const_cast<JSAMPLE*>(photo.rgb.data() + static_cast<size_t>(jpeg.next_scanline) *
                                                        static_cast<size_t>(photo.width) * 3);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return out;
}

namespace {

// The theme's shapes and the motion of each.
std::vector<State> Theme(CardTheme theme, swf::Movie& movie, const Stage& stage) {
    // The seed depends on the theme alone, so each theme has its own fixed layout.
    Rand rand(static_cast<uint32_t>(theme) * 7919u + 17u);
    switch (theme) {
        case CardTheme::Snow: {
            Shape flake;
            flake.Add(Ellipse(0, 0, 4, 4), Rgba{255, 255, 255, 230});
            // Thirty-six round flakes that fall without turning.
            return Falling(stage, {movie.DefineShape(flake)}, rand, 36, 0, false);
        }
        case CardTheme::Petals: {
            std::vector<uint16_t> petals;
            for (Rgba color : {Rgba{255, 170, 190, 255}, Rgba{250, 130, 160, 255}}) {
                petals.push_back(movie.DefineShape(Shape().Add(Petal(26, 14), color)));
            }
            // Two petal colours alternate, each petal turning up to 1.5 times per cycle.
            return Falling(stage, petals, rand, 24, 1.5, false);
        }
        case CardTheme::Balloons: {
            std::vector<uint16_t> balloons;
            for (Rgba color : {Rgba{235, 60, 80, 255}, Rgba{250, 170, 40, 255},
                               Rgba{70, 150, 235, 255}, Rgba{120, 200, 90, 255}}) {
                Shape balloon;
                Path string({0, 30});
                // The string is a thin quad in the first layer, under the body and its highlight.
                string.Line(1.5, 30).Line(3, 70).Line(1.5, 70).Line(0, 30);
                balloon.Add(string, Rgba{90, 90, 90, 255});
                balloon.Layer().Add(Ellipse(0, 0, 22, 28), color);
                balloon.Layer().Add(Ellipse(-8, -10, 5, 8), Rgba{255, 255, 255, 110});
                balloons.push_back(movie.DefineShape(balloon));
            }
            // Ten balloons that rise and barely turn.
            return Falling(stage, balloons, rand, 10, 0.05, true);
        }
        case CardTheme::Hearts: {
            const uint16_t heart =
                movie.DefineShape(Shape().Add(Heart(24), Rgba{235, 50, 90, 255}));
            std::vector<State> states = Falling(stage, {heart}, rand, 16, 0.1, true);
            for (State& state : states) {
                // Scales only the matrix's linear part by ±12%, so each heart pulses around its
                // own point. The inner state from Falling always has a value, which `now->` relies
                // on.
                state = [state, &stage](double t) {
                    auto now = state(t);
                    // A period of 1 s repeats round(seconds) times, e.g. 12 pulses in 12 s.
                    const double pulse = 1 + 0.12 * std::sin(2 * kPi * stage.Round(t, 1.0, 0));
                    now->matrix.a *= pulse;
                    now->matrix.b *= pulse;
                    now->matrix.c *= pulse;
                    now->matrix.d *= pulse;
                    return now;
                };
            }
            return states;
        }
        case CardTheme::Lanterns: {
            Shape lantern;
            Path cord({-1, 0});
            cord.Line(1, 0).Line(1, 40).Line(-1, 40).Line(-1, 0);
            lantern.Add(cord, Rgba{120, 60, 20, 255});
            lantern.Layer().Add(Rectangle(-16, 36, 32, 8), Rgba{250, 200, 70, 255});
            lantern.Layer().Add(Ellipse(0, 74, 38, 32), Rgba{215, 25, 30, 255});
            lantern.Layer().Add(Ellipse(0, 74, 20, 32), std::nullopt,
                                swf::LineStyle{1.5, Rgba{150, 10, 20, 255}});
            lantern.Layer().Add(Rectangle(-16, 104, 32, 8), Rgba{250, 200, 70, 255});
            lantern.Layer().Add(Rectangle(-2, 112, 4, 26), Rgba{220, 30, 40, 255});
            const uint16_t id = movie.DefineShape(lantern);
            std::vector<State> states;
            // Along the eaves on either side, leaving the middle to the title.
            for (double at : {0.09, 0.25, 0.75, 0.91}) {
                const double x = stage.width * at;
                const double phase = rand.Uniform(0, 1);
                const double size = rand.Uniform(0.7, 1.0);
                states.push_back([=, &stage](double t) -> std::optional<swf::ObjectState> {
                    // Swings ±0.12 rad, about once every 3 s. The shape's origin is the top of the
                    // cord, placed on the stage's top edge, so the lantern pivots from there.
                    const double angle = 0.12 * std::sin(2 * kPi * stage.Round(t, 3.0, phase));
                    return swf::ObjectState{id, Matrix::Make(x, 0, size, std::nullopt, angle), {}};
                });
            }
            return states;
        }
        case CardTheme::Fireworks: {
            std::vector<uint16_t> bursts;
            for (Rgba color : {Rgba{255, 90, 90, 255}, Rgba{255, 210, 80, 255},
                               Rgba{120, 220, 255, 255}, Rgba{200, 130, 255, 255}}) {
                Shape burst;
                for (int ray = 0; ray < 16; ++ray) {
                    // Sixteen dots on a ring of 50 px radius.
                    const double a = 2 * kPi * ray / 16;
                    burst.Layer().Add(Ellipse(50 * std::cos(a), 50 * std::sin(a), 3, 3), color);
                }
                bursts.push_back(movie.DefineShape(burst));
            }
            std::vector<State> states;
            for (int i = 0; i < 6; ++i) {
                const uint16_t id = bursts[static_cast<size_t>(i) % bursts.size()];
                const double x = rand.Uniform(0.15, 0.85) * stage.width;
                const double y = rand.Uniform(0.1, 0.45) * stage.height;
                // Bursts are staggered by a sixth of a cycle.
                const double phase = i / 6.0;
                const double size = rand.Uniform(0.8, 1.4);
                states.push_back([=, &stage](double t) -> std::optional<swf::ObjectState> {
                    const double u = stage.Round(t, 2.5, phase);
                    // Shown for the first 80% of each roughly 2.5-second cycle.
                    if (u > 0.8) return std::nullopt;  // a pause between bursts
                    const double v = u / 0.8;
                    // Grows with EaseOut, sinks 20 px and fades as 1 - v²; the 0.01 floor keeps
                    // the scale above zero at v = 0.
                    return swf::ObjectState{
                        id, Matrix::Make(x, y + 20 * v * v, std::max(EaseOut(v) * size, 0.01)),
                        Alpha(1 - v * v)};
                });
            }
            return states;
        }
    }
    return {};
}

}  // namespace

// Throws invalid_argument carrying CheckMadeCard's message. Stage coordinates are pixels, and the
// movie has seconds × kMadeCardFps frames.
std::vector<uint8_t> MakeCardMovie(const MadeCard& card, const swf::GlyphFont& font) {
    if (const std::string problem = CheckMadeCard(card, font); !problem.empty()) {
        throw std::invalid_argument(problem);
    }
    const double W = card.width;
    const double H = card.height;
    const Stage stage{W, H, static_cast<double>(card.seconds)};
    swf::Movie movie(W, H, kMadeCardFps, Rgba{40, 20, 30, 255});

    // Photos: a rectangle of each filled with its bitmap, in the bitmap's own pixels.
    struct Placed {
        uint16_t shape;
        double width, height;
    };
    std::vector<Placed> photos;
    for (const CardPhoto& photo : card.photos) {
        // Photos must be scaled beforehand; any photo with more than four times the stage's pixel
        // area is refused.
        if (static_cast<double>(photo.width) * photo.height > 4 * W * H) {
            throw std::invalid_argument("a photo not scaled to the stage");
        }
        const uint16_t bitmap = movie.DefineBitsJpeg2(EncodeJpeg(photo));
        Shape shape;
        shape.Add(Rectangle(0, 0, photo.width, photo.height),
                  swf::BitmapFill{bitmap, Matrix{}, false, true});
        // The shape draws the photo at its own pixel size from 0, 0; each frame's matrix does the
        // scaling.
        photos.push_back({movie.DefineShape(shape), double(photo.width), double(photo.height)});
    }
    const std::vector<State> theme = Theme(card.theme, movie, stage);

    // The words: the title at the top, the greeting on a light band at the bottom.
    std::vector<uint16_t> words;
    const Rgba shadow{0, 0, 0, 120};
    const std::u32string title = CodePoints(card.title);
    if (!Blank(title)) {
        // Shrinks the size so the title fits the width less 40 px, at about one size per
        // character, capped at 44. Example: W 400 and 20 characters give 18.
        const double size = std::min(44.0, (W - 40) / static_cast<double>(title.size()));
        // Back to front: a soft shadow, a dark outline round the strokes, the gold face; the
        // outline lies outside the face, so it never thins the strokes.
        const double width = std::max(size / 16, 2.0);
        const Rgba dark{150, 10, 20, 255};
        const swf::Point at{W / 2, H * 0.13};
        const swf::TextLine laid = swf::LayOutText(font, title, size);
        Shape back;
        swf::DrawText(back, laid, shadow, swf::LineStyle{width, shadow}, {at.x + 3, at.y + 3});
        Shape outline;
        swf::DrawText(outline, laid, dark, swf::LineStyle{width * 2, dark}, at);
        Shape face;
        swf::DrawText(face, laid, Rgba{255, 225, 110, 255}, std::nullopt, at);
        words.push_back(movie.DefineShape(back));
        words.push_back(movie.DefineShape(outline));
        words.push_back(movie.DefineShape(face));
    }
    // W/25 clamped to 14..28. Example: W 500 gives size 20, and (500 - 60)/21 = 20.9 allows 20
    // characters per line.
    const double lineSize = std::clamp(W / 25, 14.0, 28.0);
    const std::vector<std::u32string> lines = GreetingLines(
        CodePoints(card.greeting), static_cast<size_t>(std::max(1.0, (W - 60) / (lineSize + 1))));
    if (!lines.empty()) {
        const double lineHeight = lineSize * 1.35;
        // Lines stack upward from 16 px above the bottom; the band reaches from 8 px above the
        // first line to 8 px above the bottom.
        const double top = H - 16 - lineHeight * static_cast<double>(lines.size());
        Shape band;
        band.Add(Rectangle(16, top - 8, W - 32, H - 16 - top + 16), Rgba{255, 255, 255, 170});
        for (size_t i = 0; i < lines.size(); ++i) {
            swf::AddText(band, font, lines[i], lineSize, Rgba{120, 20, 40, 255}, std::nullopt,
                         {W / 2, top + lineHeight * (static_cast<double>(i) + 0.5)});
        }
        words.push_back(movie.DefineShape(band));
    }

    // Depth 1 shows a photo; depth 2 the next one fading in over it; the theme above; the words
    // on top.
    const int frames = card.seconds * kMadeCardFps;
    // Each photo gets an equal slot; the cross-fade lasts at most 1 s and at most half a slot.
    const double slot = stage.seconds / static_cast<double>(std::max<size_t>(photos.size(), 1));
    const double fade = std::min(1.0, slot / 2);
    auto photoState = [&](size_t index, double age, double alpha) {
        const Placed& p = photos[index];
        // Filling the stage, slowly closing in and drifting to one side.
        const double zoom = photos.size() == 1
                                ? 1.04 + 0.04 * std::sin(2 * kPi * age / stage.seconds)
                                : 1 + 0.08 * age / (slot + fade);
        // Takes the larger ratio so the photo covers the stage; spare is half the horizontal
        // overflow, and the drift uses up to half of it, in a direction that alternates by index.
        const double s = std::max(W / p.width, H / p.height) * zoom;
        const double spare = (p.width * s - W) / 2;
        const double drift = (index % 2 ? 1 : -1) * spare * 0.5 *
                             (photos.size() == 1 ? std::sin(2 * kPi * age / stage.seconds)
                                                 : age / (slot + fade) - 0.5);
        return swf::ObjectState{
            p.shape, Matrix{s, 0, 0, s, W / 2 - p.width * s / 2 + drift, H / 2 - p.height * s / 2},
            Alpha(alpha)};
    };
    const std::vector<swf::Mp3Frame> sound = swf::SplitMp3(card.music);
    if (!sound.empty()) movie.SoundStreamHead(sound, kMadeCardFps);
    for (int frame = 0; frame < frames; ++frame) {
        const double t = frame / double(kMadeCardFps);
        std::map<uint16_t, swf::ObjectState> objects;
        if (!photos.empty()) {
            // Clamped so that rounding near the end stays on the last photo; u is the time into
            // the current slot.
            const size_t k = std::min(static_cast<size_t>(t / slot), photos.size() - 1);
            const double u = t - static_cast<double>(k) * slot;
            if (photos.size() == 1) {
                objects[1] = photoState(0, t, 1);
            } else {
                // Its age runs from fade, matching where the fade-in left it. Example: 3 photos in
                // 12 s give slot 4 and fade 1; at t = 4, photo 1 is at age 1, as at the end of its
                // fade.
                objects[1] = photoState(k, u + fade, 1);
                // In a slot's last `fade` seconds the next photo, wrapping to the first after the
                // last, fades in at depth 2. At t = 3.5 in that example it shows photo 1 at alpha
                // 0.5.
                if (u > slot - fade) {
                    const double into = u - (slot - fade);
                    objects[2] = photoState((k + 1) % photos.size(), into, into / fade);
                }
            }
        }
        for (size_t i = 0; i < theme.size(); ++i) {
            // Theme objects take depths 10 and up, below 1000; a hidden object's depth is left out
            // of this frame's map.
            if (auto state = theme[i](t)) objects[static_cast<uint16_t>(10 + i)] = *state;
        }
        for (size_t i = 0; i < words.size(); ++i) {
            // The words keep the same place every frame.
            objects[static_cast<uint16_t>(1000 + i)] = swf::ObjectState{words[i], Matrix{}, {}};
        }
        movie.Update(objects);
        // One sound block per frame, written after the frame's objects and before ShowFrame.
        if (!sound.empty())
            movie.SoundStreamBlock(card.music, sound, kMadeCardFps, static_cast<size_t>(frame));
        movie.ShowFrame();
    }
    return movie.Bytes();
}

// Keeps whole frames from the start until `seconds` have played, so the last kept frame may run
// slightly past it. Example: 1152 samples at 44100 Hz ≈ 26 ms per frame, so 5 s keeps 192 frames.
// Data that SplitMp3 finds no frames in gives an empty result.
std::vector<uint8_t> Mp3Within(const std::vector<uint8_t>& music, int seconds) {
    std::vector<uint8_t> kept;
    double played = 0;
    for (const swf::Mp3Frame& frame : swf::SplitMp3(music)) {
        if (played >= seconds) break;
        kept.insert(kept.end(), music.begin() + static_cast<std::ptrdiff_t>(frame.offset),
                    music.begin() + static_cast<std::ptrdiff_t>(frame.offset + frame.size));
        played += static_cast<double>(frame.samples) / frame.rate;
    }
    return kept;
}

}  // namespace velmora
