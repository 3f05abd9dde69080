#include "design/animatedgif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {
namespace {

// Browsers show a frame of less than 2 hundredths of a second for a tenth: never shorter.
constexpr int kShortestDelayCs = 2;

// A frame of the GIF: which recorded frame, and how long it shows.
struct Shown {
    const CardFrame* frame;
    int64_t fromMs;
    int64_t untilMs;
};

// The frames that go into the GIF: every keepEvery-th, without those equal to the one shown
// before them, each shown until the next.
std::vector<Shown> FramesToShow(const std::vector<CardFrame>& frames, int64_t endMs,
                                const GifSettings& settings) {
    std::vector<Shown> shown;
    const size_t step =
        settings.firstFrameOnly ? frames.size() : std::max<size_t>(1, settings.keepEvery);
    for (size_t i = 0; i < frames.size(); i += step) {
        const CardFrame& frame = frames[i];
        if (!shown.empty() && shown.back().frame->rgb == frame.rgb) continue;
        if (!shown.empty()) shown.back().untilMs = frame.atMs;
        shown.push_back({&frame, frame.atMs, endMs});
    }
    if (!shown.empty()) shown.back().untilMs = std::max(shown.back().untilMs, shown.back().fromMs);
    return shown;
}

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

// The smallest rectangle holding every pixel that differs between two frames of one size.
Rect ChangedRect(const CardFrame& before, const CardFrame& now) {
    int left = now.width, right = -1, top = now.height, bottom = -1;
    const size_t rowBytes = static_cast<size_t>(now.width) * 3;
    for (int y = 0; y < now.height; ++y) {
        const uint8_t* a = before.rgb.data() + y * rowBytes;
        const uint8_t* b = now.rgb.data() + y * rowBytes;
        if (std::equal(a, a + rowBytes, b)) continue;
        top = std::min(top, y);
        bottom = y;
        for (int x = 0; x < now.width; ++x) {
            if (a[x * 3] != b[x * 3] || a[x * 3 + 1] != b[x * 3 + 1] ||
                a[x * 3 + 2] != b[x * 3 + 2]) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

int MapBits(int colours) {
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

// One image of the GIF: the rectangle of `now`, quantized to at most `colours` colours; where
// `before` is given, the pixels it shares with `now` are transparent.
bool PutImage(GifFileType* gif, const CardFrame& now, const CardFrame* before, Rect rect,
              int colours, int delayCs) {
    const size_t count = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height);
    std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
    const size_t rowBytes = static_cast<size_t>(now.width) * 3;
    for (int y = 0; y < rect.height; ++y) {
        const uint8_t* row = now.rgb.data() + (rect.top + y) * rowBytes + rect.left * 3;
        for (int x = 0; x < rect.width; ++x) {
            const size_t i = static_cast<size_t>(y) * rect.width + x;
            red[i] = row[x * 3];
            green[i] = row[x * 3 + 1];
            blue[i] = row[x * 3 + 2];
        }
    }
    // One entry is kept for transparency when the image lies over an earlier one.
    int used = std::clamp(colours - (before ? 1 : 0), 1, 256);
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                          &used, red.data(), green.data(), blue.data(), indexes.data(),
                          palette.data()) == GIF_ERROR)
        return false;
    int transparent = NO_TRANSPARENT_COLOR;
    if (before) {
        transparent = used;
        for (int y = 0; y < rect.height; ++y) {
            const size_t offset = (rect.top + y) * rowBytes + rect.left * 3;
            const uint8_t* a = before->rgb.data() + offset;
            const uint8_t* b = now.rgb.data() + offset;
            for (int x = 0; x < rect.width; ++x) {
                if (a[x * 3] == b[x * 3] && a[x * 3 + 1] == b[x * 3 + 1] &&
                    a[x * 3 + 2] == b[x * 3 + 2])
                    indexes[static_cast<size_t>(y) * rect.width + x] =
                        static_cast<GifByteType>(transparent);
            }
        }
    }
    const int entries = used + (before ? 1 : 0);
    std::unique_ptr<ColorMapObject, MapFreer> map(
        GifMakeMapObject(1 << MapBits(entries), palette.data()));
    if (!map) return false;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayCs;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR)
        return false;
    if (EGifPutImageDesc(gif, rect.left, rect.top, rect.width, rect.height, false, map.get()) ==
        GIF_ERROR)
        return false;
    for (int y = 0; y < rect.height; ++y) {
        if (EGifPutLine(gif, indexes.data() + static_cast<size_t>(y) * rect.width, rect.width) ==
            GIF_ERROR)
            return false;
    }
    return true;
}

// The GIF and how many images it holds.
std::pair<std::string, size_t> Encode(const std::vector<CardFrame>& frames, int64_t endMs,
                                      const GifSettings& settings) {
    if (frames.empty()) return {};
    const int width = frames.front().width;
    const int height = frames.front().height;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return {};
    for (const CardFrame& frame : frames) {
        if (frame.width != width || frame.height != height || frame.rgb.size() != bytes) return {};
    }
    const std::vector<Shown> shown = FramesToShow(frames, endMs, settings);

    std::string out;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, AppendBytes, &error));
    if (!gif) return {};
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR) return {};
    if (shown.size() > 1) {
        // Loops for ever.
        static const GifByteType kNetscape[] = "NETSCAPE2.0";
        static const GifByteType kLoop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 11, kNetscape) == GIF_ERROR ||
            EGifPutExtensionBlock(gif.get(), 3, kLoop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            return {};
    }
    const int64_t start = shown.front().fromMs;
    for (size_t i = 0; i < shown.size(); ++i) {
        // Rounded from the start, so the hundredths lost on one frame are made up on the next.
        const int delay = shown.size() == 1 ? 0
                                            : std::max(kShortestDelayCs,
                                                       Centiseconds(shown[i].untilMs - start) -
                                                           Centiseconds(shown[i].fromMs - start));
        const CardFrame* before = i == 0 ? nullptr : shown[i - 1].frame;
        const Rect rect =
            before ? ChangedRect(*before, *shown[i].frame) : Rect{0, 0, width, height};
        if (!PutImage(gif.get(), *shown[i].frame, before, rect, settings.colors, delay)) return {};
    }
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) return {};
    return {std::move(out), shown.size()};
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
    return Encode(frames, endMs, settings).first;
}

CardPicture EncodeCardPicture(const std::vector<CardFrame>& frames, int64_t endMs, size_t limit) {
    // Fewer frames first (a card keeps moving at a lower rate), then smaller palettes.
    static const GifSettings kLadder[] = {
        {256, 1, false}, {256, 2, false}, {128, 2, false}, {128, 3, false},
        {64, 4, false},  {32, 6, false},  {256, 1, true},  {64, 1, true},
    };
    for (const GifSettings& settings : kLadder) {
        auto [gif, count] = Encode(frames, endMs, settings);
        if (gif.empty()) return {};
        if (gif.size() <= limit) return {std::move(gif), settings, count};
    }
    return {};
}

}  // namespace velmora
