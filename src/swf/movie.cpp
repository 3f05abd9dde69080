/*
 * Writes SWF movies: timelines collect tags into a byte buffer, definitions take character ids
 * from one counter, and Bytes wraps the collected tags in the file header. Timeline builds
 * placement, removal, sound and action tags and keeps a map of what is shown at each depth, so
 * Update can emit only the changes between frames. Sprite wraps its own tags as a definition.
 * Movie::Bytes puts FileAttributes ahead of every collected tag and an End tag after them, and may
 * zlib-compress everything after the first eight bytes.
 */
#include "swf/movie.h"

#include <zlib.h>

#include <stdexcept>

namespace velmora::swf {

namespace {

bool TakesLongHeader(uint16_t code) {
    // Definitions of shapes, sounds and bitmaps, and sound blocks, take the long header
    // whatever their length, as players expect them to.
    switch (code) {
        case tag::kDefineShape3:
        case tag::kDefineSound:
        case tag::kDefineBitsJpeg2:
        case tag::kDefineBitsJpeg3:
        case tag::kDefineBitsLossless2:
        case tag::kSoundStreamBlock:
            return true;
        default:
            return false;
    }
}

void AppendTag(std::vector<uint8_t>& out, uint16_t code, std::span<const uint8_t> body) {
    if (code > 0x3FF) throw std::invalid_argument("no such tag code");
    BitWriter header;
    // A short header packs the code above a six-bit length: code 12 with 5 body bytes gives 12 <<
    // 6 | 5, which is 0x0305. A length of 63 or more, or a tag that always takes the long form,
    // writes 0x3F in those bits and the real length in the next four bytes.
    if (body.size() < 0x3F && !TakesLongHeader(code)) {
        header.U16(static_cast<uint16_t>(code << 6 | body.size()));
    } else {
        if (body.size() > 0x7FFFFFFF) throw std::invalid_argument("a tag too long");
        header.U16(static_cast<uint16_t>(code << 6 | 0x3F));
        header.U32(static_cast<uint32_t>(body.size()));
    }
    const auto& bytes = header.bytes();
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.insert(out.end(), body.begin(), body.end());
}

uint16_t CountFrame(uint16_t frames) {
    // The frame count is stored in 16 bits, so counting one more frame past 0xFFFF throws.
    if (frames == 0xFFFF) throw std::invalid_argument("too many frames");
    return static_cast<uint16_t>(frames + 1);
}

}  // namespace

void Timeline::Tag(uint16_t code, std::span<const uint8_t> body) { AppendTag(m_tags, code, body); }

void Timeline::Place(const Placement& p) {
    // PlaceObject3 is used only when a blend mode or bitmap caching needs its second flags byte.
    // Otherwise PlaceObject2 carries the rest.
    const bool three = p.blendMode || p.cacheAsBitmap;
    BitWriter out;
    // Each flag marks a field written below, and the fields follow in a fixed order. Adding a
    // field means adding both its flag and its write in that order.
    out.U8(static_cast<uint8_t>((p.clipDepth ? 0x40 : 0) | (p.name ? 0x20 : 0) |
                                (p.ratio ? 0x10 : 0) | (p.cxform ? 0x08 : 0) |
                                (p.matrix ? 0x04 : 0) | (p.character ? 0x02 : 0) |
                                (p.move ? 0x01 : 0)));
    if (three) {
        out.U8(static_cast<uint8_t>((p.cacheAsBitmap ? 0x04 : 0) | (p.blendMode ? 0x02 : 0)));
    }
    out.U16(p.depth);
    if (p.character) out.U16(*p.character);
    if (p.matrix) WriteMatrix(out, *p.matrix);
    if (p.cxform) WriteCxForm(out, *p.cxform);
    if (p.ratio) out.U16(*p.ratio);
    if (p.name) out.String(*p.name);
    if (p.clipDepth) out.U16(*p.clipDepth);
    if (p.blendMode) out.U8(*p.blendMode);
    if (p.cacheAsBitmap) out.U8(1);
    Tag(three ? tag::kPlaceObject3 : tag::kPlaceObject2, out.bytes());
}

void Timeline::Remove(uint16_t depth) {
    BitWriter out;
    out.U16(depth);
    Tag(tag::kRemoveObject2, out.bytes());
    // Without this, Update would still see the old object at that depth and would not place a new
    // one there as new.
    m_shown.erase(depth);
}

void Timeline::StartSound(uint16_t sound) {
    BitWriter out;
    out.U16(sound);
    out.U8(0b00010000);  // no second copy while one plays
    Tag(tag::kStartSound, out.bytes());
}

void Timeline::DoAction(std::span<const uint8_t> code) { Tag(tag::kDoAction, code); }

void Timeline::GotoAndPlay(uint16_t frame) {
    BitWriter out;
    out.U8(0x81);  // go to frame
    // The go-to action carries a two-byte frame number, hence its length 2. The trailing zero ends
    // the action list.
    out.U16(2);
    out.U16(frame);
    out.U8(0x06);  // play
    out.U8(0x00);
    Tag(tag::kDoAction, out.bytes());
}

namespace {

// A stream's rate and channels, checked to be one a SWF sound can have.
uint8_t StreamFormat(std::span<const Mp3Frame> frames) {
    if (frames.empty()) throw std::invalid_argument("an MP3 stream without frames");
    const std::optional<uint8_t> rate = SoundRateCode(frames.front().rate);
    if (!rate) {
        throw std::invalid_argument("an MP3 stream at " + std::to_string(frames.front().rate) +
                                    " Hz; a movie plays 11025, 22050 or 44100 Hz");
    }
    // Bits 3 and 2 take the rate code, bit 1 marks 16-bit samples, and bit 0 marks stereo.
    return static_cast<uint8_t>(*rate << 2 | 1 << 1 | (frames.front().stereo ? 1 : 0));
}

// Frames a second as the header stores them (8.8 fixed point).
uint64_t StoredRate(double fps) {
    const int32_t stored = Fixed8(fps);
    if (stored <= 0 || stored > 0xFFFF) throw std::invalid_argument("a frame rate out of range");
    return static_cast<uint64_t>(stored);
}

}  // namespace

void Timeline::SoundStreamHead(std::span<const Mp3Frame> frames, double fps) {
    const uint8_t format = StreamFormat(frames);
    const uint64_t rate = static_cast<uint64_t>(frames.front().rate);
    BitWriter out;
    out.U8(format);
    out.U8(static_cast<uint8_t>(2 << 4 | format));  // MP3
    // This is the average number of samples per frame, rate * 256 / stored rate rounded to
    // nearest. For 44100 Hz at 12 fps: (11289600 + 1536) / 3072 = 3675.
    out.U16(static_cast<uint16_t>((rate * 256 + StoredRate(fps) / 2) / StoredRate(fps)));
    out.S16(0);  // latency seek
    Tag(tag::kSoundStreamHead2, out.bytes());
}

void Timeline::SoundStreamBlock(std::span<const uint8_t> stream, std::span<const Mp3Frame> frames,
                                double fps, size_t frame) {
    // Called only for its checks: an empty stream or an unplayable rate throws before any block is
    // written.
    StreamFormat(frames);
    // MP3 frame j starts at sample j * n; SWF frame k at sample k * rate / fps. A block holds the
    // MP3 frames that start during its SWF frame.
    const uint64_t n = static_cast<uint64_t>(frames.front().samples);
    const uint64_t perFrame = static_cast<uint64_t>(frames.front().rate) * 256;
    const uint64_t stored = StoredRate(fps);
    // first(k) is the ceiling of k * rate / (fps * n), the first MP3 frame starting at or after
    // SWF frame k. At 44100 Hz, 1152 samples and 12 fps, first(1) is 4 and first(2) is 7, so SWF
    // frame 0 gets MP3 frames 0 to 3 and frame 1 gets 4 to 6.
    const auto first = [&](uint64_t k) { return (k * perFrame + n * stored - 1) / (n * stored); };
    const size_t begin = std::min<uint64_t>(first(frame), frames.size());
    const size_t end = std::min<uint64_t>(first(frame + 1), frames.size());
    // Past the last MP3 frame both ends clamp to the frame count, so frames without sound get no
    // tag.
    if (begin == end) return;
    BitWriter out;
    // The sample count covers every MP3 frame in the block, so four frames of 1152 give 4608.
    out.U16(static_cast<uint16_t>((end - begin) * n));
    out.S16(0);  // every block starts on an MP3 frame: nothing to skip
    for (size_t j = begin; j < end; ++j) {
        if (frames[j].offset + frames[j].size > stream.size()) {
            throw std::invalid_argument("an MP3 frame past the stream's end");
        }
        out.Bytes(stream.subspan(frames[j].offset, frames[j].size));
    }
    Tag(tag::kSoundStreamBlock, out.bytes());
}

void Timeline::ShowFrame() {
    Tag(tag::kShowFrame, {});
    m_frames = CountFrame(m_frames);
}

void Timeline::Update(const std::map<uint16_t, ObjectState>& objects) {
    auto now = objects.begin();
    auto before = m_shown.begin();
    // Both maps are ordered by depth, so the loop merges them like sorted lists. A depth only in
    // the old map is removed, one only in the new map is placed, and one in both is compared.
    while (now != objects.end() || before != m_shown.end()) {
        if (now == objects.end() || (before != m_shown.end() && before->first < now->first)) {
            const uint16_t depth = before->first;
            // The iterator advances before Remove, which erases that entry from m_shown and would
            // otherwise leave `before` dangling.
            ++before;
            Remove(depth);  // erases the entry `before` just left
            continue;
        }
        const ObjectState& state = now->second;
        Placement p;
        p.depth = now->first;
        if (before == m_shown.end() || now->first < before->first) {
            p.character = state.character;
            p.matrix = state.matrix;
            // A new object carries its colour transform only when the transform changes anything.
            if (!state.cxform.Identity()) p.cxform = state.cxform;
            Place(p);
        } else {
            const ObjectState& old = before->second;
            p.move = true;
            // A different character at the same depth replaces the object under the move flag,
            // with every field sent again.
            if (old.character != state.character) {
                p.character = state.character;
                p.matrix = state.matrix;
                p.cxform = state.cxform;
                Place(p);
            } else if (old.matrix.Key() != state.matrix.Key() ||
                       old.cxform.Key() != state.cxform.Key()) {
                // Only the parts whose keys differ are sent. An unchanged object writes no tag at
                // all.
                if (old.matrix.Key() != state.matrix.Key()) p.matrix = state.matrix;
                if (old.cxform.Key() != state.cxform.Key()) p.cxform = state.cxform;
                Place(p);
            }
            ++before;
        }
        m_shown[now->first] = state;
        ++now;
    }
}

std::vector<uint8_t> Sprite::Body(uint16_t id) const {
    BitWriter out;
    out.U16(id);
    // A sprite's header holds its id and frame count, and its tags end with their own End tag,
    // separate from the movie's.
    out.U16(frames());
    out.Bytes(m_tags);
    std::vector<uint8_t> body = out.Take();
    AppendTag(body, tag::kEnd, {});
    return body;
}

Movie::Movie(double width, double height, double fps, Rgba background, uint8_t version)
    : m_stage{0, Twips(width), 0, Twips(height)}, m_fps(fps), m_version(version) {
    // Called only so that an unstorable frame rate is rejected when the movie is made, not when it
    // is written.
    StoredRate(fps);
    const uint8_t rgb[] = {background.r, background.g, background.b};
    // The background colour becomes the first collected tag.
    Tag(tag::kSetBackgroundColor, rgb);
}

uint16_t Movie::NextId() {
    // The id 0xFFFF is never handed out; asking for it throws instead of wrapping the counter.
    if (m_nextId == 0xFFFF) throw std::invalid_argument("too many characters");
    return m_nextId++;
}

uint16_t Movie::DefineShape(const Shape& shape) {
    const uint16_t id = NextId();
    Tag(tag::kDefineShape3, shape.Body(id));
    return id;
}

uint16_t Movie::DefineSprite(const Sprite& sprite) {
    const uint16_t id = NextId();
    Tag(tag::kDefineSprite, sprite.Body(id));
    return id;
}

uint16_t Movie::DefineBitsLossless2(int width, int height, std::span<const uint8_t> rgba) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        throw std::invalid_argument("a bitmap's size does not match its pixels");
    }
    // Stored as premultiplied ARGB.
    std::vector<uint8_t> argb(rgba.size());
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        argb[i] = static_cast<uint8_t>(a);
        for (size_t c = 0; c < 3; ++c) {
            // Premultiplied with rounding: red 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
            argb[i + 1 + c] = static_cast<uint8_t>((rgba[i + c] * a + 127) / 255);
        }
    }
    const uint16_t id = NextId();
    BitWriter out;
    out.U16(id);
    out.U8(5);  // 32-bit pixels
    out.U16(static_cast<uint16_t>(width));
    out.U16(static_cast<uint16_t>(height));
    out.Bytes(Deflate(argb));
    Tag(tag::kDefineBitsLossless2, out.bytes());
    return id;
}

