#include "engine/ChunkRendering.h"

#include "engine/TrackSettings.h"
#include "engine/VoiceStealing.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr double unityRateTolerance = 1e-6;
constexpr double loopResyncSamples = 2.0; // drift that restarts a whole-loop voice
} // namespace

Engine::Voice* lockWholeLoop (Engine& e, int t, const LoopData& loop, const TrackParams& p,
                              const ChunkContext& c) noexcept
{
    auto& voices = e.voices[t];
    Engine::Voice* loopVoice = nullptr;

    for (auto& v : voices)
        if (v.active && v.loopMode && v.fadeOut < 0 && v.loop == &loop)
            loopVoice = &v;

    if (! c.playing)
        return loopVoice;

    const Audio* stretched = p.stretchMode == (int32_t) StretchMode::Stretch ? playableStretched (loop) : nullptr;
    const Audio& audio = stretched != nullptr ? *stretched : *loop.original;
    const double samples = (double) audio.numSamples;
    const double beats =
        std::isfinite (loop.lengthBeats) && loop.lengthBeats > minLoopBeats ? loop.lengthBeats : minLoopBeats;
    double phase = std::fmod (c.startBeat, beats);

    if (phase < 0.0)
        phase += beats;

    const double target = phase / beats * samples;
    const double advance = (c.endBeat - c.startBeat) / beats * samples;
    bool restart = loopVoice == nullptr || loopVoice->useStretched != (stretched != nullptr);

    if (! restart)
    {
        const double d = std::abs (loopVoice->position - target);
        restart = std::min (d, samples - d) > loopResyncSamples;
    }

    if (restart)
    {
        fadeOutSounding (voices);
        Engine::Voice& v = takeVoice (voices);
        Engine::clearVoice (v);
        v.loop = &loop;
        v.active = true;
        v.loopMode = true;
        v.useStretched = stretched != nullptr;
        v.start = 0.0;
        v.end = samples;
        v.serial = ++e.voiceSerial;
        loopVoice = &v;
    }

    const double reached = loopVoice->position;
    loopVoice->position = target;
    loopVoice->rate = advance / (double) c.n;

    if (std::abs (loopVoice->rate - 1.0) <= unityRateTolerance)
    {
        // At rate 1 on a whole sample the voice copies the stored samples. A phase between
        // two samples (the transport's beat seldom falls on one) is rounded once, and the
        // whole sample the voice has reached is kept while it stays within a sample of the
        // phase, so the voice never jumps between chunks.
        loopVoice->rate = 1.0;
        const double d = std::abs (reached - target);

        if (! restart && std::floor (reached) == reached && std::min (d, samples - d) < 1.0)
        {
            loopVoice->position = reached;
        }
        else
        {
            const double whole = std::round (target);
            loopVoice->position = whole < samples ? whole : whole - samples;
        }
    }

    return loopVoice;
}
} // namespace tvl
