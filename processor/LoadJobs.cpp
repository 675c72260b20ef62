#include "processor/TarvonixLoopsProcessor.h"
#include "processor/LoopAudioShare.h"
#include "library/Utf8Text.h"
#include "processor/SongLimits.h"

#include "engine/LoopResampler.h"
#include "engine/LoopStretcher.h"
#include "engine/OnsetSlicer.h"
#include "library/AudioFileReading.h"
#include "library/FileNameTempo.h"
#include "library/LibraryIndex.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace
{
using songlimits::maxBeats;
using songlimits::maxTempo;
using songlimits::minBeats;
using songlimits::minTempo;
using TrackRecord = TarvonixLoopsProcessor::TrackRecord;
constexpr double userFileMaxSeconds = 120.0;
constexpr double sliceGapSeconds = 0.045;
constexpr double tempoTolerance = 0.004; // BPM; closer than these a stretched copy still serves
constexpr double pitchTolerance = 0.004; // semitones
constexpr double rateTolerance = 0.5;    // Hz
constexpr int maxStretchAttempts = 3;
constexpr double shortestMeasurable = 0.05; // seconds; shorter audio gets 8 beats at 120

using tvl::utf8;

double boundTempo (double bpm)
{
    return std::isnan (bpm) ? 120.0 : std::clamp (bpm, minTempo, maxTempo);
}

double boundBeats (double beats)
{
    return std::isnan (beats) ? 8.0 : std::clamp (beats, minBeats, maxBeats);
}

// Overrides come from saved states and presets: anything not finite counts as none.
double overrideValue (double value)
{
    return std::isfinite (value) && value > 0.0 ? value : 0.0;
}

// The name of the file a reference names. Both separators count, so a Windows
// path read on Linux (and the other way round) still gives the file's own name
// and never a folder's.
juce::String fileNameOf (const juce::String& ref)
{
    const int separator = std::max (ref.lastIndexOfChar ('/'), ref.lastIndexOfChar ('\\'));
    return ref.substring (separator + 1);
}

// The same name without its extension.
juce::String fileStem (const juce::String& ref)
{
    const auto name = fileNameOf (ref);
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

struct Timing
{
    double bpm = 120.0;
    double beats = 8.0;
};

// The tempo at which this many beats (bounded first) last the audio's duration.
Timing fitToDuration (double beats, double seconds)
{
    const double bounded = boundBeats (beats);
    return { boundTempo (bounded * 60.0 / seconds), bounded };
}

Timing timingFromDuration (double seconds)
{
    if (! std::isfinite (seconds) || seconds <= shortestMeasurable)
        return { 120.0, 8.0 };

    // The power-of-two beat count whose tempo lies nearest 120 BPM on a log
    // scale; the smaller count wins a tie.
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();

    for (const int count : { 1, 2, 4, 8, 16, 32, 64 })
    {
        const double tempo = count * 60.0 / seconds;

        if (tempo < 70.0 || tempo > 180.0)
            continue;

        const double distance = std::abs (std::log2 (tempo / 120.0));

        if (distance < bestDistance)
        {
            best = count;
            bestDistance = distance;
        }
    }

    return fitToDuration (best > 0 ? (double) best : std::max (1.0, std::round (2.0 * seconds)), seconds);
}

Timing estimateTiming (const tvl::LibraryEntry* entry, const juce::String& ref, double seconds)
{
    if (entry != nullptr)
    {
        // An index tempo or length that is not above 0 would make the playback
        // rate infinite; such an entry is measured like any other audio.
        if (std::isfinite (entry->bpm) && entry->bpm > 0.0 && entry->bars > 0)
            return { boundTempo (entry->bpm), boundBeats ((double) entry->bars * 4.0) };

        return timingFromDuration (seconds);
    }

    if (const double named = tvl::bpmFromFileName (fileStem (ref)); named > 0.0)
        return fitToDuration (std::max (1.0, std::round (named * seconds / 60.0)), seconds);

    return timingFromDuration (seconds);
}

// An override lasts at most as long as a loop may at the tempo it is stretched to.
Timing applyOverrides (Timing timing, double bpmOverride, double beatsOverride, double seconds, double tempo)
{
    const double longest = songlimits::longestLoopBeats (tempo);

    if (const double beats = overrideValue (beatsOverride); beats > 0.0)
        return fitToDuration (std::min (beats, longest), seconds);

    if (const double bpm = overrideValue (bpmOverride); bpm > 0.0)
    {
        // A whole number of sixteenths, at least one.
        const double sixteenths = std::round (boundTempo (bpm) * seconds / 60.0 * 4.0);
        return fitToDuration (std::min (std::max (minBeats, sixteenths * 0.25), longest), seconds);
    }

    return timing;
}

std::vector<int> gridSlices (int numSamples, double beats, int slicing)
{
    const int divisions = slicing == 1 ? 2 : (slicing == 3 ? 8 : 4);
    const int count = (int) std::clamp (std::round (divisions * beats), 1.0, (double) tvl::maxSlices);

    std::vector<int> starts;
    starts.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        starts.push_back ((int) std::llround ((double) i * (double) numSamples / count));

    return starts;
}

// What decoded audio is found again by: the library loop, or the file as it is on disk now.
juce::String decodedKey (const TrackRecord& source)
{
    if (source.type == TrackRecord::typeLibrary)
        return "lib:" + source.ref;

    if (source.type == TrackRecord::typeFile && juce::File::isAbsolutePath (source.ref))
    {
        const juce::File file (source.ref);
        return "file:" + source.ref + ":" + juce::String (file.getSize()) + ":"
            + juce::String (file.getLastModificationTime().toMilliseconds());
    }

    return {};
}

bool usableAudio (const tvl::Audio& audio)
{
    return audio.numSamples >= 0 && audio.left.size() >= (size_t) audio.numSamples && std::isfinite (audio.sampleRate)
        && audio.sampleRate > 0.0;
}

void runStages (TarvonixLoopsProcessor::LoadResult& result, const TarvonixLoopsProcessor::LoadRequest& request,
                const std::function<bool()>& shouldStop)
{
    const auto stop = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };
    const auto& source = request.source;

    const tvl::LibraryEntry* entry =
        source.type == TrackRecord::typeLibrary ? tvl::findLibraryEntry (source.ref) : nullptr;
    auto audio = request.audio;
    const auto& share = request.share;
    const auto shareKey = audio == nullptr && share != nullptr ? decodedKey (source) : juce::String();

    if (stop())
        return;

    if (audio == nullptr && shareKey.isNotEmpty() && (entry != nullptr || source.type != TrackRecord::typeLibrary))
        audio = share->findDecoded (shareKey);

    if (audio == nullptr)
    {
        juce::String error;

        if (source.type == TrackRecord::typeLibrary)
        {
            if (entry == nullptr)
            {
                result.error = utf8 ("Loop não encontrado na biblioteca: ") + source.ref;
                return;
            }

            audio = tvl::readLibraryLoop (*entry, error, stop);
        }
        else if (source.type == TrackRecord::typeFile)
        {
            // A relative path (a preset from another system) would be resolved
            // against the working directory.
            if (juce::File::isAbsolutePath (source.ref))
                audio = tvl::readAudioFile (juce::File (source.ref), error, userFileMaxSeconds, stop);
            else
                error = utf8 ("Arquivo não encontrado: ") + fileNameOf (source.ref);
        }

        if (audio == nullptr)
        {
            if (! stop())
                result.error = error.isNotEmpty() ? error : utf8 ("Erro ao ler");

            return;
        }

        if (shareKey.isNotEmpty() && usableAudio (*audio))
            audio = share->keepDecoded (shareKey, std::move (audio));
    }

    if (! usableAudio (*audio))
    {
        result.error = utf8 ("Erro ao ler");
        return;
    }

    if (stop())
        return;

    const int n = audio->numSamples;
    const double seconds = (double) n / audio->sampleRate;

    const auto timing = applyOverrides (estimateTiming (entry, source.ref, seconds), source.bpmOverride,
                                        source.beatsOverride, seconds, boundTempo (request.tempo));
    const double beats = timing.beats;
    const double bpm = timing.bpm;

    if (entry != nullptr)
        result.libraryMode = entry->mode;

    const float* left = audio->left.data();
    const float* right = audio->right.size() >= (size_t) n ? audio->right.data() : left;

    std::vector<int> slices;

    if (! request.keepSlices.empty())
    {
        slices = request.keepSlices;
    }
    else
    {
        if (source.slicing == 0)
        {
            const float sensitivity = std::isfinite (source.sensitivity) ? source.sensitivity : 0.5f;
            slices = tvl::detectOnsets (left, right, n, audio->sampleRate, sensitivity, sliceGapSeconds, stop);
        }

        // A transient search that found only the loop's start falls back to sixteenths.
        if (slices.size() < 2)
            slices = gridSlices (n, beats, source.slicing);
    }

    if (stop())
        return;

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->sliceStarts.assign (slices.begin(), slices.end());
    loop->bpm = bpm;
    loop->lengthBeats = beats;
    loop->name = source.name.toStdString();

    double targetTempo = boundTempo (request.tempo);
    double targetPitch = std::isfinite (request.pitch) ? (double) request.pitch : 0.0;
    double targetRate = request.sampleRate;

    // The newest values the audio thread plays at; false when they are what this
    // stretch already aims at.
    const auto newerTarget = [&] (double& newTempo, double& newPitch, double& newRate)
    {
        double tempo = 0.0;
        float pitch = 0.0f;

        if (! request.newestTarget || ! request.newestTarget (tempo, pitch, newRate) || ! std::isfinite (newRate)
            || ! (newRate > 0.0))
            return false;

        newTempo = boundTempo (tempo);
        newPitch = std::isfinite (pitch) ? (double) pitch : 0.0;
        return TarvonixLoopsProcessor::stretchOutOfDate (targetTempo, targetPitch, targetRate, newTempo, newPitch,
                                                         newRate);
    };

    const auto takeNewest = [&]
    {
        double tempo = 0.0, pitch = 0.0, rate = 0.0;

        if (! newerTarget (tempo, pitch, rate))
            return false;

        targetTempo = tempo;
        targetPitch = pitch;
        targetRate = rate;
        return true;
    };

    takeNewest();

    // A stretch made stale by a newer tempo, pitch or rate stops and starts again with
    // those, a few times at most while they keep moving; the timer catches up after.
    for (int attempt = 0; attempt < maxStretchAttempts; ++attempt)
    {
        const int outCount =
            TarvonixLoopsProcessor::stretchedLengthFor (*audio, beats, targetTempo, targetRate, targetPitch);
        loop->stretched = nullptr;

        if (outCount > 0
            && TarvonixLoopsProcessor::isIdentityStretch (n, audio->sampleRate, outCount, targetRate, targetPitch))
        {
            // Nothing to stretch: the engine plays the original, or, at another rate, a copy
            // brought to the host's rate here once, so that no voice interpolates every
            // sample; the fields say which tempo, pitch and rate that serves.
            if (audio->sampleRate != targetRate)
            {
                auto resampled = std::make_shared<tvl::Audio>();
                resampled->sampleRate = targetRate;
                resampled->numSamples = outCount;
                resampled->left.assign ((size_t) outCount, 0.0f);
                resampled->right.assign ((size_t) outCount, 0.0f);

                if (tvl::resampleLoop (left, right, n, resampled->left.data(), resampled->right.data(), outCount, stop))
                    loop->stretched = std::move (resampled);
            }

            loop->stretchedBpm = targetTempo;
            loop->stretchedPitch = targetPitch;
            loop->stretchedSampleRate = targetRate;
        }
        else if (auto known = outCount > 0 && share != nullptr
                     ? share->findStretched (audio, outCount, targetTempo, targetPitch, targetRate)
                     : nullptr)
        {
            loop->stretched = std::move (known);
            loop->stretchedBpm = targetTempo;
            loop->stretchedPitch = targetPitch;
            loop->stretchedSampleRate = targetRate;
        }
        else if (outCount > 0)
        {
            auto stretched = std::make_shared<tvl::Audio>();
            stretched->sampleRate = targetRate;
            stretched->numSamples = outCount;
            stretched->left.assign ((size_t) outCount, 0.0f);
            stretched->right.assign ((size_t) outCount, 0.0f);
            bool stale = false;
            const bool lastAttempt = attempt + 1 == maxStretchAttempts;
            const auto stopOrStale = [&]
            {
                if (stop())
                    return true;

                if (! lastAttempt && ! stale)
                {
                    double tempo = 0.0, pitch = 0.0, rate = 0.0;
                    stale = newerTarget (tempo, pitch, rate);
                }

                return stale;
            };

            if (tvl::stretchLoop (left, right, n, audio->sampleRate, stretched->left.data(), stretched->right.data(),
                                  outCount, targetRate, targetPitch, stopOrStale))
            {
                if (share != nullptr)
                    share->keepStretched (audio, outCount, targetTempo, targetPitch, targetRate, stretched);

                loop->stretched = std::move (stretched);
                loop->stretchedBpm = targetTempo;
                loop->stretchedPitch = targetPitch;
                loop->stretchedSampleRate = targetRate;
            }
        }

        if (stop() || ! takeNewest())
            break;
    }

    if (stop())
        return; // the stretch was cut short; nobody wants this loop any more

    result.info.loopBpm = bpm;
    result.info.loopBeats = beats;
    result.info.sliceCount = (int) loop->sliceStarts.size();
    result.loop = std::move (loop);
}
} // namespace

