#include "library/AudioFileReading.h"
#include "library/Mp3Gapless.h"
#include "ImportFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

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
