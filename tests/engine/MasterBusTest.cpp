/*
 * Drives the master bus with synthetic signals and measures what comes out: delay, peaks, echo
 * positions, decay times and steady gain. A bus test fills a BusInput, adjusts the settings from
 * neutral() and passes both to runBus, which works through the signal in chunks and returns the
 * processed copy. The bus keeps its state between calls, so a test can let it settle on silence
 * before the run it measures. Output arrives lookAheadSamples late, and comparisons with the input
 * shift by that amount. Other tests drive the limiter, the reverb, the tempo delay or the engine's
 * master stage directly.
 */
#include "engine/Engine.h"
#include "engine/MasterBus.h"
#include "tests/engine/SignalHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace testsignals;

constexpr int chunk = 256;

// Holds the dry mix and the two stereo sends, all silent at first, so a test fills only what it
// needs. The six vectors must keep one length, because runBus takes the count from left and
// indexes the others with it.
struct BusInput
{
    std::vector<float> left, right, reverbLeft, reverbRight, delayLeft, delayRight;

    explicit BusInput (size_t count)
    {
        for (auto* v : { &left, &right, &reverbLeft, &reverbRight, &delayLeft, &delayRight })
            v->assign (count, 0.0f);
    }
};

struct BusOutput
{
    std::vector<float> left, right;
};

// With these settings and silent sends the bus is a plain delay. Fields not set here keep the
// defaults of GlobalParams.
tvl::GlobalParams neutral()
{
    tvl::GlobalParams g;
    g.glue = 0.0f;
    g.limiter = false;
    g.outputDb = 0.0f;
    return g;
}

// Runs the bus over whole signals in chunks, as the engine does.
BusOutput runBus (tvl::MasterBus& bus, const BusInput& in, const tvl::GlobalParams& g, double samplesPerBeat)
{
    // The dry signal is copied because the bus overwrites left and right in place; the sends are
    // read straight from the input.
    BusOutput out { in.left, in.right };

    for (size_t at = 0; at < in.left.size(); at += chunk)
    {
        // The last chunk may be short: 4000 samples make 15 full chunks and one of 160.
        const int n = (int) std::min ((size_t) chunk, in.left.size() - at);
        const tvl::MasterBusBuffers io { &out.left[at],       &out.right[at],    &in.reverbLeft[at],
                                         &in.reverbRight[at], &in.delayLeft[at], &in.delayRight[at] };
        float peakLeft = 0.0f, peakRight = 0.0f;
        bus.process (io, n, g, samplesPerBeat, peakLeft, peakRight);
    }

    return out;
}

// Compares magnitudes and returns the first of equal peaks. If from is at or past the end, it
// comes back unchanged, so the caller must not index with it blindly.
size_t indexOfLargest (const std::vector<float>& x, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}
} // namespace

TEST (MasterBus, LookAheadIsTheReportedLatency)
{
    // The look-ahead is 1.5 ms: 72 samples at 48 kHz, and 66.15 cut to 66 at 44.1 kHz. At 1000 Hz
    // that would be 1.5 samples, and a minimum of 8 applies instead.
    const std::pair<double, int> cases[] = { { 44100.0, 66 },   { 48000.0, 72 }, { 96000.0, 144 },
                                             { 192000.0, 288 }, { 8000.0, 12 },  { 1000.0, 8 } };

    for (const auto& [rate, expected] : cases)
        EXPECT_EQ (tvl::MasterBus::lookAheadSamples (rate), expected) << rate;

    // Before prepare the limiter holds its fixed initial sizes.
    const tvl::Limiter unprepared;
    EXPECT_EQ (unprepared.lookahead, 48);
    EXPECT_EQ (unprepared.ringSize, 49);
    // The sum stands for 49 stored gains of 1, so their average agrees with the starting gain.
    EXPECT_EQ (unprepared.minimaSum, 49.0);
    EXPECT_EQ (unprepared.gain, 1.0f);
}

TEST (MasterBus, NeutralBusDelaysByExactlyTheLookAhead)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        tvl::MasterBus bus;
        bus.prepare (rate);
        const int look = tvl::MasterBus::lookAheadSamples (rate);

        BusInput in (4000);
        in.left = noise (4000, 1.5f, 1); // above the ceiling: the limiter is off
        in.right = noise (4000, 0.7f, 2);
        const auto out = runBus (bus, in, neutral(), rate / 2.0);

        // These samples come from the still empty delay line, so they are exactly zero.
        for (int i = 0; i < look; ++i)
            ASSERT_EQ (out.left[(size_t) i], 0.0f);

        // Exact equality holds only if the gain on this path is exactly 1; even a rounding error
        // in a neutral stage would show here.
        for (size_t i = 0; i + (size_t) look < in.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i + (size_t) look], in.left[i]) << i;
            ASSERT_EQ (out.right[i + (size_t) look], in.right[i]) << i;
        }
    }
}

