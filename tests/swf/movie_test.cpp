/*
 * Builds movies with the writer and parses their bytes back through the test reader, checking the
 * header, the tag stream and each tag body as a player would read them. Each test makes a Movie
 * and defines characters such as shapes, sprites, bitmaps and sounds to get their ids. It then
 * places them with Update or Place, ends each frame with ShowFrame, and finally reads Bytes. The
 * sound tests also call the ADPCM codec and the MP3 frame splitter directly. Tag indices in the
 * checks count FileAttributes and SetBackgroundColor at the head of every file, so the first
 * defined tag sits at index 2.
 */
#include "swf/movie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "support/swfreader.h"

namespace velmora::swf {
namespace {

namespace read = test::swfread;

// A closed square starting at the origin, with the side in pixels, traced clockwise on screen.
Path Square(double side) {
    Path path({0, 0});
    path.Line(side, 0).Line(side, side).Line(0, side).Line(0, 0);
    return path;
}

// Parses the default Bytes() output, which the first test shows is the compressed "CWS" form.
read::MovieFile Read(const Movie& movie) { return read::ReadMovie(movie.Bytes()); }

TEST(Movie, HeaderAndFramesAsAPlayerReadsThem) {
    // At 20 twips a pixel the 550 by 400 stage becomes the 11000 by 8000 rect, and the rate 24 is
    // stored in 8.8 fixed point as 24 * 256 = 6144.
    Movie movie(550, 400, 24, Rgba{8, 12, 46, 255});
    const uint16_t id = movie.DefineShape(Shape().Add(Square(10), Rgba{1, 2, 3, 255}));
    for (int i = 0; i < 30; ++i) {
        // Depth 1 shows the shape moved i pixels right, so thirty ShowFrame tags follow.
        movie.Update({{1, {id, Matrix::Make(i, 0), {}}}});
        movie.ShowFrame();
    }
    const read::MovieFile file = Read(movie);
    EXPECT_EQ(file.signature, "CWS");
    EXPECT_EQ(file.version, 10);
    EXPECT_EQ(file.stage, (Rect{0, 11000, 0, 8000}));
    EXPECT_EQ(file.rate, 24 * 256);
    EXPECT_EQ(file.frames, 30);
    ASSERT_GE(file.tags.size(), 3u);
    EXPECT_EQ(file.tags[0].code, tag::kFileAttributes);
    // No flags are set here; compare the 0x08 written once ActionScript 3 is added.
    EXPECT_EQ(file.tags[0].body, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(file.tags[1].code, tag::kSetBackgroundColor);
    // Only red, green and blue are written; the alpha of 255 is dropped.
    EXPECT_EQ(file.tags[1].body, (std::vector<uint8_t>{8, 12, 46}));
    EXPECT_EQ(file.tags.back().code, tag::kEnd);
    size_t shown = 0;
    for (const read::Tag& t : file.tags) shown += t.code == tag::kShowFrame;
    EXPECT_EQ(shown, 30u);

    // The compressed file is the plain one's body, deflated.
    const std::vector<uint8_t> plain = movie.Bytes(false);
    const std::vector<uint8_t> packed = movie.Bytes(true);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 3), "FWS");
    // Bytes 4 to 7 hold the file length and match in both forms, so the packed file records the
    // uncompressed length.
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 4, plain.begin() + 8),
              std::vector<uint8_t>(packed.begin() + 4, packed.begin() + 8));
    // Everything after the 8-byte header is deflated as one stream.
    EXPECT_EQ(read::Inflate(std::span(packed).subspan(8)),
              std::vector<uint8_t>(plain.begin() + 8, plain.end()));
}

