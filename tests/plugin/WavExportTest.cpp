/*
 * Exports single tracks and the whole mix through exportToWav, then checks length, format, file
 * name, samples and error text. Each test builds a new ExportRig, gives its tracks generated loops
 * through put, and asks for a track by its zero-based index or for the mix with -1. Successful
 * exports mostly go through exportOf and come back as samples through readWav; tests that expect
 * an error call exportToWav themselves. Pattern, mute, solo and tempo must be set before the
 * export call, since the file reflects the state at that moment.
 */
#include "processor/TarvonixLoopsProcessor.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#if JUCE_LINUX || JUCE_MAC
#include <csignal>
#include <sys/resource.h>
#endif

namespace
{
using Processor = TarvonixLoopsProcessor;

constexpr double rate = 48000.0;
// At 120 BPM a beat lasts half a second, so 48000 / 2 = 24000 samples. Lengths computed from this
// hold only while the tempo stays at 120.
constexpr double samplesPerBeatAt120 = 24000.0;

// Takes the value in the parameter's own units and converts it to the 0 to 1 range that
// setValueNotifyingHost expects. The id must exist, because the pointer is used directly.
void setPlain (Processor& p, const juce::String& id, float value)
{
    auto* param = p.getValueTreeState().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A processor with empty tracks and a master bus that only adds: no glue, no
// limiter, no sends, so the mix is the sum of the tracks.
struct ExportRig
{
    ExportRig()
    {
        p.prepareToPlay (rate, 512);
        p.getEngine().tempo.store (120.0);
        setPlain (p, "comp", 0.0f);
        setPlain (p, "limiter", 0.0f);
        setPlain (p, "out", 0.0f);

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            p.clearTrack (t);

            // Zero is neutral for "vol" too, not silence: the content test expects a clear signal
            // from tracks left at this setting.
            for (const char* suffix : { "vol", "pan", "filter", "drive", "rev", "dly", "mute", "solo" })
                setPlain (p, Processor::trackParamID (t, suffix), 0.0f);
        }
    }

    // Installs a loop without going through file loading, so the record's type and name are filled
    // in by hand; the name later appears in the export's file name. With audio loops, mode 0 plays
    // the step pattern and mode 1 the whole loop.
    void put (int track, std::shared_ptr<tvl::LoopData> loop, int mode, const juce::String& name = "loop")
    {
        auto& record = ProcessorTestAccess::trackRecord (p, track);
        record.type = loop->isMidi ? "midi" : "file";
        record.name = name;
        ProcessorTestAccess::trackMode (p, track).store (mode);
        // The move comes last because the type above is still read through this pointer.
        p.getEngine().setTrackLoop (track, std::move (loop));
    }

    // For exports that must succeed. A failure is recorded but the file is still returned, so the
    // calling test carries on.
    juce::File exportOf (int track)
    {
        juce::String error;
        auto file = p.exportToWav (track, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return file;
    }

    juce::File folder() const { return home.folder.getChildFile ("Documents/Tarvonix/Zovad Exports"); }

    // Counts only files directly in the folder; a folder that was never created counts as 0.
    int wavFiles() const { return folder().getNumberOfChildFiles (juce::File::findFiles, "*.wav"); }

    // Declared before the processor, so the test home exists before the processor is built and
    // outlives it.
    TestHome home;
    Processor p;
};

// Builds stereo audio whose length matches its beats at 120 BPM: 4 beats give 96000 samples.
std::shared_ptr<tvl::LoopData> sineLoop (double beats, double frequency)
{
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = rate;
    audio->numSamples = (int) std::lround (beats * samplesPerBeatAt120);
    audio->left.resize ((size_t) audio->numSamples);
    audio->right.resize ((size_t) audio->numSamples);

    for (int i = 0; i < audio->numSamples; ++i)
    {
        // With a peak of 0.25, two such loops add up to at most 0.5, which leaves the mix test
        // clear of full scale.
        audio->left[(size_t) i] = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
        audio->right[(size_t) i] = 0.5f * audio->left[(size_t) i];
    }

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->bpm = 120.0;
    loop->lengthBeats = beats;

    // One slice per quarter beat, 6000 samples apart, so 4 beats give 16 slices, capped at
    // maxSlices.
    for (int s = 0; s < (int) (beats * 4) && s < tvl::maxSlices; ++s)
        loop->sliceStarts.push_back ((int) (s * samplesPerBeatAt120 / 4));

    return loop;
}

// The notes are fixed and only the stated length varies, so the length tests depend on that value
// and not on the notes.
std::shared_ptr<tvl::LoopData> clip (double beats)
{
    auto loop = std::make_shared<tvl::LoopData>();
    loop->isMidi = true;
    loop->notes = { { 0.0, 1.0, 60, 100 }, { 2.0, 0.5, 67, 90 } };
    loop->lengthBeats = beats;
    loop->midiLengthBeats = beats;
    return loop;
}

// Switches on every step, with slices cycling through 0 to 7 and ratchets through 1, 2, 3. Four
// steps make a beat, so length 32 lasts 8 beats.
tvl::Pattern everyStep (int length, int probability = 100)
{
    tvl::Pattern pattern;
    pattern.length = length;

    for (int i = 0; i < length; ++i)
    {
        auto& s = pattern.steps[(size_t) i];
        s.on = true;
        s.slice = i % 8;
        s.probability = probability;
        s.ratchet = 1 + i % 3;
    }

    return pattern;
}

// Keeps its zero defaults when the file can't be read, so the length and channel checks then fail.
struct Wav
{
    int channels = 0;
    int bits = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    juce::AudioBuffer<float> audio;
};

Wav readWav (const juce::File& file)
{
    Wav wav;
    juce::WavAudioFormat format;
    // The reader owns the stream, and the true argument has the stream deleted if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return wav;

    wav.channels = (int) reader->numChannels;
    wav.bits = (int) reader->bitsPerSample;
    wav.sampleRate = reader->sampleRate;
    wav.length = reader->lengthInSamples;
    wav.audio.setSize (wav.channels, (int) wav.length);
    reader->read (&wav.audio, 0, (int) wav.length, 0, true, true);
    return wav;
}

// Gives the peak of |a - b|, or of |a - b - plus| when a third buffer is passed, which compares a
// with the sum of the other two. The loop runs over a's length, so the others need at least as
// many samples and two channels.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                         const juce::AudioBuffer<float>* plus = nullptr)
{
    float worst = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst,
                              std::abs (a.getSample (ch, i) - b.getSample (ch, i)
                                        - (plus != nullptr ? plus->getSample (ch, i) : 0.0f)));

    return worst;
}

const juce::String nothingToExport = juce::String::fromUTF8 ("Nada para exportar nesta faixa");
} // namespace

