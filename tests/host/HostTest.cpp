// Loads the built VST3 bundle through the framework's own VST3 hosting and
// checks what a host sees from the outside.
#include "../support/MachineIndependence.h"
#include "HostSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using hostsupport::loadPlugin;
using hostsupport::TempHome;

// Keeps the plug-in's own order and drops the bypass, the MIDI CC parameters and "Program", so a
// position in the result is a fixed address: track t, control k sits at t * 10 + k and the globals
// start at 80. The pointers belong to the instance and are valid only while it lives.
std::vector<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& p)
{
    std::vector<juce::AudioProcessorParameter*> result;

    for (auto* param : p.getParameters())
        if (param->isAutomatable() && param != p.getBypassParameter() && ! param->getName (100).startsWith ("MIDI CC")
            && param->getName (100) != "Program")
            result.push_back (param);

    return result;
}

// Runs the message loop on the calling thread for the given time. The tests occupy the message
// thread themselves, so whatever the plug-in posts there waits until a test calls this. It has to
// be called from the thread that initialised JUCE in main.
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (Vst3Host, DescriptionOfThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, TVL_VST3_PATH);
    // Has to be an assertion that stops the test: with nothing found, found[0] would be a null
    // pointer.
    ASSERT_EQ (found.size(), 1);

    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Tarvonix Zovad");
    EXPECT_EQ (d.manufacturerName, "Tarvonix");
    EXPECT_EQ (d.version, "0.1.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_TRUE (d.category.contains ("Instrument"));
    EXPECT_TRUE (d.category.contains ("Sampler"));
}

