/*
 * Checks CardMusicFrom, which turns WAV, Ogg Vorbis or MP3 bytes into MP3 for a card no longer
 * than a given number of seconds, or reports why it can't. Wav() writes tone files in memory,
 * Fixture() reads sample sounds from disk, and Hear() measures the result by splitting it into MP3
 * frames. The tests cover the rate, channel count and length of the output, determinism, MP3 that
 * is passed through unchanged, and the exact error text for inputs that can't be read.
 */
#include "design/cardmusic.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/appdir.h"
#include "swf/sound.h"

namespace velmora {
namespace {

// A WAV of a tone: `bits` 8 or 16, `channels` 1 or 2.
std::string Wav(int rate, int channels, int bits, double seconds) {
    // Encodes value as `bytes` little-endian bytes, low byte first.
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    std::string data;
    const auto frames = static_cast<size_t>(rate * seconds);
    for (size_t i = 0; i < frames; ++i) {
        const double v = std::sin(static_cast<double>(i) * 2 * 3.14159265 * 440 / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit samples are unsigned around 128 with amplitude 60; 16-bit samples are
                // signed with amplitude 8000.
                data += static_cast<char>(128 + static_cast<int>(v * 60));
            } else {
                data += le(static_cast<uint16_t>(static_cast<int16_t>(v * 8000)), 2);
            }
        }
    }
    // The block is bytes per sample frame; for example, 2 channels * 16 bits / 8 = 4, so 48000 Hz
    // gives a byte rate of 192000.
    const int block = channels * bits / 8;
    const std::string fmt =
        le(1, 2) + le(static_cast<uint32_t>(channels), 2) + le(static_cast<uint32_t>(rate), 4) +
        le(static_cast<uint32_t>(rate * block), 4) + le(static_cast<uint32_t>(block), 2) +
        le(static_cast<uint32_t>(bits), 2);
    const std::string body =
        "WAVEfmt " + le(16, 4) + fmt + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

std::string Fixture(const char* name) {
    const auto bytes = ReadFileBytes(std::string(VELMORA_TESTS_DIR) + "/design/sounds/" + name);
    // A missing file is recorded as a test failure and an empty string is returned, so that case
    // fails later instead of crashing.
    EXPECT_TRUE(bytes) << name;
    return bytes.value_or("");
}

struct Heard {
    int rate = 0;
    bool stereo = false;
    double seconds = 0;
};

Heard Hear(const std::vector<uint8_t>& mp3) {
    Heard heard;
    const auto frames = swf::SplitMp3(mp3);
    // Empty or unsplittable input gives rate 0, mono and 0 seconds.
    if (frames.empty()) return heard;
    heard.rate = frames.front().rate;
    heard.stereo = frames.front().stereo;
    for (const auto& frame : frames)
        heard.seconds += static_cast<double>(frame.samples) / frame.rate;
    return heard;
}

// Every kind of sound becomes MP3 a movie streams, as long as the card plays at most, at the
// movie rate nearest below its own.
TEST(CardMusic, SoundsBecomeMp3AMovieStreams) {
    const struct {
        const char* what;
        std::string bytes;
        int seconds;
        int rate;
        bool stereo;
        double length;
    } cases[] = {
        {"WAV 48 kHz stereo", Wav(48000, 2, 16, 3), 20, 44100, true, 3},
        {"WAV cut to the card", Wav(22050, 1, 16, 8), 5, 22050, false, 5},
        {"WAV 8-bit 11025", Wav(11025, 1, 8, 2), 20, 11025, false, 2},
        {"WAV 16 kHz", Wav(16000, 1, 16, 2), 20, 22050, false, 2},
        {"Ogg Vorbis", Fixture("tone.ogg"), 20, 22050, false, 2},
        {"MP3 at 48 kHz", Fixture("tone48k.mp3"), 20, 44100, false, 2},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto mp3 = CardMusicFrom(c.bytes, c.seconds, error);
        ASSERT_TRUE(mp3) << c.what << ": " << error;
        const Heard heard = Hear(*mp3);
        EXPECT_EQ(heard.rate, c.rate) << c.what;
        EXPECT_EQ(heard.stereo, c.stereo) << c.what;
        // The encoder's delay and last frame add a little.
        EXPECT_NEAR(heard.seconds, c.length, 0.15) << c.what;
    }
    // The same sound, the same bytes; MP3 a movie streams stays as it is.
    std::string error;
    // Compares the two optional results, so two failures would also count as equal.
    EXPECT_EQ(CardMusicFrom(Wav(22050, 2, 16, 1), 20, error),
              CardMusicFrom(Wav(22050, 2, 16, 1), 20, error));
    const auto tune = ReadFileBytes(std::string(VELMORA_SEED_DIR) + "/music/youyi.mp3");
    ASSERT_TRUE(tune);
    const auto kept = CardMusicFrom(*tune, 5, error);
    ASSERT_TRUE(kept);
    // An MP3 that is already usable comes back byte for byte, even with a limit of only 5 seconds.
    EXPECT_EQ(std::string(kept->begin(), kept->end()), *tune);
}

TEST(CardMusic, WhatIsNoSoundIsSaid) {
    std::string floatWav = Wav(22050, 1, 16, 1);
    // Offset 20 is the format tag: 4 (RIFF) + 4 (size) + 4 (WAVE) + 4 (fmt ) + 4 (chunk size).
    floatWav[20] = 3;  // IEEE float samples
    const std::string ogg = Fixture("tone.ogg");
    // Keeps the first 200 bytes of the Ogg file and replaces the rest with filler, so the file is
    // recognised as Ogg but fails when decoded.
    std::string garbled = ogg.substr(0, 200) + std::string(4000, '\x55');
    const struct {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"text", "just some words, not a sound", "音乐文件不是MP3、Ogg Vorbis或WAV声音！"},
        {"float WAV", floatWav, "只能读取PCM格式的WAV声音（8、16或24位）！"},
        {"WAV without data", Wav(22050, 1, 16, 0), "只能读取PCM格式的WAV声音（8、16或24位）！"},
        {"Ogg garbled after its first page", garbled, "音乐文件已损坏，无法读取！"},
        {"RIFF of another kind", std::string("RIFF\x04\0\0\0AVI ", 12),
         "音乐文件已损坏，无法读取！"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(CardMusicFrom(c.bytes, 20, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

}  // namespace
}  // namespace velmora
