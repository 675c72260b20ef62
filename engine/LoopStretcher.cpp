#include "engine/LoopStretcher.h"

#include "engine/DspMath.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace tvl
{
namespace
{

// Largest feed block. The stretcher's output depends on how the input is cut
// into calls, so the block size depends only on the arguments: that is what
// makes equal inputs give equal outputs.
constexpr int feedBlock = 4096;

// Rates the stretcher is made for; it is only told the rate to size its analysis.
constexpr long minEngineRate = 8000;
constexpr long maxEngineRate = 192000;

bool isUsableRate (double rate)
{
    return std::isfinite (rate) && rate > 0.0 && rate <= maxStretchSampleRate;
}

// The system writes no log, so the library's diagnostics are swallowed.
struct QuietLogger final : RubberBand::RubberBandStretcher::Logger
{
    void log (const char*) override {}
    void log (const char*, double) override {}
    void log (const char*, double, double) override {}
};

// Frames of wrap-around put on each side of the cycle: about 0.75 s lets the
// stretcher settle before the cycle starts and after it ends.
int64_t stretchPadding (int n, double sourceRate)
{
    return std::min<int64_t> (64 + (int64_t) (0.75 * sourceRate), 2 * (int64_t) n);
}

int64_t stretchedLength (int64_t paddedLength, int n, int outCount)
{
    const double ratio = (double) outCount / (double) n;
    return (int64_t) std::llround ((double) paddedLength * ratio);
}

// Where the stretched padded frames go: the cycle's outCount frames from offset on
// straight into the outputs, the few after them that the seam fades from into a
// small tail, the last frame (the cycle's end clamps to it when the stretch came out
// short) kept aside, and every other frame nowhere. So no buffer as long as the
// stretch is ever held beside the outputs.
struct CycleSink
{
    float* out[2];
    int outCount;
    int64_t offset;
    int64_t length; // the stretched padded length; frames from here on are dropped
    int64_t tailLength;
    std::vector<float> tail[2];
    float last[2] = { 0.0f, 0.0f };
    int64_t delivered = 0; // frames taken so far, from the start of the stretch

    void take (int64_t first, float* const* frames, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const int64_t index = first + (int64_t) i;

            for (int c = 0; c < 2; ++c)
            {
                const float v = frames[c][i];

                if (index >= offset && index < offset + outCount)
                    out[c][index - offset] = v;
                else if (index >= offset + outCount && index < offset + outCount + tailLength)
                    tail[c][(size_t) (index - offset - outCount)] = v;

                if (index == length - 1)
                    last[c] = v;
            }
        }

        delivered = std::max (delivered, first + (int64_t) count);
    }
};

// Runs the library over the padded input, built block by block from the cycle, and
// hands the first plan.stretchedLength frames it delivers to the sink; frames it
// does not deliver count as zero. Returns false when shouldStop asked it to give up
// between blocks.
bool runStretcher (const float* inL, const float* inR, int n, CycleSink& sink, const StretchPlan& plan,
                   const std::function<bool()>& shouldStop)
{
    const auto stopped = [&shouldStop] { return shouldStop && shouldStop(); };
    const double timeRatio = plan.timeRatio;

    using RubberBand::RubberBandStretcher;

    // stretch_bench gives Rubber Band's command-line program the same options; change both together.
    const RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessOffline
        | RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionThreadingNever
        | RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionWindowStandard
        | RubberBandStretcher::OptionFormantShifted;

    RubberBandStretcher stretcher ((size_t) plan.engineRate, 2, std::make_shared<QuietLogger>(), options, timeRatio,
                                   plan.pitchScale);

    const auto total = (size_t) plan.paddedLength;
    const auto wanted = (size_t) plan.stretchedLength;
    stretcher.setExpectedInputDuration (total);
    stretcher.setMaxProcessSize (feedBlock);

    std::vector<float> feedL (feedBlock), feedR (feedBlock);
    const float* in[2] = { feedL.data(), feedR.data() };

    const auto fill = [&] (size_t pos, size_t count)
    {
        padCycleRange (inL, n, plan.padding, (int64_t) pos, (int64_t) count, feedL.data());
        padCycleRange (inR, n, plan.padding, (int64_t) pos, (int64_t) count, feedR.data());
    };

    for (size_t pos = 0; pos < total; pos += feedBlock)
    {
        const size_t count = std::min<size_t> (feedBlock, total - pos);
        fill (pos, count);
        stretcher.study (in, count, pos + count >= total);

        if (stopped())
            return false;
    }

    // The library's output ring holds 16 analysis windows, it is only emptied
    // between calls, and a write that does not fit is lost (with a warning on
    // standard error). So a call must not produce more than a few windows:
    // far stretches get smaller feed blocks. Up to a ratio of about 4 the
    // block stays at its full size.
    size_t window = stretcher.getSamplesRequired();
    if (window == 0)
        window = feedBlock;
    const double blockForRatio = std::floor (4.0 * (double) window / timeRatio);
    const auto block = (size_t) std::clamp (blockForRatio, 1.0, (double) feedBlock);

    std::vector<float> spareL (feedBlock), spareR (feedBlock);
    float* spare[2] = { spareL.data(), spareR.data() };
    size_t written = 0;

    auto drain = [&]
    {
        for (;;)
        {
            const int available = stretcher.available();
            if (available <= 0)
                return;

            const size_t got = stretcher.retrieve (spare, std::min ((size_t) available, spareL.size()));
            if (got == 0)
                return;

            const size_t kept = std::min (got, wanted - written);
            sink.take ((int64_t) written, spare, kept);
            written += kept;
        }
    };

    for (size_t pos = 0; pos < total; pos += block)
    {
        const size_t count = std::min (block, total - pos);
        fill (pos, count);
        stretcher.process (in, count, false);
        drain();

        if (stopped())
            return false;
    }

    // Silence after the input pushes its last frames through the analysis
    // window. The final flag is never given: draining on it runs the whole
    // remaining window in one call, which overruns the output ring at large
    // ratios, and everything past the wanted length is dropped anyway.
    std::fill (feedL.begin(), feedL.end(), 0.0f);
    std::fill (feedR.begin(), feedR.end(), 0.0f);
    for (size_t fed = 0; written < wanted && fed < 2 * window + block; fed += block)
    {
        stretcher.process (in, block, false);
        drain();
    }

    return true;
}

// The seam: the cycle's first frames fade in from what the stretcher made just
// after its end.
int64_t seamFadeLength (int64_t stretchedLength, int64_t offset, int outCount, double targetRate)
{
    return std::min<int64_t> (
        { (int64_t) (outCount / 4), (int64_t) (targetRate * 0.02), stretchedLength - offset - outCount - 1 });
}

void fadeIntoCycle (const float* after, int64_t fade, float* out)
{
    for (int64_t k = 0; k < fade; ++k)
    {
        const float w = 0.5f - 0.5f * std::cos ((float) pi * (float) k / (float) fade);
        out[k] = (1.0f - w) * after[k] + w * out[k];
    }
}
} // namespace

