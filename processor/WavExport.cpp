#include "processor/TarvonixLoopsProcessor.h"
#include "library/Utf8Text.h"

#include "engine/Denormals.h"
#include "engine/MasterBus.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace
{
constexpr int renderBlockSize = 512;
// Rendered samples go to the writer in stretches this long: each call of the writer
// allocates and clears its own scratch.
constexpr int writeBlockSize = 16 * renderBlockSize;
constexpr size_t streamBufferBytes = 32768;
constexpr int exportBits = 24;
constexpr unsigned int exportChannels = 2;
// About 12 hours at 48 kHz: a longer pass can only come from a corrupt length.
constexpr double maxExportSamples = (double) INT_MAX;

using tvl::utf8;

juce::String cannotWriteIn (const juce::String& folderPath)
{
    return utf8 ("Não foi possível gravar em ") + folderPath;
}

int stepsOf (const tvl::Engine& engine, int track, int slot)
{
    return engine.slotLengthOf (track, std::clamp (slot, 0, tvl::numSlots - 1));
}

// One pass of the track in beats, by what drives its playback.
double passBeats (const tvl::Engine& engine, const tvl::LoopData& loop, int track, int trackMode)
{
    if (loop.isMidi)
        return loop.midiLengthBeats;

    if (trackMode == (int) tvl::TrackMode::Loop)
        return loop.lengthBeats;

    const int chainLength = engine.chainLengthOf (track);

    if (engine.songMode.load() && chainLength > 0)
    {
        int steps = 0;

        for (int i = 0; i < chainLength; ++i)
            steps += stepsOf (engine, track, engine.chain[track][i].load());

        return steps / 4.0;
    }

    return stepsOf (engine, track, engine.activeSlot[track].load()) / 4.0;
}
} // namespace

juce::File TarvonixLoopsProcessor::exportToWav (int track, juce::String& error)
{
    // Reverb and delay tails decay into denormals, which would slow the render badly.
    const tvl::ScopedFlushDenormals noDenormals;

    const bool mix = track == -1;
    const double tempo = getTempo();

    // The export's own engine, so the live one and the audio thread are untouched.
    auto render = std::make_unique<tvl::Engine>();
    render->prepare (engine.getSampleRate(), renderBlockSize);
    const double sampleRate = render->sampleRate;

    const auto global = readGlobalParams();
    tvl::TrackParams params[tvl::numTracks];
    juce::String name = "Mix";
    double maxBeats = 0.0;
    bool usableLengths = true;

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        params[t] = readTrackParams (t);
        const auto loop = engine.trackLoop[t];

        if (loop == nullptr || ! (mix || t == track))
        {
            params[t].mute = true;
            params[t].solo = false;
            continue;
        }

        if (! mix)
        {
            params[t].mute = false;
            params[t].solo = false;
            const auto& trackName = tracks[(size_t) t].name;
            name = trackName.isNotEmpty() ? trackName : utf8 ("Faixa ") + juce::String (t + 1);
        }
        else if (params[t].mute)
        {
            continue; // left out of the mix; its own mute keeps it silent
        }

        render->setTrackLoop (t, loop);

        for (int s = 0; s < tvl::numSlots; ++s)
            render->setPattern (t, s, engine.getPattern (t, s));

        render->activeSlot[t].store (engine.activeSlot[t].load());

        for (int i = 0; i < tvl::maxChainLength; ++i)
            render->chain[t][i].store (engine.chain[t][i].load());

        render->chainLength[t].store (engine.chainLength[t].load());

        const double beats = passBeats (engine, *loop, t, params[t].trackMode);
        usableLengths = usableLengths && std::isfinite (beats);
        maxBeats = std::max (maxBeats, beats);
    }

    render->songMode.store (engine.songMode.load());

    const double samplesPerBeat = sampleRate * 60.0 / tempo;
    const double passSamples = maxBeats * samplesPerBeat;

    // Lengths come from files and chunks; an absurd one must not start an endless render.
    if (! usableLengths || ! (maxBeats > 0.0) || ! std::isfinite (passSamples) || passSamples > maxExportSamples
        || std::llround (passSamples) < 1)
    {
        error = utf8 ("Nada para exportar nesta faixa");
        return {};
    }

    const juce::int64 length = std::llround (passSamples);
    const juce::int64 lookAhead = tvl::MasterBus::lookAheadSamples (sampleRate);
    const juce::int64 keepStart = lookAhead + length;
    const juce::int64 total = lookAhead + 2 * length;

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // Without a documents folder the path would resolve against the file system's root.
    if (documents == juce::File())
    {
        error = cannotWriteIn (juce::String ("Tarvonix") + juce::File::getSeparatorString() + "Zovad Exports");
        return {};
    }

    const auto folder = documents.getChildFile ("Tarvonix").getChildFile ("Zovad Exports");
    folder.createDirectory();

    const auto fileName = juce::File::createLegalFileName (utf8 ("Tarvonix Zovad - ") + name + " "
                                                           + juce::String (juce::roundToInt (tempo)) + " BPM.wav");
    const auto file = folder.getChildFile (fileName).getNonexistentSibling();

    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

    if (stream->failedToOpen())
    {
        error = cannotWriteIn (folder.getFullPathName());
        return {};
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, exportChannels, exportBits, {}, 0));

    if (writer == nullptr)
    {
        stream.reset();
        file.deleteFile();
        error = utf8 ("Erro ao criar WAV");
        return {};
    }

    auto* out = stream.release(); // the writer owns it from here

    // Two passes in blocks from sample 0; only the second pass, shifted by the
    // limiter's look-ahead, reaches the file, so tails of the first wrap into it.
    float left[renderBlockSize];
    float right[renderBlockSize];
    std::vector<float> pendingLeft ((size_t) writeBlockSize), pendingRight ((size_t) writeBlockSize);
    int pending = 0;
    bool written = true;

    const auto writePending = [&]
    {
        const float* channels[] = { pendingLeft.data(), pendingRight.data() };
        written = writer->writeFromFloatArrays (channels, (int) exportChannels, pending);
        pending = 0;
    };

    for (juce::int64 p = 0; p < total && written; p += renderBlockSize)
    {
        const int n = (int) std::min<juce::int64> (renderBlockSize, total - p);

        tvl::PlayInfo info;
        info.playing = true;
        info.ppqPosition = (double) p / samplesPerBeat;
        info.bpm = tempo;
        render->process (left, right, n, info, nullptr, 0, params, global);

        const juce::int64 from = std::max (p, keepStart);
        const juce::int64 to = p + n;

        if (to > from)
        {
            const auto count = (int) (to - from);
            std::copy (left + (from - p), left + n, pendingLeft.data() + pending);
            std::copy (right + (from - p), right + n, pendingRight.data() + pending);
            pending += count;

            if (pending + renderBlockSize > writeBlockSize || to == total)
                writePending();
        }
    }

    // A full disk shows only in the stream's status once everything is flushed.
    if (written)
    {
        written = writer->flush();
        out->flush();
        written = written && out->getStatus().wasOk();
    }

    writer.reset();

    if (! written)
    {
        file.deleteFile();
        error = cannotWriteIn (folder.getFullPathName());
        return {};
    }

    return file;
}
