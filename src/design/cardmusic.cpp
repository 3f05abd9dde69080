/*
 * Turns a sound file's bytes into MP3 that a card movie can stream. WAV, Ogg Vorbis, and MP3 whose
 * first frame's rate has no SWF rate code are decoded into 16-bit interleaved Pcm and then encoded
 * anew by LAME. MP3 at a rate the movie can stream is passed on byte for byte. CardMusicFrom picks
 * the path from the first four bytes. Each decoder stops once it has `seconds` worth of frames, so
 * a long song is never decoded whole. Failures come back as Chinese text in `error`, not as
 * exceptions.
 */
#include "design/cardmusic.h"

#include <lame/lame.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "swf/sound.h"

namespace velmora {
namespace {

// Used for every decode failure that has no more specific message, including EncodeMp3 giving
// nothing.
constexpr const char* kDamaged = "音乐文件已损坏，无法读取！";

// Reads `size` bytes at `at` as little-endian, building the value from the last byte down. For
// example, bytes 44 AC 00 00 give 0xAC44 = 44100. The caller must have checked that at + size lies
// within `bytes`.
uint32_t Le(std::string_view bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// Checks a decoder's reported format before any buffer or sample count is sized from it, so a
// damaged header giving rate 0 or no channels is refused.
bool Plausible(int rate, int channels) { return rate >= 4000 && rate <= 192000 && channels >= 1; }

// Keeps the first two of `channels` interleaved channels.
void Append(Pcm& pcm, const int16_t* frames, size_t count, int channels) {
    // `count` is in frames, and `frames` holds count × channels samples. pcm.channels must not
    // exceed `channels`; with 6 channels, only samples 0 and 1 of each frame are kept.
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < pcm.channels; ++c)
            pcm.samples.push_back(
                frames[i * static_cast<size_t>(channels) + static_cast<size_t>(c)]);
    }
}

// The max guards the division while channels is still 0, as in DecodeMp3 before its first frame
// sets the format.
size_t FramesOf(const Pcm& pcm) {
    return pcm.samples.size() / static_cast<size_t>(std::max(pcm.channels, 1));
}

// Ogg Vorbis read from memory.
struct Memory {
    // The whole file, which vorbisfile reads through MemoryRead, MemorySeek and MemoryTell with
    // this struct as their source.
    std::string_view bytes;
    size_t at = 0;
};

// Copies at most what remains, so a read at the end gives 0, which vorbisfile takes as end of
// file. The result is counted in whole elements of `size`; size 0 gives 0.
size_t MemoryRead(void* to, size_t size, size_t count, void* source) {
    auto* memory = static_cast<Memory*>(source);
    const size_t wanted = size * count;
    const size_t n = std::min(wanted, memory->bytes.size() - memory->at);
    std::memcpy(to, memory->bytes.data() + memory->at, n);
    memory->at += n;
    return size ? n / size : 0;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* memory = static_cast<Memory*>(source);
    const auto size = static_cast<ogg_int64_t>(memory->bytes.size());
    ogg_int64_t to = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? static_cast<ogg_int64_t>(memory->at) + offset
                                          : size + offset;
    // A target before the start or past the end is refused with -1 and leaves the position
    // unchanged; seeking exactly to the end is allowed.
    if (to < 0 || to > size) return -1;
    memory->at = static_cast<size_t>(to);
    return 0;
}

long MemoryTell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }

}  // namespace

// Walks the RIFF chunks after the 12-byte header, taking the format from "fmt " and stopping at
// "data". Other chunks are skipped by their declared size plus a pad byte when that size is odd,
// so a 5-byte chunk moves `at` on by 8 + 6.
std::optional<Pcm> DecodeWav(std::string_view bytes, int seconds, std::string& error) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        error = kDamaged;
        return std::nullopt;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::string_view data;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const size_t size = Le(bytes, at + 4, 4);
        const size_t body = at + 8;
        const size_t available = std::min(size, bytes.size() - body);
        // Offsets within fmt: format tag at 0, channels at 2, rate at 4, bits per sample at 14.
        if (id == "fmt " && available >= 16) {
            format = static_cast<int>(Le(bytes, body, 2));
            channels = static_cast<int>(Le(bytes, body + 2, 2));
            rate = static_cast<int>(Le(bytes, body + 4, 4));
            bits = static_cast<int>(Le(bytes, body + 14, 2));
            // WAVE_FORMAT_EXTENSIBLE names its format in the sub-format's first two bytes.
            if (format == 0xFFFE && available >= 26)
                format = static_cast<int>(Le(bytes, body + 24, 2));
        } else if (id == "data") {
            // A file cut short keeps what it has.
            data = bytes.substr(body, available);
            break;
        }
        at = body + size + (size & 1);
    }
    // A file with no fmt chunk, or with data before fmt, leaves format at 0 and is refused here.
    if (format != 1 || !Plausible(rate, channels) || (bits != 8 && bits != 16 && bits != 24) ||
        data.empty()) {
        error = "只能读取PCM格式的WAV声音（8、16或24位）！";
        return std::nullopt;
    }
    Pcm pcm{rate, std::min(channels, 2), {}};
    const size_t width = static_cast<size_t>(bits / 8);
    // Limited both by the whole frames in the data and by `seconds`. For example, 16-bit stereo at
    // 44100 Hz for 20 seconds keeps at most 882000 frames; a trailing partial frame is dropped.
    const size_t frames = std::min(data.size() / (width * static_cast<size_t>(channels)),
                                   static_cast<size_t>(rate) * static_cast<size_t>(seconds));
    pcm.samples.reserve(frames * static_cast<size_t>(pcm.channels));
    for (size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < pcm.channels; ++c) {
            // The offset uses the file's own channel count, so any channels past the second are
            // stepped over.
            const size_t at = (f * static_cast<size_t>(channels) + static_cast<size_t>(c)) * width;
            const auto byte = [&](size_t i) { return static_cast<uint8_t>(data[at + i]); };
            int16_t sample = 0;
            // 8-bit WAV samples are unsigned: byte 0 becomes -32768, 128 becomes 0 and 255 becomes
            // 32512.
            if (bits == 8) sample = static_cast<int16_t>((byte(0) - 128) << 8);
            if (bits == 16) sample = static_cast<int16_t>(byte(0) | byte(1) << 8);
            // 24-bit samples keep only their two high bytes; the lowest byte is dropped.
            if (bits == 24) sample = static_cast<int16_t>(byte(1) | byte(2) << 8);
            pcm.samples.push_back(sample);
        }
    }
    return pcm;
}

