#include "engine/ChunkRendering.h"

#include "engine/SincReader.h"
#include "engine/TrackSettings.h"
#include "engine/VoiceStealing.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
void startSlice (Engine& e, int t, const ChunkEvent& ev, const TrackParams& p, double tempo) noexcept
{
    const LoopData* loop = e.blockLoop[t];

    // A loop without a usable tempo counts as absent rather than playing at an infinite rate.
    if (loop == nullptr || loop->isMidi || loop->original == nullptr || loop->original->numSamples <= 0
        || loop->sliceStarts.empty() || ! positiveFinite (loop->bpm))
        return;

    const Audio& original = *loop->original;
    // Slices beyond maxSlices cannot be triggered, yet they still bound the last usable one: with
    // 70 starts, slice 63 ends at start 64, not at the end of the audio.
    const int sliceCount = std::min ((int) loop->sliceStarts.size(), maxSlices);
    const int slice = std::clamp ((int) ev.index, 0, sliceCount - 1);
    const double startSample = (double) loop->sliceStarts[(size_t) slice];
    const double endSample = (size_t) slice + 1 < loop->sliceStarts.size()
        ? (double) loop->sliceStarts[(size_t) slice + 1]
        : (double) original.numSamples;

    const Audio* stretched = p.stretchMode == (int32_t) StretchMode::Stretch ? playableStretched (*loop) : nullptr;
    double start, end, rate;

    if (stretched != nullptr)
    {
        // Slice starts count original samples, so they are scaled to the stretched length: with
        // 100000 original and 150000 stretched samples, a slice at 20000 starts at 30000.
        const double ratio = (double) stretched->numSamples / (double) original.numSamples;
        start = std::round (ratio * startSample);
        end = std::round (ratio * endSample);
        rate = Engine::stretchedRate (*loop, e.sampleRate, tempo);
    }
    else
    {
        start = startSample;
        end = endSample;
        // Source samples per output sample, so pitch and speed change together. Pitch 12, a 44100
        // Hz loop on a 48000 Hz output and tempo 120 against 100 BPM give 2 x 0.91875 x 1.2 =
        // 2.205.
        rate = std::pow (2.0, (double) p.pitch / 12.0) * (original.sampleRate / e.sampleRate) * (tempo / loop->bpm);
    }

    if (! positiveFinite (rate))
        return;

    auto& voices = e.voices[t];
    fadeOutSounding (voices);

    Engine::Voice& v = takeVoice (voices);
    Engine::clearVoice (v);
    v.loop = loop;
    v.active = true;
    v.serial = ++e.voiceSerial;
    v.useStretched = stretched != nullptr;
    v.rate = rate;
    v.start = start;
    // At least one sample long, so a slice made of two equal starts still has a position to play.
    v.end = std::max (end, start + 1.0);
    v.direction = ev.flag != 0 ? -1 : 1;
    // The end is exclusive, so a reversed slice over 1000..2000 begins at 1999.
    v.position = ev.flag != 0 ? v.end - 1.0 : v.start;
    v.gain = (float) ev.velocity / 100.0f;

    e.lastSlice[t].store (slice);
    e.triggerCount[t].fetch_add (1);
}
} // namespace

const Audio* playableStretched (const LoopData& loop) noexcept
{
    const Audio* s = loop.stretched.get();

    if (s == nullptr || s->numSamples <= 0 || ! positiveFinite (loop.stretchedBpm)
        || ! positiveFinite (loop.stretchedSampleRate))
        return nullptr;

    return s;
}

// The choice between stretched and original audio is stored when the voice starts, so a later
// change of stretch mode does not swap the audio under a running position.
const Audio* voiceAudio (const Engine::Voice& v) noexcept
{
    if (v.loop == nullptr)
        return nullptr;

    if (v.useStretched && v.loop->stretched != nullptr)
        return v.loop->stretched.get();

    return v.loop->original.get();
}

// A negative fadeOut means no fade is running. Voices already fading are skipped, because
// resetting their counter would make them jump back to full gain.
void fadeOutSounding (Engine::Voice (&voices)[voicesPerTrack]) noexcept
{
    for (auto& v : voices)
        if (v.active && v.fadeOut < 0)
            v.fadeOut = 0;
}