TEST (MasterBus, LimiterHoldsTheCeilingOnALoudBurst)
{
    constexpr double rate = 48000.0;
    BusInput in (48000);
    const auto loud = sine (100.0, 3.0, rate, 48000);
    const auto hiss = noise (48000, 1.0f, 7);
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        // The burst lasts from 0.25 s to 0.5 s. Dividing by 3 brings the sine back to 1, so the
        // burst peaks near 2.7 with the hiss and the rest stays near 0.5.
        const float burst = i >= 12000 && i < 24000 ? 2.5f : 0.3f;
        in.left[i] = burst * (loud[i] / 3.0f) + 0.2f * hiss[i];
        in.right[i] = -in.left[i];
    }

    // The second pass adds reverb and delay on top of the dry mix, so the ceiling has to hold for
    // the sum and not just for the dry part.
    for (const auto& sendLevel : { 0.0f, 0.8f })
    {
        SCOPED_TRACE (testing::Message() << "sends " << sendLevel);
        for (size_t i = 0; i < in.left.size(); ++i)
            in.reverbLeft[i] = in.delayRight[i] = sendLevel * in.left[i];

        auto g = neutral();
        g.limiter = true;
        g.outputDb = 12.0f;
        g.glue = 1.0f;
        g.delayFeedback = 0.9f;
        tvl::MasterBus on;
        on.prepare (rate);
        const auto limited = runBus (on, in, g, 24000.0);

        float peak = 0.0f;
        for (size_t i = 0; i < limited.left.size(); ++i)
            peak = std::max ({ peak, std::abs (limited.left[i]), std::abs (limited.right[i]) });
        // The lower bound matters as well: a limiter that simply turned everything far down would
        // pass the first check and fail the second.
        EXPECT_LE (peak, 0.966f);
        EXPECT_GT (peak, 0.9f);

        // The control run uses the same input and settings without the limiter. Passing 2.0 here
        // shows that the signal really needed limiting.
        g.limiter = false;
        tvl::MasterBus off;
        off.prepare (rate);
        const auto open = runBus (off, in, g, 24000.0);
        EXPECT_GT (std::abs (open.left[indexOfLargest (open.left)]), 2.0f);
    }
}

TEST (MasterBus, FullScaleSineIsLimitedByGainNotByTheClip)
{
    // Sample by sample, so every output can be checked against the limiter's gain: the
    // look-ahead gain does the work and the safety clip never has to act.
    constexpr double rate = 48000.0;
    tvl::MasterBus bus;
    bus.prepare (rate);
    const int look = tvl::MasterBus::lookAheadSamples (rate);
    const auto tone = sine (440.0, 1.0, rate, 48000);
    auto g = neutral();
    g.limiter = true;

    for (size_t i = 0; i < tone.size(); ++i)
    {
        float left = tone[i], right = tone[i];
        const float silence = 0.0f;
        // One zero can serve all four sends because the bus is called with a single sample.
        const tvl::MasterBusBuffers io { &left, &right, &silence, &silence, &silence, &silence };
        float peakLeft = 0.0f, peakRight = 0.0f;
        bus.process (io, 1, g, 24000.0, peakLeft, peakRight);

        ASSERT_LE (std::abs (left), 0.966f) << i;

        if (i >= (size_t) look)
        {
            // After a one-sample call, limiter.gain is the gain that sample was given. Had the
            // clip cut the output, it would no longer equal gain times the delayed input.
            ASSERT_EQ (left, bus.limiter.gain * tone[i - (size_t) look]) << i;
        }
    }

    // Peaks of 1.0 need a gain of about 0.966, and the gain must still be there at the end, not
    // swing back up between peaks.
    EXPECT_NEAR (bus.limiter.gain, 0.966f, 0.002f);
}