namespace {

void CheckJpeg(std::span<const uint8_t> jpeg) {
    // Needs four bytes at least, starting with the JPEG start-of-image marker FF D8.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        throw std::invalid_argument("not a JPEG file");
    }
}

}  // namespace

uint16_t Movie::DefineBitsJpeg2(std::span<const uint8_t> jpeg) {
    CheckJpeg(jpeg);
    const uint16_t id = NextId();
    BitWriter out;
    out.U16(id);
    out.Bytes(jpeg);
    Tag(tag::kDefineBitsJpeg2, out.bytes());
    return id;
}

uint16_t Movie::DefineBitsJpeg3(std::span<const uint8_t> jpeg, std::span<const uint8_t> alpha) {
    CheckJpeg(jpeg);
    const uint16_t id = NextId();
    BitWriter out;
    out.U16(id);
    // The JPEG's length comes first, so a reader can find where the compressed alpha bytes begin.
    out.U32(static_cast<uint32_t>(jpeg.size()));
    out.Bytes(jpeg);
    out.Bytes(Deflate(alpha));
    Tag(tag::kDefineBitsJpeg3, out.bytes());
    return id;
}

uint16_t Movie::DefineSoundAdpcm(std::span<const int16_t> samples, int rate) {
    const std::optional<uint8_t> code = SoundRateCode(rate);
    if (!code) throw std::invalid_argument("a sound rate a movie cannot play");
    if (samples.empty()) throw std::invalid_argument("a sound without samples");
    const uint16_t id = NextId();
    BitWriter out;
    out.U16(id);
    out.U8(static_cast<uint8_t>(1 << 4 | *code << 2 | 1 << 1));  // ADPCM, 16 bits, mono
    out.U32(static_cast<uint32_t>(samples.size()));
    out.Bytes(EncodeAdpcm(samples));
    Tag(tag::kDefineSound, out.bytes());
    return id;
}

