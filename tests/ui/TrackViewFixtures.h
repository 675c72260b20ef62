#pragma once

#include "support/ChangeCounter.h"

#include "processor/TarvonixLoopsProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

// Loops and a processor for the tests of the track lane and the waveform view.
namespace trackviews
{
/** An audio loop of this many samples of a loud sine, cut into equal slices. */
inline std::shared_ptr<tvl::LoopData> audioLoop (int samples, int slices)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = samples;

    for (int i = 0; i < samples; ++i)
    {
        const float v = 0.8f * std::sin ((float) i * 0.05f);
        audio->left.push_back (v);
        audio->right.push_back (v);
    }

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;

    for (int j = 0; j < slices; ++j)
        loop->sliceStarts.push_back ((int32_t) ((int64_t) j * samples / slices));

    return loop;
}

inline std::shared_ptr<tvl::LoopData> midiLoop (std::vector<tvl::MidiNote> notes, double beats)
{
    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes = std::move (notes);
    loop->midiLengthBeats = beats;
    loop->lengthBeats = beats;
    return loop;
}

/** A processor whose tracks are all empty and whose timer is stopped, so the
    first kit's background loads never land while a test pumps messages.
*/
struct QuietProcessor
{
    QuietProcessor()
    {
        p.stopTimer();

        for (int t = 0; t < tvl::numTracks; ++t)
            p.clearTrack (t);
    }

    TarvonixLoopsProcessor p;
};

using testsupport::ChangeCounter;
} // namespace trackviews
