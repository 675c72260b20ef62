#pragma once

#include "LibraryTestSupport.h"
#include "processor/TarvonixLoopsProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// Songs whose tracks play pure tones, so a block's spectrum tells which song's
// loops it plays and with which song's values. Song A plays its track 2 (1320 Hz)
// and mutes track 1 (440 Hz); song B plays track 1 (880 Hz) and mutes track 2
// (1760 Hz). A block with 440 or 1760 Hz in it plays one song's values over the
// other song's loops.
namespace tonesongs
{
constexpr double rate = 48000.0;
constexpr double toneA = 1320.0, toneB = 880.0;
constexpr double mutedA = 440.0, mutedB = 1760.0;

inline bool writeSine (const juce::File& file, double hz)
{
    juce::WavAudioFormat wav;
    return writeAudio (wav, file, rate, 2, 24, (int) (2 * rate),
                       [hz] (int, int frame)
                       { return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * frame / rate)); });
}

/** The level of one frequency in a block (a Hann-windowed single bin). */
inline double level (const float* x, int n, double hz)
{
    const double w = juce::MathConstants<double>::twoPi * hz / rate;
    double re = 0.0, im = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
        re += hann * x[i] * std::cos (w * i);
        im -= hann * x[i] * std::sin (w * i);
    }

    return 4.0 * std::sqrt (re * re + im * im) / n;
}

enum class Heard
{
    silence,
    songA,
    songB,
    both, // at a change, the old song's last voice fading under the new one
    mixed
};

// A tone plays at about 0.5 here; clicks where voices start spread far less than
// a tenth of that over the spectrum, so a fifth of a tone is a tone that is heard.
inline Heard judge (const float* x, int n)
{
    constexpr double heard = 0.1;
    const bool a = level (x, n, toneA) > heard, b = level (x, n, toneB) > heard;

    if (level (x, n, mutedA) > heard || level (x, n, mutedB) > heard)
        return Heard::mixed;

    return a && b ? Heard::both : a ? Heard::songA : b ? Heard::songB : Heard::silence;
}

/** A saved song with two tone tracks, every step of them on and playing. */
inline juce::MemoryBlock song (TarvonixLoopsProcessor& p, const juce::File& first, bool muteFirst,
                               const juce::File& second, bool muteSecond)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    auto tree = juce::ValueTree::fromXml (*xml);

    tvl::Pattern pattern;

    for (int i = 0; i < 16; ++i)
        pattern.steps[(size_t) i].on = true;

    const auto everyStep = TarvonixLoopsProcessor::encodePattern (pattern);
    const auto silent = TarvonixLoopsProcessor::encodePattern (tvl::Pattern());

    for (auto child : tree)
    {
        if (child.hasType ("PARAMS"))
        {
            for (auto param : child)
            {
                const auto id = param.getProperty ("id").toString();

                if (id == "t1_mute" || id == "t2_mute")
                    param.setProperty ("value", (id == "t1_mute" ? muteFirst : muteSecond) ? 1.0 : 0.0, nullptr);
                else if (id == "play")
                    param.setProperty ("value", 1.0, nullptr);
                else if (id.endsWith ("_vol"))
                    param.setProperty ("value", 0.0, nullptr);
            }

            continue;
        }

        if (! child.hasType ("Track"))
            continue;

        const int t = child.getProperty ("i");
        const juce::File file = t == 0 ? first : t == 1 ? second : juce::File();
        child.setProperty ("type", t < 2 ? "file" : "", nullptr);
        child.setProperty ("ref", t < 2 ? file.getFullPathName() : juce::String(), nullptr);
        child.setProperty ("name", t < 2 ? file.getFileNameWithoutExtension() : juce::String(), nullptr);
        child.setProperty ("cat", t < 2 ? "user" : "", nullptr);
        child.setProperty ("mode", 0, nullptr);
        child.setProperty ("slot", 0, nullptr);
        child.setProperty ("chain", "", nullptr);
        child.removeProperty ("fresh", nullptr);

        for (auto pat : child)
        {
            pat.setProperty ("len", 16, nullptr);
            pat.setProperty ("d", t < 2 ? everyStep : silent, nullptr);
        }
    }

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), chunk);
    return chunk;
}

/** The four tone files and the two songs built from them. */
struct Fixture
{
    explicit Fixture (TarvonixLoopsProcessor& p)
    {
        folder.createDirectory();
        const auto a1 = folder.getChildFile ("a1.wav"), a2 = folder.getChildFile ("a2.wav");
        const auto b1 = folder.getChildFile ("b1.wav"), b2 = folder.getChildFile ("b2.wav");
        written = writeSine (a1, mutedA) && writeSine (a2, toneA) && writeSine (b1, toneB) && writeSine (b2, mutedB);
        a = song (p, a1, true, a2, false);
        b = song (p, b1, false, b2, true);
    }

    ~Fixture() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("tones");
    bool written = false;
    juce::MemoryBlock a, b;
};
} // namespace tonesongs