namespace
{
// One sample's fade gain; moves the fades on and says whether the fade-out ends here.
inline float stepFades (Engine::Voice& v, int fadeLength, float fadeScale, bool& ends) noexcept
{
    float g = 1.0f;

    if (v.fadeIn < fadeLength)
    {
        g = (float) v.fadeIn / fadeScale;
        ++v.fadeIn;
    }

    if (v.fadeOut >= 0)
    {
        g *= 1.0f - (float) v.fadeOut / fadeScale;
        ++v.fadeOut;
        ends = v.fadeOut >= fadeLength;
    }

    return g;
}

// After a step: a whole loop wraps around, a slice voice past its end starts to fade.
inline void afterStep (Engine::Voice& v, double length) noexcept
{
    if (v.loopMode)
    {
        if (v.position >= length)
            v.position -= length;
        else if (v.position < 0.0)
            v.position += length;
    }
    else if (v.fadeOut < 0 && (v.direction > 0 ? v.position >= v.end : v.position < v.start))
    {
        v.fadeOut = 0; // past the slice: keeps reading on while it fades
    }
}

// The voice read through the interpolator, sample by sample; the voice's own values
// stay fixed over the span, so they are read once.
void renderInterpolated (Engine::Voice& v, const Audio* audio, float* sumLeft, float* sumRight, int from, int to,
                         int fadeLength, int decimatingCrossings) noexcept
{
    const int numSamples = audio != nullptr ? audio->numSamples : 0;
    const float cutoff = v.rate > 1.0 ? (float) (1.0 / v.rate) : 1.0f;

    SincReader reader;
    reader.setup (numSamples > 0 ? audio->left.data() : nullptr, numSamples > 0 ? audio->right.data() : nullptr,
                  numSamples, cutoff, cutoff < 1.0f ? decimatingCrossings : sincZeroCrossings);

    const double advance = (double) v.direction * v.rate;
    const double length = (double) numSamples;
    const float fadeScale = (float) fadeLength;
    const float gain = v.gain;

    for (int i = from; i < to; ++i)
    {
        bool ends = false;
        const float g = stepFades (v, fadeLength, fadeScale, ends);

        float l, r;
        reader.read (v.position, l, r);
        sumLeft[i] += l * g * gain;
        sumRight[i] += r * g * gain;

        v.position += advance;
        afterStep (v, length);

        if (ends)
        {
            v.active = false;
            return;
        }
    }
}

// Samples a voice at rate 1 on whole position plays as a plain copy: up to the end of
// the audio, of the span, and the one whose step reaches the end of its slice (the
// fade starts after it).
int steadyRun (const Engine::Voice& v, int64_t position, int64_t numSamples, int span) noexcept
{
    const bool forward = v.direction > 0;
    double count = forward ? (double) (numSamples - position) : (double) (position + 1);

    if (! v.loopMode)
    {
        // Sample k steps to position +- (k + 1); the first k whose step leaves the slice.
        const double room = forward ? v.end - (double) position - 1.0 : (double) position - 1.0 - v.start;
        const double leaving = room <= 0.0 ? 0.0 : (forward ? std::ceil (room) : std::floor (room) + 1.0);
        count = std::min (count, leaving + 1.0);
    }

    return (int) std::min (count, (double) span);
}

// A voice at rate 1 on a whole sample reads the stored samples themselves (what the
// interpolating read returns there): a run without a fade is a copy with gain, and
// only the faded samples go one by one. False when the voice is no such voice.
bool renderAtUnity (Engine::Voice& v, const Audio& audio, float* sumLeft, float* sumRight, int from, int to,
                    int fadeLength) noexcept
{
    const int64_t numSamples = audio.numSamples;
    const double length = (double) numSamples;
    const auto inside = [length] (double p) { return p >= 0.0 && p < length && std::floor (p) == p; };

    if (v.rate != 1.0 || (v.direction != 1 && v.direction != -1) || fadeLength <= 0 || ! inside (v.position))
        return false;

    const float* left = audio.left.data();
    const float* right = audio.right.data();
    const float gain = v.gain;
    const float fadeScale = (float) fadeLength;

    for (int i = from; i < to;)
    {
        const auto position = (int64_t) v.position;
        bool ending = false;

        if (v.fadeIn >= fadeLength && v.fadeOut < 0)
        {
            const int run = steadyRun (v, position, numSamples, to - i);
            const float* l = left + position;
            const float* r = right + position;

            if (v.direction > 0)
            {
                for (int k = 0; k < run; ++k)
                {
                    sumLeft[i + k] += l[k] * gain;
                    sumRight[i + k] += r[k] * gain;
                }
            }
            else
            {
                for (int k = 0; k < run; ++k)
                {
                    sumLeft[i + k] += l[-k] * gain;
                    sumRight[i + k] += r[-k] * gain;
                }
            }

            i += run;
            v.position += (double) (v.direction * run);
        }
        else
        {
            bool ends = false;
            const float g = stepFades (v, fadeLength, fadeScale, ends);

            sumLeft[i] += left[position] * g * gain;
            sumRight[i] += right[position] * g * gain;
            ++i;
            v.position += (double) v.direction;
            ending = ends;
        }

        // Within a run only its last step can meet what is checked after every step.
        afterStep (v, length);

        if (ending)
        {
            v.active = false;
            return true;
        }

        if (! inside (v.position))
        {
            // Fading on past an end of the audio: the interpolating read wraps around.
            renderInterpolated (v, &audio, sumLeft, sumRight, i, to, fadeLength, sincZeroCrossings); // rate 1
            return true;
        }
    }

    return true;
}
} // namespace

// Adds one voice's samples from..to-1 into the sums.
void renderVoice (Engine::Voice& v, float* sumLeft, float* sumRight, int from, int to, int fadeLength,
                  int decimatingCrossings) noexcept
{
    const Audio* audio = voiceAudio (v);

    if (audio == nullptr || ! renderAtUnity (v, *audio, sumLeft, sumRight, from, to, fadeLength))
        renderInterpolated (v, audio, sumLeft, sumRight, from, to, fadeLength, decimatingCrossings);
}

// With a null wholeLoopVoice no voice matches, so allNotesOff fades every sounding one.
void handleEvent (Engine& e, int t, const ChunkEvent& ev, const TrackParams& p, const ChunkContext& c,
                  const Engine::Voice* wholeLoopVoice) noexcept
{
    switch (ev.type)
    {
        case ChunkEvent::sliceTrigger:
            startSlice (e, t, ev, p, c.tempo);
            break;

        case ChunkEvent::noteOn:
            e.synths[t].noteOn (ev.index, ev.velocity, p.synthType);
            break;

        case ChunkEvent::noteOff:
            e.synths[t].noteOff (ev.index);
            break;

        case ChunkEvent::allNotesOff:
            for (auto& v : e.voices[t])
            {
                // The whole-loop voice is locked to the transport and outlives a jump.
                const bool keep = c.playing && &v == wholeLoopVoice && v.loopMode;

                if (v.active && v.fadeOut < 0 && ! keep)
                    v.fadeOut = 0;
            }

            e.synths[t].kill();
            break;

        default:
            break;
    }
}
} // namespace tvl
