#pragma once

#include "LibraryTestSupport.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

// Files and loops the import and preview tests feed to the processor.
namespace importfixtures
{
constexpr double leftLevel = 0.5;
constexpr double rightLevel = 0.25; // a different level shows a swapped or dropped channel

/** The committed files, in tests/fixtures. */
inline juce::File committedFixture (const char* name)
{
    return juce::File (TVL_FIXTURES_DIR).getChildFile (name);
}

/** Left a 220 Hz sine, right a quieter 330 Hz one; a mono file gets the left. */
inline juce::AudioBuffer<float> toneBuffer (int channels, double rate, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        buffer.setSample (0, i, (float) (leftLevel * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)));

        if (channels > 1)
            buffer.setSample (1, i, (float) (rightLevel * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t)));
    }

    return buffer;
}

/** Writes frames of the tone with one of JUCE's writers; false when it cannot. */
inline bool writeTone (const juce::File& file, juce::AudioFormat& format, int channels, double rate, int bits,
                       int frames, int quality = 0)
{
    const auto buffer = toneBuffer (channels, rate, frames);
    return writeAudio (
        format, file, rate, channels, bits, frames,
        [&buffer] (int channel, int frame) { return buffer.getSample (channel, frame); }, quality);
}

inline bool writeWav (const juce::File& file, int channels, double rate, int bits, int frames)
{
    juce::WavAudioFormat wav;
    return writeTone (file, wav, channels, rate, bits, frames);
}

struct Note
{
    double beat;
    int note;
    int velocity = 100;
    double length = 0.25;
};

constexpr int ticksPerBeat = 480;

/** A standard MIDI file of type 0 (one track) or type 1 (a tempo track and the
    notes spread over two tracks on different channels).
*/
inline bool writeMidi (const juce::File& file, const std::vector<Note>& notes, int type)
{
    const auto ticks = [] (double beats) { return (double) std::llround (beats * ticksPerBeat); };

    juce::MidiMessageSequence meta;
    meta.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    meta.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);

    juce::MidiMessageSequence parts[2];

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];
        const int part = type == 0 ? 0 : (int) (i % 2);
        const int channel = part == 0 ? 1 : 10;
        parts[part].addEvent (juce::MidiMessage::noteOn (channel, n.note, (juce::uint8) n.velocity), ticks (n.beat));
        parts[part].addEvent (juce::MidiMessage::noteOff (channel, n.note), ticks (n.beat + n.length));
    }

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);

    if (type == 0)
    {
        parts[0].addSequence (meta, 0.0);
        parts[0].sort();
        midi.addTrack (parts[0]);
    }
    else
    {
        midi.addTrack (meta);
        midi.addTrack (parts[0]);
        midi.addTrack (parts[1]);
    }

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && midi.writeTo (out, type);
}

/** An audio loop of 2 beats at 120 BPM cut into equal slices, as a load leaves it. */
inline std::shared_ptr<tvl::LoopData> slicedLoop (int slices)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->numSamples = 48000;
    audio->left.assign (48000, 0.0f);
    audio->right.assign (48000, 0.0f);

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = 120.0;
    loop->lengthBeats = 2.0;

    for (int i = 0; i < slices; ++i)
        loop->sliceStarts.push_back (i * audio->numSamples / slices);

    return loop;
}

/** Runs the processor's timer until no track is loading; false on a timeout. */
inline bool waitForLoads (TarvonixLoopsProcessor& p, int timeoutMs = 60000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        p.timerCallback();

        if (! p.isAnyTrackLoading())
            return true;

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (5);
    }
}

/** Waits until the loader has no job left, then lets the timer take the results. */
inline bool waitForJobs (TarvonixLoopsProcessor& p, int timeoutMs = 60000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (ProcessorTestAccess::loadJobs (p) > 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (5);
    }

    p.timerCallback();
    return true;
}

inline double rms (const std::vector<float>& samples)
{
    double sum = 0.0;

    for (const float s : samples)
        sum += (double) s * s;

    return samples.empty() ? 0.0 : std::sqrt (sum / (double) samples.size());
}
} // namespace importfixtures
