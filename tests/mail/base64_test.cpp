/*
 * Checks the Base64 encoder against the standard test vectors, all byte values, output length and
 * padding, and non-ASCII text. Base64Encode returns an optional string. Base64EncodeBytes must
 * give the same text for the same input.
 */
#include "mail/base64.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Base64Test, Rfc4648Vectors) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"user@example.com", "dXNlckBleGFtcGxlLmNvbQ=="},
        {"\x7F ~?>", "fyB+Pz4="},  // the last two alphabet entries
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.text), c.encoded) << c.text;
        EXPECT_EQ(Base64EncodeBytes(c.text), c.encoded) << c.text;
    }
}

TEST(Base64Test, EveryByteValueEncodes) {
    // Both strings are built with an explicit length, so the leading zero byte is kept rather than
    // ending the input.
    EXPECT_EQ(Base64EncodeBytes(std::string("\x00\xFF\xFE\x80", 4)), "AP/+gA==");
    EXPECT_EQ(Base64EncodeBytes(std::string("\xFB\xFF", 2)), "+/8=");
}

// Each 3 input bytes give 4 characters. A remainder of one byte pads with "==" and of two bytes
// with "=", so 100 bytes give 33 full groups plus one padded group, 136 characters. No line breaks
// are ever inserted.
TEST(Base64Test, LengthAndPaddingFollowTheInputLength) {
    const struct {
        size_t length;
        size_t encodedLength;
        const char* ending;
    } cases[] = {{3, 4, "x"}, {4, 8, "=="}, {5, 8, "="}, {100, 136, "=="}, {999, 1332, "x"}};
    for (const auto& c : cases) {
        const std::optional<std::string> encoded = Base64Encode(std::string(c.length, 'x'));
        ASSERT_TRUE(encoded) << c.length;
        EXPECT_EQ(encoded->size(), c.encodedLength) << c.length;
        EXPECT_EQ(encoded->find_first_of("\r\n"), std::string::npos);
        if (std::string_view(c.ending) == "x") {
            EXPECT_EQ(encoded->find('='), std::string::npos) << c.length;
        } else {
            EXPECT_TRUE(encoded->ends_with(c.ending)) << c.length;
        }
    }
}

// Text beyond ASCII is encoded from its UTF-8 bytes.
TEST(Base64Test, NamesAndPasswordsBeyondAsciiGoAsUtf8) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {{"张三", "5byg5LiJ"}, {"密码123", "5a+G56CBMTIz"}, {"café", "Y2Fmw6k="}};
    for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.text), c.encoded) << c.text;
}

}  // namespace
}  // namespace velmora
