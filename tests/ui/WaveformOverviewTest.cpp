/*
 * Checks computeOverview, which reduces stereo audio to one minimum and maximum per display
 * column. Audio is synthesised from one function per channel, and the result is compared with
 * values worked out by hand or with everySample, a slow reference that reads each sample of a
 * column's span. Narrow columns must match the reference exactly. Wide ones, which are sampled
 * sparsely, only have to stay inside its envelope and close to it.
 */
#include "ui/WaveformOverview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace
{
// Each function receives the sample index. Both channels end up with n entries, in agreement with
// numSamples; a test that wants a mismatch changes the count afterwards.
tvl::Audio makeAudio (int n, const std::function<float (int)>& left, const std::function<float (int)>& right)
{
    tvl::Audio audio;
    audio.numSamples = n;

    for (int i = 0; i < n; ++i)
    {
        audio.left.push_back (left (i));
        audio.right.push_back (right (i));
    }

    return audio;
}

// Every sample of the column's span, read one by one.
WaveformOverview everySample (const tvl::Audio& audio, int columns)
{
    WaveformOverview result ((size_t) columns);
    const int64_t n = audio.numSamples;

    for (int i = 0; i < columns; ++i)
    {
        // n is 64-bit, so the products are too. One column ends where the next starts, so no
        // sample is skipped: 1000 samples in 999 columns give the last column samples 998 and 999.
        int64_t start = i * n / columns, end = (i + 1) * n / columns;
        // With more columns than samples a span can be empty: for 1000 samples in 1500 columns,
        // column 0 runs from 0 to 0. Widening it to one sample makes neighbouring columns repeat a
        // sample instead of showing a gap.
        end = std::max (end, start + 1);
        // Both extremes start at 0, so the range of a column includes the zero line even when its
        // samples all lie on one side.
        float lo = 0.0f, hi = 0.0f;

        for (int64_t s = start; s < std::min (end, n); ++s)
        {
            const float v = 0.5f * (audio.left[(size_t) s] + audio.right[(size_t) s]);
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }

        result[(size_t) i] = { lo, hi };
    }

    return result;
}
} // namespace

TEST (WaveformOverview, EmptyInputsGiveOneZeroColumn)
{
    const auto audio = makeAudio (
        100, [] (int) { return 0.5f; }, [] (int) { return 0.5f; });
    const tvl::Audio silent;

    // A column count of zero or less still yields one flat column, whether or not there is audio.
    for (const auto& overview :
         { computeOverview (audio, 0), computeOverview (audio, -3), computeOverview (silent, 0) })
    {
        ASSERT_EQ (overview.size(), 1u);
        EXPECT_EQ (overview[0].minimum, 0.0f);
        EXPECT_EQ (overview[0].maximum, 0.0f);
    }

    // Without samples the requested column count is kept and each column is flat.
    const auto noSamples = computeOverview (silent, 5);
    ASSERT_EQ (noSamples.size(), 5u);
    for (const auto& column : noSamples)
        EXPECT_TRUE (column.minimum == 0.0f && column.maximum == 0.0f);
}

TEST (WaveformOverview, ShortAudioGivesEveryColumnOneSample)
{
    // Sample k holds -(k + 1) / 10 on the left and +(k + 1) / 10 * 3 on the right: mix (k + 1) / 10.
    const auto audio = makeAudio (
        3, [] (int k) { return -(k + 1) * 0.1f; }, [] (int k) { return (k + 1) * 0.3f; });
    const auto overview = computeOverview (audio, 10);
    // Column i reads sample i * 3 / 10, rounded down: column 4 gives 12 / 10 = 1 and column 7
    // gives 21 / 10 = 2.
    const int expectedSample[] = { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2 };

    ASSERT_EQ (overview.size(), 10u);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_FLOAT_EQ (overview[(size_t) i].maximum, (expectedSample[i] + 1) * 0.1f) << "column " << i;
        EXPECT_EQ (overview[(size_t) i].minimum, 0.0f) << "all positive: the minimum stays 0";
    }
}

TEST (WaveformOverview, MatchesEverySampleWhereColumnsAreNarrow)
{
    struct Case
    {
        int samples, columns;
    };

    // The cases cover uneven divisions, more columns than samples, and spans of up to 256 samples
    // (25600 / 100), as many as a wide column reads in the next test (19200 / 75).
    const Case cases[] = { { 1000, 10 }, { 1000, 999 }, { 1000, 1000 }, { 1000, 1500 }, { 7919, 37 }, { 25600, 100 } };
    // Neighbouring samples differ widely, so a skipped sample is likely to change some column's
    // extreme.
    const auto noise = [] (int i) { return std::sin (i * 12.9898f) * 0.8f; };
    const auto other = [] (int i) { return std::cos (i * 78.233f) * 0.6f; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.samples) + " samples, " + std::to_string (c.columns) + " columns");
        const auto audio = makeAudio (c.samples, noise, other);
        const auto overview = computeOverview (audio, c.columns);
        const auto reference = everySample (audio, c.columns);
        ASSERT_EQ (overview.size(), reference.size());

        for (size_t i = 0; i < overview.size(); ++i)
        {
            EXPECT_EQ (overview[i].minimum, reference[i].minimum) << "column " << i;
            EXPECT_EQ (overview[i].maximum, reference[i].maximum) << "column " << i;
        }
    }
}

TEST (WaveformOverview, WideColumnsFollowTheEnvelope)
{
    // 120 s at 48 kHz into 300 columns: each column reads a sample every 75 of its 19200.
    const int n = 120 * 48000;
    // The phase moves 0.0001 per sample, so 75 samples change the value by at most 0.9 * 0.0075 =
    // 0.00675. That is why a tolerance of 0.01 is enough below.
    const auto slow = [] (int i) { return 0.9f * std::sin (i * 0.0001f); };
    const auto audio = makeAudio (n, slow, slow);
    const auto overview = computeOverview (audio, 300);
    const auto reference = everySample (audio, 300);

    for (size_t i = 0; i < overview.size(); ++i)
    {
        // Reading a subset of the samples can miss an extreme but not exceed it, so the error may
        // only point inwards.
        EXPECT_GE (overview[i].minimum, reference[i].minimum);
        EXPECT_LE (overview[i].maximum, reference[i].maximum);
        EXPECT_NEAR (overview[i].minimum, reference[i].minimum, 0.01f) << "column " << i;
        EXPECT_NEAR (overview[i].maximum, reference[i].maximum, 0.01f) << "column " << i;
    }
}

TEST (WaveformOverview, NegativeColumnsKeepAZeroMaximumAndShortChannelsAreNotOverread)
{
    auto audio = makeAudio (
        64, [] (int) { return -0.5f; }, [] (int) { return -0.25f; });
    const auto overview = computeOverview (audio, 8);

    for (const auto& column : overview)
    {
        EXPECT_FLOAT_EQ (column.minimum, -0.375f);
        EXPECT_EQ (column.maximum, 0.0f);
    }

    // A count that claims more than the channels hold reads only what is there.
    audio.numSamples = 1000000;
    // All four columns must show the signal. Spans cut from the claimed count would be 250000
    // samples wide and leave the last three without data.
    const auto claimed = computeOverview (audio, 4);
    for (const auto& column : claimed)
        EXPECT_FLOAT_EQ (column.minimum, -0.375f);
}