void TarvonixLoopsProcessor::LoadSink::deliver (LoadResult&& result)
{
    const std::lock_guard<std::mutex> lock (resultsLock);

    if (alive.load())
        pendingResults.push_back (std::move (result));
}

void TarvonixLoopsProcessor::LoadSink::shutDown()
{
    const std::lock_guard<std::mutex> lock (resultsLock);
    alive.store (false);
}

std::vector<TarvonixLoopsProcessor::LoadResult> TarvonixLoopsProcessor::LoadSink::takeAll()
{
    std::vector<LoadResult> taken;
    const std::lock_guard<std::mutex> lock (resultsLock);
    taken.swap (pendingResults);
    return taken;
}

bool TarvonixLoopsProcessor::LoadSink::superseded (int track, int generation) const
{
    if (! alive.load())
        return true;

    return track >= 0 && track < tvl::numTracks && latestGeneration[track].load() != generation;
}

bool TarvonixLoopsProcessor::stretchOutOfDate (double madeTempo, double madePitch, double madeRate, double tempo,
                                               double pitch, double rate)
{
    return std::abs (madeTempo - tempo) > tempoTolerance || std::abs (madePitch - pitch) > pitchTolerance
        || std::abs (madeRate - rate) > rateTolerance;
}

bool TarvonixLoopsProcessor::isIdentityStretch (int numSamples, double sourceRate, int outCount, double targetRate,
                                                double semitones)
{
    // Within a sample of the original's duration at the target rate, the time ratio is 1.
    return semitones == 0.0 && sourceRate > 0.0 && targetRate > 0.0
        && std::abs ((double) outCount - (double) numSamples * targetRate / sourceRate) <= 1.0;
}