bool stretchWithinLimits (int n, double sourceRate, int outCount, double targetRate)
{
    if (n <= 0 || outCount <= 0 || ! isUsableRate (sourceRate) || ! isUsableRate (targetRate)
        || targetRate < minStretchTargetRate)
        return false;

    if ((double) n > std::ceil (maxStretchSourceSeconds * sourceRate))
        return false;

    const auto outputLimit = (int64_t) (targetRate * maxStretchOutputSeconds);
    const int64_t padded = (int64_t) n + 2 * stretchPadding (n, sourceRate);
    return outCount < outputLimit && stretchedLength (padded, n, outCount) < outputLimit;
}

bool stretchPitchScaleAccepted (double sourceRate, double targetRate, double semitones)
{
    const double pitchScale = std::pow (2.0, semitones / 12.0) * sourceRate / targetRate;
    return pitchScale >= 1.0 / maxStretchPitchScale && pitchScale <= maxStretchPitchScale;
}

bool stretchRatioAccepted (int n, double sourceRate, int outCount, double targetRate, double semitones)
{
    if (n <= 0 || outCount <= 0 || ! isUsableRate (sourceRate) || ! isUsableRate (targetRate)
        || ! std::isfinite (semitones))
        return false;

    const StretchPlan plan = stretchPlanFor (n, sourceRate, outCount, targetRate, semitones);
    return plan.timeRatio <= maxStretchTimeRatio
        && plan.timeRatio * std::max (1.0, plan.pitchScale) <= maxStretchRatioTimesPitch;
}

