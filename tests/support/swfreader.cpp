/*
 * Parses SWF bytes without using the program's writer, so tests can check what the writer
 * produced. BitReader walks a byte span with a bit cursor, most significant bit first, and its
 * byte-sized reads first move to the next byte boundary. The record readers (rectangle, matrix,
 * colour transform) build on BitReader and realign at both ends. ReadMovie checks the header,
 * inflates a CWS body, then reads the stage, rate, frame count and tags. ReadShape3 and ReadPlace
 * decode single tag bodies, and every failed check throws.
 */
#include "support/swfreader.h"

#include <zlib.h>

#include <stdexcept>

namespace velmora::test::swfread {

// Reads bits high bit first, across byte boundaries, moving m_bit one step per bit. A throw
// partway through leaves the cursor moved. UB(0) returns 0 and reads nothing. Example: over byte
// 0xA0, UB(3) reads 101 = 5.
uint32_t BitReader::UB(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i, ++m_bit) {
        if (m_bit / 8 >= m_bytes.size()) throw std::runtime_error("bit field past the end");
        value = (value << 1) | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1u);
    }
    return value;
}

int32_t BitReader::SB(int bits) {
    // A zero-width field is 0. Without this, the shift by bits - 1 below would be by -1.
    if (bits == 0) return 0;
    const uint32_t raw = UB(bits);
    const bool negative = (raw >> (bits - 1)) & 1u;
    // Two's-complement sign extension: with bits 3, raw 110 = 6 has its top bit set, so the result
    // is 6 - 8 = -2.
    return negative ? static_cast<int32_t>(static_cast<int64_t>(raw) - (int64_t{1} << bits))
                    : static_cast<int32_t>(raw);
}

uint8_t BitReader::U8() {
    Align();
    return static_cast<uint8_t>(UB(8));
}

// Low byte first. Each U8 aligns, so a U16 read after a partial bit field starts on the next byte.
uint16_t BitReader::U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
}

uint32_t BitReader::U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
}

std::vector<uint8_t> BitReader::Bytes(size_t count) {
    Align();
    // Checks before moving the cursor, so a body shorter than its stated count throws instead of
    // reading past the span.
    if (m_bit / 8 + count > m_bytes.size()) throw std::runtime_error("bytes past the end");
    std::vector<uint8_t> out(m_bytes.begin() + static_cast<long>(m_bit / 8),
                             m_bytes.begin() + static_cast<long>(m_bit / 8 + count));
    m_bit += count * 8;
    return out;
}

std::string BitReader::String() {
    std::string out;
    // Consumes the terminating zero without keeping it. Running out of bytes before a zero throws
    // from U8.
    for (uint8_t c = U8(); c != 0; c = U8()) out += static_cast<char>(c);
    return out;
}

std::vector<uint8_t> BitReader::Rest() {
    Align();
    // Takes every byte from the aligned cursor to the end, leaving the reader at its end.
    return Bytes(m_bytes.size() - m_bit / 8);
}

std::vector<uint8_t> Inflate(std::span<const uint8_t> data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib");
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    std::vector<uint8_t> out;
    int status = Z_OK;
    // Inflates in 64 KiB chunks and appends whatever each call produced, until zlib returns
    // anything other than Z_OK.
    while (status == Z_OK) {
        uint8_t chunk[65536];
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    // Accepts only a stream that reached its end and used every input byte. Trailing input, a
    // truncated stream or a zlib error all end here as a throw.
    const bool whole = status == Z_STREAM_END && z.avail_in == 0;
    // Runs before the possible throw, so zlib's state is released on both paths.
    inflateEnd(&z);
    if (!whole) throw std::runtime_error("not a whole zlib stream");
    return out;
}

swf::Rect ReadRect(BitReader& in) {
    in.Align();
    // A five-bit width comes first, then four signed fields of that width: xmin, xmax, ymin, ymax.
    // A width of 0 gives all zeros.
    const int bits = static_cast<int>(in.UB(5));
    swf::Rect r;
    r.xmin = in.SB(bits);
    r.xmax = in.SB(bits);
    r.ymin = in.SB(bits);
    r.ymax = in.SB(bits);
    in.Align();
    return r;
}

std::array<int32_t, 6> ReadMatrix(BitReader& in) {
    in.Align();
    // Starts from the identity in 16.16 fixed point, where 65536 is 1.0, with zero translation.
    // Scale fills slots 0 and 3 and rotate fills slots 1 and 2, each only when its flag bit is
    // set. Translation always has its own five-bit width, which may be 0.
    std::array<int32_t, 6> m{65536, 0, 0, 65536, 0, 0};
    if (in.UB(1)) {
        const int bits = static_cast<int>(in.UB(5));
        m[0] = in.SB(bits);
        m[3] = in.SB(bits);
    }
    if (in.UB(1)) {
        const int bits = static_cast<int>(in.UB(5));
        m[1] = in.SB(bits);
        m[2] = in.SB(bits);
    }
    const int bits = static_cast<int>(in.UB(5));
    m[4] = in.SB(bits);
    m[5] = in.SB(bits);
    in.Align();
    return m;
}

std::array<int32_t, 8> ReadCxForm(BitReader& in, bool alpha) {
    in.Align();
    std::array<int32_t, 8> c{256, 256, 256, 256, 0, 0, 0, 0};
    // The add flag comes before the multiply flag, yet multiply terms are read first, and both
    // share one four-bit width. Without alpha only three channels are read, so slots 3 and 7 keep
    // 256 and 0.
    const bool hasAdd = in.UB(1);
    const bool hasMult = in.UB(1);
    const int bits = static_cast<int>(in.UB(4));
    const size_t channels = alpha ? 4 : 3;
    if (hasMult) {
        for (size_t i = 0; i < channels; ++i) c[i] = in.SB(bits);
    }
    if (hasAdd) {
        for (size_t i = 0; i < channels; ++i) c[i + 4] = in.SB(bits);
    }
    in.Align();
    return c;
}

std::vector<Tag> ReadTags(BitReader& in) {
    std::vector<Tag> tags;
    while (true) {
        // Running out of bytes before code 0 throws, so a file without an End tag is rejected.
        if (in.AtEnd()) throw std::runtime_error("no End tag");
        const uint16_t codeAndLength = in.U16();
        Tag tag;
        // Each header puts the code in its top ten bits and the length in its low six. Length 63
        // means a 32-bit length follows. Example: 0x0040 is code 1 with length 0.
        tag.code = codeAndLength >> 6;
        uint32_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            length = in.U32();
            tag.longHeader = true;
        }
        tag.body = in.Bytes(length);
        tags.push_back(std::move(tag));
        // The End tag is pushed before returning, so it is the last element.
        if (tags.back().code == 0) return tags;
    }
}