TEST (MasterBus, DelayEchoesLandOnTheTempoGrid)
{
    constexpr double rate = 48000.0;
    const int look = tvl::MasterBus::lookAheadSamples (rate);

    struct Case
    {
        double bpm;
        // The index selects a fraction of a beat. With 24000 samples per beat, index 0 gives 6000,
        // a quarter, and index 6 gives 8000, a third. Index 42 is expected to act like index 7.
        int index;
        double echo; // samples after the impulse
    };

    // 120 BPM: 24000 samples per beat. At 90 BPM a third of a beat falls between two
    // samples. At 20 BPM two beats (6 s) exceed the line and stop 4 samples short of it.
    const Case cases[] = {
        { 120.0, 0, 6000.0 },
        { 120.0, 1, 12000.0 },
        { 120.0, 2, 18000.0 },
        { 120.0, 3, 24000.0 },
        { 120.0, 4, 36000.0 },
        { 120.0, 5, 48000.0 },
        { 120.0, 6, 8000.0 },
        { 120.0, 7, 16000.0 },
        { 120.0, 42, 16000.0 },
        { 90.0, 6, 32000.0 / 3.0 },
        { 20.0, 5, (double) (size_t) (4.1 * rate) - 4.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " BPM, index " << c.index);
        const double samplesPerBeat = rate * 60.0 / c.bpm;
        auto g = neutral();
        g.delayTimeIndex = c.index;
        g.delayFeedback = 0.5f;

        tvl::MasterBus bus;
        bus.prepare (rate);
        constexpr size_t settle = 60000; // the time glides from 0.375 s to the target
        // The output of this silent run is dropped; it only lets the delay time arrive. At 20 BPM
        // the check that follows expects delaySamples to reach the full 288000, so the limit set
        // by the line shows only in where the echo lands.
        runBus (bus, BusInput (settle), g, samplesPerBeat);
        // Kept in double, the glide arrives; in float it stalls samples short.
        EXPECT_NEAR (bus.delay.delaySamples, samplesPerBeat * tvl::delayTimeBeats (c.index), 1e-3);

        // Room for two echoes, with 2000 samples to spare for the look-ahead and the smear of the
        // second one.
        BusInput in ((size_t) (2.0 * c.echo) + 2000);
        in.delayLeft[0] = 1.0f;
        const auto out = runBus (bus, in, g, samplesPerBeat);

        // First echo: left only, half the send (the sends enter at 0.5), centred on the
        // delay time even when that falls between samples.
        const auto first = (size_t) c.echo + (size_t) look;
        // The centre of gravity over seven samples finds a position between samples. If a third of
        // an echo fell on sample 10666 and two thirds on 10667, moment / weight would give
        // 10666.67.
        double weight = 0.0, moment = 0.0;
        for (size_t i = first - 3; i <= first + 3; ++i)
        {
            weight += out.left[i];
            moment += out.left[i] * (double) i;
        }
        EXPECT_NEAR (weight, 0.5, 1e-4);
        EXPECT_NEAR (moment / weight, c.echo + look, 1e-3);
        // An echo that starts on the left must leave the right channel exactly silent until it
        // crosses over.
        EXPECT_EQ (out.right[first], 0.0f);

        // Second echo: on the right, one delay later (smeared by the feedback damping).
        const auto second = (double) indexOfLargest (out.right);
        // The largest sample is a whole number and the damping spreads the echo, hence a tolerance
        // of one sample.
        EXPECT_NEAR (second, 2.0 * c.echo + look, 1.0);
    }
}

TEST (MasterBus, DelayFeedbackIsClamped)
{
    // The upper limit of 0.92 keeps the loop gain below 1, so echoes die away whatever is asked
    // for. A NaN is expected to become 0, because a plain comparison would not catch it.
    const std::pair<float, float> cases[] = { { 0.9f, 0.9f }, { 5.0f, 0.92f }, { -1.0f, 0.0f }, { NAN, 0.0f } };

    for (const auto& [given, used] : cases)
    {
        tvl::TempoDelay delay;
        delay.prepare (48000.0);
        delay.setTarget (24000.0, given);
        EXPECT_EQ (delay.feedback, used) << given;
    }
}