// Pins the position, name, default and display text of the parameters, so inserting or reordering
// one fails here even when every name survives.
TEST (Vst3Host, ParametersInOrderWithNamesDefaultsAndTexts)
{
    // Declared before the plug-in, so the private HOME is in place when the bundle loads and, as
    // locals are destroyed in reverse order, outlives the instance. The false leaves out the
    // acceptance record.
    TempHome home (false);
    auto p = loadPlugin();
    ASSERT_NE (p, nullptr);

    const auto params = automatable (*p);
    // 8 tracks of 10 controls plus 9 globals. The indexing below relies on this count, hence the
    // assertion.
    ASSERT_EQ (params.size(), 89u);

    const char* trackNames[] = { "Volume", "Pan",         "Pitch",      "Filter", "Resonance",
                                 "Drive",  "Reverb Send", "Delay Send", "Mute",   "Solo" };
    // Normalised positions, not units. The volume default is 0 dB: ((0 + 60) / 66) ^ 2.2 =
    // 0.810842.
    const float trackDefaults[] = { 0.810842f, 0.5f, 0.5f, 0.5f, 0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    for (int t = 0; t < 8; ++t)
        for (int k = 0; k < 10; ++k)
        {
            // T3 Filter, for example, has t = 2 and k = 3 and so index 23.
            auto* param = params[(size_t) (t * 10 + k)];
            EXPECT_EQ (param->getName (100), "T" + juce::String (t + 1) + " " + trackNames[k]);
            EXPECT_NEAR (param->getDefaultValue(), trackDefaults[k], 1e-5) << t << " " << k;
        }

    struct Global
    {
        const char* name;
        float defaultValue;
    };
    // Listed in index order from 80. The tempo default of 0.3 stands for 40 + 0.3 * 200 = 100 BPM,
    // and the delay time of 2/7 is the step shown as "1/8 ." in the texts below.
    const Global globals[] = {
        { "Swing", 0.0f },        { "Tempo (standalone)", 0.3f }, { "Play (internal)", 0.0f },
        { "Reverb Size", 0.45f }, { "Delay Time", 2.0f / 7.0f },  { "Delay Feedback", 0.388889f },
        { "Glue", 0.25f },        { "Output", 0.666667f },        { "Limiter", 1.0f }
    };

    for (int g = 0; g < 9; ++g)
    {
        auto* param = params[(size_t) (80 + g)];
        EXPECT_EQ (param->getName (100), globals[g].name);
        EXPECT_NEAR (param->getDefaultValue(), globals[g].defaultValue, 1e-5) << globals[g].name;
    }

    struct Text
    {
        int index;
        float normalised;
        const char* text;
    };
    // The indices are positions in params, so 81 is the tempo, 84 the delay time, 85 the delay
    // feedback, 87 the output and 88 the limiter. getText converts a given position without moving
    // the parameter, so the rows don't depend on each other.
    const Text texts[] = {
        { 0, 0.0f, "-inf" },       { 0, 1.0f, "+6.0 dB" },  { 0, 0.810842f, "0.0 dB" },
        { 1, 0.0f, "L100" },       { 1, 1.0f, "R100" },     { 1, 0.5f, "C" },
        { 2, 0.0f, "-24.0 st" },   { 2, 1.0f, "+24.0 st" }, { 3, 0.0f, "LP 100" },
        { 3, 0.5f, "Aberto" },     { 4, 0.15f, "15 %" },    { 81, 0.0f, "40.0 BPM" },
        { 81, 1.0f, "240.0 BPM" }, { 85, 1.0f, "90 %" },    { 87, 0.0f, "-24.0 dB" },
        { 87, 1.0f, "+12.0 dB" },  { 84, 0.0f, "1/16" },    { 84, 2.0f / 7.0f, "1/8 ." },
        { 84, 1.0f, "1/4 T" },     { 88, 0.0f, "Off" },     { 88, 1.0f, "On" },
    };

    for (const auto& t : texts)
        EXPECT_EQ (params[(size_t) t.index]->getText (t.normalised, 100), juce::String (t.text))
            << t.index << " at " << t.normalised;
}

// Both expected values are 1.5 ms in whole samples: 48000 * 0.0015 = 72, and 44100 * 0.0015 =
// 66.15 gives 66.
TEST (Vst3Host, LatencyFollowsTheSampleRate)
{
    TempHome home (false);

    struct Case
    {
        double rate;
        int latency;
    };
    for (const auto c : { Case { 44100.0, 66 }, Case { 48000.0, 72 } })
    {
        // A new instance for each rate, so the second case can't pass on a latency left over from
        // the first.
        auto p = loadPlugin (c.rate);
        ASSERT_NE (p, nullptr);
        p->prepareToPlay (c.rate, 512);

        // The plug-in announces a new latency asynchronously, from its message thread.
        for (int i = 0; i < 100 && p->getLatencySamples() != c.latency; ++i)
            pump (10);

        // The wait above ends early on success and gives up after about a second; this line turns
        // a timeout into a failure that shows the value last reported.
        EXPECT_EQ (p->getLatencySamples(), c.latency) << c.rate;
        p->releaseResources();
    }
}

TEST (Vst3Host, MonoAndStereoOutputsOnly)
{
    TempHome home (false);
    auto p = loadPlugin();
    ASSERT_NE (p, nullptr);

    // Starts from the layout the plug-in reports and swaps the main output alone, so a refusal can
    // be put down to that channel set.
    auto layoutWith = [&] (const juce::AudioChannelSet& set)
    {
        auto layout = p->getBusesLayout();
        layout.outputBuses.getReference (0) = set;
        return layout;
    };

    EXPECT_TRUE (p->setBusesLayout (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (p->setBusesLayout (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (p->setBusesLayout (layoutWith (juce::AudioChannelSet::create5point1())));
}

// Drives both sources of sound, the internal transport and live notes, with no acceptance record
// present. TheSettingsFileDecidesTheSilence is the counterpart that shows the transport is audible
// once the record exists.
TEST (Vst3Host, SilentUntilTheTermsAreAccepted)
{
    TempHome home (false);
    auto p = loadPlugin();
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 512);

    for (auto* param : automatable (*p))
        if (param->getName (100) == "Play (internal)")
            param->setValueNotifyingHost (1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // About five seconds of playing with live notes on every track.
    for (int block = 0; block < 470; ++block)
    {
        // Gives background work its turn on the message thread; otherwise the output might be
        // silent merely because nothing had been loaded yet.
        if (block % 20 == 0)
            pump (5);

        midi.clear();
        // block is a multiple of 8 here, so block % 16 is 0 or 8 and the notes alternate between
        // 36 and 44.
        if (block % 8 == 0)
            for (int ch = 1; ch <= 9; ++ch)
                midi.addEvent (juce::MidiMessage::noteOn (ch, 36 + block % 16, (juce::uint8) 120), 0);

        // processBlock works in place, so the buffer is emptied first to keep old content out of
        // the peak.
        buffer.clear();
        p->processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }

    // Compared exactly: a single non-zero sample in any block is enough to fail.
    EXPECT_EQ (peak, 0.0f);
    p->releaseResources();
}

namespace
{
// Searches all parameters, including "Program" and the others that automatable leaves out, and
// returns the first match. An unknown name gives null, which callers have to check.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;

    return nullptr;
}

// Turns decibels into the volume parameter's position on a curve from -60 dB at 0 to +6 dB at 1. 0
// dB gives 0.8108 and -4 dB gives (56 / 66) ^ 2.2, about 0.697. The input must not go below -60,
// where the power of a negative base would be NaN.
float volumeNormalised (float db)
{
    return std::pow ((db + 60.0f) / 66.0f, 2.2f);
}

// Linear from 40 to 240 BPM: 130 BPM gives 90 / 200 = 0.45.
float tempoNormalised (float bpm)
{
    return (bpm - 40.0f) / 200.0f;
}
} // namespace

TEST (Vst3Host, TheTenKitsAreThePrograms)
{
    TempHome home (false);
    auto p = loadPlugin();
    ASSERT_NE (p, nullptr);

    const char* names[] = { "Pop Inicial", "Pop",  "Hip-Hop", "Trap",         "House",
                            "Funk",        "Rock", "Samba",   "Funk Carioca", "Lo-Fi" };
    ASSERT_EQ (p->getNumPrograms(), 10);
    EXPECT_EQ (p->getCurrentProgram(), 0);

    auto* program = parameterNamed (*p, "Program");
    ASSERT_NE (program, nullptr);

    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ (p->getProgramName (k), juce::String (names[k])) << k;
        // Ten programs spread evenly over 0 to 1 put kit k at k / 9, so kit 9 lands exactly on 1.
        EXPECT_EQ (program->getText ((float) k / 9.0f, 100), juce::String (names[k])) << k;
    }
}

// Switches one instance through kits 8, 9 and 0 in turn. The later lists therefore also check that
// a kit resets what the one before it changed: T7 Mute is 1 in kit 9 and must be back to 0 in kit
// 0.
TEST (Vst3Host, ChoosingAProgramLoadsItsTempoMutesAndMix)
{
    TempHome home (false);
    auto p = loadPlugin();
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 512);

    struct Expect
    {
        const char* name;
        float normalised;
    };

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // A missing parameter counts as not holding, so the polling runs out and the assertion in
    // check names it, instead of a null pointer being followed here.
    const auto holds = [&] (const Expect& e)
    {
        auto* param = parameterNamed (*p, e.name);
        return param != nullptr && std::abs (param->getValue() - e.normalised) < 1e-3f;
    };

    // Chosen from the host's thread, the program's mix reaches the host once the
    // plug-in's message thread has put it in place together with the tracks.
    auto check = [&] (const std::vector<Expect>& expected, int kit)
    {
        // Each round renders a block and then runs the message loop, since a program change needs
        // both threads to make progress. It stops as soon as all values hold and gives up after
        // 1000 rounds.
        for (int i = 0; i < 1000 && ! std::all_of (expected.begin(), expected.end(), holds); ++i)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
            pump (5);
        }

        for (const auto& e : expected)
        {
            auto* param = parameterNamed (*p, e.name);
            // Inside a lambda this assertion leaves the lambda, not the test, so the next kit is
            // still tried.
            ASSERT_NE (param, nullptr) << e.name;
            EXPECT_NEAR (param->getValue(), e.normalised, 1e-3f) << e.name << " in kit " << kit;
        }

        EXPECT_EQ (p->getCurrentProgram(), kit);
    };

    // A selection of the kit's values, not its full mix. Volumes and tempo are written in their
    // own units and converted; sends and mutes are already normalised.
    const std::vector<Expect> funkCarioca {
        { "Tempo (standalone)", tempoNormalised (130.0f) },
        { "T1 Volume", volumeNormalised (0.0f) },
        { "T1 Mute", 0.0f },
        { "T2 Mute", 1.0f },
        { "T3 Volume", volumeNormalised (-4.0f) },
        { "T4 Volume", volumeNormalised (-2.0f) },
        { "T5 Volume", volumeNormalised (-4.5f) },
        { "T5 Reverb Send", 0.18f },
        { "T6 Volume", volumeNormalised (-8.0f) },
        { "T6 Reverb Send", 0.18f },
        { "T6 Mute", 1.0f },
        { "T7 Volume", volumeNormalised (-6.5f) },
        { "T7 Reverb Send", 0.15f },
        { "T7 Delay Send", 0.12f },
        { "T8 Volume", volumeNormalised (0.0f) },
        { "T8 Mute", 0.0f },
        { "T8 Delay Send", 0.0f },
    };

    p->setCurrentProgram (8);
    check (funkCarioca, 8);

    const std::vector<Expect> loFi {
        { "Tempo (standalone)", tempoNormalised (80.0f) },
        { "T2 Mute", 1.0f },
        { "T6 Mute", 0.0f },
        { "T7 Mute", 1.0f },
        { "T8 Mute", 1.0f },
        { "T7 Volume", volumeNormalised (-6.5f) },
        { "T7 Delay Send", 0.12f },
        { "T8 Volume", volumeNormalised (-4.5f) },
        { "T8 Reverb Send", 0.18f },
    };

    p->setCurrentProgram (9);
    check (loFi, 9);

    const std::vector<Expect> popInicial {
        { "Tempo (standalone)", tempoNormalised (100.0f) },
        { "T2 Mute", 0.0f },
        { "T2 Volume", volumeNormalised (-4.0f) },
        { "T4 Volume", volumeNormalised (-4.5f) },
        { "T4 Reverb Send", 0.18f },
        { "T5 Volume", volumeNormalised (0.0f) },
        { "T5 Reverb Send", 0.0f },
        { "T7 Mute", 0.0f },
        { "T7 Delay Send", 0.0f },
        { "T8 Mute", 0.0f },
        { "T8 Volume", volumeNormalised (0.0f) },
        { "T8 Reverb Send", 0.0f },
    };

    // Back to the program the instance started with, now reached by an explicit choice after two
    // other kits.
    p->setCurrentProgram (0);
    check (popInicial, 0);
    p->releaseResources();
}

namespace
{
// Plays through the host, pumping the message loop so the plug-in's loads land.
float peakWhilePlaying (juce::AudioPluginInstance& p, int channels, int blocks)
{
    // Switched on at the start of each call, so repeated calls simply leave the transport running.
    for (auto* param : automatable (p))
        if (param->getName (100) == "Play (internal)")
            param->setValueNotifyingHost (1.0f);

    // The channel count has to match the layout the instance was prepared with.
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int block = 0; block < blocks; ++block)
    {
        if (block % 4 == 0)
            pump (2);

        buffer.clear();
        p.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }

    return peak;
}

// Plays bursts of 8 stereo blocks until one has a non-zero peak, for at most 600 bursts or 4800
// blocks. The instance must already be prepared for stereo and 512 samples. False means it stayed
// silent throughout.
bool waitForKitLoads (juce::AudioPluginInstance& p)
{
    // The first kit loads in the background; keep the audio running meanwhile so
    // the plug-in hands the loops over, and stop once the output has been heard.
    for (int i = 0; i < 600; ++i)
        if (peakWhilePlaying (p, 2, 8) > 0.0f)
            return true;

    return false;
}
} // namespace

