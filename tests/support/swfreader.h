#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "swf/records.h"

// A reader of the SWF files the program writes, written from the file format alone so that a
// fault of the writer is not mirrored here. Anything malformed throws std::runtime_error.
namespace velmora::test::swfread {

class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint32_t UB(int bits);
    int32_t SB(int bits);
    void Align() { m_bit = (m_bit + 7) / 8 * 8; }
    uint8_t U8();
    uint16_t U16();
    int16_t S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32();
    std::vector<uint8_t> Bytes(size_t count);
    std::string String();
    std::vector<uint8_t> Rest();
    bool AtEnd() const { return m_bit >= m_bytes.size() * 8; }

  private:
    std::span<const uint8_t> m_bytes;
    size_t m_bit = 0;
};

struct Tag {
    uint16_t code = 0;
    bool longHeader = false;
    std::vector<uint8_t> body;
};

struct MovieFile {
    std::string signature;
    int version = 0;
    uint32_t length = 0;  // as the header says, checked against the body
    swf::Rect stage;
    uint16_t rate = 0;  // 8.8 fixed point
    uint16_t frames = 0;
    std::vector<Tag> tags;  // the End tag included
};

MovieFile ReadMovie(std::span<const uint8_t> file);
// Tags up to and with the End tag.
std::vector<Tag> ReadTags(BitReader& in);
swf::Rect ReadRect(BitReader& in);
// As swf::Matrix::Key() and swf::CxForm::Key() give them (a CXFORM's alpha left as 256 and 0).
std::array<int32_t, 6> ReadMatrix(BitReader& in);
std::array<int32_t, 8> ReadCxForm(BitReader& in, bool alpha);
std::vector<uint8_t> Inflate(std::span<const uint8_t> data);

struct Fill {
    uint8_t type = 0;
    swf::Rgba color;                                   // solid
    std::array<int32_t, 6> matrix{};                   // gradient or bitmap
    std::vector<std::pair<uint8_t, swf::Rgba>> stops;  // gradient
    uint16_t bitmap = 0;
};
struct Line {
    uint16_t width = 0;
    swf::Rgba color;
};
struct Edge {
    bool curve = false;
    int32_t cx = 0, cy = 0;  // absolute twips
    int32_t x = 0, y = 0;
};
// From a move to the next: where it starts and the styles it set.
struct Path {
    int32_t x = 0, y = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    std::vector<Edge> edges;
};
struct Layer {
    std::vector<Fill> fills;
    std::vector<Line> lines;
    std::vector<Path> paths;
};
struct Shape {
    uint16_t id = 0;
    swf::Rect bounds;
    std::vector<Layer> layers;
};
// The body of a DefineShape3. Every style change must move (as the program's shapes do).
Shape ReadShape3(std::span<const uint8_t> body);

struct Place {
    bool three = false;
    bool move = false;
    uint16_t depth = 0;
    std::optional<uint16_t> character;
    std::optional<std::array<int32_t, 6>> matrix;
    std::optional<std::array<int32_t, 8>> cxform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<uint8_t> blendMode;
    bool cacheAsBitmap = false;
};
// A PlaceObject2 or PlaceObject3 tag.
Place ReadPlace(const Tag& tag);

}  // namespace velmora::test::swfread
