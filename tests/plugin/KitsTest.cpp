/*
 * Checks the built-in kits that the processor offers the host as programs: what a kit writes to
 * the tracks, mix and tempo, what it leaves alone, and how the host hears of it. Expected names,
 * tempos, mutes and levels are kept in two tables here, apart from the processor's own kit list,
 * so a change to a kit has to be made in both places. Parameters and track records are checked
 * straight after a kit is chosen; the loop data and the sound need the timer run until loading has
 * ended.
 */
#include "library/LibraryIndex.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

namespace
{
// Reads the value in the parameter's own units, such as 100 for "bpm", not the 0..1 form a host
// uses. The id must exist, since JUCE returns a null pointer for an unknown one.
float plain (TarvonixLoopsProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// Tracks count from 0 here but from 1 in the parameter ids: track 0 with "vol" reads "t1_vol".
float trackPlain (TarvonixLoopsProcessor& p, int track, const char* suffix)
{
    return plain (p, TarvonixLoopsProcessor::trackParamID (track, suffix));
}

// JUCE expects a normalised value on the host path, so the plain one is converted through the
// parameter's range first. As in plain(), the id must exist.
void setPlain (TarvonixLoopsProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

struct Mix
{
    float vol, rev, dly;
};

// The level of each kind of loop in a kit; sends not listed stay at 0.
const std::map<juce::String, Mix> mixByCategory {
    { "drums", { 0.0f, 0.0f, 0.0f } },   { "perc", { -4.0f, 0.0f, 0.0f } },  { "bass", { -2.0f, 0.0f, 0.0f } },
    { "keys", { -4.5f, 0.18f, 0.0f } },  { "pads", { -8.0f, 0.18f, 0.0f } }, { "plucks", { -6.5f, 0.15f, 0.12f } },
    { "arps", { -6.5f, 0.15f, 0.12f } },
};

// What one kit should produce. Its position in kitFacts is its program number, so the order of the
// table matters.
struct KitFacts
{
    const char* name;
    float bpm;
    std::vector<int> muted; // track numbers 1..8
    // With 5, tracks 5 to 8 hold no loop. 9 lies past the last track, so the check for empty
    // tracks never applies.
    int emptyFrom;          // first empty track number, 9 for none
};

const KitFacts kitFacts[] = {
    { "Pop Inicial", 100.0f, {}, 5 },   { "Pop", 100.0f, { 2, 8 }, 9 },      { "Hip-Hop", 90.0f, { 2, 7, 8 }, 9 },
    { "Trap", 140.0f, { 2, 8 }, 9 },    { "House", 124.0f, { 2, 8 }, 9 },    { "Funk", 105.0f, { 2, 6, 8 }, 9 },
    { "Rock", 120.0f, { 2, 7, 8 }, 9 }, { "Samba", 100.0f, { 2, 6, 8 }, 9 }, { "Funk Carioca", 130.0f, { 2, 6 }, 8 },
    { "Lo-Fi", 80.0f, { 2, 7, 8 }, 9 },
};

// Takes the track number counted from 1, as the table does, so callers with an index pass t + 1.
bool isMuted (const KitFacts& kit, int trackNumber)
{
    return std::find (kit.muted.begin(), kit.muted.end(), trackNumber) != kit.muted.end();
}
} // namespace

TEST (KitPrograms, TenNamedProgramsThatCannotBeRenamed)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (p.getProgramName (i), juce::String (kitFacts[i].name)) << i;

    // Both ends just outside the range 0..9 give an empty name.
    EXPECT_TRUE (p.getProgramName (10).isEmpty());
    EXPECT_TRUE (p.getProgramName (-1).isEmpty());

    p.changeProgramName (8, "Outro");
    EXPECT_EQ (p.getProgramName (8), "Funk Carioca");
}

// Nothing runs the timer here, so the four filled tracks are checked while still loading. The
// other four must have no type, no loop and a volume of 0.
TEST (KitPrograms, AFreshProcessorHoldsTheFirstKit)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    EXPECT_EQ (p.getCurrentProgram(), 0);

