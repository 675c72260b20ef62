/*
 * Builds loops for tests out of plain data, one from silent audio and one from MIDI, and returns
 * each as a fresh shared object.
 */
#pragma once

#include "engine/LoopData.h"

#include <memory>

/** A loop of silence at 120 BPM with evenly spaced slices. */
inline std::shared_ptr<tvl::LoopData> makeAudioLoop (double beats, int slices)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = 48000.0;
    /* A beat at 120 BPM lasts half a second, so 4 beats give 4 * 0.5 * 48000 = 96000 samples. */
    audio->numSamples = (int) (beats * 0.5 * 48000.0);
    audio->left.assign ((size_t) audio->numSamples, 0.0f);
    audio->right = audio->left;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = 120.0;
    loop->lengthBeats = beats;

    /* The product is widened to 64 bits before the division, so a long loop with many slices
       cannot overflow it; zero slices leave the list empty. */
    for (int i = 0; i < slices; ++i)
        loop->sliceStarts.push_back ((int) ((long long) i * audio->numSamples / slices));

    return loop;
}

/** A MIDI clip of one note. */
inline std::shared_ptr<tvl::LoopData> makeMidiLoop()
{
    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes.push_back ({ 0.0, 1.0, 60, 100 });
    return loop;
}
