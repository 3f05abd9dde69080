#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace velmora::swf {

// Bit fields, most significant bit first, as SWF packs them; whole bytes little-endian. A value
// that does not fit its field throws std::invalid_argument: a wrong width is a writer's bug and
// would otherwise shift every field after it.
class BitWriter {
  public:
    void UB(int bits, uint64_t value);
    void SB(int bits, int64_t value);
    // A 16.16 fixed-point value in `bits` bits.
    void FB(int bits, int64_t fixed) { SB(bits, fixed); }
    // Pads the last byte with zero bits.
    void Align();
    void U8(uint8_t value);
    void U16(uint16_t value);
    void S16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void U32(uint32_t value);
    void Bytes(std::span<const uint8_t> bytes);
    void Bytes(std::string_view bytes);
    // Zero-terminated.
    void String(std::string_view text);

    const std::vector<uint8_t>& bytes();
    // The bytes so far; the writer starts afresh.
    std::vector<uint8_t> Take();

  private:
    std::vector<uint8_t> m_out;
    uint32_t m_acc = 0;
    int m_count = 0;
};

// Bits a signed field needs for every value, sign bit included (1 for zero).
int SignedBits(std::initializer_list<int64_t> values);
// Bits an unsigned field needs for every value (0 for zero).
int UnsignedBits(std::initializer_list<uint64_t> values);

// Pixels to twips (1/20 pixel) and reals to 16.16 or 8.8 fixed point, rounding halves to even.
int32_t Twips(double pixels);
int32_t Fixed16(double value);
int32_t Fixed8(double value);

}  // namespace velmora::swf
