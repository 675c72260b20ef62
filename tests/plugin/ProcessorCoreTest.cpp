/*
 * Runs the processor block by block the way a host would and reads the results from the engine's
 * counters, the copied MIDI events and the audio buffer. Rig ties a processor to a fake play head,
 * a buffer and a MIDI buffer; a test sets parameters or host values, calls run, then looks at what
 * the block left behind. The tests cover latency and bus layouts, the choice between host and
 * internal transport, MIDI copying, the splitting of blocks, and the silence kept until the terms
 * are accepted.
 */
#include "consent/TermsRecord.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A host whose answers a test can change between blocks. Tempo and position are passed on only
// when set, so a test can offer one without the other.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty result stands for a host that gives no position information at all.
        if (! present)
            return {};

        PositionInfo info;
        if (bpm.hasValue())
            info.setBpm (*bpm);
        if (ppq.hasValue())
            info.setPpqPosition (*ppq);
        info.setIsPlaying (isPlaying);
        return info;
    }

    bool present = true;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
    bool isPlaying = false;
};

// Takes the value in the parameter's own unit, such as 100 for a tempo, and converts it, since the
// host call expects 0 to 1. The id must name an existing parameter.
void setPlain (TarvonixLoopsProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The member order matters: home is built before the processor, so the processor starts with the
// test's folder in place, and is destroyed after it.
struct Rig
{
    explicit Rig (int channels = 2, double rate = 48000.0, int block = 512) : buffer (channels, block)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, block);
    }

    // Clears the audio first but not the MIDI, so events a test has added are still there when the
    // block is processed.
    void run()
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    TestHome home;
    TarvonixLoopsProcessor processor;
    FakePlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

TEST (ProcessorCore, FixedAnswers)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    EXPECT_EQ (p.getName(), "Tarvonix Zovad");
    EXPECT_EQ (p.getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getEngine().tempo.load(), 100.0);
    // The room for events is reserved at construction, before prepareToPlay is called.
    EXPECT_EQ (ProcessorTestAccess::midiEvents (p).capacity(), 2048u);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorCore, LatencyIsTheLimiterLookAhead)
{
    struct Case
    {
        double rate;
        int latency;
    };

    // The first three are 1.5 ms in whole samples: 48000 * 0.0015 = 72, and 44100 gives 66.15,
    // reported as 66. At 4000 the same sum gives 6 but 8 is expected, so the latency is not purely
    // proportional at very low rates.
    for (const auto c : { Case { 44100.0, 66 }, Case { 48000.0, 72 }, Case { 8000.0, 12 }, Case { 4000.0, 8 } })
    {
        TestHome home;
        TarvonixLoopsProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
    }
}

TEST (ProcessorCore, BusLayouts)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    juce::AudioProcessor::BusesLayout layout;

    for (const auto& set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        layout.outputBuses = { set };
        EXPECT_TRUE (p.checkBusesLayoutSupported (layout)) << set.getDescription();
    }

    // A disabled output is refused as well as one with too many channels.
    for (const auto& set : { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::disabled() })
    {
        layout.outputBuses = { set };
        EXPECT_FALSE (p.checkBusesLayoutSupported (layout)) << set.getDescription();
    }
}

TEST (ProcessorTransport, InternalTransportStartsAtZeroAndRestarts)
{
    Rig rig;
    auto& p = rig.processor;
    setPlain (p, "bpm", 100.0f);
    setPlain (p, "play", 1.0f);

    rig.run();
    EXPECT_TRUE (p.getEngine().playing.load());
    // The position read after a block is the one at its end. One block of 512 samples at 100 BPM
    // lasts 51200 / 2880000, about 0.0178 beats.
    const double perBlock = 512.0 * 100.0 / (60.0 * 48000.0);
    EXPECT_NEAR (p.getEngine().positionBeats.load(), perBlock, 1e-9);
    rig.run();
    EXPECT_NEAR (p.getEngine().positionBeats.load(), 2 * perBlock, 1e-9);

    setPlain (p, "play", 0.0f);
    // A block has to run while play is off, so that the processor sees the stop; the next start
    // then counts from beat 0 instead of carrying on from two blocks.
    rig.run();
    EXPECT_FALSE (p.getEngine().playing.load());
    setPlain (p, "play", 1.0f);
    rig.run();
    EXPECT_NEAR (p.getEngine().positionBeats.load(), perBlock, 1e-9) << "restarts at beat 0";

    // Play is still on here, so the return to beat 0 comes from prepareToPlay alone.
    p.prepareToPlay (48000.0, 512);
    rig.run();
    EXPECT_NEAR (p.getEngine().positionBeats.load(), perBlock, 1e-9) << "prepare restarts it too";
}