TEST (ExportLength, FollowsWhatDrivesEachTrack)
{
    struct Case
    {
        const char* what;
        int track;
        std::function<void (ExportRig&)> setUp;
        double beats;
    };

    // The pattern, not the 4-beat loop, sets the length in step mode: 32 steps / 4 = 8 beats. Slot
    // 0 has 16 steps unless replaced, so the song order lasts 4 + 8 = 12 beats. A MIDI clip keeps
    // its own length even in mode 0, and the mix lasts as long as its longer track.
    const Case cases[] = {
        { "16-step slot", 0, [] (ExportRig& r) { r.put (0, sineLoop (4, 440), 0); }, 4 },
        { "32-step slot", 0,
          [] (ExportRig& r)
          {
              r.put (0, sineLoop (4, 440), 0);
              r.p.getEngine().setPattern (0, 0, everyStep (32));
          },
          8 },
        { "whole loop", 0, [] (ExportRig& r) { r.put (0, sineLoop (6, 440), 1); }, 6 },
        { "song order of 16 and 32 steps", 0,
          [] (ExportRig& r)
          {
              r.put (0, sineLoop (4, 440), 0);
              r.p.getEngine().setPattern (0, 1, everyStep (32));
              r.p.setChain (0, { 0, 1 });
              r.p.setSongMode (true);
          },
          12 },
        { "MIDI clip", 2, [] (ExportRig& r) { r.put (2, clip (12), 0); }, 12 },
        { "mix of a 4-beat pattern and an 8-beat whole loop", -1,
          [] (ExportRig& r)
          {
              r.put (0, sineLoop (4, 440), 0);
              r.put (1, sineLoop (8, 660), 1);
          },
          8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ExportRig rig;
        c.setUp (rig);
        const auto wav = readWav (rig.exportOf (c.track));
        EXPECT_EQ (wav.channels, 2);
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.sampleRate, rate);
        EXPECT_EQ (wav.length, (juce::int64) (c.beats * samplesPerBeatAt120));
    }
}