TEST (MasterBus, NonFiniteInputNeverLatches)
{
    constexpr double rate = 48000.0;

    struct Case
    {
        const char* where;
        float value;
    };

    const Case cases[] = { { "reverb", NAN }, { "reverb", INFINITY }, { "reverb", 1e30f },
                           { "delay", NAN },  { "delay", -INFINITY }, { "dry", NAN } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.where << " " << c.value);
        tvl::MasterBus bus;
        bus.prepare (rate);
        auto g = neutral();
        g.glue = 0.5f;
        g.limiter = true;
        g.delayFeedback = 0.8f;
        g.delayTimeIndex = 0;

        BusInput in (96000);
        const auto tone = sine (220.0, 0.2, rate, 96000);
        for (size_t i = 0; i < in.left.size(); ++i)
        {
            in.left[i] = in.right[i] = tone[i];
            // A tick every 0.1 s goes on feeding both effects long after the bad value, so they
            // have something to ring with when the end of the run is checked.
            in.reverbLeft[i] = in.delayLeft[i] = i % 4800 == 0 ? 0.5f : 0.0f;
        }

        auto& poisoned = std::string (c.where) == "reverb" ? in.reverbLeft
            : std::string (c.where) == "delay"             ? in.delayRight
                                                           : in.left;
        // The bad value enters early, which leaves almost two seconds for it to come round again
        // in a feedback loop if it had been stored.
        poisoned[100] = c.value;

        const auto out = runBus (bus, in, g, 24000.0);

        // The first 1000 samples are left out, since a bad dry sample may still pass through the
        // output before it is gone.
        for (size_t i = 1000; i < out.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i])) << i;
            ASSERT_TRUE (std::isfinite (out.right[i])) << i;
        }

        // The effects still ring and the mix still sounds.
        EXPECT_GT (rms (out.left, 48000, 96000), 0.05);
        // This also fails if either value is NaN, because a comparison with NaN is false.
        EXPECT_GT (std::abs (bus.reverb.lines[0].damp) + std::abs (bus.delay.dampLeft), 0.0f);
        EXPECT_TRUE (std::isfinite (bus.glue.envelope));
    }
}

TEST (MasterBus, ReverbDecayFollowsTheSize)
{
    constexpr double rate = 48000.0;

    // Reverberation time from the late energy decay (-20 to -50 dB). The design time holds
    // at low frequencies; the in-loop damping sheds highs first, so the early broadband
    // decay runs faster.
    const auto measure = [] (float size)
    {
        tvl::Reverb reverb;
        reverb.prepare (rate);
        reverb.setSize (size, 0.5f);
        // Ten seconds are enough for the largest size: at 6 s per 60 dB, a fall of 50 dB takes
        // about 5 s.
        std::vector<double> energy ((size_t) (10.0 * rate));
        for (size_t i = 0; i < energy.size(); ++i)
        {
            float l = 0.0f, r = 0.0f;
            const float in = i == 0 ? 1.0f : 0.0f;
            reverb.process (in, in, l, r);
            energy[i] = (double) l * l + (double) r * r;
        }
        // Summing backwards turns each entry into the energy still to come from that sample on.
        // That curve can only fall, so each level is crossed once, which the raw squared output
        // would not guarantee. The loop starts at the second-last entry, as the last is already
        // its own sum.
        for (size_t i = energy.size() - 1; i-- > 0;)
            energy[i] += energy[i + 1];
        const double total = energy[0];
        double t20 = 0.0, t50 = 0.0;
        for (size_t i = 0; i < energy.size(); ++i)
        {
            const double db = 10.0 * std::log10 (energy[i] / total);
            // Zero can mark "not found yet", because the level at sample 0 is 0 dB and cannot be
            // below -20.
            if (t20 == 0.0 && db < -20.0)
                t20 = (double) i / rate;
            if (db < -50.0)
            {
                t50 = (double) i / rate;
                break;
            }
        }
        // The span covers 30 dB, so twice its length is the time for 60 dB. A size of 0.5 should
        // take about 0.94 s for the span and give 1.875 s.
        return 2.0 * (t50 - t20);
    };

    // The three times fit 0.5 + 5.5 * size * size, so the middle case tells this curve from a
    // straight line, which would give 3.25 s.
    const std::pair<float, double> cases[] = { { 0.0f, 0.5 }, { 0.5f, 1.875 }, { 1.0f, 6.0 } };

    for (const auto& [size, rt60] : cases)
        EXPECT_NEAR (measure (size), rt60, rt60 * 0.15) << "size " << size;
}