// Two builds with a gradient, an ADPCM sound and fractional matrices and alphas must agree byte
// for byte, so the output depends only on the calls made.
TEST(Movie, SameInputsGiveTheSameBytes) {
    auto make = [] {
        // A rate of 12.5 uses the fractional byte of the 8.8 rate.
        Movie movie(320, 240, 12.5, Rgba{});
        Shape shape;
        shape.Add(Square(40), Gradient::Radial({{0, Rgba{255, 0, 0, 255}}, {1, Rgba{0, 0, 255, 0}}},
                                               20, 20, 30));
        const uint16_t id = movie.DefineShape(shape);
        const std::vector<int16_t> tone(5000, 1000);
        const uint16_t sound = movie.DefineSoundAdpcm(tone, 11025);
        movie.StartSound(sound);
        for (int i = 0; i < 50; ++i) {
            movie.Update(
                {{3,
                  {id, Matrix::Make(i * 1.37, i * 0.5, 1 + i / 50.0, std::nullopt, i * 0.1),
                   CxForm::Alpha(1 - i / 60.0)}}});
            movie.ShowFrame();
        }
        return movie.Bytes();
    };
    EXPECT_EQ(make(), make());
}

// A body of at most 62 bytes gets the two-byte header, because a 6-bit length of 63 marks the long
// form with a 32-bit length.
TEST(Movie, TagHeadersAreShortUpTo62BytesAndLongFromThen) {
    Movie movie(100, 100, 10, Rgba{});
    Placement p;
    p.name = std::string(58, 'n');  // flags, depth, the name and its zero: 62 bytes
    movie.Place(p);
    p.name = std::string(59, 'n');
    movie.Place(p);              // 63 bytes
    movie.DefineShape(Shape());  // always long, however short
    movie.ShowFrame();
    const read::MovieFile file = Read(movie);
    // Seven tags: FileAttributes, background, the two placements, DefineShape3, ShowFrame and End.
    ASSERT_EQ(file.tags.size(), 7u);
    EXPECT_EQ(file.tags[2].body.size(), 62u);
    EXPECT_FALSE(file.tags[2].longHeader);
    EXPECT_EQ(file.tags[3].body.size(), 63u);
    EXPECT_TRUE(file.tags[3].longHeader);
    EXPECT_EQ(file.tags[4].code, tag::kDefineShape3);
    EXPECT_TRUE(file.tags[4].longHeader);
    EXPECT_FALSE(file.tags[5].longHeader);
    EXPECT_TRUE(file.tags[5].body.empty());
    EXPECT_EQ(read::ReadPlace(file.tags[3]).name, std::string(59, 'n'));
}

// Update takes the full set of depths wanted in the next frame and compares it with the last state
// written, emitting place, move and remove tags only where something differs.
TEST(Movie, UpdateWritesOnlyWhatChanged) {
    Movie movie(100, 100, 10, Rgba{});
    const uint16_t a = movie.DefineShape(Shape().Add(Square(1), Rgba{}));
    const uint16_t b = movie.DefineShape(Shape().Add(Square(2), Rgba{}));
    const Matrix here = Matrix::Make(5, 5);
    const Matrix there = Matrix::Make(6, 5);
    // Each map is one frame, mapping depth to character, matrix and colour transform; 0.5001 * 256
    // = 128.03 rounds to the same 128 as 0.5, so frame two writes nothing.
    const std::vector<std::map<uint16_t, ObjectState>> frames = {
        {{1, {a, here, {}}}, {2, {b, here, CxForm::Alpha(0.5)}}},
        {{1, {a, here, {}}}, {2, {b, here, CxForm::Alpha(0.5001)}}},  // same as stored
        {{1, {a, there, {}}}, {2, {b, here, CxForm::Alpha(0.25)}}},
        {{1, {b, there, {}}}},
        {},
    };
    for (const auto& objects : frames) {
        movie.Update(objects);
        movie.ShowFrame();
    }
    std::vector<std::string> got;
    for (const read::Tag& t : Read(movie).tags) {
        if (t.code == tag::kShowFrame) {
            got.push_back("|");
        } else if (t.code == tag::kRemoveObject2) {
            got.push_back("remove " + std::to_string(t.body.at(0)));
        } else if (t.code == tag::kPlaceObject2) {
            const read::Place p = read::ReadPlace(t);
            std::string s = (p.move ? "move " : "place ") + std::to_string(p.depth);
            if (p.character) s += " char " + std::to_string(*p.character);
            // Index 4 is the x translation in twips: Make(5, 5) reads back as 5 * 20 = 100 and
            // Make(6, 5) as 120.
            if (p.matrix) s += " x " + std::to_string((*p.matrix)[4]);
            // Index 3 is the alpha multiplier in 8.8 form: 0.5 gives 128, 0.25 gives 64, and the
            // identity gives 256.
            if (p.cxform) s += " alpha " + std::to_string((*p.cxform)[3]);
            got.push_back(s);
        }
    }
    // In frame three depth 1 moves with only its new matrix and depth 2 with only its new alpha.
    // In frame four depth 1 changes character, which rewrites its matrix and identity transform
    // too, and depth 2 is removed. The empty last frame removes depth 1.
    const std::vector<std::string> expected = {
        "place 1 char 1 x 100",
        "place 2 char 2 x 100 alpha 128",
        "|",
        "|",
        "move 1 x 120",
        "move 2 alpha 64",
        "|",
        "move 1 char 2 x 120 alpha 256",
        "remove 2",
        "|",
        "remove 1",
        "|",
    };
    EXPECT_EQ(got, expected);
}

