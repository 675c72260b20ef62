#pragma once

#include "processor/TarvonixLoopsProcessor.h"
#include "ui/MessagePump.h"

// Readies a processor to show its gate as sound: kit 0 loaded through the
// message loop, the internal transport playing.
inline bool startPlayingKit (TarvonixLoopsProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
    const bool loaded = pumpMessagesUntil ([&processor] { return ! processor.isAnyTrackLoading(); }, 30000);
    processor.getValueTreeState().getParameter ("play")->setValueNotifyingHost (1.0f);
    return loaded;
}

/** The largest sample of this many rendered blocks of 512 frames. */
inline float loudestOfBlocks (TarvonixLoopsProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;

    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, 512));
    }

    return loudest;
}
