/*
 * Exercises loop loading from the request to the loop installed on a track. Some tests call
 * performLoad directly with a request built by hand and read the result, without a track or a
 * thread. The others start real jobs through startLoad and pump timerCallback, which applies
 * finished results and starts re-stretches when tempo, pitch or sample rate has moved. A track's
 * generation number ties a result to the request that is still wanted, so the helpers preserve or
 * raise it with care. Tests that use jobs must settle the processor before they judge the outcome.
 */
#include "processor/TarvonixLoopsProcessor.h"
#include "library/Utf8Text.h"
#include "engine/Pattern.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <thread>

namespace
{
using Processor = TarvonixLoopsProcessor;

using tvl::utf8;

// The frame count is the rounded product of length and rate, so 2 s at 48000 Hz gives 96000
// frames. Silence has no transients, which leaves the duration and the name as the sources for
// tempo and length.
std::shared_ptr<tvl::Audio> silentAudio (double seconds, double rate = 48000.0)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = rate;
    audio->numSamples = (int) std::lround (seconds * rate);
    audio->left.assign ((size_t) audio->numSamples, 0.0f);
    audio->right.assign ((size_t) audio->numSamples, 0.0f);
    return audio;
}

// Single-sample clicks every `period` seconds from 0, over a faint sine so that
// the stretcher has something to chew on.
std::shared_ptr<tvl::Audio> clickAudio (double seconds, double period, double rate = 48000.0)
{
    auto audio = silentAudio (seconds, rate);

    for (int i = 0; i < audio->numSamples; ++i)
        audio->left[(size_t) i] = audio->right[(size_t) i] =
            0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate);

    // For 2 s and a period of 0.5 the clicks land on frames 0, 24000, 48000 and 72000, replacing
    // the sine there.
    for (double t = 0.0; t < seconds; t += period)
    {
        const auto i = (size_t) std::lround (t * rate);

        // A time just under the end can round up to numSamples, one past the last frame.
        if (i < (size_t) audio->numSamples)
            audio->left[i] = audio->right[i] = 0.9f;
    }

    return audio;
}

// Writes both channels through the given format. The ASSERT macros return from this function
// alone, so after a failure the caller carries on with a file that is missing or empty, and the
// test is marked as failed.
void writeAudio (const juce::File& file, const tvl::Audio& audio, juce::AudioFormat& format, int bits = 16)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    // The stream stays with its unique_ptr until a writer exists, so that a refused format does
    // not leak it. The file is finished when the writer is destroyed at the end of the function.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), audio.sampleRate, 2, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release(); // the writer owns it now
    const float* channels[] = { audio.left.data(), audio.right.data() };
    writer->writeFromFloatArrays (channels, 2, audio.numSamples);
}

// Returns the file it was given, so that a call can stand as an argument where the path is needed.
juce::File writeWav (const juce::File& file, const tvl::Audio& audio)
{
    juce::WavAudioFormat wav;
    writeAudio (file, audio, wav);
    return file;
}

// Pumps the processor's timer, which never runs by itself in a test, until the
// condition holds or the time is up.
template <typename Condition>
bool pumpUntil (Processor& p, Condition done, int timeoutMs = 60000)
{
    // Ticks first and tests afterwards, so even a condition that already holds sees one timer
    // tick. The result is false on a timeout, which callers must check.
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        p.timerCallback();

        if (done())
            return true;

        // Unsigned subtraction gives the right elapsed time even when the millisecond counter
        // wraps between the two readings.
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) timeoutMs)
            return false;

        // Gives the pool threads time to run between ticks.
        juce::Thread::sleep (3);
    }
}

// Waits until no track is loading, no job is left and no re-stretch is pending. A pitch change
// that the timer is still holding back until the knob rests does not count, so settle can return
// before that change has been taken up.
bool settle (Processor& p)
{
    return pumpUntil (p,
                      [&p]
                      {
                          if (p.isAnyTrackLoading() || ProcessorTestAccess::loadJobs (p) > 0)
                              return false;

                          return ! ProcessorTestAccess::anyRestretchPending (p);
                      });
}

// What the track lane does with a user file, minus the import bookkeeping.
void loadFile (Processor& p, int track, const juce::File& file, double beatsOverride = 0.0, int slicing = 2)
{
    // The record is built anew so that no override, status or slicing of an earlier load carries
    // over. The generation is the exception: resetting it could make the number of an old job
    // valid again.
    auto& r = ProcessorTestAccess::trackRecord (p, track);
    Processor::TrackRecord fresh;
    fresh.generation = r.generation;
    fresh.type = "file";
    fresh.ref = file.getFullPathName();
    fresh.name = file.getFileName();
    fresh.category = "user";
    fresh.slicing = slicing;
    fresh.beatsOverride = beatsOverride;
    r = fresh;
    // With null audio the job has to obtain the source from the record's path. Tests that re-slice
    // pass the decoded audio here instead.
    p.startLoad (track, true, nullptr, {}, false);
}

// The steps a cleared track goes through, so that these tests do not depend on
// the editing code.
void clearLikeTheEditor (Processor& p, int track)
{
    // Read before the record is reset, which would lose it. Storing it back plus one makes the
    // result of a job that is still running stale, so a late load cannot fill the cleared track.
    const int generation = p.trackRecord (track).generation;
    auto& record = ProcessorTestAccess::trackRecord (p, track);
    record = {};
    record.generation = generation + 1;
    p.getEngine().setTrackLoop (track, nullptr);
}

// Sets the pitch the way a host does, through the normalised parameter value, so the timer finds
// out about it by itself.
void setPitch (Processor& p, int track, float semitones)
{
    auto* param = p.getValueTreeState().getParameter (Processor::trackParamID (track, "pitch"));
    param->setValueNotifyingHost (param->convertTo0to1 (semitones));
}

// Builds a request for performLoad. The name is what follows the last "/"; a path with backslashes
// alone keeps its whole text as the name. When audio is null, the job reads the file at ref
// instead.
Processor::LoadRequest fileRequest (std::shared_ptr<tvl::Audio> audio, const juce::String& ref, int slicing = 2)
{
    Processor::LoadRequest request;
    request.track = 4;
    request.generation = 1;
    request.source.type = "file";
    request.source.ref = ref;
    request.source.name = ref.fromLastOccurrenceOf ("/", false, false);
    request.source.slicing = slicing;
    request.audio = std::move (audio);
    // A target rate this low leaves the loop without a stretched copy, so that
    // the tables below measure and slice without stretching minutes of audio.
    request.sampleRate = 1.0;
    return request;
}

// An edit without effect. It puts an entry on the undo stack, so that canUndo shows whether a load
// has cleared the history.
struct DummyEdit : juce::UndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};

// A processor with empty tracks and a scratch folder for its files. Tests can rely on nothing
// loading and nothing being stretched when the constructor returns.
struct LoadRig
{
    LoadRig()
    {
        folder.createDirectory();
        processor = std::make_unique<Processor>();
        // The kit's own loads are finished first, so that none of their jobs is running when the
        // tracks are emptied.
        settle (*processor);

        // The first kit's loops would be re-stretched along with every tempo
        // and rate these tests set; they start from empty tracks instead.
        for (int t = 0; t < tvl::numTracks; ++t)
            clearLikeTheEditor (*processor, t);

        // Gives the timer one tick with the emptied tracks before the test begins.
        processor->timerCallback();
    }

    ~LoadRig()
    {
        // The processor goes before the folder, because its jobs may still be reading files in
        // there.
        processor.reset();
        folder.deleteRecursively();
    }

    Processor& p() { return *processor; }

    // Two seconds with a click every half second, loaded on the track and settled.
    bool loadClicks (int track, const char* fileName)
    {
        // Two seconds count as 4 beats at 120 BPM. The song runs at 100 BPM in these tests unless
        // they change it, so the loop does get a stretched copy.
        loadFile (*processor, track, writeWav (folder.getChildFile (fileName), *clickAudio (2.0, 0.5)));
        return settle (*processor);
    }

    // Declared ahead of the processor, so it is set up before the processor is created and
    // outlives it.
    TestHome home { true };
    juce::File folder = juce::File::createTempFile ("loads");
    std::unique_ptr<Processor> processor;
};
} // namespace

