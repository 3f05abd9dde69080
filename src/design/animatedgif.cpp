#include "design/animatedgif.h"

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

// Browsers show a frame of less than 2 hundredths of a second for a tenth: never shorter.
constexpr int kShortestDelayCs = 2;

int Centiseconds(int64_t ms) {
    return static_cast<int>(std::llround(static_cast<double>(ms) / 10.0));
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return length;
}

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Two colours a viewer cannot tell apart: no channel differs by more than this. Pixels that
// changed less since they were last drawn are left as they are, which spares the frames the
// flicker of anti-aliased edges that a player draws a shade differently each time.
constexpr int kSameColour = 4;

uint8_t Differs(const uint8_t* a, const uint8_t* b) {
    return (std::abs(a[0] - b[0]) > kSameColour) | (std::abs(a[1] - b[1]) > kSameColour) |
           (std::abs(a[2] - b[2]) > kSameColour);
}

// What the GIF shows so far: each pixel as it was recorded when it was last drawn.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> drawn;
};

// Marks in `changed` (a byte a pixel) every pixel of `now` that differs from what the canvas
// shows, and gives the smallest rectangle holding them. Written without branches in the
// inner loop so the compiler can vectorize it: it runs over every pixel of every frame.
Rect MarkChanges(const Canvas& canvas, const CardFrame& now, std::vector<uint8_t>& changed) {
    int left = now.width, right = -1, top = now.height, bottom = -1;
    const size_t rowBytes = static_cast<size_t>(now.width) * 3;
    changed.resize(static_cast<size_t>(now.width) * static_cast<size_t>(now.height));
    for (int y = 0; y < now.height; ++y) {
        const uint8_t* a = canvas.drawn.data() + y * rowBytes;
        const uint8_t* b = now.rgb.data() + y * rowBytes;
        uint8_t* row = changed.data() + static_cast<size_t>(y) * now.width;
        uint8_t any = 0;
        for (int x = 0; x < now.width; ++x) {
            const uint8_t differs = Differs(a + x * 3, b + x * 3);
            row[x] = differs;
            any |= differs;
        }
        if (!any) continue;
        int first = 0;
        while (!row[first]) ++first;
        int last = now.width - 1;
        while (!row[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

int MapBits(int colours) {
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

// One palette for the whole picture: a colour that stays on the card keeps its entry from frame
// to frame, so what a moving part uncovers comes back exactly as it was.
struct Palette {
    std::vector<GifColorType> colours;  // 256 entries, `used` of them in use
    int used = 0;
    // The entry nearest to each colour, its channels cut to five bits.
    std::vector<uint8_t> nearest;

    uint8_t Index(const uint8_t* rgb) const {
        return nearest[static_cast<size_t>(rgb[0] >> 3) << 10 |
                       static_cast<size_t>(rgb[1] >> 3) << 5 | (rgb[2] >> 3)];
    }
};

// Pixels taken evenly from all the frames make the palette: about this many.
constexpr size_t kPaletteSample = 1u << 20;

std::optional<Palette> MakePalette(const std::vector<const CardFrame*>& frames, int colours) {
    const size_t pixels = frames.front()->rgb.size() / 3;
    const size_t total = pixels * frames.size();
    const size_t stride = std::max<size_t>(1, total / kPaletteSample);
    std::vector<GifByteType> red, green, blue;
    for (size_t at = 0; at < total; at += stride) {
        const uint8_t* rgb = frames[at / pixels]->rgb.data() + (at % pixels) * 3;
        red.push_back(rgb[0]);
        green.push_back(rgb[1]);
        blue.push_back(rgb[2]);
    }
    Palette palette;
    palette.colours.resize(256);
    palette.used = std::clamp(colours, 1, 256);
    std::vector<GifByteType> unused(red.size());
    // giflib's quantizer sorts through a static variable: one palette at a time.
    static std::mutex quantizing;
    const std::lock_guard lock(quantizing);
    if (GifQuantizeBuffer(static_cast<unsigned>(red.size()), 1, &palette.used, red.data(),
                          green.data(), blue.data(), unused.data(),
                          palette.colours.data()) == GIF_ERROR)
        return std::nullopt;
    palette.nearest.resize(1u << 15);
    for (size_t cell = 0; cell < palette.nearest.size(); ++cell) {
        const int r = static_cast<int>(cell >> 10) * 8 + 4;
        const int g = static_cast<int>(cell >> 5 & 31) * 8 + 4;
        const int b = static_cast<int>(cell & 31) * 8 + 4;
        int best = 0;
        int bestDistance = INT32_MAX;
        for (int i = 0; i < palette.used; ++i) {
            const GifColorType& c = palette.colours[static_cast<size_t>(i)];
            const int distance = (c.Red - r) * (c.Red - r) + (c.Green - g) * (c.Green - g) +
                                 (c.Blue - b) * (c.Blue - b);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        palette.nearest[cell] = static_cast<uint8_t>(best);
    }
    return palette;
}

// One image of the GIF: the rectangle of `now` that changed, its changed pixels in the
// palette's entries and the others transparent (all drawn for the first image, when `changed`
// is empty). The canvas takes what was drawn.
std::vector<GifByteType> MakeImage(const CardFrame& now, Canvas& canvas, const Palette& palette,
                                   const std::vector<uint8_t>& changed, Rect rect,
                                   int transparent) {
    std::vector<GifByteType> indexes(static_cast<size_t>(rect.width) * rect.height);
    for (int y = 0; y < rect.height; ++y) {
        const size_t pixel = static_cast<size_t>(rect.top + y) * now.width + rect.left;
        uint8_t* shown = canvas.drawn.data() + pixel * 3;
        const uint8_t* row = now.rgb.data() + pixel * 3;
        GifByteType* out = indexes.data() + static_cast<size_t>(y) * rect.width;
        for (int x = 0; x < rect.width; ++x) {
            if (!changed.empty() && !changed[pixel + x]) {
                out[x] = static_cast<GifByteType>(transparent);
                continue;
            }
            out[x] = palette.Index(row + x * 3);
            std::copy_n(row + x * 3, 3, shown + x * 3);
        }
    }
    return indexes;
}

bool WriteImage(GifFileType* gif, Rect rect, const std::vector<GifByteType>& indexes,
                int transparent, int delayCs) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCs;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
            GIF_ERROR ||
        EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, nullptr) ==
            GIF_ERROR)
        return false;
    for (int y = 0; y < rect.height; ++y) {
        if (EGifPutLine(
                gif, const_cast<GifByteType*>(indexes.data()) + static_cast<size_t>(y) * rect.width,
                rect.width) == GIF_ERROR)
            return false;
    }
    return true;
}

struct Encoded {
    std::string gif;    // empty when it failed, was stopped or passed the limit
    size_t images = 0;  // in the GIF
    bool tooBig = false;
};

// The GIF, given up once it passes `limit` bytes or when `stop` says so.
Encoded Encode(const std::vector<CardFrame>& frames, int64_t endMs, const GifSettings& settings,
               size_t limit = std::numeric_limits<size_t>::max(),
               const std::function<bool()>& stop = {}) {
    if (frames.empty()) return {};
    const int width = frames.front().width;
    const int height = frames.front().height;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return {};
    for (const CardFrame& frame : frames) {
        if (frame.width != width || frame.height != height || frame.rgb.size() != bytes) return {};
    }
    // Every keepEvery-th frame, or the first alone.
    std::vector<const CardFrame*> candidates;
    const size_t step =
        settings.firstFrameOnly ? frames.size() : std::max<size_t>(1, settings.keepEvery);
    for (size_t i = 0; i < frames.size(); i += step) candidates.push_back(&frames[i]);

    // One entry is kept for transparency: the images after the first draw only what changed.
    const std::optional<Palette> palette = MakePalette(candidates, settings.colors - 1);
    if (!palette) return {};
    const int transparent = palette->used;
    std::unique_ptr<ColorMapObject, MapFreer> map(
        GifMakeMapObject(1 << MapBits(palette->used + 1), palette->colours.data()));
    if (!map) return {};

    std::string out;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, AppendBytes, &error));
    if (!gif) return {};
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, map.get()) == GIF_ERROR) return {};
    if (candidates.size() > 1) {
        // Loops for ever.
        static const GifByteType kNetscape[] = "NETSCAPE2.0";
        static const GifByteType kLoop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 11, kNetscape) == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 3, kLoop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            return {};
    }

    // An image is written once the next one is made, when its delay is known.
    Canvas canvas{width, height, std::vector<uint8_t>(bytes)};
    const int64_t start = candidates.front()->atMs;
    std::optional<std::pair<Rect, std::vector<GifByteType>>> pending;
    int64_t pendingFrom = start;
    size_t written = 0;
    const auto writePending = [&](int64_t until, bool last) {
        // Rounded from the start, so the hundredths lost on one frame are made up on the next.
        const int delay = last && written == 0
                              ? 0
                              : std::max(kShortestDelayCs, Centiseconds(until - start) -
                                                               Centiseconds(pendingFrom - start));
        ++written;
        return WriteImage(gif.get(), pending->first, pending->second,
                          written == 1 ? NO_TRANSPARENT_COLOR : transparent, delay);
    };
    std::vector<uint8_t> changed;
    for (const CardFrame* frame : candidates) {
        const bool first = !pending;
        const Rect rect = first ? Rect{0, 0, width, height} : MarkChanges(canvas, *frame, changed);
        // Nothing a viewer would see changed: the image before stays up longer.
        if (rect.width == 0) continue;
        auto indexes = MakeImage(*frame, canvas, *palette, changed, rect, transparent);
        if (pending && !writePending(frame->atMs, false)) return {};
        // Bytes only ever grow: a picture already too big is given up without the rest.
        if (out.size() > limit) return {{}, 0, true};
        if (stop && stop()) return {};
        pending.emplace(rect, std::move(indexes));
        pendingFrom = frame->atMs;
    }
    if (!writePending(std::max(endMs, pendingFrom), true)) return {};
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) return {};
    if (out.size() > limit) return {{}, 0, true};
    return {std::move(out), written};
}

}  // namespace