    const char* ids[] = { "pop_drums_A", "pop_perc", "pop_bass", "pop_keys_ep" };

    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ (p.trackRecord (t).type, "lib") << t;
        EXPECT_EQ (p.trackRecord (t).ref, ids[t]) << t;
        EXPECT_TRUE (p.trackRecord (t).loading) << t;
    }

    for (int t = 4; t < 8; ++t)
    {
        EXPECT_TRUE (p.trackRecord (t).type.isEmpty()) << t;
        EXPECT_EQ (p.getEngine().trackLoop[t], nullptr) << t;
        EXPECT_EQ (trackPlain (p, t, "vol"), 0.0f) << t;
    }

    EXPECT_FLOAT_EQ (trackPlain (p, 0, "vol"), 0.0f);
    EXPECT_FLOAT_EQ (trackPlain (p, 1, "vol"), -4.0f);
    EXPECT_FLOAT_EQ (trackPlain (p, 2, "vol"), -2.0f);
    EXPECT_FLOAT_EQ (trackPlain (p, 3, "vol"), -4.5f);
    EXPECT_FLOAT_EQ (trackPlain (p, 3, "rev"), 0.18f);
    EXPECT_FLOAT_EQ (plain (p, "bpm"), 100.0f);

    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (trackPlain (p, t, "mute"), 0.0f) << t;
}

// The edited pan and tempo would be reset by a real kit load, so their survival, with an unchanged
// generation, shows that nothing was loaded. The change to program 3 at the end confirms that a
// load does reset them.
TEST (KitPrograms, ReselectingTheCurrentKitOrAnUnknownOneDoesNothing)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    setPlain (p, "t1_pan", 0.5f);
    setPlain (p, "bpm", 133.0f);
    const int generation = p.trackRecord (0).generation;

    for (int index : { 0, -1, 10, 99 })
        p.setCurrentProgram (index);

    for (int index : { -1, 10 })
        p.loadKit (index);

    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.trackRecord (0).generation, generation) << "no reload";
    EXPECT_FLOAT_EQ (plain (p, "t1_pan"), 0.5f);
    EXPECT_FLOAT_EQ (plain (p, "bpm"), 133.0f);

    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (p.trackRecord (0).ref, "trap_drums_A");
    EXPECT_FLOAT_EQ (plain (p, "t1_pan"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "bpm"), 140.0f);
}

// A fresh processor already holds kit 0, so counting down from 9 makes each load replace a
// different kit. It also brings the first kit in after one that fills all eight tracks, so tracks
// 5 to 8 really have to be emptied.
TEST (KitMix, EveryKitSetsTempoMutesAndTheMixOfItsCategories)
{
    TestHome home;
    TarvonixLoopsProcessor p;

    for (int k = 9; k >= 0; --k)
    {
        const auto& facts = kitFacts[k];
        const auto& kit = TarvonixLoopsProcessor::getKits()[(size_t) k];

        // Leave traces of the previous kit for this one to reset.
        for (int t = 0; t < 8; ++t)
        {
            setPlain (p, TarvonixLoopsProcessor::trackParamID (t, "pitch"), 5.0f);
            setPlain (p, TarvonixLoopsProcessor::trackParamID (t, "solo"), 1.0f);
            setPlain (p, TarvonixLoopsProcessor::trackParamID (t, "dly"), 0.5f);
        }

        p.loadKit (k);
        EXPECT_EQ (p.getCurrentProgram(), k);
        EXPECT_FLOAT_EQ (plain (p, "bpm"), facts.bpm) << facts.name;

        for (int t = 0; t < 8; ++t)
        {
            const int number = t + 1;
            const juce::String where = juce::String (facts.name) + " track " + juce::String (number);
            EXPECT_EQ (trackPlain (p, t, "mute"), isMuted (facts, number) ? 1.0f : 0.0f) << where;
            EXPECT_EQ (trackPlain (p, t, "pitch"), 0.0f) << where;
            EXPECT_EQ (trackPlain (p, t, "solo"), 0.0f) << where;

            // An empty track has no loop and so no category to look up; it must be back at zero
            // volume and sends, and the rest of the loop body is skipped.
            if (number >= facts.emptyFrom)
            {
                EXPECT_TRUE (p.trackRecord (t).type.isEmpty()) << where;
                EXPECT_EQ (trackPlain (p, t, "vol"), 0.0f) << where;
                EXPECT_EQ (trackPlain (p, t, "rev"), 0.0f) << where;
                EXPECT_EQ (trackPlain (p, t, "dly"), 0.0f) << where;
                continue;
            }

            // The mix is expected from the loop's library category, not from its track position: a
            // "bass" loop should sit at -2 with no sends wherever the kit puts it.
            const auto* entry = tvl::findLibraryEntry (kit.loopIds[(size_t) t]);
            ASSERT_NE (entry, nullptr) << where;
            EXPECT_EQ (p.trackRecord (t).ref, entry->id) << where;

            const auto mix = mixByCategory.find (entry->category);
            ASSERT_NE (mix, mixByCategory.end()) << where << " " << entry->category;
            EXPECT_NEAR (trackPlain (p, t, "vol"), mix->second.vol, 1e-4) << where;
            EXPECT_NEAR (trackPlain (p, t, "rev"), mix->second.rev, 1e-4) << where;
            EXPECT_NEAR (trackPlain (p, t, "dly"), mix->second.dly, 1e-4) << where;
        }
    }
}