TEST (LoadTiming, TempoAndLengthFollowTheNameOrTheDuration)
{
    struct Case
    {
        const char* ref;
        double seconds;
        double beats;
        double bpm;
    };
    // Without a usable name the length is estimated from the duration: 3 s becomes 8 beats at 160
    // BPM, not 4 at 80. A tempo in the file name fixes the length instead, and the tempo is then
    // worked out again from it. For "Loop 90 BPM" 5.4 s hold 8.1 beats, which round to 8, and 8
    // beats in 5.4 s are 88.8889 BPM.
    const Case cases[] = {
        { "/loops/plain.wav", 2.0, 4.0, 120.0 },
        { "/loops/plain.wav", 3.0, 8.0, 160.0 },
        { "/loops/plain.wav", 2.5, 4.0, 96.0 },
        { "/loops/plain.wav", 4.2, 8.0, 114.2857 },
        { "/loops/plain.wav", 60.0, 120.0, 120.0 }, // no power of two fits
        { "/loops/plain.wav", 0.3, 1.0, 200.0 },
        { "/loops/plain.wav", 0.04, 8.0, 120.0 }, // too short to measure
        { "/loops/funk_drums_A_105bpm.wav", 9.1428, 16.0, 105.0007 },
        { "/loops/Loop 90 BPM.wav", 5.4, 8.0, 88.8889 },
        { "/loops/120bpm/plain.wav", 3.0, 8.0, 160.0 }, // a folder's name says nothing
        { "/loops/beat_300bpm.wav", 3.0, 8.0, 160.0 },  // out of range: measured
        { "C:\\Loops\\funk_105bpm.wav", 9.1428, 16.0, 105.0007 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ref) + " " + juce::String (c.seconds));
        const auto result = Processor::performLoad (fileRequest (silentAudio (c.seconds), c.ref));
        ASSERT_NE (result.loop, nullptr) << result.error;
        EXPECT_DOUBLE_EQ (result.loop->lengthBeats, c.beats);
        // The tempo is a quotient and the table holds four decimals, so it is compared with a
        // tolerance, while the beats must match exactly.
        EXPECT_NEAR (result.loop->bpm, c.bpm, 1e-3);
        EXPECT_DOUBLE_EQ (result.info.loopBeats, c.beats);
        EXPECT_DOUBLE_EQ (result.info.loopBpm, result.loop->bpm);
        // The request's target rate of 1 Hz makes any copy of these loops far too short to be
        // worth stretching.
        EXPECT_EQ (result.loop->stretched, nullptr);
    }
}

// Checks the order of precedence, which is a length override, then a tempo override, then the name
// or the measured duration, and the bounds put on the results. The cases cover zero, negative,
// infinite and NaN overrides as well.
TEST (LoadTiming, OverridesReplaceTheEstimateWithinBounds)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* ref;
        double seconds;
        double bpmOverride;
        double beatsOverride;
        double beats;
        double bpm;
    };
    // A tempo override is turned into a length in quarter beats: 4.9 s at 100 BPM hold 8.1667
    // beats, the nearest quarter is 8.25, and that gives 101.0204 BPM. The bounds on the tempo
    // apply to the result too: a quarter beat in 2 s would be 7.5 BPM and becomes 20, and 240
    // beats in 2 s would be 7200 and become 999. An override of 1e12 BPM counts as 999, which
    // makes 33.3 beats, so 33.25 and 997.5 BPM.
    const Case cases[] = {
        { "/l/plain.wav", 4.9, 100.0, 0.0, 8.25, 101.0204 }, // 33 sixteenths
        { "/l/plain.wav", 4.9, 100.0, 6.0, 6.0, 73.4694 },   // a length wins over a tempo
        { "/l/x_90bpm.wav", 5.4, 0.0, 4.0, 4.0, 44.4444 },   // and over the name
        { "/l/plain.wav", 2.0, -5.0, -1.0, 4.0, 120.0 },     // zero or less: none
        { "/l/plain.wav", 2.0, inf, nan, 4.0, 120.0 },       // not finite: none
        { "/l/plain.wav", 2.0, 0.0, 0.1, 0.25, 20.0 },       // a quarter beat at least; tempo floored
        // At the request's 120 BPM a loop lasts at most 120 s: 240 beats.
        { "/l/plain.wav", 2.0, 0.0, 1e12, 240.0, 999.0 }, // tempo capped
        { "/l/plain.wav", 2.0, 0.0, 1024.0, 240.0, 999.0 },
        { "/l/plain.wav", 60.0, 0.0, 512.0, 240.0, 240.0 },
        { "/l/plain.wav", 60.0, 0.0, 240.0, 240.0, 240.0 },
        { "/l/plain.wav", 100.0, 300.0, 0.0, 240.0, 144.0 }, // a tempo asking for 500 beats
        { "/l/plain.wav", 2.0, 1e12, 0.0, 33.25, 997.5 },    // the tempo is capped before counting
        { "/l/plain.wav", 600.0, 0.0, 0.0, 1024.0, 102.4 },  // a measured length is bounded too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.ref) + " " + juce::String (c.seconds) + " s, bpm " + juce::String (c.bpmOverride)
                      + ", beats " + juce::String (c.beatsOverride));
        // At 8000 Hz the 600 s case needs 4.8 million frames per channel, a sixth of what it would
        // take at 48000 Hz.
        auto request = fileRequest (silentAudio (c.seconds, 8000.0), c.ref);
        request.source.bpmOverride = c.bpmOverride;
        request.source.beatsOverride = c.beatsOverride;

        const auto result = Processor::performLoad (request);
        ASSERT_NE (result.loop, nullptr) << result.error;
        EXPECT_DOUBLE_EQ (result.loop->lengthBeats, c.beats);
        EXPECT_NEAR (result.loop->bpm, c.bpm, 1e-3);
    }
}

// The override reaches a loop from the setter (the loop length menu), a host's state
// chunk and a preset: from each, the loop lasts at most 120 s at the song's tempo.
TEST (LoadTiming, AnOverrideFromAnyEntryLastsAtMostTwoMinutes)
{
    TestHome home;
    const auto file = writeWav (home.folder.getChildFile ("one-second.wav"), *clickAudio (1.0, 0.25));
    constexpr double tempo = 100.0; // the song's until a block says otherwise
    // 120 s at 100 BPM are 200 beats.
    constexpr double longest = 200.0;

    const auto prepared = [] (Processor& p)
    {
        p.prepareToPlay (4000.0, 512); // too low a rate for a stretched copy: no minutes of stretching here
        return settle (p);
    };

    Processor source;
    ASSERT_TRUE (prepared (source));
    ASSERT_DOUBLE_EQ (source.getTempo(), tempo);
    loadFile (source, 0, file);
    ASSERT_TRUE (settle (source));
    // One second counts as 2 beats, so the 200 expected later can come only from the override.
    ASSERT_EQ (source.trackRecord (0).loopBeats, 2.0);

    // The setter bounds the override before storing it, so an oversized value has to be written
    // into the saved state by hand to reach the other two entries.
    auto song = source.buildStateTree();
    // A ValueTree is a handle to shared data, so setting the property on the loop's copy changes
    // the song itself.
    for (auto track : song)
        if (track.hasType ("Track") && (int) track.getProperty ("i") == 0)
            track.setProperty ("beatsOv", 1024.0, nullptr);

    // Settles the processor before looking, since all three entries lead to a load in the
    // background. The track's record and the loop in the engine must agree on the bounded length.
    const auto expectBounded = [&] (Processor& p)
    {
        ASSERT_TRUE (settle (p));
        const auto loop = p.getEngine().trackLoop[0];
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (p.trackRecord (0).loopBeats, longest);
        EXPECT_EQ (loop->lengthBeats, longest);
        EXPECT_LE (loop->lengthBeats * 60.0 / tempo, 120.0);
    };

    {
        SCOPED_TRACE ("the setter");
        source.setTempoOverride (0, 0.0, 1024.0);
        // The record holds the bounded value as soon as the setter returns, before the new loop
        // arrives.
        EXPECT_EQ (source.trackRecord (0).beatsOverride, longest);
        expectBounded (source);
    }
    {
        SCOPED_TRACE ("a state chunk");
        Processor p;
        ASSERT_TRUE (prepared (p));
        juce::MemoryBlock chunk;
        // Wraps the XML in JUCE's binary form, as a host would hand back a saved chunk.
        juce::AudioProcessor::copyXmlToBinary (*song.createXml(), chunk);
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        expectBounded (p);
    }
    {
        SCOPED_TRACE ("a preset");
        Processor p;
        ASSERT_TRUE (prepared (p));
        const auto preset = home.folder.getChildFile ("long.tvloops");
        ASSERT_TRUE (song.createXml()->writeTo (preset));
        ASSERT_TRUE (p.loadPreset (preset));
        expectBounded (p);
    }
}

