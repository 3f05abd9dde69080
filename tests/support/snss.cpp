/*
 * Builds a session file as one growing string. The constructor writes "SNSS" and the version. Each
 * named method packs its integer fields as little-endian words through Put32 and passes them to
 * Command, which adds a two-byte size and the id in front. Navigation nests a pickle inside its
 * payload, and the pickle's own four-byte length counts the fields after it. Raw appends bytes
 * with no framing, so damage can go anywhere in the sequence, and every method returns the writer
 * so calls chain in any order.
 */
#include "support/snss.h"

namespace velmora::test {
namespace {

// Keeps only the low 32 bits of value and writes them least significant byte first, so -1 gives
// four 0xFF bytes.
void Put32(std::string& out, int64_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

std::string Ints(std::initializer_list<int64_t> values) {
    std::string out;
    for (const int64_t value : values) Put32(out, value);
    return out;
}

// A pickle string: its length, the bytes, padding to four bytes.
void PutString(std::string& out, std::string_view text) {
    Put32(out, static_cast<int64_t>(text.size()));
    out.append(text);
    // Pads the total to a multiple of four: a 5-byte text gets (4 - 5 % 4) % 4 = 3 zero bytes, and
    // a 4-byte text gets none.
    out.append((4 - text.size() % 4) % 4, '\0');
}

}  // namespace

SnssWriter::SnssWriter(int32_t version) : m_bytes("SNSS") { Put32(m_bytes, version); }

SnssWriter& SnssWriter::Command(uint8_t id, std::string_view payload) {
    // The size counts the id byte as well as the payload, so an empty payload gives size 1. Only
    // the low 16 bits of the size are written.
    const size_t size = payload.size() + 1;
    m_bytes += static_cast<char>(size & 0xFF);
    m_bytes += static_cast<char>((size >> 8) & 0xFF);
    // The id follows the two size bytes, so the payload begins three bytes into the command.
    m_bytes += static_cast<char>(id);
    m_bytes.append(payload);
    return *this;
}

SnssWriter& SnssWriter::Raw(std::string_view bytes) {
    m_bytes.append(bytes);
    return *this;
}

SnssWriter& SnssWriter::TabWindow(int32_t window, int32_t tab) {
    return Command(0, Ints({window, tab}));
}

SnssWriter& SnssWriter::TabIndex(int32_t tab, int32_t position) {
    return Command(2, Ints({tab, position}));
}

SnssWriter& SnssWriter::Navigation(int32_t tab, int32_t index, std::string_view address,
                                   std::u16string_view title) {
    std::string fields = Ints({tab, index});
    PutString(fields, address);
    // The title is a count of UTF-16 units followed by each unit, low byte first.
    Put32(fields, static_cast<int64_t>(title.size()));
    for (const char16_t unit : title) {
        fields += static_cast<char>(unit & 0xFF);
        fields += static_cast<char>(unit >> 8);
    }
    // Padding follows the byte count, which is twice the unit count: a three-unit title is 6 bytes
    // and gets 2 zero bytes.
    fields.append((4 - (title.size() * 2) % 4) % 4, '\0');
    PutString(fields, "");         // page state
    Put32(fields, 0);              // transition
    Put32(fields, 0);              // flags
    PutString(fields, "");         // referrer
    fields += Ints({0, 0, 0, 0});  // referrer policy, original address, ...
    std::string pickle;
    // The pickle's leading length counts only the fields, not itself. Length and fields together
    // become the payload of command 6.
    Put32(pickle, static_cast<int64_t>(fields.size()));
    return Command(6, pickle + fields);
}

SnssWriter& SnssWriter::SelectedNavigation(int32_t tab, int32_t index) {
    return Command(7, Ints({tab, index}));
}

SnssWriter& SnssWriter::SelectedTab(int32_t window, int32_t position) {
    return Command(8, Ints({window, position}));
}

// Closing records the id and, after four bytes of padding, the time.
SnssWriter& SnssWriter::TabClosed(int32_t tab) {
    // WindowClosed writes the same two constant words after its id, so both commands carry an
    // identical time.
    return Command(16, Ints({tab, 0, 0x5F5E100, 0x2D79883}));
}

SnssWriter& SnssWriter::WindowClosed(int32_t window) {
    return Command(17, Ints({window, 0, 0x5F5E100, 0x2D79883}));
}

SnssWriter& SnssWriter::PrunedFromBack(int32_t tab, int32_t kept) {
    return Command(5, Ints({tab, kept}));
}

SnssWriter& SnssWriter::PrunedFromFront(int32_t tab, int32_t dropped) {
    return Command(11, Ints({tab, dropped}));
}

SnssWriter& SnssWriter::PathPruned(int32_t tab, int32_t index, int32_t count) {
    return Command(24, Ints({tab, index, count}));
}

SnssWriter& SnssWriter::WindowBounds(int32_t window) {
    // The window id is followed by fixed values and a zero final word, so every window gets the
    // same bounds.
    return Command(14, Ints({window, 10, 20, 800, 600, 0}));
}

}  // namespace velmora::test