TEST (MasterBus, GlueGainOnQuietAndLoudInput)
{
    constexpr double rate = 48000.0;

    struct Case
    {
        float glue;
        double amplitude;
        double expectedGain, tolerance;
    };

    // An amplitude of 0.01 is -40 dB, well under the threshold, so only the make-up gain shows:
    // 6.3 dB is a factor of 2.0654. At 0.001 the glue is expected to leave the signal alone.
    const Case cases[] = {
        { 0.0f, 0.01, 1.0, 1e-6 },
        { 0.001f, 0.01, 1.0, 1e-6 },
        { 0.25f, 0.01, 1.2893, 0.002 }, // make-up 2.2 dB
        { 1.0f, 0.01, 2.0654, 0.003 },  // ratio 4, threshold -24 dB, make-up 6.3 dB
    };

    const auto steadyGain = [&] (float glue, double amplitude)
    {
        tvl::MasterBus bus;
        bus.prepare (rate);
        auto g = neutral();
        g.glue = glue;
        BusInput in (96000);
        in.left = in.right = sine (200.0, amplitude, rate, 96000);
        const auto out = runBus (bus, in, g, 24000.0);
        // Both windows span half a second after 1.5 s of settling. The input window starts 72
        // samples earlier, the look-ahead at 48 kHz, so the two cover the same audio.
        return rms (out.left, 72000, 96000) / rms (in.left, 72000 - 72, 96000 - 72);
    };

    for (const auto& c : cases)
        EXPECT_NEAR (steadyGain (c.glue, c.amplitude), c.expectedGain, c.tolerance) << "glue " << c.glue;

    EXPECT_LT (steadyGain (1.0f, 1.0), 0.8); // a full-scale mix is pulled down
    EXPECT_LT (steadyGain (0.25f, 1.0), 1.0);
}

TEST (MasterBus, EngineMasterMetersHoldTheLargestOutput)
{
    auto engine = std::make_unique<tvl::Engine>();
    engine->prepare (48000.0, 512);
    std::vector<float> left (chunk), right (chunk);
    tvl::GlobalParams g = neutral();

    // The buffers are refilled for each chunk because the bus writes its output over them. The
    // right channel is negative and half as loud, which shows that the meters take magnitudes and
    // keep the channels apart.
    const auto runChunk = [&] (float value)
    {
        std::fill (left.begin(), left.end(), value);
        std::fill (right.begin(), right.end(), -0.5f * value);
        engine->chunkOutLeft = left.data();
        engine->chunkOutRight = right.data();
        engine->processMasterBus (chunk, g, 24000.0);
    };

    runChunk (0.8f);
    EXPECT_EQ (engine->masterPeakLeft.load(), 0.8f);
    EXPECT_EQ (engine->masterPeakRight.load(), 0.4f);
    EXPECT_EQ (left[0], 0.0f); // still inside the look-ahead

    runChunk (0.1f);
    EXPECT_EQ (tvl::takePeak (engine->masterPeakLeft), 0.8f); // held until read
    runChunk (0.1f);
    // Reading the meter emptied it, and the 0.8 samples left in the look-ahead already came out at
    // the head of the second chunk. The third chunk therefore holds nothing above 0.1.
    EXPECT_EQ (engine->masterPeakLeft.load(), 0.1f);
}