// A blend mode or cacheAsBitmap makes Place write PlaceObject3, and every other field must come
// through unchanged.
TEST(Movie, PlacementsWithBlendModesAreVersionThree) {
    Movie movie(100, 100, 10, Rgba{});
    Placement p;
    p.depth = 4;
    p.character = 1;
    p.matrix = Matrix{2, 0, 0, 2, 1, 1};
    p.cxform = CxForm{{1, 1, 1, 1}, {10, 20, 30, 0}};
    p.ratio = 9;
    p.clipDepth = 6;
    p.blendMode = 3;
    p.cacheAsBitmap = true;
    movie.Place(p);
    movie.ShowFrame();
    const read::MovieFile file = Read(movie);
    ASSERT_EQ(file.tags.at(2).code, tag::kPlaceObject3);
    const read::Place got = read::ReadPlace(file.tags[2]);
    EXPECT_TRUE(got.three);
    EXPECT_EQ(got.depth, 4);
    EXPECT_EQ(got.character, 1);
    // Key() is compared with the fields the reader decodes, so it must match the stored integers.
    EXPECT_EQ(got.matrix, p.matrix->Key());
    EXPECT_EQ(got.cxform, p.cxform->Key());
    EXPECT_EQ(got.ratio, 9);
    EXPECT_EQ(got.clipDepth, 6);
    EXPECT_EQ(got.blendMode, 3);
    EXPECT_TRUE(got.cacheAsBitmap);
}

// A Sprite records Update and ShowFrame like a Movie, and DefineSprite nests those tags in one
// tag, so the movie itself still has one frame.
TEST(Movie, SpritesHoldTheirOwnTimeline) {
    Movie movie(100, 100, 10, Rgba{});
    const uint16_t shape = movie.DefineShape(Shape().Add(Square(3), Rgba{}));
    Sprite sprite;
    sprite.Update({{1, {shape, Matrix{}, {}}}});
    sprite.ShowFrame();
    sprite.Update({{1, {shape, Matrix::Make(1, 0), {}}}});
    sprite.ShowFrame();
    const uint16_t id = movie.DefineSprite(sprite);
    movie.Update({{1, {id, Matrix{}, {}}}});
    movie.ShowFrame();
    const read::MovieFile file = Read(movie);
    EXPECT_EQ(file.frames, 1);
    // Index 3 comes after FileAttributes, background and the DefineShape3.
    const read::Tag& defined = file.tags.at(3);
    ASSERT_EQ(defined.code, tag::kDefineSprite);
    read::BitReader in(defined.body);
    // The body holds the sprite id, its frame count of 2, then its own tags ending in End, with
    // nothing after.
    EXPECT_EQ(in.U16(), id);
    EXPECT_EQ(in.U16(), 2);
    std::vector<uint16_t> codes;
    for (const read::Tag& t : read::ReadTags(in)) codes.push_back(t.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{tag::kPlaceObject2, tag::kShowFrame, tag::kPlaceObject2,
                                            tag::kShowFrame, tag::kEnd}));
    EXPECT_TRUE(in.AtEnd());
}

