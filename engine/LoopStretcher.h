#pragma once

#include "engine/DspMath.h"
#include "engine/Sizes.h"

#include <cstdint>
#include <functional>

namespace tvl
{
/** True when stretchLoop would accept these sizes: n and outCount positive, rates
    positive, finite and at most maxStretchSampleRate, the target at least
    minStretchTargetRate, n within
    maxStretchSourceSeconds of source, and both outCount and the stretched padded
    length below maxStretchOutputSeconds of target. A short cycle stretched far
    needs up to five times outCount of work memory, so callers check this before
    allocating their output and treat false as "no stretched copy".

    Any thread; does not allocate.
*/
bool stretchWithinLimits (int n, double sourceRate, int outCount, double targetRate);

/** True when the time ratio of this stretch (as stretchLoop gives it to the
    library) is at most maxStretchTimeRatio and, times the pitch scale when
    above 1, at most maxStretchRatioTimesPitch. A sound of a few milliseconds
    stretched over bars fails this; callers keep the original instead.
    Any thread; does not allocate.
*/
bool stretchRatioAccepted (int n, double sourceRate, int outCount, double targetRate, double semitones);

/** True when the pitch scale of this change (semitones and the rate change
    together) is one the stretch accepts, at most maxStretchPitchScale either way.
    Any thread; does not allocate.
*/
bool stretchPitchScaleAccepted (double sourceRate, double targetRate, double semitones);

/** What stretchLoop hands the library for one stretch: the cycle with padding
    frames of wrap-around on each side (paddedLength frames in all), the time
    ratio that turns them into stretchedLength frames, the pitch scale (semitones
    and the rate change together) and the sample rate the library is told.
    Meaningful only for arguments stretchWithinLimits accepts.

    Any thread; does not allocate.
*/
struct StretchPlan
{
    int64_t padding = 0;
    int64_t paddedLength = 0;
    int64_t stretchedLength = 0;
    double timeRatio = 1.0;
    double pitchScale = 1.0;
    int engineRate = 0;
};

StretchPlan stretchPlanFor (int n, double sourceRate, int outCount, double targetRate, double semitones);

/** Writes the n frames of a cycle with padding frames of wrap-around before and
    after it into out (n + 2 x padding frames): what the library is fed.

    Any thread; does not allocate.
*/
void padCycle (const float* in, int n, int64_t padding, float* out);

/** Frames first .. first + count - 1 of what padCycle writes, into out (count frames).

    Any thread; does not allocate.
*/
void padCycleRange (const float* in, int n, int64_t padding, int64_t first, int64_t count, float* out);

/** Stretches one cycle of n stereo samples at sourceRate into outCount samples at
    targetRate, transposed by semitones, so that the result loops without a click.

    Returns false and leaves outL and outR untouched when stretchWithinLimits refuses
    the sizes (n <= 0 or outCount <= 0 included), stretchRatioAccepted or
    stretchPitchScaleAccepted refuses the change or the work memory cannot be had;
    otherwise writes exactly outCount samples into each output and returns true.
    Equal arguments give bit-identical outputs. shouldStop, when given, is asked
    between blocks; once it answers true the stretch ends early and returns false,
    so a long stretch never holds up a shutdown; the outputs are untouched when it
    stopped before the cycle's first frame came out, else partly written.

    Loader threads (never the audio thread); the padded input is built a block at a
    time and the stretch is written straight into the outputs, so beside the
    library's own state it allocates only a few blocks and the seam's fade (at
    most 20 ms) per channel. Runs for a tenth to a quarter of the cycle's duration
    on one core.
*/
bool stretchLoop (const float* inL, const float* inR, int n, double sourceRate, float* outL, float* outR, int outCount,
                  double targetRate, double semitones, const std::function<bool()>& shouldStop = {});

/** Copies the cycle out of a stretched padded buffer of stretchedLength frames: from
    offset on, indices clamped into the buffer, then fades the start in from what
    follows the cycle's end, so the cycle's last sample leads into its first.
    Never reads outside the buffer. One channel; used by stretchLoop.

    Any thread; does not allocate.
*/
void copyStretchedCycle (const float* stretched, int64_t stretchedLength, int64_t offset, float* out, int outCount,
                         double targetRate);
} // namespace tvl
