/*
 * Packs values into SWF's bit and byte fields, checks that each fits its width, and converts
 * pixels and reals to the movie's fixed-point units. BitWriter gathers bits in an accumulator and
 * flushes each full byte to its buffer. Every byte-wide write first pads the pending bits to a
 * byte boundary.
 */
#include "swf/bits.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace velmora::swf {

void BitWriter::UB(int bits, uint64_t value) {
    if (bits < 0 || bits > 32 || (bits < 64 && value >> bits != 0)) {
        throw std::invalid_argument(std::to_string(value) + " does not fit " +
                                    std::to_string(bits) + " unsigned bits");
    }
    for (int i = bits - 1; i >= 0; --i) {
        // Bits go in most significant first: UB(3, 5) then UB(5, 1) yields 101 00001, the byte
        // 0xA1.
        m_acc = (m_acc << 1) | ((value >> i) & 1);
        if (++m_count == 8) {
            m_out.push_back(static_cast<uint8_t>(m_acc));
            m_acc = 0;
            m_count = 0;
        }
    }
}

void BitWriter::SB(int bits, int64_t value) {
    if (bits < 0 || bits > 32 || (bits == 0 && value != 0) ||
        (bits > 0 && SignedBits({value}) > bits)) {
        throw std::invalid_argument(std::to_string(value) + " does not fit " +
                                    std::to_string(bits) + " signed bits");
    }
    // The mask keeps the two's-complement low bits, so SB(4, -3) writes -3 & 0xF, which is 1101.
    const uint64_t mask = bits == 0 ? 0 : (uint64_t{1} << bits) - 1;
    UB(bits, static_cast<uint64_t>(value) & mask);
}

void BitWriter::Align() {
    if (m_count) {
        // Pending bits move to the top of the byte, so the three bits 101 become 0xA0.
        m_out.push_back(static_cast<uint8_t>(m_acc << (8 - m_count)));
        m_acc = 0;
        m_count = 0;
    }
}

void BitWriter::U8(uint8_t value) {
    Align();
    m_out.push_back(value);
}

void BitWriter::U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void BitWriter::U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
}

void BitWriter::Bytes(std::span<const uint8_t> bytes) {
    Align();
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

void BitWriter::Bytes(std::string_view bytes) {
    Align();
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

void BitWriter::String(std::string_view text) {
    // The written string is zero-terminated, so a zero inside it would end the field early when
    // read.
    if (text.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("a string field cannot hold a zero byte");
    }
    Bytes(text);
    m_out.push_back(0);
}

const std::vector<uint8_t>& BitWriter::bytes() {
    Align();
    return m_out;
}

std::vector<uint8_t> BitWriter::Take() {
    Align();
    std::vector<uint8_t> out = std::move(m_out);
    // Clearing the moved-from vector leaves it empty for the next writes.
    m_out.clear();
    return out;
}

int SignedBits(std::initializer_list<int64_t> values) {
    int bits = 0;
    for (int64_t v : values) {
        // A negative value needs as many bits as its complement plus a sign bit. So 5 needs 4
        // (0101), -4 needs 3 (100), and -1 and 0 need 1.
        uint64_t magnitude = static_cast<uint64_t>(v >= 0 ? v : ~v);
        int width = 1;
        while (magnitude) {
            ++width;
            magnitude >>= 1;
        }
        bits = std::max(bits, width);
    }
    return bits;
}

int UnsignedBits(std::initializer_list<uint64_t> values) {
    int bits = 0;
    for (uint64_t v : values) {
        int width = 0;
        while (v) {
            ++width;
            v >>= 1;
        }
        bits = std::max(bits, width);
    }
    return bits;
}

namespace {

int32_t Round(double value) {
    const double rounded = std::nearbyint(value);
    // The negated test also rejects NaN, whose comparisons are all false.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        throw std::invalid_argument("a value out of range: " + std::to_string(value));
    }
    return static_cast<int32_t>(rounded);
}

}  // namespace

int32_t Twips(double pixels) { return Round(pixels * 20); }
int32_t Fixed16(double value) { return Round(value * 65536); }
int32_t Fixed8(double value) { return Round(value * 256); }

}  // namespace velmora::swf