void Movie::DoAbc(std::span<const uint8_t> abc, std::string_view documentClass) {
    if (documentClass.empty()) throw std::invalid_argument("a document class without a name");
    if (m_version < 9) throw std::invalid_argument("ActionScript 3 in a movie before version 9");
    BitWriter code;
    code.U32(1);      // lazily initialised: its scripts run when the class is first needed
    code.String("");  // no name
    code.Bytes(abc);
    Tag(tag::kDoAbc, code.bytes());
    BitWriter symbols;
    symbols.U16(1);
    symbols.U16(0);  // character 0: the movie itself
    symbols.String(documentClass);
    Tag(tag::kSymbolClass, symbols.bytes());
    // Remembered so that Bytes sets the ActionScript 3 flag in FileAttributes.
    m_actionScript3 = true;
}

std::vector<uint8_t> Movie::Bytes(bool compress) const {
    BitWriter body;
    WriteRect(body, m_stage);
    // The frame rate goes in as 8.8 fixed point, and the frame count is the one kept by ShowFrame.
    body.U16(static_cast<uint16_t>(StoredRate(m_fps)));
    body.U16(frames());
    std::vector<uint8_t> rest = body.Take();
    // First of the tags, as players look for it; only whether the movie is ActionScript 3 is
    // known by now.
    BitWriter attributes;
    attributes.U32(m_actionScript3 ? 0x08 : 0);
    AppendTag(rest, tag::kFileAttributes, attributes.bytes());
    rest.insert(rest.end(), m_tags.begin(), m_tags.end());
    AppendTag(rest, tag::kEnd, {});
    // The stored length is the uncompressed size plus the eight bytes of signature, version and
    // this length field, even when the rest is compressed.
    const uint64_t length = 8 + rest.size();
    if (length > 0xFFFFFFFF) throw std::invalid_argument("a movie too long");
    BitWriter out;
    out.Bytes(std::string_view(compress ? "CWS" : "FWS"));
    out.U8(m_version);
    out.U32(static_cast<uint32_t>(length));
    out.Bytes(compress ? Deflate(rest) : rest);
    return out.Take();
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> data) {
    // compressBound gives the largest size compress2 can produce, so the buffer never runs short.
    // The vector is cut back to the real size afterwards.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) {
        throw std::runtime_error("zlib could not compress");
    }
    out.resize(size);
    return out;
}

}  // namespace velmora::swf