int TarvonixLoopsProcessor::stretchedLengthFor (const tvl::Audio& original, double beats, double tempo,
                                                double sampleRate, double semitones)
{
    if (! (std::isfinite (beats) && beats > 0.0 && std::isfinite (tempo) && tempo > 0.0 && std::isfinite (sampleRate)
           && sampleRate > 0.0))
        return 0;

    // In double first: a wild tempo or rate must not overflow the conversion.
    const double length = std::round (beats * 60.0 / tempo * sampleRate);
    const double limit = std::floor (sampleRate * 900.0);

    if (! (length > 256.0 && length < limit && length < (double) std::numeric_limits<int>::max()))
        return 0;

    const int outCount = (int) length;
    return tvl::stretchWithinLimits (original.numSamples, original.sampleRate, outCount, sampleRate)
            && tvl::stretchPitchScaleAccepted (original.sampleRate, sampleRate, semitones)
            && tvl::stretchRatioAccepted (original.numSamples, original.sampleRate, outCount, sampleRate, semitones)
        ? outCount
        : 0;
}

TarvonixLoopsProcessor::LoadResult TarvonixLoopsProcessor::performLoad (const LoadRequest& request,
                                                                        const std::function<bool()>& shouldStop)
{
    LoadResult result;
    result.track = request.track;
    result.generation = request.generation;
    result.regeneratePatterns = request.regeneratePatterns;
    result.restretch = request.restretch;
    result.newSource = request.newSource;

    try
    {
        result.info = request.source;
        result.libraryMode = request.libraryMode;
        runStages (result, request, shouldStop);
    }
    catch (const std::exception&)
    {
        // Out of memory on a huge file: the host must live on. Only exceptions are
        // caught: the unwind that cancels a thread which would not stop must pass.
        result.loop.reset();
        result.libraryMode = request.libraryMode;

        try
        {
            result.error = utf8 ("Erro ao ler");
        }
        catch (const std::exception&)
        {
        }
    }

    return result;
}