StretchPlan stretchPlanFor (int n, double sourceRate, int outCount, double targetRate, double semitones)
{
    StretchPlan plan;
    plan.padding = stretchPadding (n, sourceRate);
    plan.paddedLength = (int64_t) n + 2 * plan.padding;
    plan.stretchedLength = stretchedLength (plan.paddedLength, n, outCount);

    // The time ratio is taken from the rounded length so the stretcher's own
    // rounding lands on exactly that many frames.
    plan.timeRatio = (double) plan.stretchedLength / (double) plan.paddedLength;
    plan.pitchScale = std::pow (2.0, semitones / 12.0) * sourceRate / targetRate;
    plan.engineRate = (int) std::clamp (std::lround (sourceRate), minEngineRate, maxEngineRate);
    return plan;
}

void padCycleRange (const float* in, int n, int64_t padding, int64_t first, int64_t count, float* out)
{
    for (int64_t i = 0; i < count; ++i)
        out[i] = in[positiveModulo (first + i - padding, n)];
}

void padCycle (const float* in, int n, int64_t padding, float* out)
{
    padCycleRange (in, n, padding, 0, (int64_t) n + 2 * padding, out);
}

void copyStretchedCycle (const float* stretched, int64_t stretchedLength, int64_t offset, float* out, int outCount,
                         double targetRate)
{
    if (stretchedLength <= 0 || outCount <= 0)
        return;

    for (int j = 0; j < outCount; ++j)
        out[j] = stretched[std::clamp<int64_t> (offset + j, 0, stretchedLength - 1)];

    // What the stretcher made just after the cycle's end is the continuation across
    // the seam; fading into the cycle from it makes the loop point seamless.
    const int64_t fade = seamFadeLength (stretchedLength, offset, outCount, targetRate);
    if (fade <= 0 || offset < 0)
        return;

    fadeIntoCycle (stretched + offset + outCount, fade, out);
}

bool stretchLoop (const float* inL, const float* inR, int n, double sourceRate, float* outL, float* outR, int outCount,
                  double targetRate, double semitones, const std::function<bool()>& shouldStop)
{
    if (! stretchWithinLimits (n, sourceRate, outCount, targetRate) || ! std::isfinite (semitones) || inL == nullptr
        || inR == nullptr || outL == nullptr || outR == nullptr)
        return false;

    if (! stretchPitchScaleAccepted (sourceRate, targetRate, semitones)
        || ! stretchRatioAccepted (n, sourceRate, outCount, targetRate, semitones))
        return false;

    const StretchPlan plan = stretchPlanFor (n, sourceRate, outCount, targetRate, semitones);
    const int64_t stretchedCount = plan.stretchedLength;
    const double ratio = (double) outCount / (double) n;

    try
    {
        const int64_t offset = std::llround ((double) plan.padding * ratio);
        CycleSink sink { { outL, outR }, outCount, offset, stretchedCount, 0, {}, {}, 0 };
        sink.tailLength =
            std::max<int64_t> (0, std::min<int64_t> ((int64_t) (outCount / 4), (int64_t) (targetRate * 0.02)));
        sink.tail[0].assign ((size_t) sink.tailLength, 0.0f);
        sink.tail[1].assign ((size_t) sink.tailLength, 0.0f);

        if (! runStretcher (inL, inR, n, sink, plan, shouldStop))
            return false;

        // Frames the library did not deliver count as zero, and a stretch that came
        // out shorter than the cycle ends on its last frame.
        const int64_t covered = std::clamp<int64_t> (stretchedCount - offset, 0, outCount);
        const int64_t delivered = std::clamp<int64_t> (sink.delivered - offset, 0, covered);
        std::fill (outL + delivered, outL + covered, 0.0f);
        std::fill (outR + delivered, outR + covered, 0.0f);
        std::fill (outL + covered, outL + outCount, sink.last[0]);
        std::fill (outR + covered, outR + outCount, sink.last[1]);

        const int64_t fade = seamFadeLength (stretchedCount, offset, outCount, targetRate);
        if (fade > 0 && offset >= 0)
        {
            fadeIntoCycle (sink.tail[0].data(), fade, outL);
            fadeIntoCycle (sink.tail[1].data(), fade, outR);
        }
    }
    catch (const std::exception&)
    {
        // Out of memory, typically. Outputs are written only after all work memory
        // exists, so they are untouched, and nothing escapes onto a loader thread.
        return false;
    }

    return true;
}
} // namespace tvl