MovieFile ReadMovie(std::span<const uint8_t> file) {
    if (file.size() < 8) throw std::runtime_error("too short for a header");
    MovieFile movie;
    movie.signature.assign(file.begin(), file.begin() + 3);
    movie.version = file[3];
    // The length field is the four bytes after the three-byte signature and the version byte, read
    // little-endian.
    BitReader header(file.subspan(4, 4));
    movie.length = header.U32();
    std::vector<uint8_t> body;
    if (movie.signature == "CWS") {
        body = Inflate(file.subspan(8));
    } else if (movie.signature == "FWS") {
        body.assign(file.begin() + 8, file.end());
    } else {
        throw std::runtime_error("not a SWF file");
    }
    // The length counts the eight header bytes plus the uncompressed body. For CWS it is checked
    // against the inflated size, not the file size.
    if (8 + body.size() != movie.length) throw std::runtime_error("the length field is wrong");
    BitReader in(body);
    movie.stage = ReadRect(in);
    movie.rate = in.U16();
    movie.frames = in.U16();
    movie.tags = ReadTags(in);
    if (!in.AtEnd()) throw std::runtime_error("bytes after the End tag");
    return movie;
}

namespace {

// Always reads four bytes in the order red, green, blue, alpha, so every style colour is taken to
// carry alpha.
swf::Rgba Color(BitReader& in) {
    swf::Rgba c;
    c.r = in.U8();
    c.g = in.U8();
    c.b = in.U8();
    c.a = in.U8();
    return c;
}

size_t Count(BitReader& in) {
    const uint8_t count = in.U8();
    // A count byte of 0xFF means the real count follows as a U16. So 0xFF itself is never a count,
    // and counts of 255 or more take three bytes.
    return count == 0xFF ? in.U16() : count;
}

// Reads a fill list and then a line list into layer. Solid fills take a colour, gradients take a
// matrix and stops, bitmaps take an id and a matrix, and any other type throws.
void ReadStyles(BitReader& in, Layer& layer) {
    for (size_t n = Count(in); n > 0; --n) {
        Fill fill;
        fill.type = in.U8();
        if (fill.type == 0x00) {
            fill.color = Color(in);
        } else if (fill.type == 0x10 || fill.type == 0x12) {
            fill.matrix = ReadMatrix(in);
            const uint8_t stops = in.U8();
            // The high nibble must be zero. The low nibble is the stop count, so at most 15 stops.
            if (stops >> 4) throw std::runtime_error("spread or interpolation not expected");
            for (uint8_t i = 0; i < (stops & 15); ++i) {
                const uint8_t ratio = in.U8();
                fill.stops.emplace_back(ratio, Color(in));
            }
        } else if (fill.type >= 0x40 && fill.type <= 0x43) {
            fill.bitmap = in.U16();
            fill.matrix = ReadMatrix(in);
        } else {
            throw std::runtime_error("no such fill type");
        }
        layer.fills.push_back(fill);
    }
    for (size_t n = Count(in); n > 0; --n) {
        Line line;
        line.width = in.U16();
        line.color = Color(in);
        layer.lines.push_back(line);
    }
}

}  // namespace