// The close callback passed below is null because the bytes belong to the caller.
std::optional<Pcm> DecodeVorbis(std::string_view bytes, int seconds, std::string& error) {
    Memory memory{bytes, 0};
    OggVorbis_File file;
    const ov_callbacks callbacks{MemoryRead, MemorySeek, nullptr, MemoryTell};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0) {
        error = kDamaged;
        return std::nullopt;
    }
    // Set only after a successful open, so from here every return clears the decoder through
    // ov_clear.
    std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> closing(&file, ov_clear);
    const vorbis_info* info = ov_info(&file, -1);
    if (!info || !Plausible(static_cast<int>(info->rate), info->channels)) {
        error = kDamaged;
        return std::nullopt;
    }
    Pcm pcm{static_cast<int>(info->rate), std::min(info->channels, 2), {}};
    const size_t wanted = static_cast<size_t>(pcm.rate) * static_cast<size_t>(seconds);
    // Holds 4096 frames at the first section's channel count.
    std::vector<int16_t> buffer(4096 * static_cast<size_t>(info->channels));
    while (FramesOf(pcm) < wanted) {
        int section = 0;
        // Asks for little-endian, 16-bit, signed samples.
        const long got =
            ov_read(&file, reinterpret_cast<char*>(buffer.data()),
                    static_cast<int>(buffer.size() * sizeof(int16_t)), 0, 2, 1, &section);
        if (got == OV_HOLE) continue;  // a gap in the stream: what follows still plays
        if (got < 0) {
            error = kDamaged;
            return std::nullopt;
        }
        // 0 is the end of the stream. A file shorter than `seconds` is accepted as long as some
        // samples were read.
        if (got == 0) break;
        // A later section (a chained stream) may have other channels: only the first counts.
        const size_t frames =
            static_cast<size_t>(got) / (sizeof(int16_t) * static_cast<size_t>(info->channels));
        // The min stops exactly at `wanted`, dropping the rest of the last read.
        Append(pcm, buffer.data(), std::min(frames, wanted - FramesOf(pcm)), info->channels);
    }
    if (pcm.samples.empty()) {
        error = kDamaged;
        return std::nullopt;
    }
    return pcm;
}

std::optional<Pcm> DecodeMp3(std::string_view bytes, int seconds, std::string& error) {
    std::unique_ptr<std::remove_pointer_t<hip_t>, int (*)(hip_t)> hip(hip_decode_init(),
                                                                      hip_decode_exit);
    if (!hip) {
        error = kDamaged;
        return std::nullopt;
    }
    // The decoder's own messages would go to stderr.
    hip_set_errorf(hip.get(), [](const char*, va_list) {});
    hip_set_msgf(hip.get(), [](const char*, va_list) {});
    hip_set_debugf(hip.get(), [](const char*, va_list) {});
    // The decoder takes a non-const unsigned char buffer, so the bytes are copied.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    Pcm pcm;
    std::vector<int16_t> left(1152 * 4), right(1152 * 4), both;
    mp3data_struct header{};
    size_t at = 0;
    size_t wanted = 0;
    while (true) {
        // Fed a little at a time: the decoder returns a frame at most per call.
        const size_t feed = std::min<size_t>(4096, input.size() - at);
        // Once all input has been fed, feed is 0, and further calls only drain frames the decoder
        // still holds until it returns 0.
        const int got = hip_decode1_headers(hip.get(), input.data() + at, feed, left.data(),
                                            right.data(), &header);
        at += feed;
        if (got < 0) {
            error = kDamaged;
            return std::nullopt;
        }
        if (got > 0) {
            // The first decoded frame fixes rate and channels for the whole result; later frames
            // are not checked against them.
            if (pcm.rate == 0) {
                pcm.rate = header.samplerate;
                pcm.channels = std::clamp(header.stereo, 1, 2);
                // An implausible rate ends decoding with no samples, which is reported as damaged
                // below.
                if (!Plausible(pcm.rate, pcm.channels)) break;
                wanted = static_cast<size_t>(pcm.rate) * static_cast<size_t>(seconds);
            }
            // Trims the frame that crosses the limit. At 22050 Hz for 5 seconds, exactly 110250
            // frames are kept.
            const size_t frames = std::min(static_cast<size_t>(got), wanted - FramesOf(pcm));
            for (size_t i = 0; i < frames; ++i) {
                pcm.samples.push_back(left[i]);
                if (pcm.channels == 2) pcm.samples.push_back(right[i]);
            }
            if (FramesOf(pcm) >= wanted) break;
        } else if (feed == 0) {
            break;
        }
    }
    if (pcm.samples.empty()) {
        error = kDamaged;
        return std::nullopt;
    }
    return pcm;
}