TEST (Vst3Host, TheSettingsFileDecidesTheSilence)
{
    TempHome home (true);
    auto p = loadPlugin();
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 512);

    EXPECT_TRUE (waitForKitLoads (*p)) << "accepted terms and a running transport make sound";
    p->releaseResources();
}

// Runs a stereo and a mono instance side by side on identical input and compares each mono sample
// with half the sum of left and right. That works only if both start from the same state on the
// same block, which is what the long preparation is for.
TEST (Vst3Host, MonoOutputIsTheAverageOfTheStereoMix)
{
    TempHome home (true);
    auto stereo = loadPlugin();
    auto mono = loadPlugin();
    ASSERT_NE (stereo, nullptr);
    ASSERT_NE (mono, nullptr);

    auto monoLayout = mono->getBusesLayout();
    monoLayout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (mono->setBusesLayout (monoLayout));

    stereo->prepareToPlay (48000.0, 600);
    mono->prepareToPlay (48000.0, 600);

    // Let both finish loading the first kit with the transport stopped, so they
    // start playing from the same state: the loads have landed once both saved
    // songs agree and stay put for over a second (at the kit's own tempo the kit
    // may already have landed while the plug-in was being loaded).
    const auto stateOf = [] (juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    };
    juce::MemoryBlock last;
    int steady = 0;

    // 300 steady rounds of 5 ms make 1.5 seconds without a change; 12000 rounds cap the wait at
    // about a minute.
    for (int round = 0; round < 12000 && steady < 300; ++round)
    {
        pump (5);
        juce::AudioBuffer<float> s (2, 600), m (1, 600);
        juce::MidiBuffer none;
        stereo->processBlock (s, none);
        mono->processBlock (m, none);

        const auto now = stateOf (*stereo);
        // Counts consecutive rounds in which the stereo state equals both its previous value and
        // the mono state. Any difference starts the count again from 0.
        steady = now == last && now == stateOf (*mono) ? steady + 1 : 0;
        last = now;
    }
    ASSERT_EQ (steady, 300) << "the first kit never finished loading";

    // Both transports are started with no block rendered in between, so the two songs begin on the
    // same block.
    for (auto* p : { stereo.get(), mono.get() })
        for (auto* param : automatable (*p))
            if (param->getName (100) == "Play (internal)")
                param->setValueNotifyingHost (1.0f);

    pump (50);

    // Blocks of 600 split into mono pieces of 256, 256 and 88.
    double worst = 0.0, loudest = 0.0;

    for (int block = 0; block < 200; ++block)
    {
        juce::AudioBuffer<float> s (2, 600), m (1, 600);
        juce::MidiBuffer midiS, midiM;

        // Positions picked around the split: the first sample, both sides of the boundary at 256,
        // the last sample, and 700, which lies past the end of the block and has to be treated
        // alike by both instances.
        for (int offset : { 0, 255, 256, 599, 700 })
        {
            const auto on = juce::MidiMessage::noteOn (1, 36 + block % 8, (juce::uint8) 100);
            midiS.addEvent (on, offset);
            midiM.addEvent (on, offset);
        }

        s.clear();
        m.clear();
        stereo->processBlock (s, midiS);
        mono->processBlock (m, midiM);

        for (int i = 0; i < 600; ++i)
        {
            // Averaged in double, so that float rounding in the test doesn't add to the measured
            // difference.
            const double expected = 0.5 * ((double) s.getSample (0, i) + (double) s.getSample (1, i));
            worst = std::max (worst, std::abs (expected - (double) m.getSample (0, i)));
            loudest = std::max (loudest, std::abs (expected));
        }
    }

    // Two silent instances would agree perfectly, so the comparison counts only if something was
    // heard.
    EXPECT_GT (loudest, 0.001);
    EXPECT_LT (worst, 1e-6);
}

// The order matters: the machine is shielded before JUCE starts, and the JUCE initialiser makes
// this the message thread that pump needs. It stays in scope until all tests have returned.
int main (int argc, char** argv)
{
    testsupport::keepTestsOffTheMachine();
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