RecordingPlan PlanRecording(double movieFrameRate, int movieFrames) {
    const double rate = movieFrameRate > 0 && std::isfinite(movieFrameRate)
                            ? std::min<double>(movieFrameRate, kMaxPictureFramesPerSecond)
                            : kMaxPictureFramesPerSecond;
    RecordingPlan plan;
    plan.intervalMs = static_cast<int>(std::ceil(1000.0 / rate));
    double lengthMs = kMaxRecordingMs;
    if (movieFrames > 1 && movieFrameRate > 0 && std::isfinite(movieFrameRate))
        lengthMs = std::min<double>(lengthMs, 1000.0 * movieFrames / movieFrameRate);
    plan.durationMs = std::max(plan.intervalMs, static_cast<int>(std::lround(lengthMs)));
    return plan;
}

std::string EncodeAnimatedGif(const std::vector<CardFrame>& frames, int64_t endMs,
                              const GifSettings& settings) {
    return Encode(frames, endMs, settings).gif;
}

size_t PictureBudget(int64_t lengthMs) {
    constexpr size_t kPerSecond = 96 * 1024, kLeast = 256 * 1024;
    const size_t budget = static_cast<size_t>(std::max<int64_t>(lengthMs, 0)) * kPerSecond / 1000;
    return std::clamp(budget, kLeast, kPictureSizeLimit);
}

