/*
 * Tests TrackSynth sample by sample at 48 kHz: pitch, envelope timing, voice allocation, release,
 * kill, velocity and clamping of note input. The fixture prepares a new synth for each test, and
 * tests that loop over cases call prepare() again so that earlier notes do not sound into the next
 * case. Most checks start notes, render a known number of samples and then inspect either the
 * output or the public voice state. A first note after prepare() lands in voice 0, which many
 * checks rely on.
 */
#include "engine/TrackSynth.h"
#include "tests/engine/SignalHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace testsignals;

constexpr double rate = 48000.0;

// The values are passed to noteOn() as its type argument, so they must match the synth's own
// numbering.
enum Type
{
    electricPiano = 0,
    pluck = 1,
    pad = 2,
    bass = 3
};

std::vector<float> render (tvl::TrackSynth& synth, size_t count)
{
    std::vector<float> out (count);
    for (auto& s : out)
        s = synth.render();
    return out;
}

// Seconds until the synthesizer falls silent, or -1 when it still sounds after limit.
double secondsUntilSilent (tvl::TrackSynth& synth, double limit)
{
    // Rendering comes before the check, so the result includes the sample on which the last voice
    // stopped, and a synth that is already silent returns one sample's time rather than 0.
    for (size_t i = 0; i < (size_t) (limit * rate); ++i)
    {
        synth.render();
        if (! synth.anyActive())
            return (double) (i + 1) / rate;
    }
    return -1.0;
}

struct SynthFixture : testing::Test
{
    tvl::TrackSynth synth;
    void SetUp() override { synth.prepare (rate); }
};
} // namespace

TEST (SynthVoice, PolyBlepResidual)
{
    // The three points cover each branch for a phase step of 0.01: right at the wrap, half a step
    // before it, where (1 - 0.5)^2 = 0.25, and far from it, where no correction applies.
    EXPECT_FLOAT_EQ (tvl::polyBlep (0.0, 0.01), -1.0f);
    EXPECT_FLOAT_EQ (tvl::polyBlep (0.995, 0.01), 0.25f);
    EXPECT_FLOAT_EQ (tvl::polyBlep (0.5, 0.01), 0.0f);
}

TEST_F (SynthFixture, EveryTimbrePlaysAtItsNotesPitch)
{
    struct Case
    {
        int type, note;
        double fromSeconds, toSeconds, expectedHz;
    };

    // Each window skips the onset of its timbre. Note 45 is 110 Hz by name, but the bass is
    // expected at 55 Hz.
    const Case cases[] = {
        { pad, 69, 0.5, 1.0, 440.0 },           { pad, 57, 0.5, 1.0, 220.0 },
        { electricPiano, 69, 1.0, 1.5, 440.0 },                                // once the FM index has settled
        { pluck, 69, 0.02, 0.3, 440.0 },        { bass, 45, 0.05, 0.4, 55.0 }, // the sub-octave sine dominates
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " note " << c.note);
        synth.prepare (rate);
        synth.noteOn (c.note, 100, c.type);
        const auto out = render (synth, (size_t) (c.toSeconds * rate));
        const size_t from = (size_t) (c.fromSeconds * rate);
        // Coarse over more than two octaves (an octave error shows), then fine.
        const double coarse = strongestFrequency (out, from, out.size(), c.expectedHz * 0.4, c.expectedHz * 2.5,
                                                  c.expectedHz * 0.01, rate);
        // The coarse grid has steps of 1 %, too wide for the 0.5 % tolerance. For 440 Hz this
        // second pass searches 1 % either side in steps of 0.22 Hz, against a tolerance of 2.2 Hz.
        const double found =
            strongestFrequency (out, from, out.size(), coarse * 0.99, coarse * 1.01, c.expectedHz * 0.0005, rate);
        EXPECT_NEAR (found, c.expectedHz, c.expectedHz * 0.005);
    }
}