TEST (LoadSlicing, GridOrTransientsOrTheSlicesKept)
{
    // Used after the table for the transient mode, since silence has nothing to detect.
    const auto clicks = clickAudio (2.0, 0.5); // 4 beats, a click on each

    struct Case
    {
        int slicing;
        double seconds;
        std::vector<int> keep;
        int count;
    };
    // 4 s of silence are 8 beats, so eighths give 16 slices, sixteenths 32 and thirty-seconds 64.
    // At 8 s the finest grid would need 128 and is held to 64, which makes the slices twice as
    // long.
    const Case cases[] = {
        { 1, 4.0, {}, 16 },                                                  // 8 beats in eighths
        { 2, 4.0, {}, 32 },          { 3, 4.0, {}, 64 }, { 3, 8.0, {}, 64 }, // 16 beats: the limit, not 128
        { 0, 4.0, {}, 32 }, // silence has only the start: sixteenths instead
        { 2, 4.0, { 0, 7, 99 }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("slicing " + juce::String (c.slicing) + ", " + juce::String (c.seconds) + " s");
        auto request = fileRequest (silentAudio (c.seconds), "/loops/plain.wav", c.slicing);
        request.keepSlices = c.keep;
        const auto result = Processor::performLoad (request);
        ASSERT_NE (result.loop, nullptr);
        const auto& starts = result.loop->sliceStarts;
        ASSERT_EQ ((int) starts.size(), c.count);
        EXPECT_EQ (result.info.sliceCount, c.count);

        // Kept slices are taken over as they are, without being moved to a grid or counted again
        // by the slicing mode.
        if (! c.keep.empty())
        {
            EXPECT_EQ (std::vector<int> (starts.begin(), starts.end()), c.keep);
            continue;
        }

        const int n = result.loop->original->numSamples;

        // The starts divide the audio evenly, with each one rounded from the exact fraction so
        // that no error adds up. With 192000 frames and 32 slices they are 6000 frames apart.
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ (starts[(size_t) i], (int) std::llround ((double) i * n / c.count));
    }

    auto request = fileRequest (clicks, "/loops/hits.wav", 0);
    const auto result = Processor::performLoad (request);
    ASSERT_NE (result.loop, nullptr);
    const auto& starts = result.loop->sliceStarts;
    ASSERT_EQ (starts.size(), 4u);

    for (size_t i = 0; i < 4; ++i)
    {
        const int click = (int) i * 24000;
        // A slice may begin up to 64 frames ahead of its click but not after it, or playing the
        // slice would lose the attack.
        EXPECT_LE (starts[i], click);
        EXPECT_GE (starts[i], click - 64);
    }
}

// A job has no caller that could catch an exception, so performLoad must turn each of these
// failures into a result with a message and no loop.
TEST (LoadJobs, FailuresAndExceptionsBecomeErrorResults)
{
    TestHome home;
    const auto folder = juce::File::createTempFile ("broken");
    folder.createDirectory();
    const auto notAudio = folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("this is not a wave file at all, only text that is long enough");

    struct Case
    {
        const char* type;
        juce::String ref;
        juce::String error;
    };
    // The messages name the last part of the path, whether it is divided by slashes or
    // backslashes. A relative path counts as not found, and the "midi" and empty types end in the
    // general read error.
    const Case cases[] = {
        { "file", folder.getChildFile ("missing.wav").getFullPathName(), utf8 ("Arquivo não encontrado: missing.wav") },
        { "file", "loops/relative.wav", utf8 ("Arquivo não encontrado: relative.wav") },
        { "file", "C:\\Loops\\windows.wav", utf8 ("Arquivo não encontrado: windows.wav") },
        { "file", notAudio.getFullPathName(), utf8 ("Formato não reconhecido") },
        { "midi", "/songs/clip.mid", utf8 ("Erro ao ler") },
        { "", "", utf8 ("Erro ao ler") },
        { "lib", "no_such_loop", utf8 ("Loop não encontrado na biblioteca: no_such_loop") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.ref);
        Processor::LoadRequest request;
        request.track = 3;
        request.generation = 9;
        request.source.type = c.type;
        request.source.ref = c.ref;
        request.source.name = "nome";
        const auto result = Processor::performLoad (request);
        EXPECT_EQ (result.loop, nullptr);
        EXPECT_EQ (result.error, c.error);
        // Track, generation and source come back with an error too. Without them the failure could
        // not be matched with the track that asked, or dropped when it is stale.
        EXPECT_EQ (result.track, 3);
        EXPECT_EQ (result.generation, 9);
        EXPECT_EQ (result.info.ref, c.ref);
    }

    // Out of memory in the middle of a job must not reach the pool thread.
    for (int throwAt = 1; throwAt <= 3; ++throwAt)
    {
        SCOPED_TRACE ("throwing at stage " + juce::String (throwAt));
        int stage = 0;
        // performLoad calls this function between its stages, and false lets it go on. Throwing at
        // the first, second or third call checks that the exception is caught wherever it appears.
        const auto result = Processor::performLoad (fileRequest (silentAudio (2.0), "/loops/plain.wav"),
                                                    [&]
                                                    {
                                                        if (++stage == throwAt)
                                                            throw std::bad_alloc();

                                                        return false;
                                                    });
        EXPECT_EQ (result.loop, nullptr);
        EXPECT_EQ (result.error, utf8 ("Erro ao ler"));
    }

    folder.deleteRecursively();
}

TEST (LoadJobs, TheStretchFollowsTheRequestOrIsLeftOut)
{
    const auto audio = clickAudio (2.0, 0.5);
    auto request = fileRequest (audio, "/loops/plain.wav");
    request.sampleRate = 44100.0;
    request.tempo = 90.0;
    request.pitch = 2.0f;

    const auto result = Processor::performLoad (request);
    ASSERT_NE (result.loop, nullptr);
    const auto& loop = *result.loop;
    ASSERT_NE (loop.stretched, nullptr);
    // 4 beats at 90 BPM last 2.6667 s, which is 117600 frames at 44100 Hz. The source's own rate
    // of 48000 Hz plays no part in the length.
    EXPECT_EQ (loop.stretched->numSamples, (int) std::lround (4.0 * 60.0 / 90.0 * 44100.0));
    EXPECT_EQ (loop.stretched->left.size(), (size_t) loop.stretched->numSamples);
    EXPECT_EQ (loop.stretched->sampleRate, 44100.0);
    // The loop records the tempo, pitch and rate its copy was made for. The timer compares these
    // with the current values to decide whether a new stretch is needed.
    EXPECT_EQ (loop.stretchedBpm, 90.0);
    EXPECT_EQ (loop.stretchedPitch, 2.0);
    EXPECT_EQ (loop.stretchedSampleRate, 44100.0);
    // The same pointer, not equal contents: the loop shares the decoded audio of the request.
    EXPECT_EQ (loop.original, audio);
    EXPECT_EQ (loop.name, "plain.wav");

    // 256 samples or fewer, and 900 s or more, get no copy at all.
    const auto& original = *audio;
    // A quarter beat at 999 BPM lasts 0.015015 s. That is 255 frames at 17000 Hz, too few, and 257
    // at 17100 Hz, just enough.
    EXPECT_EQ (Processor::stretchedLengthFor (original, 0.25, 999.0, 17000.0), 0); // 255
    EXPECT_EQ (Processor::stretchedLengthFor (original, 0.25, 999.0, 17100.0), 257);
    EXPECT_EQ (Processor::stretchedLengthFor (original, 300.0, 20.0, 48000.0), 0); // exactly 900 s
    EXPECT_EQ (Processor::stretchedLengthFor (original, 1024.0, 20.0, 48000.0), 0);
    // A NaN tempo, and on the next line a length far beyond the range of an int, give 0 as well.
    EXPECT_EQ (Processor::stretchedLengthFor (original, 4.0, std::numeric_limits<double>::quiet_NaN(), 48000.0), 0);
    EXPECT_EQ (Processor::stretchedLengthFor (original, 4.0, 120.0, 1e300), 0);

    // A pitch scale the stretch refuses gets no copy, so the timer never retries it.
    tvl::Audio lowRate;
    // Rate and frame count are enough here, as the length is worked out without touching the
    // samples, which stay empty.
    lowRate.sampleRate = 8000.0;
    lowRate.numSamples = 16000;
    // The pitch scale combines the ratio of the rates with the shift. From 8000 to 192000 Hz it is
    // 1/24, which is accepted; two octaves down make it 1/96, which is refused.
    EXPECT_GT (Processor::stretchedLengthFor (lowRate, 4.0, 120.0, 192000.0, 0.0), 0);
    EXPECT_EQ (Processor::stretchedLengthFor (lowRate, 4.0, 120.0, 192000.0, -24.0), 0);
}

// When tempo, rate and pitch already match, the loop must have no copy and play its original. A
// difference in any of the three calls for one, and if it is the rate alone the copy has to keep
// the timing and the tone.
TEST (LoadJobs, AStretchThatChangesNothingIsNotRunAndTheOriginalPlaysAtTheHostRate)
{
    // Two seconds of clicks count as 4 beats at 120 BPM.
    const auto audio = clickAudio (2.0, 0.5);
    struct Case
    {
        double tempo, rate;
        float pitch;
        bool stretched;
    };
    const Case cases[] = {
        { 120.0, 48000.0, 0.0f, false }, // the loop's own tempo and rate
        { 120.0, 44100.0, 0.0f, true },  // only the rate differs: a copy at the host's rate
        { 120.0, 192000.0, 0.0f, true }, { 120.0, 48000.0, 2.0f, true }, { 100.0, 48000.0, 0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM at " + juce::String (c.rate) + ", " + juce::String (c.pitch));
        auto request = fileRequest (audio, "/loops/plain.wav");
        request.tempo = c.tempo;
        request.sampleRate = c.rate;
        request.pitch = c.pitch;

        const auto result = Processor::performLoad (request);
        ASSERT_NE (result.loop, nullptr);
        EXPECT_EQ (result.loop->bpm, 120.0);
        EXPECT_EQ (result.loop->stretched != nullptr, c.stretched);
        // Either way the loop says what it serves, so the timer does not stretch it again.
        EXPECT_EQ (result.loop->stretchedBpm, c.tempo);
        // With these values recorded even without a copy, a null stretched pointer means that none
        // is needed and not that one is still to be made.
        EXPECT_EQ (result.loop->stretchedPitch, (double) c.pitch);
        EXPECT_EQ (result.loop->stretchedSampleRate, c.rate);

        // Lets through the 44100 and 192000 Hz cases, where the rate alone differs and the
        // expected samples can be calculated.
        if (c.tempo != 120.0 || c.pitch != 0.0f || c.rate == 48000.0)
            continue;

        // The copy is the same cycle at the host's rate: the tone where it was, the clicks
        // on their samples.
        const auto& copy = *result.loop->stretched;
        ASSERT_EQ (copy.numSamples, (int) std::lround (2.0 * c.rate));
        EXPECT_EQ (copy.sampleRate, c.rate);
        double worst = 0.0;

        for (int i = 0; i < copy.numSamples; ++i)
        {
            // The place within the half-second click period. The smaller of it and its remainder
            // is the distance to the nearest click, before or after.
            const double sinceClick = std::fmod ((double) i / c.rate, 0.5);

            // The 2 ms around a click are left out, because resampling a single-sample click
            // spreads it over its neighbours and hides the sine.
            if (std::min (sinceClick, 0.5 - sinceClick) > 0.002)
                worst = std::max (
                    worst,
                    std::abs (copy.left[(size_t) i]
                              - 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / c.rate)));
        }

        // The largest error allowed is 0.4 percent of the sine's level of 0.05.
        EXPECT_LT (worst, 2e-4);

        for (const double click : { 0.0, 0.5, 1.0, 1.5 })
        {
            const auto at = (int) std::lround (click * c.rate);
            // The first click is at frame 0, where the window of 20 frames to the left would start
            // before the buffer.
            const auto first = std::max (0, at - 20);
            const auto loudest = std::max_element (copy.left.begin() + first, copy.left.begin() + at + 20,
                                                   [] (float a, float b) { return std::abs (a) < std::abs (b); });
            // The peak must be on the exact frame: at 44100 Hz the click at 0.5 s belongs on frame
            // 22050.
            EXPECT_EQ (loudest - copy.left.begin(), at) << click << " s";
        }
    }

    // One frame of difference passes as rounding, two do not. A shift of a hundredth of a semitone
    // is enough to need a stretch.
    EXPECT_TRUE (Processor::isIdentityStretch (96000, 48000.0, 96001, 48000.0, 0.0));
    EXPECT_FALSE (Processor::isIdentityStretch (96000, 48000.0, 96002, 48000.0, 0.0));
    EXPECT_FALSE (Processor::isIdentityStretch (96000, 48000.0, 96000, 48000.0, 0.01));
}

// A job may wait or run for a while, so it asks for the newest target before stretching and again
// during it. A result for a tempo that has since been left would otherwise have to be stretched
// once more.
TEST (LoadJobs, TheStretchTakesTheNewestTargetAndRestartsWhenItGoesStale)
{
    const auto audio = clickAudio (2.0, 0.5); // 4 beats at 120 BPM

    struct Case
    {
        const char* what;
        double firstTempo, laterTempo; // published at the stretch stage, then while it runs
        bool published;
        double expectedTempo;
    };
    // In the third case the stretch begins for 100 BPM, finds 140 on a later call and starts over.
    // In the last case the target returns to 120, the loop's own tempo, so the stretch under way
    // is abandoned and the original is played.
    const Case cases[] = {
        { "nothing published: the request's tempo", 0.0, 0.0, false, 90.0 },
        { "a newer tempo at the stretch stage", 100.0, 100.0, true, 100.0 },
        { "a tempo change during the stretch", 100.0, 140.0, true, 140.0 },
        { "back to the loop's own tempo: no stretch at all", 100.0, 120.0, true, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto request = fileRequest (audio, "/loops/plain.wav");
        request.sampleRate = 48000.0;
        request.tempo = 90.0;
        int calls = 0;
        request.newestTarget = [&] (double& tempo, float& pitch, double& rate)
        {
            // The first call answers with the tempo of the stretch stage, later calls with the one
            // published while it runs. In the unpublished case zeros are written here, and the
            // false returned below means they must be ignored.
            tempo = ++calls == 1 ? c.firstTempo : c.laterTempo;
            pitch = 0.0f;
            rate = 48000.0;
            return c.published;
        };

        const auto result = Processor::performLoad (request);
        ASSERT_NE (result.loop, nullptr);
        const auto& loop = *result.loop;
        EXPECT_EQ (loop.stretchedBpm, c.expectedTempo);

        if (c.expectedTempo == 120.0)
        {
            EXPECT_EQ (loop.stretched, nullptr);
        }
        else
        {
            ASSERT_NE (loop.stretched, nullptr);
            // For 140 BPM these are 82286 frames, while a copy left over from the stretch to 100
            // BPM would have 115200.
            EXPECT_EQ (loop.stretched->numSamples, (int) std::lround (4.0 * 60.0 / c.expectedTempo * 48000.0));
        }
    }

    // Differences of 0.003 BPM, 0.003 semitones and 0.4 Hz still count as the same target. This
    // spares the track a new stretch for rounding in the host's values.
    EXPECT_FALSE (Processor::stretchOutOfDate (120.0, 0.0, 48000.0, 120.003, 0.003, 48000.4));
    EXPECT_TRUE (Processor::stretchOutOfDate (120.0, 0.0, 48000.0, 120.01, 0.0, 48000.0));
    EXPECT_TRUE (Processor::stretchOutOfDate (120.0, 0.0, 48000.0, 120.0, 0.01, 48000.0));
    EXPECT_TRUE (Processor::stretchOutOfDate (120.0, 0.0, 48000.0, 120.0, 0.0, 44100.0));
}

TEST (LoadJobs, AFileOfAFewFramesPlaysItsOriginal)
{
    // Under 0.05 s a file counts as 8 beats: at 120 BPM a stretch by thousands,
    // which the stretch library does not survive.
    TestHome home;

    // Even the longest of these, 63 frames at 8000 Hz, lasts under 8 ms, while 8 beats at 120 BPM
    // take 4 s.
    for (const int frames : { 17, 24, 48, 63 })
    {
        for (const double rate : { 8000.0, 44100.0, 48000.0 })
        {
            SCOPED_TRACE (juce::String (frames) + " frames at " + juce::String (rate));
            auto audio = clickAudio (frames / rate, 1.0, rate);
            const auto file = writeWav (home.folder.getChildFile ("short.wav"), *audio);

            // Null audio sends the file through decoding, so the test also covers reading a file
            // this short.
            auto request = fileRequest (nullptr, file.getFullPathName());
            request.sampleRate = 48000.0;
            request.tempo = 120.0;

            const auto result = Processor::performLoad (request);
            ASSERT_NE (result.loop, nullptr) << result.error;
            EXPECT_EQ (result.error, "");
            EXPECT_EQ (result.loop->original->numSamples, frames);
            // No copy is made and no error is reported: the loop stays usable through its
            // original.
            EXPECT_EQ (result.loop->stretched, nullptr);
            EXPECT_EQ (result.loop->lengthBeats, 8.0);
        }
    }

    // Just inside the bound a stretch is made; a shift of pitch narrows the bound.
    const auto cycle = clickAudio (0.5, 0.5);
    // The factor is counted in frames: 200 beats at 120 BPM are 4800000 frames at 48000 Hz, made
    // from 24000. At 300 beats the factor is 300 and too large.
    EXPECT_GT (Processor::stretchedLengthFor (*cycle, 200.0, 120.0, 48000.0), 0); // 200 times as long
    EXPECT_EQ (Processor::stretchedLengthFor (*cycle, 300.0, 120.0, 48000.0), 0);
    const auto blip = clickAudio (0.1, 0.5);
    // 96 beats at 8000 Hz are 384000 frames from 4800, a factor of 80. The pitch scale is 6 from
    // the rates times 4 from two octaves up, and with it even a factor of 100 is refused.
    EXPECT_GT (Processor::stretchedLengthFor (*blip, 96.0, 120.0, 8000.0, 24.0), 0);  // 80 times, pitch scale 24
    EXPECT_EQ (Processor::stretchedLengthFor (*blip, 120.0, 120.0, 8000.0, 24.0), 0); // 100 times
}

// Jobs can finish in another order than they were started, so the generation decides and not the
// time of arrival. The first part applies finished results by hand in both orders; the second part
// runs real jobs.
TEST (LoadResults, TheLastRequestWinsWhateverOrderTheResultsArriveIn)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 5;

    auto requestFor = [&] (const char* name, double seconds, int generation)
    {
        auto request = fileRequest (clickAudio (seconds, 0.5), juce::String ("/loops/") + name);
        request.track = t;
        request.generation = generation;
        request.sampleRate = 48000.0;
        request.tempo = 100.0;
        return request;
    };

    for (const bool olderArrivesFirst : { true, false })
    {
        SCOPED_TRACE (olderArrivesFirst ? "A then B" : "B then A");
        const int g = p.trackRecord (t).generation;
        auto a = Processor::performLoad (requestFor ("a.wav", 2.0, g + 1));
        auto b = Processor::performLoad (requestFor ("b.wav", 3.0, g + 2));
        // Puts the track in the state it would have after two requests: generation g + 2 is the
        // wanted one and its load is still out.
        auto& record = ProcessorTestAccess::trackRecord (p, t);
        record.generation = g + 2;
        record.loading = true;
        const auto before = p.getEngine().trackLoop[t];

        if (olderArrivesFirst)
        {
            p.applyLoadResult (a);
            // Dropping the older result must leave the loading mark in place, since the newer one
            // has yet to arrive.
            EXPECT_TRUE (p.trackRecord (t).loading);
            EXPECT_EQ (p.getEngine().trackLoop[t], before);
            p.applyLoadResult (b);
        }
        else
        {
            p.applyLoadResult (b);
            // The older result arrives last and must not replace the loop that is already
            // installed.
            p.applyLoadResult (a);
        }

        ASSERT_NE (p.getEngine().trackLoop[t], nullptr);
        EXPECT_EQ (p.getEngine().trackLoop[t]->name, "b.wav");
        EXPECT_FALSE (p.trackRecord (t).loading);
    }

    // The same through real jobs: a long load queued before a short one, and the
    // other way round. Nothing but the second is ever installed.
    const auto longFile = writeWav (rig.folder.getChildFile ("long.wav"), *clickAudio (12.0, 0.5));
    const auto shortFile = writeWav (rig.folder.getChildFile ("short.wav"), *clickAudio (1.0, 0.5));

    for (const bool longFirst : { true, false })
    {
        SCOPED_TRACE (longFirst ? "long then short" : "short then long");
        // Removes the loop of the pass before. In the second pass it would have the name of the
        // first file and be mistaken for a stale result.
        clearLikeTheEditor (p, t);
        const auto& first = longFirst ? longFile : shortFile;
        const auto& second = longFirst ? shortFile : longFile;
        loadFile (p, t, first);
        loadFile (p, t, second);

        bool onlySecondSeen = true;
        const bool applied = pumpUntil (p,
                                        [&]
                                        {
                                            // Looked at after every tick, so a wrong loop that was
                                            // installed for a moment is noticed too.
                                            const auto& loop = p.getEngine().trackLoop[t];

                                            if (loop != nullptr && loop->name == first.getFileName().toStdString())
                                                onlySecondSeen = false;

                                            const bool done =
                                                loop != nullptr && loop->name == second.getFileName().toStdString();

                                            // The track must also stay marked as loading until the
                                            // second loop is there. Otherwise the first job's
                                            // result would have ended the load too early.
                                            if (! done && ! p.trackRecord (t).loading)
                                                onlySecondSeen = false;

                                            return done;
                                        });

        ASSERT_TRUE (applied);
        EXPECT_TRUE (onlySecondSeen);
        EXPECT_FALSE (p.trackRecord (t).loading);
        EXPECT_TRUE (p.trackRecord (t).status.isEmpty());
        // The first job may still be running when the second is applied. After it has finished
        // too, the loop must be the same.
        ASSERT_TRUE (settle (p));
        EXPECT_EQ (p.getEngine().trackLoop[t]->name, second.getFileName().toStdString());
    }
}

TEST (LoadResults, AFailedLoadKeepsTheOldLoopAndShowsTheError)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 6;

    ASSERT_TRUE (rig.loadClicks (t, "good.wav"));
    const auto playing = p.getEngine().trackLoop[t];
    ASSERT_NE (playing, nullptr);

    // A pattern and an active slot that differ from what a fresh load leaves, so that a reset made
    // before the failure is known would show.
    tvl::Pattern edited;
    edited.steps[3].on = true;
    p.getEngine().setPattern (t, 2, edited);
    p.getEngine().activeSlot[t].store (2);

    // This file is never written, so the job fails.
    loadFile (p, t, rig.folder.getChildFile ("gone.wav"));
    EXPECT_TRUE (p.trackRecord (t).loading);
    EXPECT_EQ (p.trackRecord (t).status, utf8 ("Carregando…"));
    ASSERT_TRUE (settle (p));

    // The failure ends the loading mark and replaces the status text; the loop, the pattern and
    // the slot stay as they were.
    EXPECT_EQ (p.getEngine().trackLoop[t], playing);
    EXPECT_FALSE (p.trackRecord (t).loading);
    EXPECT_EQ (p.trackRecord (t).status, utf8 ("Arquivo não encontrado: gone.wav"));
    EXPECT_EQ (p.getEngine().getPattern (t, 2), edited);
    EXPECT_EQ (p.getEngine().activeSlot[t].load(), 2);
}