void TarvonixLoopsProcessor::loadLibraryLoop (int track, const juce::String& loopId)
{
    if (track < 0 || track >= tvl::numTracks)
        return;

    const std::lock_guard<std::recursive_mutex> lock (songLock);
    const auto* entry = tvl::findLibraryEntry (loopId);
    auto& record = tracks[(size_t) track];

    TrackRecord fresh;
    fresh.type = record.type;
    fresh.ref = record.ref;
    fresh.name = record.name;
    fresh.category = record.category;
    fresh.status = record.status;
    fresh.generation = record.generation;
    fresh.replaced = record.replaced; // an import still loading may yet need it back
    record = std::move (fresh);

    if (entry == nullptr)
    {
        record.status = utf8 ("Loop não encontrado: ") + loopId;
        sendChangeMessage();
        return;
    }

    record.type = TrackRecord::typeLibrary;
    record.ref = loopId;
    record.name = entry->name;
    record.category = entry->category;
    record.slicing = entry->slicing == "transient" ? 0 : 2;
    trackMode[track].store ((int) (entry->mode == "loop" ? tvl::TrackMode::Loop : tvl::TrackMode::Steps));
    trackStretch[track].store (0);

    startLoad (track, true, nullptr, {}, false);
}

void TarvonixLoopsProcessor::startLoad (int track, bool regeneratePatterns, std::shared_ptr<tvl::Audio> audio,
                                        std::vector<int> keepSlices, bool restretch)
{
    queueLoad (track, nullptr, regeneratePatterns, std::move (audio), std::move (keepSlices), restretch);
}