TEST (KitMix, FunkCariocaAndBackToTheFirstKit)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    setPlain (p, "t1_reso", 0.6f);
    setPlain (p, "t8_reso", 0.9f);
    setPlain (p, "swing", 0.4f);

    p.setCurrentProgram (8);
    // The first kit, loaded on construction, empties track 8 once and this one empties it again,
    // which makes 2.
    EXPECT_EQ (p.trackRecord (7).generation, 2) << "track 8 cleared once by each kit";
    EXPECT_TRUE (p.trackRecord (7).type.isEmpty());
    EXPECT_EQ (plain (p, "t8_vol"), 0.0f);
    EXPECT_EQ (plain (p, "t8_mute"), 0.0f);
    EXPECT_EQ (plain (p, "t2_mute"), 1.0f);
    EXPECT_EQ (plain (p, "t6_mute"), 1.0f);
    EXPECT_FLOAT_EQ (plain (p, "t5_vol"), -4.5f);
    EXPECT_FLOAT_EQ (plain (p, "t5_rev"), 0.18f);
    EXPECT_FLOAT_EQ (plain (p, "t6_vol"), -8.0f);
    EXPECT_FLOAT_EQ (plain (p, "t7_vol"), -6.5f);
    EXPECT_FLOAT_EQ (plain (p, "t7_rev"), 0.15f);
    EXPECT_FLOAT_EQ (plain (p, "t7_dly"), 0.12f);
    EXPECT_FLOAT_EQ (plain (p, "bpm"), 130.0f);

    // Kit 9 fills all eight tracks, so returning to kit 0 must empty tracks 5 to 8 again, even
    // though the loads just started for them have had no time to finish.
    p.setCurrentProgram (9);
    p.setCurrentProgram (0);

    for (int t = 4; t < 8; ++t)
    {
        EXPECT_TRUE (p.trackRecord (t).type.isEmpty()) << t;
        EXPECT_FALSE (p.trackRecord (t).loading) << t;
        EXPECT_EQ (trackPlain (p, t, "vol"), 0.0f) << t;
        EXPECT_EQ (trackPlain (p, t, "rev"), 0.0f) << t;
        EXPECT_EQ (trackPlain (p, t, "dly"), 0.0f) << t;
    }

    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (trackPlain (p, t, "mute"), 0.0f) << t;

    // Resonance and the master settings are the user's, not the kit's.
    EXPECT_FLOAT_EQ (plain (p, "t1_reso"), 0.6f);
    EXPECT_FLOAT_EQ (plain (p, "t8_reso"), 0.9f);
    EXPECT_FLOAT_EQ (plain (p, "swing"), 0.4f);
    EXPECT_FLOAT_EQ (plain (p, "bpm"), 100.0f);
}