// The limiter's running minimum must give exactly what a scan of its whole
// look-ahead gives: same gain, same samples, at every rate.
TEST (MasterBus, LimiterRunningMinimumMatchesAFullScan)
{
    // The reference rescans its whole target ring for each sample. It takes only the sizes and the
    // release rate from a prepared Limiter and keeps its own rings, sum and gain.
    struct ScanLimiter
    {
        tvl::Limiter shape;
        std::vector<float> targets, minima, delayLeft, delayRight;
        int targetIndex = 0, minimaIndex = 0, delayIndex = 0;
        double minimaSum = 0.0;
        float gain = 1.0f;

        explicit ScanLimiter (double rate)
        {
            shape.prepare (rate);
            targets.assign ((size_t) shape.ringSize, 1.0f);
            minima.assign ((size_t) shape.ringSize, 1.0f);
            delayLeft.assign ((size_t) shape.lookahead, 0.0f);
            delayRight.assign ((size_t) shape.lookahead, 0.0f);
            // The sum must match the ring it describes, which starts as ringSize gains of 1.
            minimaSum = shape.ringSize;
        }

        void process (float l, float r, bool on, float& outL, float& outR)
        {
            const float peak = std::max (std::abs (l), std::abs (r));
            // The target is the gain that would bring this peak down to the ceiling: a peak of
            // twice the ceiling gives 0.5. When switched off, new targets are 1, while older ones
            // still count until they leave the ring.
            targets[(size_t) targetIndex] = on && peak > tvl::Limiter::ceiling ? tvl::Limiter::ceiling / peak : 1.0f;
            targetIndex = (targetIndex + 1) % shape.ringSize;
            float held = 1.0f;
            for (const float t : targets)
                held = std::min (held, t);
            // The oldest minimum leaves the sum before its slot is overwritten. A low target is
            // held for ringSize samples, so with a ring one longer than the delay, the average has
            // come all the way down by the time the peak leaves the delay.
            minimaSum += (double) held - (double) minima[(size_t) minimaIndex];
            minima[(size_t) minimaIndex] = held;
            minimaIndex = (minimaIndex + 1) % shape.ringSize;
            const float average = (float) (minimaSum / shape.ringSize);
            // The gain follows the average down at once and climbs back only by the release
            // fraction, so it is never above the average.
            gain = gain > average ? average : gain + (average - gain) * shape.release;
            // Reading a slot before overwriting it gives a delay of exactly lookahead samples.
            outL = gain * delayLeft[(size_t) delayIndex];
            outR = gain * delayRight[(size_t) delayIndex];
            delayLeft[(size_t) delayIndex] = l;
            delayRight[(size_t) delayIndex] = r;
            delayIndex = (delayIndex + 1) % shape.lookahead;
            if (on)
            {
                outL = std::clamp (outL, -tvl::Limiter::ceiling, tvl::Limiter::ceiling);
                outR = std::clamp (outR, -tvl::Limiter::ceiling, tvl::Limiter::ceiling);
            }
        }
    };

    for (const double rate : { 8000.0, 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto hiss = noise (40000, 1.0f, 11);
        tvl::Limiter fast;
        fast.prepare (rate);
        ScanLimiter scan (rate);

        for (size_t i = 0; i < hiss.size(); ++i)
        {
            // bursts of rising and falling loudness, with the limiter switched off for a while
            const float level = 0.5f + 3.0f * std::abs (std::sin ((float) i * 0.0011f));
            // Samples 7000 to 13999 and 28000 to 34999 run with the limiter off, so switching is
            // tested in both directions with gain reduction still held.
            const bool on = (i / 7000) % 3 != 1;
            float a = 0, b = 0, c = 0, d = 0;
            fast.process (level * hiss[i], -0.7f * level * hiss[i], on, a, b);
            scan.process (level * hiss[i], -0.7f * level * hiss[i], on, c, d);
            ASSERT_EQ (a, c) << "sample " << i;
            ASSERT_EQ (b, d) << "sample " << i;
        }

        // A loud peak that falls on every sample for longer than the look-ahead: each
        // target rises, so the queue holds the whole window.
        for (int i = 0; i < 20000; ++i)
        {
            // Each fall goes from 3.0 to about 1.1 over 2000 samples, so it stays over the ceiling
            // throughout and the targets keep rising until the jump back to 3.0.
            const float decaying = 3.0f * std::pow (0.9995f, (float) (i % 2000));
            float a = 0, b = 0, c = 0, d = 0;
            fast.process (decaying, 0.5f * decaying, true, a, b);
            scan.process (decaying, 0.5f * decaying, true, c, d);
            ASSERT_EQ (a, c) << "falling, sample " << i;
            ASSERT_EQ (b, d) << "falling, sample " << i;
        }

        // In chunks: short bursts over the ceiling between long quiet stretches, where
        // the gain releases with nothing to hold it down.
        std::vector<float> left (30000), right (30000), outLeft (30000), outRight (30000);

        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = (i % 3000 < 200 ? 2.0f : 0.3f) * hiss[i];
            // The right channel is silent for the second half of each 9000 samples, so the left
            // alone sets the peak there.
            right[i] = i % 9000 < 4500 ? 0.5f * hiss[i] : 0.0f;
        }

        for (size_t at = 0; at < left.size(); at += 256)
        {
            const int n = (int) std::min<size_t> (256, left.size() - at);
            fast.process (&left[at], &right[at], at < 20000, &outLeft[at], &outRight[at], n);

            for (size_t i = at; i < at + (size_t) n; ++i)
            {
                float c = 0, d = 0;
                // The switch is tested against the start of the chunk, not against i, because the
                // chunked call takes one flag for all its samples. The chunk starting at 19968
                // therefore stays on past sample 20000.
                scan.process (left[i], right[i], at < 20000, c, d);
                ASSERT_EQ (outLeft[i], c) << "chunked, sample " << i;
                ASSERT_EQ (outRight[i], d) << "chunked, sample " << i;
            }
        }
    }
}