void TarvonixLoopsProcessor::loadSource (int track, TrackRecord source)
{
    queueLoad (track, &source, true, nullptr, {}, false);
}

void TarvonixLoopsProcessor::supersedeLoad (int track)
{
    auto& record = tracks[(size_t) track];
    record.generation += 1;
    loadSink->latestGeneration[track].store (record.generation);
}

void TarvonixLoopsProcessor::queueLoad (int track, const TrackRecord* newSource, bool regeneratePatterns,
                                        std::shared_ptr<tvl::Audio> audio, std::vector<int> keepSlices, bool restretch)
{
    if (track < 0 || track >= tvl::numTracks)
        return;

    const std::lock_guard<std::recursive_mutex> lock (songLock);
    auto& record = tracks[(size_t) track];

    if (newSource != nullptr)
    {
        // What plays stays known until the new source has loaded: the record that a
        // load still running for a new source kept, else this one.
        auto kept = record.loading && record.replaced != nullptr ? record.replaced
                                                                 : std::make_shared<const TrackRecord> (record);
        const int generation = record.generation;
        record = *newSource;
        record.generation = generation;
        record.replaced = std::move (kept);
    }

    if (! restretch)
    {
        record.generation += 1;
        record.loading = true;
        record.freshPatterns = regeneratePatterns;
        record.status = utf8 ("Carregando…");
    }

    // Lets jobs of earlier requests for this track give up before their next stage.
    loadSink->latestGeneration[track].store (record.generation);

    LoadRequest request;
    request.track = track;
    request.generation = record.generation;
    request.source = record;
    request.source.replaced = nullptr; // the loader reads only the source itself
    request.newSource = newSource != nullptr;
    request.audio = std::move (audio);
    request.keepSlices = std::move (keepSlices);
    request.regeneratePatterns = regeneratePatterns;
    request.restretch = restretch;
    request.sampleRate = engine.getSampleRate();
    request.tempo = playTempo();
    request.pitch = trackRaw (track, tpPitch);
    if (loadSink->audioShare == nullptr)
        loadSink->audioShare = std::make_shared<LoopAudioShare>();

    request.share = loadSink->audioShare;
    request.newestTarget = [sink = loadSink, track] (double& tempo, float& pitch, double& rate)
    {
        if (! sink->targetPublished.load())
            return false;

        tempo = sink->targetTempo.load();
        pitch = sink->targetPitch[track].load();
        rate = sink->targetRate.load();
        return true;
    };

    // The timer must not take the pitch just sent for a fresh change.
    if (! restretch)
        lastPitch[track] = request.pitch;

    LoadJob job = [sink = loadSink, request = std::move (request)]
    {
        try
        {
            auto result = performLoad (request, [&] { return sink->superseded (request.track, request.generation); });
            sink->deliver (std::move (result));
        }
        catch (const std::exception&)
        {
            // No exception may leave a pool thread; a result that cannot be stored is lost.
        }
    };

    loadPool.addJob (std::move (job));
    publishTrackActivity();
    sendChangeMessage();
}

bool TarvonixLoopsProcessor::isAnyTrackLoading() const
{
    return std::any_of (tracks.begin(), tracks.end(), [] (const TrackRecord& r) { return r.loading; });
}