// The cases share one processor and depend on their order. The NaN case expects 40 because the 1
// BPM case before it was clamped to that, and the infinity case expects the -3 that -3.04 was
// snapped to. Moving a case can therefore change what a later one should find.
TEST (KitMix, ParameterValuesAreSnappedAndBadOnesIgnored)
{
    TestHome home;
    TarvonixLoopsProcessor p;

    struct Case
    {
        const char* id;
        float value;
        float stored;
    };

    for (const auto& c :
         { Case { "bpm", 300.0f, 240.0f }, Case { "bpm", 100.004f, 100.0f }, Case { "bpm", 1.0f, 40.0f },
           Case { "t3_vol", -3.04f, -3.0f }, Case { "t3_mute", 0.7f, 1.0f },
           Case { "bpm", std::numeric_limits<float>::quiet_NaN(), 40.0f },
           Case { "t3_vol", std::numeric_limits<float>::infinity(), -3.0f } })
    {
        p.setParameterValue (c.id, c.value);
        EXPECT_NEAR (plain (p, c.id), c.stored, 1e-4) << c.id << " " << c.value;
    }

    p.setParameterValue ("nope", 1.0f); // unknown: nothing to set, nothing to crash
}

TEST (KitPlayback, TheFirstKitPlaysOnceLoadedAndPlaying)
{
    TestHome home (true);
    TarvonixLoopsProcessor p;
    p.prepareToPlay (48000.0, 512);

    const auto start = juce::Time::getMillisecondCounter();
    // No message loop runs here, so the timer is called by hand to take finished loads. The
    // unsigned subtraction stays right if the millisecond counter wraps. A timeout just leaves the
    // loop, and the checks below then fail with the track's status.
    while ((p.isAnyTrackLoading() || ProcessorTestAccess::loadJobs (p) > 0)
           && juce::Time::getMillisecondCounter() - start < 60000)
    {
        p.timerCallback();
        juce::Thread::sleep (5);
    }
    // The last job may end after the timer call of the final pass, so one more call takes its
    // result.
    p.timerCallback();

    for (int t = 0; t < 4; ++t)
    {
        ASSERT_NE (p.getEngine().trackLoop[t], nullptr) << t << ": " << p.trackRecord (t).status;
        EXPECT_TRUE (p.trackRecord (t).status.isEmpty()) << t;
    }

    setPlain (p, "play", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    // Two seconds: more than a beat at 100 BPM, so the first steps have played.
    for (int block = 0; block < 190; ++block)
    {
        // Clearing first keeps an earlier block's sound out of this one's peak. 190 blocks of 512
        // frames at 48 kHz last about 2.03 s, against 0.6 s for a beat at 100 BPM.
        buffer.clear();
        p.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }

    EXPECT_GT (peak, 0.01f);
}

// The host hears of a kit chosen in the window as a change of program.
TEST (KitPrograms, AKitChosenHereTellsTheHostItsProgram)
{
    // Notes the current program at the moment of the callback, so the 4 expected below also shows
    // that the program number is updated before the host is told. Changes of other kinds are left
    // out.
    struct ProgramListener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
        {
            if (details.programChanged)
                programs.push_back (p->getCurrentProgram());
        }
        std::vector<int> programs;
    };

    TestHome home;
    TarvonixLoopsProcessor p;
    ProgramListener listener;
    // Added after construction, so the first kit's own load is not recorded, and removed before
    // the end because the listener is destroyed before the processor that points to it.
    p.addListener (&listener);
    p.loadKit (4);
    p.removeListener (&listener);
    // Exactly one entry: a second notice for the same kit would fail too.
    EXPECT_EQ (listener.programs, std::vector<int> { 4 });
}