// DoAbc writes the bytecode and a SymbolClass tag that binds the class name to the root. It
// refuses an empty name and a movie made for version 8.
TEST(Movie, ActionScript3BytecodeNamesTheDocumentClass) {
    Movie movie(100, 100, 10, Rgba{});
    const std::vector<uint8_t> abc = {0x10, 0x00, 0x2E, 0x00, 0xFF};
    movie.DoAbc(abc, "cards.Hostile");
    movie.ShowFrame();
    EXPECT_THROW(movie.DoAbc(abc, ""), std::invalid_argument);
    EXPECT_THROW(Movie(100, 100, 10, Rgba{}, 8).DoAbc(abc, "Card"), std::invalid_argument);
    const read::MovieFile file = Read(movie);
    EXPECT_GE(file.version, 9);  // the first version that runs ActionScript 3
    std::vector<uint16_t> codes;
    for (const read::Tag& t : file.tags) codes.push_back(t.code);
    EXPECT_EQ(codes,
              (std::vector<uint16_t>{tag::kFileAttributes, tag::kSetBackgroundColor, tag::kDoAbc,
                                     tag::kSymbolClass, tag::kShowFrame, tag::kEnd}));
    EXPECT_EQ(file.tags[0].body, (std::vector<uint8_t>{0x08, 0, 0, 0}));  // ActionScript 3

    read::BitReader code(file.tags[2].body);
    EXPECT_EQ(code.U32(), 1u);  // parsed at once, run when the class is first needed
    // The DoAbc name field is written empty.
    EXPECT_EQ(code.String(), "");
    EXPECT_EQ(code.Rest(), abc);

    read::BitReader symbols(file.tags[3].body);
    EXPECT_EQ(symbols.U16(), 1);
    EXPECT_EQ(symbols.U16(), 0);  // the movie itself
    EXPECT_EQ(symbols.String(), "cards.Hostile");
    EXPECT_TRUE(symbols.AtEnd());
}

// DefineBitsLossless2 stores premultiplied 32-bit pixels deflated, and DefineBitsJpeg2 stores the
// JPEG bytes as given. DefineBitsJpeg3 puts the JPEG's length first, then the JPEG, then a
// deflated alpha plane.
TEST(Movie, BitmapsKeepTheirPixels) {
    Movie movie(100, 100, 10, Rgba{});
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 200, 100, 50, 128, 9, 9, 9, 0};
    const uint16_t lossless = movie.DefineBitsLossless2(3, 1, rgba);
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 0xFF, 0xD9};
    const uint16_t photo = movie.DefineBitsJpeg2(jpeg);
    const std::vector<uint8_t> alpha = {0, 128, 255};
    const uint16_t faded = movie.DefineBitsJpeg3(jpeg, alpha);
    // A 2 by 2 image needs 16 bytes, but rgba holds 12.
    EXPECT_THROW(movie.DefineBitsLossless2(2, 2, rgba), std::invalid_argument);
    // Pixel bytes offered as a JPEG are refused too.
    EXPECT_THROW(movie.DefineBitsJpeg2(rgba), std::invalid_argument);
    const read::MovieFile file = Read(movie);

    ASSERT_EQ(file.tags.at(2).code, tag::kDefineBitsLossless2);
    EXPECT_TRUE(file.tags[2].longHeader);
    read::BitReader in(file.tags[2].body);
    EXPECT_EQ(in.U16(), lossless);
    // Format 5 is 32-bit ARGB, followed by width 3 and height 1.
    EXPECT_EQ(in.U8(), 5);
    EXPECT_EQ(in.U16(), 3);
    EXPECT_EQ(in.U16(), 1);
    // Premultiplied ARGB.
    EXPECT_EQ(read::Inflate(in.Rest()),
              (std::vector<uint8_t>{255, 255, 0, 0, 128, 100, 50, 25, 0, 0, 0, 0}));

    read::BitReader two(file.tags.at(3).body);
    EXPECT_EQ(two.U16(), photo);
    EXPECT_EQ(two.Rest(), jpeg);

    read::BitReader three(file.tags.at(4).body);
    EXPECT_EQ(three.U16(), faded);
    // The byte count before the JPEG tells the reader where the alpha plane begins.
    EXPECT_EQ(three.U32(), jpeg.size());
    EXPECT_EQ(three.Bytes(jpeg.size()), jpeg);
    EXPECT_EQ(read::Inflate(three.Rest()), alpha);
}

