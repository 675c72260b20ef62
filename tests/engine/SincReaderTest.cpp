#include "engine/Engine.h"
#include "engine/SincReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
struct Buffer
{
    std::vector<float> left, right;

    explicit Buffer (int n, unsigned seed = 1)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);

        for (int i = 0; i < n; ++i)
        {
            left.push_back (d (rng));
            right.push_back (d (rng));
        }
    }

    int size() const { return (int) left.size(); }
};

void plain (const Buffer& b, double position, float cutoff, float& l, float& r,
            int zeroCrossings = tvl::sincZeroCrossings)
{
    tvl::readSincInterpolated (b.left.data(), b.right.data(), b.size(), position, cutoff, l, r, zeroCrossings);
}

class SincReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { tvl::Engine::prepareLookupTables(); }
};
} // namespace

TEST_F (SincReaderTest, FastReaderEqualsPlainReaderExactly)
{
    std::mt19937 rng (7);

    // Buffers shorter than the kernel wrap several times; the longer ones
    // exercise both the contiguous path and the wrap near each end.
    for (int size : { 1, 3, 31, 200, 5000 })
    {
        const Buffer b (size, (unsigned) size);

        for (const int crossings : { 8, 6, 4 })
            for (float cutoff : { 1.0f, 0.999f, 0.5f, 1.0f / 3.0f, 0.125f, 0.01f })
            {
                tvl::SincReader reader;
                reader.setup (b.left.data(), b.right.data(), size, cutoff, crossings);
                std::uniform_real_distribution<double> anywhere (-2.0 * size, 3.0 * size);
                std::uniform_real_distribution<double> rate (0.1, 4.0);

                // Voice-like runs: a start anywhere, then steps at a rate; and a run
                // at an integral rate, where the fractional part repeats.
                for (int run = 0; run < 20; ++run)
                {
                    double position = anywhere (rng);
                    const double step = run % 4 == 0 ? 1.0 : (run % 4 == 1 ? -2.0 : rate (rng));

                    for (int i = 0; i < 300; ++i, position += step)
                    {
                        float fl, fr, pl, pr;
                        reader.read (position, fl, fr);
                        plain (b, position, cutoff, pl, pr, crossings);
                        ASSERT_EQ (fl, pl) << "size " << size << " cutoff " << cutoff << " at " << position << ", "
                                           << crossings << " crossings";
                        ASSERT_EQ (fr, pr) << "size " << size << " cutoff " << cutoff << " at " << position;
                    }
                }
            }
    }
}

TEST_F (SincReaderTest, WholePositionsAtFullBandReturnTheStoredSample)
{
    const Buffer b (100);
    float l, r;

    for (double position : { 0.0, 17.0, 99.0 })
    {
        plain (b, position, 1.0f, l, r);
        EXPECT_EQ (l, b.left[(size_t) position]);
        EXPECT_EQ (r, b.right[(size_t) position]);
    }

    plain (b, -1.0, 1.0f, l, r);
    EXPECT_EQ (l, b.left[99]);
    plain (b, 100.0, 1.0f, l, r);
    EXPECT_EQ (l, b.left[0]);
    plain (b, 250.0, 1.0f, l, r);
    EXPECT_EQ (l, b.left[50]);

    // Below full band a whole position still filters.
    plain (b, 17.0, 0.5f, l, r);
    EXPECT_NE (l, b.left[17]);
}

TEST_F (SincReaderTest, TapCountFollowsTheCutoff)
{
    // An impulse shows which taps a read touches: count the positions (all
    // with the same fraction) whose output it reaches.
    struct Case
    {
        float cutoff;
        int taps;
        int crossings = tvl::sincZeroCrossings;
    };

    for (const Case& c : { Case { 1.0f, 16 }, Case { 0.5f, 32 }, Case { 0.25f, 64 }, Case { 0.125f, 128 },
                           Case { 0.05f, 128 }, Case { 0.5f, 24, 6 }, Case { 0.125f, 96, 6 }, Case { 0.5f, 16, 4 },
                           Case { 0.125f, 64, 4 }, Case { 0.05f, 64, 4 }, Case { 0.5f, 32, 5 } })
    {
        Buffer b (1000);
        std::fill (b.left.begin(), b.left.end(), 0.0f);
        std::fill (b.right.begin(), b.right.end(), 0.0f);
        b.left[500] = 1.0f;

        int reached = 0;

        for (int ip = 300; ip < 700; ++ip)
        {
            float l, r;
            plain (b, ip + 0.5, c.cutoff, l, r, c.crossings);
            reached += l != 0.0f ? 1 : 0;
        }

        EXPECT_EQ (reached, c.taps) << "cutoff " << c.cutoff << ", " << c.crossings << " crossings";

        tvl::SincReader reader;
        reader.setup (b.left.data(), b.right.data(), b.size(), c.cutoff, c.crossings);
        EXPECT_EQ (reader.tapCount(), c.taps);
    }
}