TEST (ExportFile, NamedAfterTrackAndTempoAndNeverOverwritten)
{
    ExportRig rig;
    // The fraction shows that the name rounds: 123.6 becomes 124, where truncation would give 123.
    rig.p.getEngine().tempo.store (123.6);
    // The slash and colon can't stay in a file name and are dropped, giving "BeatOne2". The empty
    // name below falls back to "Faixa 3", counted from 1 for index 2.
    rig.put (0, sineLoop (2, 440), 1, "Beat/One:2");
    rig.put (2, sineLoop (2, 550), 1, {});

    // A successful export must leave the caller's error string untouched.
    juce::String error = "kept";
    const auto first = rig.p.exportToWav (-1, error);
    EXPECT_EQ (error, "kept");
    EXPECT_EQ (first, rig.folder().getChildFile ("Tarvonix Zovad - Mix 124 BPM.wav"));

    juce::MemoryBlock firstBytes;
    ASSERT_TRUE (first.loadFileAsData (firstBytes));
    const auto second = rig.exportOf (-1);
    EXPECT_EQ (second.getFileName(), "Tarvonix Zovad - Mix 124 BPM(2).wav");

    juce::MemoryBlock again;
    ASSERT_TRUE (first.loadFileAsData (again));
    EXPECT_EQ (again, firstBytes);

    EXPECT_EQ (rig.exportOf (0).getFileName(), "Tarvonix Zovad - BeatOne2 124 BPM.wav");
    EXPECT_EQ (rig.exportOf (2).getFileName(), "Tarvonix Zovad - Faixa 3 124 BPM.wav");
}

TEST (ExportContent, TrackAloneAndTheMixWithMuteAndSolo)
{
    ExportRig rig;
    rig.put (0, sineLoop (2, 440), 1);
    rig.put (1, sineLoop (2, 660), 1);

    const auto first = readWav (rig.exportOf (0));
    const auto second = readWav (rig.exportOf (1));
    const auto mix = readWav (rig.exportOf (-1));
    // 2 beats x 24000 = 48000 samples. Checked first because the level and difference calls below
    // read that many.
    ASSERT_EQ (first.length, 48000);
    ASSERT_EQ (mix.length, 48000);
    EXPECT_GT (first.audio.getRMSLevel (0, 0, 48000), 0.05f);
    // The two tracks must differ clearly, or the comparisons below couldn't tell which one was
    // heard.
    EXPECT_GT (largestDifference (first.audio, second.audio), 0.1f);
    EXPECT_LT (largestDifference (mix.audio, first.audio, &second.audio), 1.0e-3f);

    // A muted track is left out of the mix but sounds when exported alone.
    setPlain (rig.p, "t2_mute", 1.0f);
    EXPECT_LT (largestDifference (readWav (rig.exportOf (-1)).audio, first.audio), 1.0e-3f);
    EXPECT_LT (largestDifference (readWav (rig.exportOf (1)).audio, second.audio), 1.0e-3f);

    // Parameter ids count from 1, so "t2" is track index 1. Its mute is lifted first so that solo
    // alone decides the next mix.
    setPlain (rig.p, "t2_mute", 0.0f);
    setPlain (rig.p, "t2_solo", 1.0f);
    EXPECT_LT (largestDifference (readWav (rig.exportOf (-1)).audio, second.audio), 1.0e-3f);

    // Only muted tracks hold loops: nothing to export, and no file.
    setPlain (rig.p, "t1_mute", 1.0f);
    // Track 2 is still soloed here, so this also requires mute to win over solo.
    setPlain (rig.p, "t2_mute", 1.0f);
    const int before = rig.wavFiles();
    juce::String error;
    EXPECT_EQ (rig.p.exportToWav (-1, error), juce::File());
    EXPECT_EQ (error, nothingToExport);
    EXPECT_EQ (rig.wavFiles(), before);
}