TEST (LoadResults, ANewLoopResetsPatternsModeAndUndo)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 4;
    const auto file = writeWav (rig.folder.getChildFile ("two seconds.wav"), *clickAudio (2.0, 0.5));

    struct Case
    {
        double beats;
        int length;
        int mode;
    };
    // A step is a sixteenth: 4 beats fill 16 steps, while 4.25 beats need 17 and so get the
    // 32-step pattern. 16 beats would need 64 steps, more than a pattern gets here, so the track
    // switches to mode 1, which plays the loop as a whole.
    const Case cases[] = { { 4.0, 16, 0 }, { 4.25, 32, 0 }, { 8.0, 32, 0 }, { 16.0, 32, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.beats) + " beats");
        tvl::Pattern edited;
        edited.steps[7].on = true;
        p.getEngine().setPattern (t, 5, edited);
        p.getEngine().activeSlot[t].store (5);
        p.getEngine().chainLength[t].store (3);
        // Starts from the opposite mode, so that the expected one cannot be a leftover.
        ProcessorTestAccess::trackMode (p, t).store (1 - c.mode);
        p.getUndoManager().beginNewTransaction();
        // The undo manager takes ownership of the action, hence the bare new.
        p.getUndoManager().perform (new DummyEdit());
        ASSERT_TRUE (p.getUndoManager().canUndo());

        loadFile (p, t, file, c.beats);
        ASSERT_TRUE (settle (p));

        const auto& loop = p.getEngine().trackLoop[t];
        ASSERT_NE (loop, nullptr);
        // The expected pattern is derived from the slices of the loop that was really installed,
        // so it holds for any slicing.
        const auto expected =
            tvl::patternFromSlices (std::vector<int> (loop->sliceStarts.begin(), loop->sliceStarts.end()),
                                    loop->original->numSamples, c.beats, c.length);

        // All slots get the new pattern, including slot 5, which was edited above.
        for (int slot = 0; slot < tvl::numSlots; ++slot)
            EXPECT_EQ (p.getEngine().getPattern (t, slot), expected) << "slot " << slot;

        EXPECT_EQ (p.getEngine().getPattern (t, 0).length, c.length);
        EXPECT_TRUE (p.getEngine().getPattern (t, 0).steps[0].on);
        EXPECT_EQ (p.getEngine().activeSlot[t].load(), 0);
        EXPECT_EQ (p.getEngine().chainLength[t].load(), 0);
        EXPECT_EQ (p.trackModeOf (t), c.mode);
        // Undo steps recorded for the old loop would restore patterns that do not belong to the
        // new one.
        EXPECT_FALSE (p.getUndoManager().canUndo());
        EXPECT_DOUBLE_EQ (p.trackRecord (t).loopBeats, c.beats);
        // The file lasts 2 s, so the tempo is beats times 60 / 2. For 16 beats this is 480 BPM,
        // well within the cap of 999.
        EXPECT_NEAR (p.trackRecord (t).loopBpm, c.beats * 30.0, 1e-9);
        EXPECT_EQ (p.trackRecord (t).sliceCount, (int) loop->sliceStarts.size());
        EXPECT_TRUE (p.trackRecord (t).status.isEmpty());
    }
}