// Each shape record starts with a type bit: 0 is a style change, or the end when all five flag
// bits are zero, and 1 is an edge. Style indices use widths that are reset after every new style
// list. x and y hold the current absolute point: moves set it and edges add their deltas to it.
Shape ReadShape3(std::span<const uint8_t> body) {
    BitReader in(body);
    Shape shape;
    shape.id = in.U16();
    shape.bounds = ReadRect(in);
    shape.layers.emplace_back();
    ReadStyles(in, shape.layers.back());
    int fillBits = static_cast<int>(in.UB(4));
    int lineBits = static_cast<int>(in.UB(4));
    int32_t x = 0;
    int32_t y = 0;
    while (true) {
        if (in.UB(1) == 0) {
            const uint32_t flags = in.UB(5);
            if (flags == 0) break;
            const bool newStyles = flags & 16;
            Path path;
            // Flag 1 moves to an absolute point and starts a new Path. Any other change that
            // brings no new styles must also move.
            if (flags & 1) {
                const int bits = static_cast<int>(in.UB(5));
                x = in.SB(bits);
                y = in.SB(bits);
            } else if (!newStyles) {
                throw std::runtime_error("a style change without a move");
            }
            if (flags & 2) path.fill0 = in.UB(fillBits);
            if (flags & 4) path.fill1 = in.UB(fillBits);
            if (flags & 8) path.line = in.UB(lineBits);
            if (newStyles) {
                // New styles must come alone in their record. They open a new layer whose own
                // lists later indices refer to, and they reread both index widths.
                if (flags != 16) throw std::runtime_error("new styles with other changes");
                shape.layers.emplace_back();
                ReadStyles(in, shape.layers.back());
                fillBits = static_cast<int>(in.UB(4));
                lineBits = static_cast<int>(in.UB(4));
                continue;
            }
            path.x = x;
            path.y = y;
            const Layer& layer = shape.layers.back();
            // Index 0 means no style, so an index may equal the list's size but not exceed it.
            // With two fills, fill0 of 2 passes and 3 throws.
            if (path.fill0 > layer.fills.size() || path.fill1 > layer.fills.size() ||
                path.line > layer.lines.size()) {
                throw std::runtime_error("a style index past the layer's styles");
            }
            shape.layers.back().paths.push_back(path);
            continue;
        }
        // Edges attach to the latest path of the latest layer, so an edge before any move in that
        // layer throws.
        if (shape.layers.back().paths.empty()) throw std::runtime_error("an edge before a move");
        Edge edge;
        const bool straight = in.UB(1);
        // Edge widths are stored minus two: a nibble of 0 means 2-bit deltas.
        const int bits = static_cast<int>(in.UB(4)) + 2;
        if (straight) {
            int32_t dx = 0;
            int32_t dy = 0;
            // A general line carries both deltas. Otherwise a second bit picks a vertical (1) or
            // horizontal (0) line with one delta.
            if (in.UB(1)) {
                dx = in.SB(bits);
                dy = in.SB(bits);
            } else if (in.UB(1)) {
                dy = in.SB(bits);
            } else {
                dx = in.SB(bits);
            }
            x += dx;
            y += dy;
        } else {
            edge.curve = true;
            // Curve deltas chain: the control point is relative to the current point, and the
            // anchor is relative to the control point. From (10, 0), deltas 5, 5, 5, -5 give
            // control (15, 5) and end (20, 0).
            edge.cx = x + in.SB(bits);
            edge.cy = y + in.SB(bits);
            x = edge.cx + in.SB(bits);
            y = edge.cy + in.SB(bits);
        }
        edge.x = x;
        edge.y = y;
        shape.layers.back().paths.back().edges.push_back(edge);
    }
    // After the end record, the rest of the last byte is padding. Any further byte throws.
    in.Align();
    if (!in.AtEnd()) throw std::runtime_error("bytes after the shape's end");
    return shape;
}

Place ReadPlace(const Tag& tag) {
    if (tag.code != 26 && tag.code != 70) throw std::runtime_error("not a PlaceObject2 or 3");
    BitReader in(tag.body);
    Place p;
    p.three = tag.code == 70;
    const uint8_t flags = in.U8();
    // Only PlaceObject3 has a second flag byte. For PlaceObject2 it counts as zero, so its checks
    // below never fire.
    const uint8_t flags2 = p.three ? in.U8() : 0;
    // Rejects flag bits this reader does not parse: the top bit of the first byte, and every bit
    // of the second except those for blend mode and cache as bitmap.
    if (flags & 0x80 || flags2 & 0xF9) throw std::runtime_error("a field not expected");
    p.move = flags & 1;
    p.depth = in.U16();
    // The optional fields follow in flag-bit order, so these reads must stay in this order.
    if (flags & 0x02) p.character = in.U16();
    if (flags & 0x04) p.matrix = ReadMatrix(in);
    if (flags & 0x08) p.cxform = ReadCxForm(in, true);
    if (flags & 0x10) p.ratio = in.U16();
    if (flags & 0x20) p.name = in.String();
    if (flags & 0x40) p.clipDepth = in.U16();
    if (flags2 & 0x02) p.blendMode = in.U8();
    if (flags2 & 0x04) p.cacheAsBitmap = in.U8() != 0;
    if (!in.AtEnd()) throw std::runtime_error("bytes after the placement");
    return p;
}

}  // namespace velmora::test::swfread