TEST_F (SincReaderTest, BufferIsCircular)
{
    // Reading a rotated copy at the rotated position touches the same samples
    // with the same weights, wherever the taps fall.
    const Buffer b (64, 3);
    const int shift = 20;
    Buffer rotated (64);

    for (int i = 0; i < 64; ++i)
    {
        rotated.left[(size_t) i] = b.left[(size_t) ((i + shift) % 64)];
        rotated.right[(size_t) i] = b.right[(size_t) ((i + shift) % 64)];
    }

    for (float cutoff : { 1.0f, 0.5f })
        for (double position : { 0.25, 2.5, 30.75, 60.5, 63.9 })
        {
            float l1, r1, l2, r2;
            plain (b, position + shift, cutoff, l1, r1);
            plain (rotated, position, cutoff, l2, r2);
            EXPECT_EQ (l1, l2) << position;
            EXPECT_EQ (r1, r2) << position;
        }
}

TEST_F (SincReaderTest, PassesDcAndInterpolatesASlowSine)
{
    const int n = 4096;
    Buffer dc (n), sine (n);
    constexpr double pi = 3.14159265358979323846;

    for (int i = 0; i < n; ++i)
    {
        dc.left[(size_t) i] = dc.right[(size_t) i] = 1.0f;
        sine.left[(size_t) i] = sine.right[(size_t) i] = (float) std::sin (2.0 * pi * 8.0 * i / n);
    }

    for (float cutoff : { 1.0f, 0.5f, 0.125f })
        for (double position : { 100.3, 2000.5, 3000.77 })
        {
            float l, r;
            plain (dc, position, cutoff, l, r);
            EXPECT_NEAR (l, 1.0f, 2e-3f) << cutoff << " " << position;

            plain (sine, position, cutoff, l, r);
            EXPECT_NEAR (l, std::sin (2.0 * pi * 8.0 * position / n), 3e-3) << cutoff << " " << position;
        }

    float l = 1.0f, r = 1.0f;
    tvl::readSincInterpolated (nullptr, nullptr, 0, 3.5, 1.0f, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
}

TEST_F (SincReaderTest, AFastReadPassesTheAudibleBandAndStopsWhatWouldFoldIntoIt)
{
    // A voice at twice the rate reads a tone; above 48 kHz the shorter kernel it gets
    // must keep a tone that plays at 20 kHz within 0.1 dB, and take a tone that would
    // fold back to 20 kHz (it plays at the host rate minus 20 kHz) 80 dB down.
    constexpr double pi = 3.14159265358979323846;
    const int n = 1 << 14;
    const double rate = 2.0;

    for (const double hostRate : { 48000.0, 96000.0, 192000.0 })
    {
        const int crossings = tvl::decimatingZeroCrossings (hostRate);
        SCOPED_TRACE (testing::Message() << hostRate << " Hz, " << crossings << " crossings");

        const auto loudestOf = [&] (double playedHz)
        {
            // A whole number of cycles in the buffer, so that it loops cleanly.
            const double cycles = std::round (playedHz / (rate * hostRate) * n);
            Buffer tone (n);

            for (int i = 0; i < n; ++i)
                tone.left[(size_t) i] = tone.right[(size_t) i] = (float) std::sin (2.0 * pi * cycles * i / n);

            tvl::SincReader reader;
            reader.setup (tone.left.data(), tone.right.data(), n, (float) (1.0 / rate), crossings);
            double loudest = 0.0;

            for (int i = 0; i < 4000; ++i)
            {
                float l, r;
                reader.read (0.37 + rate * i, l, r);
                loudest = std::max (loudest, (double) std::abs (l));
            }

            return loudest;
        };

        if (hostRate == 48000.0) // the kernel as it always was: sharp, flat to 15 kHz
        {
            EXPECT_NEAR (20.0 * std::log10 (loudestOf (15000.0)), 0.0, 0.1);
        }
        else
        {
            EXPECT_NEAR (20.0 * std::log10 (loudestOf (20000.0)), 0.0, 0.1);
            EXPECT_LT (20.0 * std::log10 (loudestOf (hostRate - 20000.0)), -80.0);
        }
    }

    EXPECT_EQ (tvl::decimatingZeroCrossings (44100.0), 8);
    EXPECT_EQ (tvl::decimatingZeroCrossings (48000.0), 8);
    EXPECT_EQ (tvl::decimatingZeroCrossings (88200.0), 6);
    EXPECT_EQ (tvl::decimatingZeroCrossings (176400.0), 4);
}