TEST (LoadResults, AStaleResultIsDropped)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 7;

    // A clear while the load runs: the track stays empty.
    loadFile (p, t, writeWav (rig.folder.getChildFile ("late.wav"), *clickAudio (4.0, 0.5)));
    // No settle before this, so the load is still out. The raised generation makes its result
    // stale when the timer collects it.
    clearLikeTheEditor (p, t);
    ASSERT_TRUE (settle (p));
    EXPECT_EQ (p.getEngine().trackLoop[t], nullptr);
    EXPECT_TRUE (p.trackRecord (t).status.isEmpty());
    EXPECT_FALSE (p.trackRecord (t).loading);

    // A re-slice while a re-stretch runs: the re-stretch result is dropped and
    // the re-slice applied.
    loadFile (p, t, rig.folder.getChildFile ("late.wav"));
    ASSERT_TRUE (settle (p));
    // A copy of the pointer, which keeps this loop for comparison after the track has moved on.
    const auto sliced = p.getEngine().trackLoop[t];
    ASSERT_NE (sliced, nullptr);
    p.getEngine().tempo.store (131.0);
    // This tick notices the new tempo and starts the re-stretch that the re-slice is about to
    // overtake.
    p.timerCallback();
    ASSERT_TRUE (ProcessorTestAccess::restretchPending (p, t));
    ProcessorTestAccess::trackRecord (p, t).slicing = 1;
    // Passing the decoded audio skips reading the file, and it is why the new loop shares the same
    // original.
    p.startLoad (t, true, sliced->original, {}, false);
    ASSERT_TRUE (settle (p));

    const auto& now = p.getEngine().trackLoop[t];
    EXPECT_FALSE (ProcessorTestAccess::restretchPending (p, t));
    EXPECT_EQ (now->original, sliced->original);
    EXPECT_EQ (now->sliceStarts.size(), 16u); // eighths of 8 beats: the re-slice won
    // The re-slice stretches for the song's current tempo, so dropping the other job loses
    // nothing.
    EXPECT_EQ (now->stretchedBpm, 131.0);
}