// Round-trips a decaying two-tone signal of three packets plus 100 samples through the ADPCM
// codec, measures the error, then checks the DefineSound and StartSound tags.
TEST(Sound, AdpcmFollowsTheSoundAcrossPackets) {
    std::vector<int16_t> samples;
    for (size_t i = 0; i < 3 * kAdpcmPacket + 100; ++i) {
        const double t = static_cast<double>(i) / 11025;
        samples.push_back(
            static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * 440 * t) +
                                 6000 * std::sin(2 * std::numbers::pi * 660 * t) * std::exp(-t)));
    }
    const std::vector<int16_t> back = DecodeAdpcm(EncodeAdpcm(samples), samples.size());
    ASSERT_EQ(back.size(), samples.size());
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        signal += double(samples[i]) * samples[i];
        noise += (double(samples[i]) - back[i]) * (double(samples[i]) - back[i]);
    }
    // 10^2.5 is about 316 in power.
    EXPECT_GT(signal / noise, std::pow(10, 2.5));  // better than 25 dB
    for (size_t start = 0; start < samples.size(); start += kAdpcmPacket) {
        EXPECT_EQ(back[start], samples[start]);  // each packet starts exact
    }

    Movie movie(100, 100, 10, Rgba{});
    const uint16_t id = movie.DefineSoundAdpcm(samples, 11025);
    movie.StartSound(id);
    // 11025 is accepted and 16000 is not.
    EXPECT_THROW(movie.DefineSoundAdpcm(samples, 16000), std::invalid_argument);
    const read::MovieFile file = Read(movie);
    read::BitReader in(file.tags.at(2).body);
    EXPECT_EQ(in.U16(), id);
    EXPECT_EQ(in.U8(), 0x16);  // ADPCM, 11 kHz, 16 bits, mono
    EXPECT_EQ(in.U32(), samples.size());
    EXPECT_EQ(DecodeAdpcm(in.Rest(), samples.size()), back);
    // The id is written as a little-endian U16, whose high byte is 0 for this small id, followed
    // by a flags byte.
    EXPECT_EQ(file.tags.at(3).body, (std::vector<uint8_t>{uint8_t(id), 0, 0x10}));
}

// An MPEG-1 layer III frame header of 128 kbit/s at 44.1 kHz, stereo: 417 bytes a frame.
std::vector<uint8_t> Mp3Frame44k(uint8_t fill) {
    // 144 * 128000 / 44100 = 417.96, rounded down: a frame with no padding.
    std::vector<uint8_t> frame(417, fill);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x00;
    return frame;
}

// SplitMp3 skips the ID3v2 tag by its size field and passes over junk. It keeps only frames in the
// first frame's format and leaves out a frame that is cut short.
TEST(Sound, Mp3FramesAreFoundInAStream) {
    // An ID3v2 tag of five bytes that look like a frame header, and four bytes of junk.
    std::vector<uint8_t> stream = {'I',  'D',  '3',  4, 0, 0,   0,   0,   0,  5,
                                   0xFF, 0xFB, 0x90, 0, 0, 'j', 'u', 'n', 'k'};
    for (uint8_t i = 0; i < 5; ++i) {
        const auto frame = Mp3Frame44k(i);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // MPEG-2 at 22.05 kHz, mono, 64 kbit/s: a frame of another stream is no frame of this one.
    std::vector<uint8_t> other(208, 1);
    // 72 * 64000 / 22050 = 208.98, rounded down to 208 bytes.
    other[0] = 0xFF, other[1] = 0xF3, other[2] = 0x80, other[3] = 0xC0;
    stream.insert(stream.end(), other.begin(), other.end());
    const auto last = Mp3Frame44k(9);
    // One byte short, 416 of 417, so this frame is not reported.
    stream.insert(stream.end(), last.begin(), last.end() - 1);  // cut short

    const std::vector<Mp3Frame> frames = SplitMp3(stream);
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // The 10-byte ID3 header declares 5 tag bytes, and 4 junk bytes follow, so the first frame
        // starts at 10 + 5 + 4 = 19.
        EXPECT_EQ(frames[i].offset, 19 + 417 * i);
        EXPECT_EQ(frames[i].size, 417u);
        EXPECT_EQ(frames[i].rate, 44100);
        EXPECT_EQ(frames[i].samples, 1152);
        EXPECT_TRUE(frames[i].stereo);
    }
    const std::vector<Mp3Frame> alone = SplitMp3(other);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].rate, 22050);
    EXPECT_EQ(alone[0].samples, 576);
    EXPECT_FALSE(alone[0].stereo);
    EXPECT_TRUE(SplitMp3(std::vector<uint8_t>(1000, 0xFF)).empty());
}