TEST_F (SynthFixture, EnvelopeShapePerTimbre)
{
    struct Case
    {
        int type;
        double attackEnds;  // seconds
        double holdSeconds; // note off after this; 0 = never
        double sustain;     // level held before the note off
        double endsAfter;   // seconds from note on until silent
    };

    // Times follow the envelope constants: decay and release are exponentials with time
    // constants of 0.35 x decay and 0.3 x release, ending below 1e-4 and 1e-5.
    const Case cases[] = {
        { electricPiano, 0.002, 0.0, 0.0, 0.002 + 0.63 * std::log (1e4) },
        { pluck, 0.001, 0.0, 0.0, 0.001 + 0.1575 * std::log (1e4) },
        { pad, 0.35, 4.0, 0.8, 4.0 + 0.27 * std::log (0.8 / 1e-5) },
        { bass, 0.003, 2.0, 0.6, 2.0 + 0.024 * std::log (0.6 / 1e-5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type);
        synth.prepare (rate);
        synth.noteOn (60, 127, c.type);
        // This is a reference to the live voice, so stage and level below change as the synth
        // renders.
        const auto& voice = synth.voices[0];

        size_t samples = 0;
        while (voice.stage == tvl::SynthVoice::attackStage)
        {
            synth.render();
            ++samples;
        }
        // The tolerance adds one sample to the 1 % because the pluck's attack lasts only 48
        // samples, where 1 % is less than one sample.
        EXPECT_NEAR ((double) samples / rate, c.attackEnds, c.attackEnds * 0.01 + 1.0 / rate);
        EXPECT_FLOAT_EQ (voice.level, 1.0f);

        double elapsed = (double) samples / rate;

        if (c.holdSeconds > 0.0)
        {
            // The attack already rendered is subtracted so that the note off falls holdSeconds
            // after the note on, not after the attack.
            render (synth, (size_t) ((c.holdSeconds - elapsed) * rate));
            EXPECT_EQ (voice.stage, tvl::SynthVoice::sustainStage);
            EXPECT_NEAR (voice.level, c.sustain, 1e-3); // float resolution near the level
            EXPECT_TRUE (voice.active);
            synth.noteOff (60);
            EXPECT_EQ (voice.stage, tvl::SynthVoice::releaseStage);
            elapsed = c.holdSeconds;
        }

        const double left = secondsUntilSilent (synth, 10.0);
        // Catches the -1 that means the voice was still sounding after ten seconds. The slowest
        // case, the pad, should need about 3 s from its note off: 0.27 * ln(80000) = 3.05.
        ASSERT_GT (left, 0.0);
        EXPECT_NEAR (elapsed + left, c.endsAfter, c.endsAfter * 0.01);
    }
}

TEST_F (SynthFixture, VoiceAllocationStealsTheOldest)
{
    for (int i = 0; i < tvl::synthVoicesPerTrack; ++i)
        synth.noteOn (60 + i, 100, pad);

    for (const auto& v : synth.voices)
        EXPECT_TRUE (v.active);

    synth.noteOn (90, 100, pad); // the thirteenth takes the voice of the first note
    EXPECT_EQ (synth.voices[0].note, 90);
    // Voice 0 now holds the newest note, so the next oldest is voice 1.
    synth.noteOn (91, 100, pad);
    EXPECT_EQ (synth.voices[1].note, 91);

    // A free voice is taken before any steal.
    synth.voices[7].active = false;
    // Without the free voice, the steal would have fallen on voice 2.
    synth.noteOn (92, 100, pad);
    EXPECT_EQ (synth.voices[7].note, 92);

    // The same note twice sounds twice.
    synth.prepare (rate);
    synth.noteOn (64, 100, pad);
    synth.noteOn (64, 100, pad);
    EXPECT_TRUE (synth.voices[0].active);
    EXPECT_TRUE (synth.voices[1].active);
    EXPECT_EQ (synth.voices[1].note, 64);
}

TEST_F (SynthFixture, NoteOffDuringReleaseChangesNothing)
{
    tvl::TrackSynth twice;
    twice.prepare (rate);

    // Both synths get the same input, so their output stays identical until the extra note off
    // below.
    for (auto* s : { &synth, &twice })
    {
        s->noteOn (57, 90, bass);
        render (*s, 4800);
        s->noteOff (57);
    }

    render (synth, 480);
    render (twice, 480);
    twice.noteOff (57);
    // The bass takes about 0.26 s to die away and this comparison ends 0.11 s into the release, so
    // it compares sounding samples, not silence. A release that restarted would differ.
    EXPECT_EQ (render (synth, 4800), render (twice, 4800));
}

TEST_F (SynthFixture, KillFadesEveryVoiceOutWithinThreeMilliseconds)
{
    for (int i = 0; i < tvl::synthVoicesPerTrack; ++i)
        synth.noteOn (48 + i, 100, pad);

    // No note off is sent, so the pads would sustain on and only the kill can silence them.
    render (synth, (size_t) (3.5 * rate)); // all at sustain
    synth.kill();

    int samples = 0;
    // The bound keeps a kill that never finishes from hanging the test.
    while (synth.anyActive() && samples < 1000)
    {
        synth.render();
        ++samples;
    }

    // Three milliseconds at 48 kHz are 144 samples; one either way allows for rounding in the
    // ramp.
    EXPECT_GE (samples, 143); // a ramp, not a cut
    EXPECT_LE (samples, 145);
    EXPECT_EQ (synth.render(), 0.0f);
}

TEST_F (SynthFixture, KillRampIsLinear)
{
    synth.noteOn (60, 127, pad);
    render (synth, (size_t) (3.5 * rate));
    const float before = synth.voices[0].killGain;
    synth.kill();
    // 72 samples are half of the 144-sample ramp. One sample changes the gain by about 0.007, so
    // the tolerance below also catches a ramp that is one sample off.
    render (synth, 72);
    EXPECT_EQ (before, 1.0f);
    EXPECT_NEAR (synth.voices[0].killGain, 0.5f, 1e-3f);
}

TEST_F (SynthFixture, VelocityScalesTheOutput)
{
    // The pad's tone does not depend on velocity, so only the output scale differs.
    tvl::TrackSynth soft;
    soft.prepare (rate);
    synth.noteOn (60, 127, pad);
    soft.noteOn (60, 1, pad);
    const auto loud = render (synth, 24000);
    const auto quiet = render (soft, 24000);
    // Full velocity scales by 1 and velocity 1 by 0.35 + 0.65 / 127, about 0.355. Both synths
    // start fresh on the same note, so their waveforms line up and a single sample is enough to
    // compare.
    EXPECT_NEAR (quiet[20000] / loud[20000], 0.35 + 0.65 / 127.0, 1e-5);
}

TEST_F (SynthFixture, HostileNoteValuesAreClamped)
{
    struct Case
    {
        int note, velocity, type;
        int expectedNote, expectedVelocity, expectedType;
    };

    // Out-of-range values move to the nearest limit: notes to 0 to 127, velocities to 1 to 127 and
    // types to 0 to 3. Velocity 0 therefore starts a quiet note; it does not act as a note off.
    const Case cases[] = {
        { 1000000000, 0, 99, 127, 1, 3 },
        { -5, 500, -3, 0, 127, 0 },
        { 60, -20, 4, 60, 1, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.note << " " << c.velocity << " " << c.type);
        synth.prepare (rate);
        synth.noteOn (c.note, c.velocity, c.type);
        const auto& v = synth.voices[0];
        EXPECT_EQ (v.note, c.expectedNote);
        EXPECT_FLOAT_EQ (v.velocity, c.expectedVelocity / 127.0f);
        EXPECT_EQ (v.synthType, c.expectedType);

        for (const float s : render (synth, 4800))
            ASSERT_TRUE (std::isfinite (s));

        // The raw number is passed again, so noteOff() must clamp just as noteOn() does, or note
        // 1000000000 would never match the stored 127.
        synth.noteOff (c.note); // finds the clamped note
        EXPECT_EQ (v.stage, tvl::SynthVoice::releaseStage);
    }

    // Comparing addresses shows that an index out of range yields the very same entry as the
    // nearest valid type, not just equal values.
    EXPECT_EQ (&tvl::synthEnvelope (1000), &tvl::synthEnvelope (3));
    EXPECT_EQ (&tvl::synthEnvelope (-1), &tvl::synthEnvelope (0));
}