// A re-stretch replaces the copy and nothing else. It keeps the patterns, the active slot, the
// undo history, the slices and the generation, unlike the load of a new loop.
TEST (LoadTimer, ARestretchFollowsTheTempoAndKeepsTheEdits)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 5;

    ASSERT_TRUE (rig.loadClicks (t, "beat.wav"));
    const auto first = p.getEngine().trackLoop[t];
    ASSERT_NE (first, nullptr);
    ASSERT_NE (first->stretched, nullptr);
    EXPECT_EQ (first->stretchedBpm, 100.0);

    tvl::Pattern edited;
    edited.steps[9].on = true;
    p.getEngine().setPattern (t, 3, edited);
    p.getEngine().activeSlot[t].store (3);
    p.getUndoManager().beginNewTransaction();
    p.getUndoManager().perform (new DummyEdit());
    const int generation = p.trackRecord (t).generation;

    // The tolerance lies between the 0.003 BPM tried here and the 0.005 tried next.
    p.getEngine().tempo.store (100.003);
    p.timerCallback();
    EXPECT_FALSE (ProcessorTestAccess::restretchPending (p, t)) << "within the tolerance";

    p.getEngine().tempo.store (100.005);
    p.timerCallback();
    EXPECT_TRUE (ProcessorTestAccess::restretchPending (p, t));
    EXPECT_FALSE (p.trackRecord (t).loading) << "a silent re-stretch shows nothing";

    // The track plays a re-sliced copy of the same audio by the time the result
    // arrives: its slices survive.
    auto resliced = std::make_shared<tvl::LoopData> (*first);
    resliced->sliceStarts = { 0, 12000, 30000 };
    // Swaps the loop while the job is running. Both share the original audio, so the stretched
    // copy that is on its way still fits.
    p.getEngine().setTrackLoop (t, resliced);

    ASSERT_TRUE (settle (p));
    // A reference to the track's own pointer, not a copy: after the next setTrackLoop it names the
    // loop set there.
    const auto& second = p.getEngine().trackLoop[t];
    ASSERT_NE (second, resliced);
    EXPECT_EQ (second->original, first->original);
    EXPECT_EQ (second->stretchedBpm, 100.005);
    // The result is merged: the copy comes from the job and the slices from the loop the track
    // holds on arrival, not from the one the job started with.
    EXPECT_EQ (second->sliceStarts, resliced->sliceStarts);
    EXPECT_EQ (p.trackRecord (t).sliceCount, 3);
    EXPECT_EQ (p.getEngine().getPattern (t, 3), edited);
    EXPECT_EQ (p.getEngine().activeSlot[t].load(), 3);
    EXPECT_TRUE (p.getUndoManager().canUndo());
    EXPECT_EQ (p.trackRecord (t).generation, generation);

    // Other audio arrives while a re-stretch runs: the result is dropped.
    p.getEngine().tempo.store (110.0);
    p.timerCallback();
    ASSERT_TRUE (ProcessorTestAccess::restretchPending (p, t));
    // It carries the new tempo already, so the timer sees nothing to stretch. Otherwise a job of
    // its own would replace it and the comparison of pointers at the end would fail.
    auto other = std::make_shared<tvl::LoopData> (*second);
    other->original = clickAudio (2.0, 0.25);
    other->stretchedBpm = 110.0;
    p.getEngine().setTrackLoop (t, other);
    ASSERT_TRUE (pumpUntil (
        p, [&] { return ProcessorTestAccess::loadJobs (p) == 0 && ! ProcessorTestAccess::restretchPending (p, t); }));
    EXPECT_EQ (p.getEngine().trackLoop[t], other);
}

TEST (LoadTimer, APitchChangeWaitsUntilTheKnobRests)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 6;

    ASSERT_TRUE (rig.loadClicks (t, "tone.wav"));

    // The timer's clock is driven here, one tick per pump; the jobs run in real time.
    juce::uint32 clock = 1000000;
    // Moves the clock by one timer interval per tick and sleeps a little so that the jobs can
    // progress. It stops as soon as the condition holds, or returns false when the ticks run out.
    const auto pumpTicks = [&] (auto done, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            p.runTimer (clock += Processor::timerIntervalMs);
            if (done())
                return true;
            juce::Thread::sleep (3);
        }
        return false;
    };

    // The timer sees the change at once but waits for the knob to rest.
    setPitch (p, t, 3.0f);
    p.runTimer (clock);
    EXPECT_FALSE (ProcessorTestAccess::restretchPending (p, t));
    // One millisecond short of the rest time. The clock itself is not advanced, so the next call
    // lands exactly on the limit, where the job must start.
    p.runTimer (clock + Processor::pitchSettleMs - 1);
    EXPECT_FALSE (ProcessorTestAccess::restretchPending (p, t));
    p.runTimer (clock += Processor::pitchSettleMs);
    ASSERT_TRUE (ProcessorTestAccess::restretchPending (p, t));

    // Turning on while that job runs never queues a second one for the track;
    // the last value is taken up once the result is in and the knob has rested.
    int mostJobs = 0;
    // Returns false so that pumpTicks uses up all its ticks while this records the highest number
    // of jobs seen.
    const auto countJobs = [&]
    {
        mostJobs = std::max (mostJobs, ProcessorTestAccess::loadJobs (p));
        return false;
    };

    for (const float semitones : { 4.0f, 4.5f, 5.0f })
    {
        setPitch (p, t, semitones);
        // Long enough for each value to come to rest, with two ticks to spare, so each would be
        // free to start a job if one were not running already.
        pumpTicks (countJobs, (int) (Processor::pitchSettleMs / Processor::timerIntervalMs) + 2);
    }

    // Idle is not enough: a job for an earlier value may end before the last
    // value has rested, so wait for the last value to be taken up.
    ASSERT_TRUE (pumpTicks (
        [&]
        {
            // Keeps counting during the final wait, where a second job could still slip in.
            countJobs();
            return ProcessorTestAccess::loadJobs (p) == 0 && ! ProcessorTestAccess::restretchPending (p, t)
                && std::abs (p.getEngine().trackLoop[t]->stretchedPitch - 5.0) < 1e-4;
        },
        20000));
    // Exactly one: a job was seen, and never two together.
    EXPECT_EQ (mostJobs, 1);
    EXPECT_NEAR (p.getEngine().trackLoop[t]->stretchedPitch, 5.0, 1e-4);
}

TEST (LoadTimer, SomeTracksAreNeverRestretched)
{
    LoadRig rig;
    auto& p = rig.p();
    const auto file = writeWav (rig.folder.getChildFile ("beat.wav"), *clickAudio (2.0, 0.5, 16000.0));

    // At 16 kHz a quarter beat at 999 BPM is 240 samples: too short for a
    // stretched copy, and it stays so at 950 BPM.
    p.prepareToPlay (16000.0, 256);
    p.getEngine().tempo.store (999.0);

    loadFile (p, 4, file);
    ProcessorTestAccess::trackStretch (p, 4).store (1); // varispeed plays the original at a changed rate instead
    // An override of 0.1 beats is raised to a quarter beat, the shortest length there is.
    loadFile (p, 5, file, 0.1);

    // A clip of notes without any audio, which leaves nothing to stretch.
    auto clip = std::make_shared<tvl::LoopData>();
    clip->isMidi = true;
    clip->notes.push_back ({});
    p.getEngine().setTrackLoop (6, clip);
    ASSERT_TRUE (settle (p));
    ASSERT_EQ (p.getEngine().trackLoop[5]->stretched, nullptr);

    // Copies of the pointers, taken after settling, so that equality later means the very same
    // loops are in place.
    const std::shared_ptr<tvl::LoopData> before[] = { p.getEngine().trackLoop[4], p.getEngine().trackLoop[5],
                                                      p.getEngine().trackLoop[6] };
    p.getEngine().tempo.store (950.0);

    // Ten ticks, because a faulty comparison could start a job on a later tick as well as on the
    // first.
    for (int tick = 0; tick < 10; ++tick)
    {
        p.timerCallback();

        for (int t = 4; t <= 6; ++t)
            EXPECT_FALSE (ProcessorTestAccess::restretchPending (p, t)) << "track " << t << ", tick " << tick;
    }

    for (int t = 4; t <= 6; ++t)
        EXPECT_EQ (p.getEngine().trackLoop[t], before[t - 4]);

    // The copy-less loop is stretched once a copy becomes possible.
    p.getEngine().tempo.store (20.0);
    p.timerCallback();
    EXPECT_TRUE (ProcessorTestAccess::restretchPending (p, 5));
    ASSERT_TRUE (settle (p));
    ASSERT_NE (p.getEngine().trackLoop[5]->stretched, nullptr);
    // A quarter beat at 20 BPM lasts 0.75 s, which is 12000 frames at 16000 Hz.
    EXPECT_EQ (p.getEngine().trackLoop[5]->stretched->numSamples, 12000);
    EXPECT_EQ (p.getEngine().trackLoop[4], before[0]);
}

