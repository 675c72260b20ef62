#include "library/AudioFileReading.h"
#include "library/Mp3Gapless.h"
#include "ImportFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The lag (decoded against source) at which the two signals agree best.
int bestLag (const std::vector<float>& source, const std::vector<float>& decoded, int maxLag)
{
    int best = 0;
    double bestScore = -1.0e30;

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double score = 0.0;

        for (size_t i = 0; i < source.size(); i += 3)
        {
            const auto j = (int64_t) i + lag;
            if (j >= 0 && j < (int64_t) decoded.size())
                score += (double) source[i] * decoded[(size_t) j];
        }

        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }

    return best;
}
} // namespace

// Files made by lame from a 0.75 s sweep: the decoded loop is exactly as long as
// the sweep and starts where it starts, so it loops without a gap.
TEST (Mp3Gapless, LameFilesDecodeToTheEncodedLengthAndPosition)
{
    struct Case
    {
        const char* mp3;
        const char* source;
        int frames;
    };

    const Case cases[] = {
        { "sweep-44100-cbr.mp3", "sweep-44100.wav", 33075 },
        { "sweep-44100-vbr.mp3", "sweep-44100.wav", 33075 },
        { "sweep-48000-cbr.mp3", "sweep-48000.wav", 36000 },
        { "sweep-48000-vbr.mp3", "sweep-48000.wav", 36000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mp3);
        juce::String error;
        const auto source = tvl::readAudioFile (importfixtures::committedFixture (c.source), error, 120.0);
        const auto decoded = tvl::readAudioFile (importfixtures::committedFixture (c.mp3), error, 120.0);
        ASSERT_NE (source, nullptr);
        ASSERT_NE (decoded, nullptr) << error;
        ASSERT_EQ (source->numSamples, c.frames);

        EXPECT_EQ (decoded->numSamples, c.frames);
        EXPECT_EQ (bestLag (source->left, decoded->left, 1500), 0);
    }
}

TEST (Mp3Gapless, InformationIsReadOnlyWhereItIs)
{
    const auto read = [] (const juce::MemoryBlock& bytes)
    {
        juce::MemoryInputStream stream (bytes, false);
        return tvl::readMp3Gapless (stream);
    };

    juce::MemoryBlock lame;
    ASSERT_TRUE (importfixtures::committedFixture ("sweep-44100-cbr.mp3").loadFileAsData (lame));
    const auto info = read (lame);
    ASSERT_TRUE (info.found);
    EXPECT_EQ (info.encoderDelay, 576);
    EXPECT_EQ (info.encodedLength(), 33075);

    // The same file behind an ID3v2 tag of 300 bytes.
    juce::MemoryBlock tagged;
    const uint8_t header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 2, 44 }; // 2 * 128 + 44 = 300
    tagged.append (header, sizeof (header));
    juce::MemoryBlock padding (300, true);
    tagged.append (padding.getData(), padding.getSize());
    tagged.append (lame.getData(), lame.getSize());
    EXPECT_EQ (read (tagged).encodedLength(), 33075);

    // Nothing to find: a file without the information frame, a cut one, and noise.
    juce::MemoryBlock tone;
    ASSERT_TRUE (importfixtures::committedFixture ("sweep-44100.wav").loadFileAsData (tone));
    EXPECT_FALSE (read (tone).found);
    EXPECT_FALSE (read (juce::MemoryBlock (lame.getData(), 60)).found);
    juce::MemoryBlock noise (4096);
    juce::Random random (3);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    EXPECT_FALSE (read (noise).found);
}

namespace
{
juce::MemoryBlock fixtureBytes (const char* name)
{
    juce::MemoryBlock bytes;
    importfixtures::committedFixture (name).loadFileAsData (bytes);
    return bytes;
}

// An ID3v2.4 tag of this many bytes after its header, holding noise (a picture
// has frame syncs in it), with a footer when asked.
juce::MemoryBlock id3Tag (int bodyBytes, bool footer, int seed)
{
    uint8_t header[10] = { 'I', 'D', '3', 4, 0, (uint8_t) (footer ? 0x10 : 0), 0, 0, 0, 0 };
    for (int i = 0; i < 4; ++i)
        header[6 + i] = (uint8_t) ((bodyBytes >> (7 * (3 - i))) & 0x7f);

    juce::MemoryBlock tag (header, sizeof (header));
    juce::MemoryBlock body ((size_t) bodyBytes);
    juce::Random (seed).fillBitsRandomly (body.getData(), body.getSize());
    for (size_t i = 0; i + 1 < body.getSize(); i += 97)
    {
        body[i] = (char) 0xff;
        body[i + 1] = (char) 0xfb;
    }
    tag.append (body.getData(), body.getSize());

    if (footer)
    {
        header[0] = '3';
        header[1] = 'D';
        header[2] = 'I';
        tag.append (header, sizeof (header));
    }

    return tag;
}

std::shared_ptr<tvl::Audio> decodeBytes (const juce::File& file, const juce::MemoryBlock& bytes, juce::String& error)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return tvl::readAudioFile (file, error, 120.0);
}
} // namespace