// Steps that fire 40 percent of the time, plus sends, compressor and limiter, make the output
// depend on random and effect state. Equal bytes require both exports to start from the same
// state.
TEST (ExportContent, RepeatedExportsWithProbabilityStepsAreIdentical)
{
    ExportRig rig;
    rig.put (0, sineLoop (4, 330), 0);
    rig.p.getEngine().setPattern (0, 0, everyStep (16, 40));
    setPlain (rig.p, "t1_rev", 0.5f);
    setPlain (rig.p, "t1_dly", 0.5f);
    setPlain (rig.p, "limiter", 1.0f);
    setPlain (rig.p, "comp", 0.6f);

    juce::MemoryBlock one, two;
    ASSERT_TRUE (rig.exportOf (0).loadFileAsData (one));
    ASSERT_TRUE (rig.exportOf (0).loadFileAsData (two));
    EXPECT_EQ (one, two);
    // 96000 frames x 2 channels x 3 bytes, with the header on top, so two empty files can't pass
    // as identical.
    EXPECT_GT (one.getSize(), 96000u * 6);
}

TEST (ExportErrors, NothingToExportWritesNoFile)
{
    struct Case
    {
        const char* what;
        int track;
        std::function<void (ExportRig&)> setUp;
    };

    // Replaces only the stated length; the audio remains 2 beats long. The returned lambda copies
    // beats because it runs after loopOf has returned.
    auto loopOf = [] (double beats)
    {
        return [beats] (ExportRig& r)
        {
            auto loop = sineLoop (2, 440);
            loop->lengthBeats = beats;
            r.put (0, loop, 1);
        };
    };

    // Not-a-number fails every ordinary comparison, so a plain upper limit wouldn't catch it.
    // 1.0e12 beats would be 2.4e16 samples.
    const Case cases[] = {
        { "empty track", 3, [] (ExportRig& r) { r.put (0, sineLoop (2, 440), 1); } },
        { "track out of range", 8, [] (ExportRig& r) { r.put (0, sineLoop (2, 440), 1); } },
        { "empty mix", -1, [] (ExportRig&) {} },
        { "loop length not a number", 0, loopOf (std::numeric_limits<double>::quiet_NaN()) },
        { "endless loop", 0, loopOf (1.0e12) },
        { "clip length infinite", -1,
          [] (ExportRig& r) { r.put (1, clip (std::numeric_limits<double>::infinity()), 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new rig for each case means an empty export folder, so the file count can be compared
        // with 0.
        ExportRig rig;
        c.setUp (rig);
        juce::String error;
        EXPECT_EQ (rig.p.exportToWav (c.track, error), juce::File());
        EXPECT_EQ (error, nothingToExport);
        EXPECT_EQ (rig.wavFiles(), 0);
    }
}

TEST (ExportErrors, FolderThatCannotBeWrittenIsReported)
{
    ExportRig rig;
    rig.put (0, sineLoop (2, 440), 1);

    // A file where the folder should be: nothing can be created inside it.
    rig.folder().getParentDirectory().createDirectory();
    ASSERT_TRUE (rig.folder().replaceWithText ("in the way"));

    juce::String error;
    EXPECT_EQ (rig.p.exportToWav (0, error), juce::File());
    EXPECT_EQ (error, juce::String::fromUTF8 ("Não foi possível gravar em ") + rig.folder().getFullPathName());
}

#if JUCE_LINUX || JUCE_MAC
// The 4-beat export needs about 576000 bytes, so the 65536-byte limit stops it partway through the
// samples.
TEST (ExportErrors, FailedWriteDeletesThePartialFile)
{
    ExportRig rig;
    rig.put (0, sineLoop (4, 440), 1);
    rig.folder().createDirectory();

    // A file-size limit makes the disk "full" after 64 KB, even for root.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process; ignored, it lets the write fail with an ordinary
    // error.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved value can be restored without special rights.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    juce::String error;
    const auto file = rig.p.exportToWav (0, error);

    // The limit covers the whole process, so it is lifted before any check can end the test or
    // write a report.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (file, juce::File());
    EXPECT_EQ (error, juce::String::fromUTF8 ("Não foi possível gravar em ") + rig.folder().getFullPathName());
    EXPECT_EQ (rig.wavFiles(), 0);
}
#endif