std::span<const GifSettings> PictureLadder() {
    // Fewer frames first (a card keeps moving at a lower rate), then smaller palettes.
    static const GifSettings kLadder[] = {
        {256, 1, false}, {256, 2, false}, {128, 2, false}, {128, 3, false},
        {64, 4, false},  {32, 6, false},  {256, 1, true},  {64, 1, true},
    };
    return kLadder;
}

std::optional<std::array<uint8_t, 3>> FrameColour(const CardFrame& frame) {
    if (frame.rgb.size() < 3) return std::nullopt;
    const uint8_t* first = frame.rgb.data();
    for (size_t i = 3; i + 2 < frame.rgb.size(); i += 3) {
        if (!std::equal(first, first + 3, frame.rgb.data() + i)) return std::nullopt;
    }
    return std::array<uint8_t, 3>{first[0], first[1], first[2]};
}

bool FramesAreOneColour(const std::vector<CardFrame>& frames) {
    if (frames.empty() || frames.front().rgb.size() < 3) return true;
    const auto colour = FrameColour(frames.front());
    // A frame without pixels shows no other colour.
    return colour && std::all_of(std::next(frames.begin()), frames.end(), [&](const CardFrame& f) {
               return f.rgb.size() < 3 || FrameColour(f) == colour;
           });
}

CardPicture EncodeCardPicture(const std::vector<CardFrame>& frames, int64_t endMs, size_t limit) {
    // The rungs are tried two at a time where there are two cores: the first rung that fits
    // is the answer, so a rung below one known to fit is dropped, and a rung is cut short once
    // it passes the limit.
    const std::span<const GifSettings> ladder = PictureLadder();
    enum class Outcome { Untried, TooBig, Fits, Failed };
    std::vector<Outcome> outcomes(ladder.size(), Outcome::Untried);
    std::vector<Encoded> pictures(ladder.size());
    std::atomic<size_t> next{0};
    std::atomic<size_t> firstFit{ladder.size()};
    const auto work = [&] {
        for (size_t rung = next++; rung < ladder.size(); rung = next++) {
            const auto fitsBefore = [&firstFit, rung] { return firstFit.load() < rung; };
            if (fitsBefore()) return;
            Encoded picture = Encode(frames, endMs, ladder[rung], limit, fitsBefore);
            if (picture.gif.empty()) {
                // Stopped for a rung before it that fits counts as too big: it is never the answer.
                outcomes[rung] = picture.tooBig || fitsBefore() ? Outcome::TooBig : Outcome::Failed;
                continue;
            }
            outcomes[rung] = Outcome::Fits;
            pictures[rung] = std::move(picture);
            size_t known = firstFit.load();
            while (rung < known && !firstFit.compare_exchange_weak(known, rung)) {
            }
        }
    };
    std::thread helper;
    if (std::thread::hardware_concurrency() > 1) {
        try {
            helper = std::thread(work);
        } catch (const std::system_error&) {
            // No second thread to be had: one does all the rungs.
        }
    }
    work();
    if (helper.joinable()) helper.join();
    for (size_t rung = 0; rung < ladder.size(); ++rung) {
        if (outcomes[rung] == Outcome::Fits)
            return {std::move(pictures[rung].gif), ladder[rung], pictures[rung].images};
        if (outcomes[rung] != Outcome::TooBig) return {};
    }
    return {};
}

}  // namespace velmora