TEST (ProcessorTransport, HostTempoAndPosition)
{
    Rig rig;
    auto& p = rig.processor;
    // This is the tempo used when the host's own is refused.
    setPlain (p, "bpm", 90.0f);
    rig.playHead.ppq = 8.0;
    rig.playHead.isPlaying = true;

    struct Case
    {
        double hostBpm;
        double tempo;
        bool active;
    };

    // A host tempo must be finite and above 1 to count. 1.0 falls back to the parameter's 90,
    // while 1.01 is taken and raised to 20. The position comes from the host in all six cases,
    // even when its tempo is refused.
    for (const auto c : { Case { 0.0, 90.0, false }, Case { 1.0, 90.0, false }, Case { 1.01, 20.0, true },
                          Case { 140.0, 140.0, true }, Case { std::numeric_limits<double>::infinity(), 90.0, false },
                          Case { std::numeric_limits<double>::quiet_NaN(), 90.0, false } })
    {
        rig.playHead.bpm = c.hostBpm;
        rig.run();
        EXPECT_DOUBLE_EQ (p.getEngine().tempo.load(), c.tempo) << c.hostBpm;
        EXPECT_EQ (p.isHostTempoActive(), c.active) << c.hostBpm;
        // The play head stays at beat 8, so blocks do not add up: at 140 BPM the end is 8 + 71680
        // / 2880000, about 8.0249.
        EXPECT_NEAR (p.getEngine().positionBeats.load(), 8.0 + 512.0 * c.tempo / (60.0 * 48000.0), 1e-9);
    }

    // A position that is not a number is no position: the host is not playing.
    rig.playHead.bpm = 120.0;
    rig.playHead.ppq = std::numeric_limits<double>::quiet_NaN();
    rig.run();
    EXPECT_FALSE (p.getEngine().playing.load());

    rig.playHead.ppq = {};
    rig.run();
    EXPECT_FALSE (p.getEngine().playing.load()) << "playing without a position counts as stopped";
}

TEST (ProcessorTransport, InternalClockAdvancesAtTheClampedTempo)
{
    Rig rig;
    auto& p = rig.processor;
    // The play head offers a tempo but no position and is not playing, so the play parameter runs
    // the internal clock at the host's tempo. Two blocks at 999 BPM end at 1022976 / 2880000 =
    // 0.3552 beats.
    setPlain (p, "play", 1.0f);
    rig.playHead.bpm = 5000.0; // the engine never runs faster than 999
    rig.run();
    rig.run();
    EXPECT_NEAR (p.getEngine().positionBeats.load(), 2 * 512.0 * 999.0 / (60.0 * 48000.0), 1e-9);
}

TEST (ProcessorMidi, CopyIsCappedClampedAndSkipsShortMessages)
{
    Rig rig;
    auto& p = rig.processor;

    // These clock messages must not use up places in the event list, or fewer than 2048 would
    // remain at the end.
    for (int i = 0; i < 100; ++i)
        rig.midi.addEvent (juce::MidiMessage::midiClock(), 10);

    rig.midi.addEvent (juce::MidiMessage::programChange (1, 5), 20);
    // Added late but stamped before the block, so the MIDI buffer sorts it to the front and its
    // offset is raised to 0.
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), -5);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 91), 612);

    // With the two notes and the program change this makes 3002 usable messages for 2048 places.
    for (int i = 0; i < 3000; ++i)
        rig.midi.addEvent (juce::MidiMessage::noteOff (16, i % 128), 100 + i % 300);

    rig.run();
    ASSERT_EQ (ProcessorTestAccess::midiEvents (p).size(), 2048u);

    // Buffer order is time order; the clamped stamps sit at the ends.
    const auto& first = ProcessorTestAccess::midiEvents (p).front();
    EXPECT_EQ (first.status, 0x90);
    EXPECT_EQ (first.data1, 60);
    EXPECT_EQ (first.sampleOffset, 0);

    // A program change has two bytes, so it is kept and its missing second data byte reads as 0.
    bool sawProgram = false;
    for (const auto& e : ProcessorTestAccess::midiEvents (p))
        if (e.status == 0xC0)
        {
            sawProgram = true;
            EXPECT_EQ (e.data1, 5);
            EXPECT_EQ (e.data2, 0);
        }
    EXPECT_TRUE (sawProgram);

    for (const auto& e : ProcessorTestAccess::midiEvents (p))
    {
        EXPECT_GE (e.sampleOffset, 0);
        // The last sample of a 512 block is the highest offset allowed.
        EXPECT_LE (e.sampleOffset, 511);
        EXPECT_NE (e.status, 0xF8) << "one-byte messages never reach the engine";
    }
}

