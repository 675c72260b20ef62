// A real kit at the host rates people use, figures only: it never fails. Loads kit 1
// (eight library loops, made at 48 kHz) into a fresh instance at 44.1, 48, 96 and
// 192 kHz, plays it on the internal transport once every load and re-stretch has
// settled, and prints the time per 512-sample block as a share of real time, with the
// 44.1 kHz figure against the 48 kHz one beside its goal. Needs the full library
// (TARVONIX_LOOPS_LIBRARY or the default folder); without it kit 1 has no loops.
// For instruction counts, run one rate (its value as the argument) under callgrind
// with --toggle-collect='TarvonixLoopsProcessor::processBlock*'.
#include "PrivateHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "library/LibraryIndex.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int blockSize = 512;
constexpr double playedSeconds = 10.0;
constexpr int kit = 1;

// Every track loaded and its copy made for the tempo and rate that play.
bool settled (TarvonixLoopsProcessor& p, double rate)
{
    if (p.isAnyTrackLoading() || ProcessorTestAccess::loadJobs (p) > 0)
        return false;

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        if (p.trackRecord (t).ref
            != juce::String::fromUTF8 (TarvonixLoopsProcessor::getKits()[kit].loopIds[(size_t) t]))
            return false; // the kit's load has not started yet

        const auto& loop = p.getEngine().trackLoop[t];

        if (loop != nullptr && ! loop->isMidi
            && (std::abs (loop->stretchedSampleRate - rate) > 0.5
                || std::abs (loop->stretchedBpm - p.getTempo()) > 0.004))
            return false;
    }

    return true;
}

double playKit (double rate)
{
    TarvonixLoopsProcessor processor;
    ProcessorTestAccess::setTermsAccepted (processor, true);
    processor.setRateAndBufferSizeDetails (rate, blockSize); // as a host does before preparing
    processor.prepareToPlay (rate, blockSize);
    processor.setCurrentProgram (kit);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto start = Clock::now();

    while (! settled (processor, rate) && std::chrono::duration<double> (Clock::now() - start).count() < 120.0)
    {
        processor.processBlock (buffer, midi);
        processor.timerCallback();
        juce::Thread::sleep (2);
    }

    int loops = 0, copies = 0;

    for (int t = 0; t < tvl::numTracks; ++t)
        if (const auto& loop = processor.getEngine().trackLoop[t]; loop != nullptr && ! loop->isMidi)
        {
            ++loops;
            copies += loop->stretched != nullptr ? 1 : 0;
        }

    if (auto* play = processor.getValueTreeState().getParameter ("play"))
        play->setValueNotifyingHost (1.0f);

    // A few blocks so that the hand-overs are done, then the measured ones.
    for (int b = 0; b < 8; ++b)
        processor.processBlock (buffer, midi);

    const int blocks = (int) (playedSeconds * rate / blockSize);
    const auto from = Clock::now();

    for (int b = 0; b < blocks; ++b)
        processor.processBlock (buffer, midi);

    const double seconds = std::chrono::duration<double> (Clock::now() - from).count();
    const double share = 100.0 * seconds / playedSeconds;
    std::printf ("kit %d at %6.0f Hz: %d loops (%d playing a copy at the host rate), %6.3f %% of real time\n", kit,
                 rate, loops, copies, share);
    processor.releaseResources();
    return share;
}
} // namespace

int main (int argc, char** argv)
{
    const double onlyRate = argc > 1 ? std::atof (argv[1]) : 0.0; // one rate alone, e.g. under callgrind

    const PrivateHome home ("tvl_host_rate_bench");

    {
        const juce::ScopedJuceInitialiser_GUI juce;
        std::printf ("kit %d played at host rates with the library's own 48 kHz loops, 512-sample blocks, hot loop "
                     "(wall clock; a shared machine gives noisy figures)\n",
                     kit);

        if (! tvl::hasLibraryIndexFile())
            std::printf ("no library found: kit %d plays only what the built-in loops give\n", kit);

        std::map<int, double> shares;

        for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            if (onlyRate <= 0.0 || rate == onlyRate)
                shares[(int) rate] = playKit (rate);

        if (shares[48000] > 0.0 && shares[44100] > 0.0)
            std::printf ("44.1 kHz against 48 kHz: %.2fx (goal <= 1.1x); 96 kHz %.2fx, 192 kHz %.2fx\n",
                         shares[44100] / shares[48000], shares[96000] / shares[48000], shares[192000] / shares[48000]);
    }

    return 0;
}