std::vector<uint8_t> EncodeMp3(const Pcm& pcm) {
    // Chosen by threshold: 48000 or 32000 give 44100, 24000 or 16000 give 22050, and 8000 gives
    // 11025, with LAME resampling as needed.
    const int out = pcm.rate >= 32000 ? 44100 : pcm.rate >= 16000 ? 22050 : 11025;
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame(lame_init(), lame_close);
    if (!lame || pcm.samples.empty()) return {};
    lame_set_in_samplerate(lame.get(), pcm.rate);
    lame_set_num_channels(lame.get(), pcm.channels);
    lame_set_out_samplerate(lame.get(), out);
    lame_set_mode(lame.get(), pcm.channels == 1 ? MONO : JOINT_STEREO);
    // A fixed bitrate, and no VBR tag frame written, so the output is plain frames only.
    lame_set_brate(lame.get(), pcm.channels == 1 ? 64 : 128);
    lame_set_bWriteVbrTag(lame.get(), 0);
    lame_set_quality(lame.get(), 5);
    if (lame_init_params(lame.get()) < 0) return {};
    const size_t frames = FramesOf(pcm);
    // Room for the encode at 1.25 × frames + 7200, plus 16384 more for what the flush adds.
    std::vector<uint8_t> mp3(frames * 5 / 4 + 7200 + 16384);
    int written = 0;
    if (pcm.channels == 1) {
        // Mono passes the same buffer as both left and right.
        std::vector<int16_t> samples(pcm.samples);
        written =
            lame_encode_buffer(lame.get(), samples.data(), samples.data(), static_cast<int>(frames),
                               mp3.data(), static_cast<int>(mp3.size()));
    } else {
        std::vector<int16_t> samples(pcm.samples);
        written =
            lame_encode_buffer_interleaved(lame.get(), samples.data(), static_cast<int>(frames),
                                           mp3.data(), static_cast<int>(mp3.size()));
    }
    if (written < 0) return {};
    // The flush appends the last buffered frames after those already written, within the space
    // that remains.
    const int flushed =
        lame_encode_flush(lame.get(), mp3.data() + written, static_cast<int>(mp3.size()) - written);
    if (flushed < 0) return {};
    mp3.resize(static_cast<size_t>(written + flushed));
    return mp3;
}

std::optional<std::vector<uint8_t>> CardMusicFrom(std::string_view bytes, int seconds,
                                                  std::string& error) {
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size());
    std::optional<Pcm> pcm;
    // The container is told by its first four bytes alone; anything that is neither RIFF nor OggS
    // is tried as MP3.
    if (bytes.substr(0, 4) == "RIFF") {
        pcm = DecodeWav(bytes, seconds, error);
    } else if (bytes.substr(0, 4) == "OggS") {
        pcm = DecodeVorbis(bytes, seconds, error);
    } else {
        // If the first frame's rate is one the movie can stream, the whole file is returned
        // unchanged, not cut to `seconds`.
        const std::vector<swf::Mp3Frame> frames = swf::SplitMp3(raw);
        if (frames.empty()) {
            error = "音乐文件不是MP3、Ogg Vorbis或WAV声音！";
            return std::nullopt;
        }
        // As it is when a movie streams it at its rate.
        if (swf::SoundRateCode(frames.front().rate))
            return std::vector<uint8_t>(raw.begin(), raw.end());
        // Any other MP3 is decoded and encoded anew, like WAV and Vorbis.
        pcm = DecodeMp3(bytes, seconds, error);
    }
    if (!pcm) return std::nullopt;
    std::vector<uint8_t> mp3 = EncodeMp3(*pcm);
    // An empty encode, for example when LAME fails to start, is reported as damaged.
    if (mp3.empty()) {
        error = kDamaged;
        return std::nullopt;
    }
    return mp3;
}

}  // namespace velmora