// SoundStreamHead describes the stream from its frames. SoundStreamBlock for SWF frame k writes
// the MP3 frames whose start time falls within that frame, so the blocks together hold the whole
// stream in order.
TEST(Sound, Mp3StreamsInBlocksThatKeepPaceWithTheFrames) {
    std::vector<uint8_t> stream;
    for (uint8_t i = 0; i < 40; ++i) {
        const auto frame = Mp3Frame44k(i);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const std::vector<Mp3Frame> frames = SplitMp3(stream);
    ASSERT_EQ(frames.size(), 40u);
    Movie movie(100, 100, 24, Rgba{});
    movie.SoundStreamHead(frames, 24);
    for (size_t k = 0; k < 40; ++k) {
        movie.SoundStreamBlock(stream, frames, 24, k);
        movie.ShowFrame();
    }
    const read::MovieFile file = Read(movie);
    ASSERT_EQ(file.tags.at(2).code, tag::kSoundStreamHead2);
    read::BitReader head(file.tags[2].body);
    // 44100 / 24 = 1837.5 samples a frame, stored rounded as 1838.
    EXPECT_EQ(head.U8(), 0x0F);   // plays at 44 kHz, 16 bits, stereo
    EXPECT_EQ(head.U8(), 0x2F);   // MP3, the same
    EXPECT_EQ(head.U16(), 1838);  // 44100 / 24 samples a frame
    EXPECT_EQ(head.S16(), 0);

    std::vector<uint8_t> joined;
    size_t frame = 0;
    size_t samples = 0;
    // One SWF frame lasts 1837.5 samples, longer than a 1152-sample MP3 frame. So frame 0 takes
    // MP3 frames 0 and 1 (starting at samples 0 and 1152), frame 2 takes only frame 4 (starting at
    // 4608), and the last MP3 frame starts in SWF frame 24.
    size_t blocks = 0;
    for (const read::Tag& t : file.tags) {
        if (t.code == tag::kShowFrame) ++frame;
        if (t.code != tag::kSoundStreamBlock) continue;
        ++blocks;
        EXPECT_TRUE(t.longHeader);
        read::BitReader in(t.body);
        // The block's sample count is a multiple of 1152, since it holds whole MP3 frames.
        const uint16_t count = in.U16();
        EXPECT_EQ(in.S16(), 0);
        // The block's first MP3 frame starts during its SWF frame.
        const double start = samples / 44100.0 * 24;
        EXPECT_GE(start, frame - 1e-9);
        EXPECT_LT(start, frame + 1.0);
        samples += count;
        const std::vector<uint8_t> data = in.Rest();
        // count / 1152 frames of 417 bytes each.
        EXPECT_EQ(data.size(), count / 1152 * 417);
        joined.insert(joined.end(), data.begin(), data.end());
    }
    EXPECT_EQ(samples, 40u * 1152);
    EXPECT_EQ(joined, stream);
    EXPECT_LT(blocks, 40u);  // a frame where no MP3 frame starts has no block

    std::vector<uint8_t> at48k = Mp3Frame44k(0);
    at48k[2] = 0x94;  // 48 kHz: no rate a movie plays
    EXPECT_THROW(movie.SoundStreamHead(SplitMp3(at48k), 24), std::invalid_argument);
}

}  // namespace
}  // namespace velmora::swf