// Album art makes the tag larger than any fixed window: the tags are skipped by
// the sizes they state, so the trim still finds the encoder's figures.
TEST (Mp3Gapless, TagsOfAnySizeBeforeTheAudioKeepTheTrim)
{
    const juce::TemporaryFile scratch (".mp3");
    const auto lame = fixtureBytes ("sweep-44100-vbr.mp3");
    juce::String error;
    const auto source = tvl::readAudioFile (importfixtures::committedFixture ("sweep-44100.wav"), error, 120.0);
    ASSERT_NE (source, nullptr);

    struct Case
    {
        const char* what;
        std::vector<juce::MemoryBlock> tags;
    };
    const Case cases[] = {
        { "a 200 KB picture", { id3Tag (200 * 1024, false, 1) } },
        { "a tag with a footer", { id3Tag (70000, true, 2) } },
        { "two tags, the second large", { id3Tag (300, false, 3), id3Tag (200 * 1024, false, 4) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock bytes;
        for (const auto& tag : c.tags)
            bytes.append (tag.getData(), tag.getSize());
        bytes.append (lame.getData(), lame.getSize());

        const auto decoded = decodeBytes (scratch.getFile(), bytes, error);
        ASSERT_NE (decoded, nullptr) << error;
        EXPECT_EQ (decoded->numSamples, source->numSamples);
        EXPECT_EQ (bestLag (source->left, decoded->left, 1500), 0);
    }
}

// Lengths claimed by an information frame, and files cut short: what is decoded,
// and what is allocated for it, follows the frames that are really there.
TEST (Mp3Length, FollowsTheFramesInTheFileNotTheHeader)
{
    const juce::TemporaryFile scratch (".mp3");
    const auto claim = [] (juce::MemoryBlock bytes, uint32_t frames)
    {
        auto* data = static_cast<uint8_t*> (bytes.getData());
        for (size_t i = 0; i + 12 < 64; ++i)
            if (std::memcmp (data + i, "Xing", 4) == 0 || std::memcmp (data + i, "Info", 4) == 0)
                for (int b = 0; b < 4; ++b)
                    data[i + 8 + (size_t) b] = (uint8_t) (frames >> (8 * (3 - b)));
        return bytes;
    };
    const auto cut = [] (const juce::MemoryBlock& bytes, size_t size)
    { return juce::MemoryBlock (bytes.getData(), size); };

    // Forty silent frames after one carrying a Fraunhofer VBRI header that claims 2^31 - 1.
    juce::MemoryBlock vbri;
    for (int f = 0; f < 41; ++f)
    {
        uint8_t frame[417] = { 0xff, 0xfb, 0x90, 0xc0 };
        if (f == 0)
        {
            std::memcpy (frame + 36, "VBRI", 4);
            frame[50] = 0x7f;
            frame[51] = frame[52] = frame[53] = 0xff;
        }
        vbri.append (frame, sizeof (frame));
    }

    // MPEG-2 frames hold half as many samples: 64 kbit/s at 22.05 kHz, mono, 208 bytes each.
    juce::MemoryBlock mpeg2;
    for (int f = 0; f < 40; ++f)
    {
        uint8_t frame[208] = { 0xff, 0xf3, 0x80, 0xc0 };
        mpeg2.append (frame, sizeof (frame));
    }

    const auto cbr = fixtureBytes ("sweep-44100-cbr.mp3"); // an Info frame, then 30 frames of 1152
    const auto vbr = fixtureBytes ("sweep-44100-vbr.mp3"); // a Xing frame, then 30 frames
    constexpr int encoded = 33075;
    constexpr int trimmed = 30 * 1152 - encoded; // the encoder's delay and padding

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int frames; // decoded, or 0 when refused as empty
    };
    const Case cases[] = {
        { "Info claims 2^31 - 1 frames", claim (cbr, 0x7fffffffu), encoded },
        { "Xing claims 2^31 - 1 frames", claim (vbr, 0x7fffffffu), encoded },
        { "Xing claims 2^30 frames", claim (vbr, 0x40000000u), encoded },
        { "the information frame alone, claiming 2^31 - 1", cut (claim (cbr, 0x7fffffffu), 522), 0 },
        { "cut after 11 of its 30 frames", cut (cbr, 522 + 11 * 522), 11 * 1152 - trimmed },
        { "VBRI claims 2^31 - 1 frames", vbri, 41 * 1152 },
        { "MPEG-2 frames of 576", mpeg2, 40 * 576 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        const auto audio = decodeBytes (scratch.getFile(), c.bytes, error);

        if (c.frames == 0)
        {
            EXPECT_EQ (audio, nullptr);
            EXPECT_EQ (error, juce::String::fromUTF8 ("Arquivo vazio ou inválido"));
            continue;
        }

        ASSERT_NE (audio, nullptr) << error;
        EXPECT_EQ (audio->numSamples, c.frames);
        EXPECT_EQ (audio->left.capacity(), (size_t) c.frames);
        EXPECT_EQ (audio->right.capacity(), (size_t) c.frames);
    }
}

// Vorbis orders three channels left, centre, right: the right side is the third.
TEST (VorbisChannels, ThreeChannelFileGivesItsLeftAndRight)
{
    // Made by oggenc: left 300 Hz, centre 1200 Hz, right 600 Hz.
    juce::String error;
    const auto audio = tvl::readAudioFile (importfixtures::committedFixture ("three-channels.ogg"), error, 120.0);
    ASSERT_NE (audio, nullptr) << error;

    const auto frequency = [&] (const std::vector<float>& x)
    {
        int crossings = 0;
        for (size_t i = 1; i < x.size(); ++i)
            crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f) ? 1 : 0;
        return crossings * audio->sampleRate / (2.0 * (double) x.size());
    };

    EXPECT_NEAR (frequency (audio->left), 300.0, 15.0);
    EXPECT_NEAR (frequency (audio->right), 600.0, 15.0);
}