TEST (LoadTimer, SampleRateChangeRestretches)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 7;

    ASSERT_TRUE (rig.loadClicks (t, "beat.wav"));
    ASSERT_EQ (p.getEngine().trackLoop[t]->stretchedSampleRate, 48000.0);

    // The tempo stays at 100 BPM, so the rate is the one reason for a new stretch.
    p.prepareToPlay (44100.0, 512);
    p.timerCallback();
    EXPECT_TRUE (ProcessorTestAccess::restretchPending (p, t));
    ASSERT_TRUE (settle (p));
    EXPECT_EQ (p.getEngine().trackLoop[t]->stretchedSampleRate, 44100.0);
    // The same 2.4 s take 105840 frames at the new rate.
    EXPECT_EQ (p.getEngine().trackLoop[t]->stretched->numSamples, (int) std::lround (4.0 * 60.0 / 100.0 * 44100.0));
}

// The sink is where jobs leave their results and ask whether they are still wanted. It may outlive
// the processor for as long as a job holds it, so after shutDown it must refuse results and report
// every job as superseded.
TEST (LoadShutdown, ASinkThatWasShutDownTakesNothing)
{
    Processor::LoadSink sink;
    Processor::LoadResult result;
    result.track = 2;
    // Delivers a copy, so that the same result can be offered again after the shutdown.
    sink.deliver (Processor::LoadResult (result));
    EXPECT_FALSE (sink.superseded (2, 0));
    // The newest generation of a track starts at 0, so -1 counts as older.
    EXPECT_TRUE (sink.superseded (2, -1));
    sink.shutDown();
    sink.deliver (std::move (result));
    // The one result is that from before the shutdown. Taking the results empties the sink, as the
    // next line checks.
    EXPECT_EQ (sink.takeAll().size(), 1u);
    EXPECT_TRUE (sink.takeAll().empty());
    EXPECT_TRUE (sink.superseded (2, 0));
}

TEST (LoadShutdown, DestroyingAProcessorWhileLoadsRunIsPromptAndLeavesNothing)
{
    // Not a speed target: what matters is that nothing waits out the pool's own
    // timeout (after which JUCE kills the thread), so the bound is half of it.
    constexpr double promptShutdownSeconds = 0.5 * Processor::jobShutdownTimeoutMs / 1000.0;

    TestHome home (true);
    const auto folder = juce::File::createTempFile ("shutdown");
    folder.createDirectory();
    const auto longFile = writeWav (folder.getChildFile ("long.wav"), *clickAudio (60.0, 0.5));

    // The processor goes while the jobs are queued, decoding, slicing or stretching.
    for (const int delayMs : { 0, 5, 50, 400 })
    {
        SCOPED_TRACE ("destroyed after " + juce::String (delayMs) + " ms");
        auto p = std::make_unique<Processor>();
        // Weak pointers show whether a job outlives the processor with the sink or the audio in
        // its hands, without keeping either alive themselves.
        std::weak_ptr<Processor::LoadSink> sink = ProcessorTestAccess::loadSink (*p);
        std::weak_ptr<tvl::Audio> given;

        {
            // The audio is moved into startLoad and the block ends, so the test holds no strong
            // reference that would keep given from expiring.
            auto audio = clickAudio (60.0, 0.5);
            given = audio;
            auto& record = ProcessorTestAccess::trackRecord (*p, 4);
            record.name = "given";
            record.slicing = 0;
            p->startLoad (4, true, std::move (audio), {}, false);
        }

        // The other tracks read the file from disk, with slicing 0 for the detection of
        // transients, so that jobs are likely to be caught in different stages.
        for (int t = 5; t < tvl::numTracks; ++t)
            loadFile (*p, t, longFile, 0.0, 0);

        juce::Thread::sleep (delayMs);
        const auto start = std::chrono::steady_clock::now();
        // The destructor has to stop the jobs, and it is timed on a clock that does not jump.
        p.reset();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // Running jobs stop at their next stage instead of being waited for
        // through a whole stretch (or killed by the pool after its timeouts).
        EXPECT_LT (seconds, promptShutdownSeconds);
        EXPECT_TRUE (sink.expired()) << "a job still holds the results";
        EXPECT_TRUE (given.expired()) << "a job still holds its audio";
    }

    folder.deleteRecursively();
}

// The library index is built once per process, so a test with an index of its
// own runs in a fresh copy of the test program.
namespace
{
// Builds one JSON object for the index. The extra text must begin with its own comma, and no
// argument is escaped, so none may contain quotes or backslashes.
juce::String indexEntry (const char* id, const char* file, const char* name, const char* category, const char* extra)
{
    return juce::String ("{\"id\":\"") + id + "\",\"file\":\"" + file + "\",\"name\":\"" + utf8 (name)
        + "\",\"category\":\"" + category + "\"" + extra + "}";
}

// Meant for a child process, as it sets an environment variable and builds the process's one
// index. The lengths fit the entries: 4.8 s at 100 BPM are 2 bars of 4 beats, and 2 s at 120 BPM
// are one bar.
void checkWithOwnLibrary()
{
    TestHome home (true);
    const auto library = juce::File::createTempFile ("library");
    library.createDirectory();

    juce::FlacAudioFormat flac;
    writeAudio (library.getChildFile ("bass/t_loop_100bpm.flac"), *clickAudio (4.8, 0.6), flac);
    writeAudio (library.getChildFile ("drums/t_hits_120bpm.flac"), *clickAudio (2.0, 0.5), flac);
    writeAudio (library.getChildFile ("keys/t_zero.flac"), *clickAudio (3.0, 0.5), flac);

    // The first two entries are complete. The next three lack a usable tempo or bar count and fall
    // back to measuring 3 s as 8 beats at 160 BPM, and the last one names a file that is not
    // there.
    const juce::StringArray entries {
        indexEntry ("t_loop", "bass/t_loop_100bpm.flac", "Teste · Baixo", "bass",
                    ",\"bpm\":100,\"bars\":2,\"slicing\":\"grid16\",\"mode\":\"loop\""),
        indexEntry ("t_hits", "drums/t_hits_120bpm.flac", "Teste · Bateria", "drums",
                    ",\"bpm\":120,\"bars\":1,\"slicing\":\"transient\",\"mode\":\"slice\""),
        indexEntry ("t_zero", "keys/t_zero.flac", "Zero", "keys", ",\"bpm\":0,\"bars\":2"),
        indexEntry ("t_nobars", "keys/t_zero.flac", "Sem compassos", "keys", ",\"bpm\":120,\"bars\":0"),
        indexEntry ("t_null", "keys/t_zero.flac", "Nulo", "keys", ",\"bpm\":null,\"mode\":\"loop\""),
        indexEntry ("t_missing", "bass/none.flac", "Ausente", "bass", ""),
    };
    library.getChildFile ("index.json").replaceWithText ("{\"loops\":[" + entries.joinIntoString (",") + "]}");
    // Has to be set before the processor is created, because the index is not read again
    // afterwards.
    setenv ("TARVONIX_LOOPS_LIBRARY", library.getFullPathName().toRawUTF8(), 1);

    {
        Processor p;
        ASSERT_TRUE (settle (p));

        struct Case
        {
            const char* id;
            int slicing;
            int mode;
            double beats;
            double bpm;
            int slices;
            int length;
        };
        // Entries that leave out slicing get 2, the sixteenth grid, and those that leave out the
        // mode get 0. "loop" is mode 1 and "slice" is mode 0.
        const Case cases[] = {
            { "t_loop", 2, 1, 8.0, 100.0, 32, 32 },   // the index's tempo and bars
            { "t_hits", 0, 0, 4.0, 120.0, 4, 16 },    // transients, steps
            { "t_zero", 2, 0, 8.0, 160.0, 32, 32 },   // tempo 0: measured instead
            { "t_nobars", 2, 0, 8.0, 160.0, 32, 32 }, // no bars: measured instead
            { "t_null", 2, 1, 8.0, 160.0, 32, 32 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.id);
            constexpr int t = 4;
            p.loadLibraryLoop (t, c.id);
            // Checked before settling: the record describes the new loop at once, while the audio
            // follows from the job.
            EXPECT_TRUE (p.trackRecord (t).loading);
            EXPECT_EQ (p.trackRecord (t).slicing, c.slicing);
            EXPECT_EQ (p.trackRecord (t).type, "lib");
            EXPECT_EQ (p.trackRecord (t).ref, c.id);
            EXPECT_EQ (p.trackStretchOf (t), 0);
            ASSERT_TRUE (settle (p));

            const auto& loop = p.getEngine().trackLoop[t];
            ASSERT_NE (loop, nullptr) << p.trackRecord (t).status;
            EXPECT_DOUBLE_EQ (loop->lengthBeats, c.beats);
            EXPECT_NEAR (loop->bpm, c.bpm, 1e-6);
            EXPECT_EQ ((int) loop->sliceStarts.size(), c.slices);
            EXPECT_EQ (p.trackModeOf (t), c.mode);
            EXPECT_EQ (p.getEngine().getPattern (t, 7).length, c.length);
            EXPECT_TRUE (p.trackRecord (t).status.isEmpty());
        }

        constexpr int t = 4;
        const auto playing = p.getEngine().trackLoop[t];
        auto& record = ProcessorTestAccess::trackRecord (p, t);
        // Values that the next call must reset, chosen to differ from what it leaves behind.
        record.bpmOverride = 90.0;
        record.slicing = 3;
        const int generation = p.trackRecord (t).generation;

        // An id that is not in the index starts no job and leaves the generation and the ref
        // alone. The overrides are reset all the same, and the status carries the message.
        p.loadLibraryLoop (t, "nope");
        EXPECT_EQ (p.trackRecord (t).status, utf8 ("Loop não encontrado: nope"));
        EXPECT_FALSE (p.trackRecord (t).loading);
        EXPECT_EQ (p.trackRecord (t).bpmOverride, 0.0);
        EXPECT_EQ (p.trackRecord (t).slicing, 0);
        EXPECT_EQ (p.trackRecord (t).ref, "t_null");
        EXPECT_EQ (p.trackRecord (t).generation, generation);
        EXPECT_EQ (ProcessorTestAccess::loadJobs (p), 0);

        // This id is known but its file is absent. The record takes the new name, the status tells
        // what is missing, and the earlier loop goes on playing.
        p.loadLibraryLoop (t, "t_missing");
        ASSERT_TRUE (settle (p));
        EXPECT_EQ (p.trackRecord (t).status, utf8 ("Loop da biblioteca não instalado: Ausente"));
        EXPECT_EQ (p.getEngine().trackLoop[t], playing);
        EXPECT_EQ (p.trackRecord (t).name, utf8 ("Ausente"));
    }

    library.deleteRecursively();
}
} // namespace

