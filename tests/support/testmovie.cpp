#include "support/testmovie.h"

#include <cstdint>
#include <vector>

namespace velmora::test {
namespace {

// Writes values of any bit width, most significant bit first, as the movie format packs them.
class Bits {
  public:
    void Put(uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            if (m_used == 0) m_bytes.push_back(0);
            if ((value >> i) & 1u) m_bytes.back() |= static_cast<uint8_t>(0x80u >> m_used);
            m_used = (m_used + 1) % 8;
        }
    }
    void PutSigned(int32_t value, int width) { Put(static_cast<uint32_t>(value), width); }
    void Align() { m_used = 0; }
    void Byte(uint8_t value) {
        Align();
        m_bytes.push_back(value);
    }
    void U16(uint16_t value) {
        Byte(value & 0xff);
        Byte(value >> 8);
    }
    // The bytes written so far; the writer starts afresh.
    std::string Take() {
        Align();
        std::string bytes(m_bytes.begin(), m_bytes.end());
        m_bytes.clear();
        return bytes;
    }

  private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

constexpr int kBits = 16;  // wide enough for every coordinate below, in twips

void Rect(Bits& out, int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    out.Put(kBits, 5);
    for (int32_t value : {xMin, xMax, yMin, yMax}) out.PutSigned(value, kBits);
    out.Align();
}

std::string Tag(int code, const std::string& body) {
    Bits header;
    const auto length = static_cast<uint32_t>(body.size());
    if (length < 63) {
        header.U16(static_cast<uint16_t>(code << 6 | length));
    } else {
        header.U16(static_cast<uint16_t>(code << 6 | 63));
        header.U16(length & 0xffff);
        header.U16(length >> 16);
    }
    return header.Take() + body;
}

// A filled square of the given side with its corner at the origin.
std::string Square(uint16_t id, int32_t side, uint8_t r, uint8_t g, uint8_t b) {
    Bits out;
    out.U16(id);
    Rect(out, 0, side, 0, side);
    out.Byte(1);  // one solid fill
    out.Byte(0x00);
    out.Byte(r);
    out.Byte(g);
    out.Byte(b);
    out.Byte(0);           // no line styles
    out.Put(1, 4);         // fill style index bits
    out.Put(0, 4);         // line style index bits
    out.Put(0b000101, 6);  // style change: fill style 1, move to
    out.Put(kBits, 5);
    out.PutSigned(0, kBits);
    out.PutSigned(0, kBits);
    out.Put(1, 1);  // fill style 1
    const int32_t edges[][2] = {{side, 0}, {0, side}, {-side, 0}, {0, -side}};
    for (const auto& edge : edges) {
        out.Put(0b11, 2);  // straight edge
        out.Put(kBits - 2, 4);
        out.Put(0, 1);  // not general: horizontal or vertical
        out.Put(edge[0] == 0 ? 1 : 0, 1);
        out.PutSigned(edge[0] == 0 ? edge[1] : edge[0], kBits);
    }
    out.Put(0, 6);  // end of shape
    return Tag(2, out.Take());
}

std::string Place(bool first, int32_t x, int32_t y) {
    Bits out;
    out.Byte(first ? 0x06 : 0x05);  // matrix and character, or matrix and move
    out.U16(1);                     // depth
    if (first) out.U16(1);          // character
    out.Put(0, 1);                  // no scale
    out.Put(0, 1);                  // no rotation
    out.Put(kBits, 5);
    out.PutSigned(x, kBits);
    out.PutSigned(y, kBits);
    return Tag(26, out.Take());
}

}  // namespace

std::string MovingSquareMovie(int frames) {
    constexpr int32_t kWidth = 320 * 20, kHeight = 240 * 20, kSide = 80 * 20;
    Bits header;
    Rect(header, 0, kWidth, 0, kHeight);
    header.U16(12 << 8);  // frames a second, 8.8 fixed point
    header.U16(static_cast<uint16_t>(frames));
    std::string body = header.Take();
    body += Tag(9, std::string("\xff\xf0\xc0", 3));  // background colour
    body += Square(1, kSide, 0xc0, 0x10, 0x20);
    for (int frame = 0; frame < frames; ++frame) {
        const int32_t x = (kWidth - kSide) * frame / (frames > 1 ? frames - 1 : 1);
        body += Place(frame == 0, x, (kHeight - kSide) / 2);
        body += Tag(1, "");  // show frame
    }
    body += Tag(0, "");
    const uint32_t length = static_cast<uint32_t>(8 + body.size());
    std::string movie = "FWS";
    movie += static_cast<char>(6);
    for (int i = 0; i < 4; ++i) movie += static_cast<char>((length >> (8 * i)) & 0xff);
    return movie + body;
}

std::string ToneWave(int seconds) {
    constexpr uint32_t kRate = 8000;
    const uint32_t samples = kRate * static_cast<uint32_t>(seconds);
    Bits out;
    auto u32 = [&out](uint32_t value) {
        out.U16(value & 0xffff);
        out.U16(value >> 16);
    };
    std::string riff = "RIFF";
    u32(36 + samples * 2);
    riff += out.Take();
    riff += "WAVEfmt ";
    u32(16);
    out.U16(1);  // PCM
    out.U16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    out.U16(2);
    out.U16(16);
    riff += out.Take() + "data";
    u32(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        // A square wave is enough for a player to have something to play.
        out.U16(static_cast<uint16_t>((i * 440 * 2 / kRate) % 2 ? 8000 : -8000));
    }
    return riff + out.Take();
}

}  // namespace velmora::test
