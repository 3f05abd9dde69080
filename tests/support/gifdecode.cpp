#include "support/gifdecode.h"

#include <gif_lib.h>

#include <cstring>

namespace velmora::test {
namespace {

struct Source {
    std::string_view bytes;
    size_t at = 0;
};

int Read(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    const size_t count = std::min(static_cast<size_t>(length), source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

// The NETSCAPE2.0 block, which makes a GIF loop.
bool HasLoopBlock(const ExtensionBlock* blocks, int count) {
    for (int e = 0; e < count; ++e) {
        if (blocks[e].Function == APPLICATION_EXT_FUNC_CODE && blocks[e].ByteCount == 11 &&
            std::memcmp(blocks[e].Bytes, "NETSCAPE2.0", 11) == 0)
            return true;
    }
    return false;
}

}  // namespace

DecodedGif DecodeGif(std::string_view bytes) {
    DecodedGif result;
    Source source{bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, Read, &error);
    if (!gif) return result;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    std::vector<uint8_t> canvas(static_cast<size_t>(result.width) * result.height * 3);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        result.loops |= HasLoopBlock(image.ExtensionBlocks, image.ExtensionBlockCount);
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (!map) break;
        const GifImageDesc& desc = image.ImageDesc;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[y * desc.Width + x];
                if (index == control.TransparentColor || index >= map->ColorCount) continue;
                const size_t at =
                    (static_cast<size_t>(desc.Top + y) * result.width + desc.Left + x) * 3;
                if (at + 2 >= canvas.size()) continue;
                canvas[at] = map->Colors[index].Red;
                canvas[at + 1] = map->Colors[index].Green;
                canvas[at + 2] = map->Colors[index].Blue;
            }
        }
        result.frames.push_back(canvas);
        result.delaysCs.push_back(control.DelayTime);
    }
    // Some writers put the loop block after the screen, before any image.
    result.loops |= HasLoopBlock(gif->ExtensionBlocks, gif->ExtensionBlockCount);
    result.ok = !result.frames.empty();
    DGifCloseFile(gif, &error);
    return result;
}

size_t ChangingFrames(const DecodedGif& gif) {
    size_t changing = 0;
    for (size_t i = 1; i < gif.frames.size(); ++i) changing += gif.frames[i] != gif.frames[i - 1];
    return changing;
}

CardFrame CardLikeFrame(int x, int64_t atMs, int speckle, int width, int height) {
    CardFrame frame;
    frame.width = width;
    frame.height = height;
    frame.atMs = atMs;
    frame.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            uint8_t* p = frame.rgb.data() + (static_cast<size_t>(py) * width + px) * 3;
            const bool square = px >= x && px < x + 20 && py >= 30 && py < 50;
            p[0] = square ? 200 : static_cast<uint8_t>(250 - py / 2);
            p[1] = square ? 20 : static_cast<uint8_t>(230 - px / 4);
            p[2] = square ? 40 : static_cast<uint8_t>(200 + (px + py) % 3 * speckle);
        }
    }
    return frame;
}

}  // namespace velmora::test