// A death-test child forwards no events, so its failures are copied to the
// stream the parent shows, and become its exit code.
int reportChildFailures()
{
    const auto* result = testing::UnitTest::GetInstance()->current_test_info()->result();

    // Goes through all recorded parts, since a failed EXPECT does not end the check and several
    // can pile up.
    for (int i = 0; i < result->total_part_count(); ++i)
        if (const auto& part = result->GetTestPartResult (i); part.failed())
            std::fprintf (stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?",
                          part.line_number(), part.summary());

    // std::_Exit does not have to flush the streams, so text still in their buffers could be lost.
    std::fflush (stdout);
    std::fflush (stderr);
    return result->Failed() ? 1 : 0;
}

TEST (LoadLibrary, EntriesGiveTempoSlicingAndMode)
{
    // In this style the child starts the test program afresh instead of merely forking, so it has
    // no index inherited from tests that ran earlier.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child leaves through _Exit with the code from reportChildFailures, which skips the
    // destructors of static objects. A failed check makes the code 1 and so fails this test.
    EXPECT_EXIT (
        {
            checkWithOwnLibrary();
            std::_Exit (reportChildFailures());
        },
        testing::ExitedWithCode (0), "");
}

// Loads, clears, re-stretches and timer ticks on one track while a second
// thread renders audio; meant to run under the thread sanitizer as well.
TEST (LoadStress, OneTrackHammeredByEveryKindOfRequest)
{
    LoadRig rig;
    auto& p = rig.p();
    constexpr int t = 3;
    p.prepareToPlay (48000.0, 256);

    std::vector<juce::File> files;

    for (int i = 0; i < 3; ++i)
        files.push_back (
            writeWav (rig.folder.getChildFile ("f" + juce::String (i) + ".wav"), *clickAudio (1.0 + 0.5 * i, 0.25)));

    std::atomic<bool> running { true };
    // Plays the part of the host's audio thread. All other calls stay on the test's thread, as
    // they would on the message thread.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (running.load())
            {
                p.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    // A fixed seed repeats the same choices in every run, though the timing of the threads still
    // varies.
    std::mt19937 random (7);
    // The name the track must end up with: that of the last load, or empty after a clear.
    // Re-slices and tempo changes leave it alone.
    juce::String expected;
    auto* bpm = p.getValueTreeState().getParameter ("bpm");
    auto* play = p.getValueTreeState().getParameter ("play");
    play->setValueNotifyingHost (1.0f);

    for (int i = 0; i < 300; ++i)
    {
        switch (random() % 6)
        {
            case 0:
            case 1:
            {
                const auto& file = files[random() % files.size()];
                loadFile (p, t, file);
                expected = file.getFileName();
                break;
            }
            case 2:
                clearLikeTheEditor (p, t);
                expected = {};
                break;
            case 3:
                // Re-slicing needs a loop that belongs to the current record. During a load the
                // track still holds the earlier loop, and its audio would be installed under the
                // new name.
                if (const auto loop = p.getEngine().trackLoop[t]; loop != nullptr && ! p.trackRecord (t).loading)
                {
                    ProcessorTestAccess::trackRecord (p, t).slicing = (int) (random() % 4);
                    p.startLoad (t, true, loop->original, {}, false);
                }
                break;
            case 4:
                // A whole tempo from 80 to 159 BPM, converted to the 0 to 1 range of the
                // parameter.
                bpm->setValueNotifyingHost (bpm->convertTo0to1 (80.0f + (float) (random() % 80)));
                break;
            default:
                break;
        }

        p.timerCallback();
        std::this_thread::sleep_for (std::chrono::milliseconds (random() % 4));
    }

    // Let the audio thread publish the last tempo before the timer compares it.
    juce::Thread::sleep (20);
    const bool settled = settle (p);
    // Stopped and joined before the first ASSERT. An early return with the thread still joinable
    // would end the whole program.
    running.store (false);
    audio.join();
    ASSERT_TRUE (settled);
    // Settles again now that no more blocks are rendered, in case the last ones changed something
    // the timer has to act on.
    ASSERT_TRUE (settle (p));

    const auto& loop = p.getEngine().trackLoop[t];

    if (expected.isEmpty())
    {
        EXPECT_EQ (loop, nullptr);
    }
    else
    {
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (juce::String (loop->name), expected);
        // The timer leaves differences this small alone, so an exact match cannot be demanded.
        EXPECT_NEAR (loop->stretchedBpm, p.getTempo(), 0.004);
    }

    EXPECT_FALSE (p.trackRecord (t).loading);

    // Once the replaced loops have faded out, every one of them is released.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // With the audio thread joined, this thread may render. 50 blocks are 12800 frames, about 0.27
    // s for the fades to finish.
    for (int block = 0; block < 50; ++block)
        p.processBlock (buffer, midi);

    // The timer releases the replaced loops, so one more tick has to follow the last block.
    p.timerCallback();
    EXPECT_TRUE (p.getEngine().retired.empty());
}

// Decoded audio and stretched copies are large, so a load takes them from a track that already has
// them. The audio can be shared when the source is the same, the copy when its target matches too.
TEST (LoadJobs, ASourceATrackHoldsIsSharedNotLoadedAgain)
{
    LoadRig rig;
    auto& p = rig.p();
    const auto file = rig.folder.getChildFile ("shared.wav");

    ASSERT_TRUE (rig.loadClicks (2, "shared.wav"));
    const auto first = p.getEngine().trackLoop[2];
    ASSERT_NE (first, nullptr);
    ASSERT_NE (first->stretched, nullptr);

    // The song restored over itself, as a host reverting: the same buffers play on.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (settle (p));
    const auto restored = p.getEngine().trackLoop[2];
    ASSERT_NE (restored, nullptr);
    // A different LoopData proves that a load took place, so the equal pointers below come from
    // sharing and not from a track left untouched.
    EXPECT_NE (restored, first) << "the track was loaded again";
    EXPECT_EQ (restored->original, first->original);
    EXPECT_EQ (restored->stretched, first->stretched);

    // A second track at another tempo shares the decoded audio, not the stretch.
    p.getEngine().tempo.store (120.0);
    loadFile (p, 3, file);
    ASSERT_TRUE (settle (p));
    const auto other = p.getEngine().trackLoop[3];
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->original, first->original);
    // 120 BPM is the file's own tempo, so this track needs no copy and its pointer is null, while
    // the first track had one made for 100 BPM.
    EXPECT_NE (other->stretched, first->stretched);
    EXPECT_EQ (other->stretchedBpm, 120.0);

    // The file changed on disk: it is read again.
    writeWav (file, *clickAudio (3.0, 0.5));
    // Moves the time clearly forward, since two writes in quick succession can get the same time
    // stamp.
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5.0));
    loadFile (p, 4, file);
    ASSERT_TRUE (settle (p));
    ASSERT_NE (p.getEngine().trackLoop[4], nullptr);
    EXPECT_NE (p.getEngine().trackLoop[4]->original, first->original);
    // 144000 frames can come only from the rewritten file, as the earlier one had 96000.
    EXPECT_EQ (p.getEngine().trackLoop[4]->original->numSamples, 3 * 48000);
}