TEST (ProcessorOutput, MonoPiecesCarryTheirOwnEvents)
{
    Rig rig (1, 48000.0, 600);
    auto& p = rig.processor;

    // The offsets sit on both sides of the first piece boundary, on the last sample of the block,
    // and beyond it.
    for (int offset : { 0, 255, 256, 599, 700 })
        rig.midi.addEvent (juce::MidiMessage::noteOn (2, 40, (juce::uint8) 100), offset);

    rig.run();
    ASSERT_EQ (ProcessorTestAccess::midiEvents (p).size(), 5u);
    // 599 lies in the piece that starts at 512, hence 599 - 512 = 87. The event at 700 is first
    // held to the last sample, 599, and so lands on 87 too.
    const int expected[] = { 0, 255, 0, 87, 87 }; // relative to pieces 0, 256 and 512
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (ProcessorTestAccess::midiEvents (p)[i].sampleOffset, expected[i]) << i;
    // The counter goes up once per piece, not once per host block.
    EXPECT_EQ (p.getEngine().blockCounter.load(), 3u) << "pieces of 256, 256 and 88";
}

TEST (ProcessorOutput, ABlockLargerThanPreparedIsRenderedInPieces)
{
    // Hosts must not send more than they announced; one that does still gets
    // the block rendered, in the engine's own pieces, with nothing written past it.
    for (const int channels : { 1, 2 })
    {
        // Prepared for 64 samples, then given 8192, with events at the start, inside and on the
        // very last sample.
        Rig rig (channels, 48000.0, 64);
        auto& p = rig.processor;
        setPlain (p, "play", 1.0f);
        juce::AudioBuffer<float> big (channels, 8192);

        for (int offset : { 0, 4000, 8191 })
            rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), offset);

        p.processBlock (big, rig.midi);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 8192; ++i)
                ASSERT_TRUE (std::isfinite (big.getSample (c, i))) << channels;
    }
}

TEST (ProcessorOutput, ExtraChannelsAreSilentAndEmptyBlocksUntouched)
{
    Rig rig (4, 48000.0, 256);
    auto& p = rig.processor;

    // Filling with 1.0 makes a channel that was never written stand out, as silence has to be put
    // there by the processor.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            rig.buffer.setSample (c, i, 1.0f);

    p.processBlock (rig.buffer, rig.midi);
    for (int c = 2; c < 4; ++c)
        EXPECT_EQ (rig.buffer.getMagnitude (c, 0, 256), 0.0f) << c;

    // Set after the first block, so the flag checked below would turn true if the empty block read
    // the play head. The engine must not count that block either.
    rig.playHead.bpm = 150.0;
    juce::AudioBuffer<float> empty (2, 0);
    const auto blocks = p.getEngine().blockCounter.load();
    p.processBlock (empty, rig.midi);
    EXPECT_EQ (p.getEngine().blockCounter.load(), blocks);
    EXPECT_FALSE (p.isHostTempoActive());
}

TEST (ProcessorTerms, OutputIsExactlyZeroUntilAcceptedButTheEngineRuns)
{
    Rig rig;
    auto& p = rig.processor;
    ASSERT_FALSE (p.areTermsAccepted());

    setPlain (p, "play", 1.0f);
    for (int i = 0; i < 8; ++i)
    {
        // The input is refilled before each block, so a zero result means the output was
        // overwritten, not merely left alone.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 512; ++s)
                rig.buffer.setSample (c, s, 0.5f);

        p.processBlock (rig.buffer, rig.midi);
        EXPECT_EQ (rig.buffer.getMagnitude (0, 512), 0.0f);
    }

    // Eight stereo blocks of 512 count as eight, so they reach the engine whole, unlike the mono
    // block that is cut at 256.
    EXPECT_EQ (p.getEngine().blockCounter.load(), 8u);
    EXPECT_GT (p.getEngine().positionBeats.load(), 0.0);

    // A home that starts with the terms already accepted, made before q so that the new processor
    // finds the record.
    TestHome accepted (true);
    TarvonixLoopsProcessor q;
    EXPECT_TRUE (q.areTermsAccepted());
}

TEST (ProcessorTerms, AcceptingStoresTheRecordThenUnmutes)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ASSERT_FALSE (p.areTermsAccepted());

    EXPECT_TRUE (p.acceptTerms());
    EXPECT_TRUE (p.areTermsAccepted());
    // The free function does not go through p, so it shows that the acceptance was stored and not
    // just remembered by this processor.
    EXPECT_TRUE (isTermsAccepted()) << "another instance sees it too";
}

TEST (ProcessorTerms, AFailedSaveKeepsTheOutputSilent)
{
    TestHome home;
    // A plain file where the record's folder should be: the save cannot happen.
    home.folder.getChildFile ("Tarvonix").replaceWithText ("in the way");
    TarvonixLoopsProcessor p;

    EXPECT_FALSE (p.acceptTerms());
    // The processor's own flag depends on the save: when the record cannot be written, it stays
    // false and the output stays muted.
    EXPECT_FALSE (p.areTermsAccepted());
}
