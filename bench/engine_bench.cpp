// Drives the engine headless and prints, per scenario, the time per block
// (mean, p99, p99.9, max) and the real-time factor, with the goal beside it where
// there is one. Figures only: it never fails. An argument runs only the scenarios
// whose name contains it, or, after a "=", the one of that name.
#include "engine/Denormals.h"
#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Scenario
{
    std::string name;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 10.0;
    // Sets the engine up; may change the block parameters it will render with.
    std::function<void (tvl::Engine&, tvl::TrackParams*, tvl::GlobalParams&, tvl::PlayInfo&)> setup;
    // Called before each block (for scenarios that change input or knobs over time).
    std::function<void (tvl::Engine&, int block, std::vector<tvl::MidiEvent>& events, tvl::TrackParams*,
                        tvl::GlobalParams&, tvl::PlayInfo&)>
        beforeBlock;
    const char* goal = "";    // printed beside the figures
    double measureFrom = 0.0; // seconds rendered before the timing counts
    double stopAt = -1.0;     // seconds; the song stops here (below 0: at measureFrom when that is set)
    bool paced = false;       // measured blocks come at the real-time rate, as a host's do
};

std::shared_ptr<tvl::LoopData> makeNoiseLoop (double sampleRate, double bpm, double beats, int slices)
{
    const int n = (int) (sampleRate * 60.0 / bpm * beats);
    auto audio = std::make_shared<tvl::Audio>();
    audio->sampleRate = sampleRate;
    audio->numSamples = n;
    audio->left.resize ((size_t) n);
    audio->right.resize ((size_t) n);
    uint32_t x = 12345;

    for (int i = 0; i < n; ++i)
    {
        x = x * 1664525u + 1013904223u;
        const float env = 1.0f - (float) (i % (n / slices)) / (float) (n / slices);
        audio->left[(size_t) i] = env * ((float) (x >> 8) / 8388608.0f - 1.0f) * 0.5f;
        audio->right[(size_t) i] = audio->left[(size_t) i] * 0.9f;
    }

    auto loop = std::make_shared<tvl::LoopData>();
    loop->original = audio;
    loop->stretched = audio;
    loop->stretchedBpm = bpm;
    loop->stretchedSampleRate = sampleRate;
    loop->bpm = bpm;
    loop->lengthBeats = beats;

    for (int s = 0; s < slices; ++s)
        loop->sliceStarts.push_back (s * (n / slices));

    return loop;
}

// Every step of slot A on, walking through the slices.
void fillPattern (tvl::Engine& e, int track, int slices)
{
    tvl::Pattern pattern;

    for (int i = 0; i < 16; ++i)
    {
        pattern.steps[(size_t) i].on = true;
        pattern.steps[(size_t) i].slice = i % slices;
    }

    e.setPattern (track, 0, pattern);
}

// Eight playing step tracks with the filter, drive, pan and both sends busy.
void stripsAndFullBus (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo&)
{
    for (int t = 0; t < tvl::numTracks; ++t)
    {
        e.setTrackLoop (t, makeNoiseLoop (48000.0, 100.0, 8.0, 16));
        fillPattern (e, t, 16);
        p[t].filter = t % 2 == 0 ? -0.5f : 0.4f;
        p[t].resonance = 0.5f;
        p[t].drive = 0.5f;
        p[t].pan = -0.7f + 0.2f * (float) t;
        p[t].reverbSend = 0.3f;
        p[t].delaySend = 0.3f;
    }

    g.glue = 0.25f;
    g.delayFeedback = 0.5f;
    g.delayTimeIndex = 2;
    g.limiter = true;
}

// Eight MIDI clips holding a twelve-note pad chord for the whole run.
void heldPadChords (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo&)
{
    for (int t = 0; t < tvl::numTracks; ++t)
    {
        auto clip = std::make_shared<tvl::LoopData>();
        clip->isMidi = true;
        clip->midiLengthBeats = 256.0;

        for (int k = 0; k < 12; ++k)
            clip->notes.push_back ({ 0.0, 255.0, 40 + 3 * k + t, 100 });

        e.setTrackLoop (t, clip);
        p[t].synthType = 2;
        p[t].reverbSend = 0.2f;
    }

    g.glue = 0.25f;
}

// One loud second on every track, then the loops go and 30 s of tails decay to silence.
void loudBurst (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
{
    stripsAndFullBus (e, p, g, info);

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        p[t].volumeDb = 6.0f;
        p[t].drive = 1.0f;
        p[t].reverbSend = 1.0f;
        p[t].delaySend = 1.0f;
    }

    g.reverbSize = 0.1f; // a short tail reaches the denormal range within the run
    g.glue = 1.0f;
    g.outputDb = 12.0f;
}

void silenceAfterOneSecond (tvl::Engine& e, int block, std::vector<tvl::MidiEvent>&, tvl::TrackParams*,
                            tvl::GlobalParams&, tvl::PlayInfo&)
{
    if (block == (int) (48000.0 / 512.0))
        for (int t = 0; t < tvl::numTracks; ++t)
            e.setTrackLoop (t, nullptr);
}

void runScenario (const Scenario& s)
{
    tvl::Engine engine;
    engine.prepare (s.sampleRate, s.blockSize);

    tvl::TrackParams params[tvl::numTracks] {};
    tvl::GlobalParams global;
    tvl::PlayInfo info;
    info.playing = true;
    info.bpm = 100.0;

    if (s.setup)
        s.setup (engine, params, global, info);

    std::vector<float> left ((size_t) s.blockSize), right ((size_t) s.blockSize);
    std::vector<tvl::MidiEvent> events;
    events.reserve (4096);

    const int blocks = std::max (1, (int) (s.seconds * s.sampleRate / s.blockSize));
    std::vector<double> micros ((size_t) blocks);

    const int firstMeasured = std::min (blocks - 1, (int) (s.measureFrom * s.sampleRate / s.blockSize));
    const double stopAt = s.stopAt >= 0.0 ? s.stopAt : (s.measureFrom > 0.0 ? s.measureFrom : -1.0);
    const int stopBlock = stopAt >= 0.0 ? (int) (stopAt * s.sampleRate / s.blockSize) : -1;
    const auto period = std::chrono::duration<double> (s.blockSize / s.sampleRate);
    auto due = std::chrono::steady_clock::now();

    for (int b = 0; b < blocks; ++b)
    {
        events.clear();

        if (s.beforeBlock)
            s.beforeBlock (engine, b, events, params, global, info);

        if (b == stopBlock)
            info.playing = false; // the song stops; its tails decay while measured

        if (s.paced && b >= firstMeasured)
        {
            // A host calls once per block period: the caches cool in between.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
        else
        {
            due = std::chrono::steady_clock::now();
        }

        const auto start = std::chrono::steady_clock::now();
        engine.process (left.data(), right.data(), s.blockSize, info, events.data(), (int) events.size(), params,
                        global);
        const auto end = std::chrono::steady_clock::now();
        micros[(size_t) b] = std::chrono::duration<double, std::micro> (end - start).count();

        info.ppqPosition += s.blockSize * std::clamp (info.bpm, 20.0, 999.0) / (60.0 * s.sampleRate);
    }

    std::vector<double> steady (micros.begin() + std::max (firstMeasured, blocks > 1 ? 1 : 0), micros.end());
    double sum = 0.0;
    for (double m : steady)
        sum += m;

    const double mean = sum / (double) steady.size();
    std::vector<double> sorted = steady;
    std::sort (sorted.begin(), sorted.end());
    const auto percentile = [&sorted] (double p) { return sorted[(size_t) ((double) (sorted.size() - 1) * p)]; };
    const double max = sorted.back();
    const double blockMicros = 1e6 * s.blockSize / s.sampleRate;

    std::printf ("%-56s %7.0f Hz %5d  mean %9.2f us  p99 %9.2f us  p99.9 %9.2f us  max %9.2f us  %6.3f%% of real time"
                 "  p99.9/mean %5.2f  %s\n",
                 s.name.c_str(), s.sampleRate, s.blockSize, mean, percentile (0.99), percentile (0.999), max,
                 100.0 * mean / blockMicros, mean > 0.0 ? percentile (0.999) / mean : 0.0, s.goal);
}

// ---- playing patterns, whole loops and MIDI clips
using Setup = std::function<void (tvl::Engine&, tvl::TrackParams*, tvl::GlobalParams&, tvl::PlayInfo&)>;

constexpr double songTempo = 120.0;

void fillSteps (tvl::Engine& e, int track, int ratchet)
{
    tvl::Pattern p;

    for (int i = 0; i < 16; ++i)
    {
        p.steps[(size_t) i].on = true;
        p.steps[(size_t) i].slice = i;
        p.steps[(size_t) i].ratchet = ratchet;
        p.steps[(size_t) i].velocity = 70 + i * 3;
    }

    e.setPattern (track, 0, p);
}

// The typical song's strip on track t: filter, drive, both sends, each track panned apart.
void typicalStrip (tvl::TrackParams& p, int t)
{
    p.filter = -0.5f;
    p.resonance = 0.3f;
    p.drive = 0.5f;
    p.reverbSend = 0.3f;
    p.delaySend = 0.3f;
    p.pan = -0.7f + 0.2f * (float) t;
}

// 8 step tracks, 16 steps each, stretched copies at the host rate and tempo,
// with filter, drive, sends, glue and the limiter on.
Setup typicalSong (int ratchet = 1, double loopBpm = songTempo)
{
    return [ratchet, loopBpm] (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
    {
        info.bpm = songTempo;

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            auto loop = makeNoiseLoop (e.sampleRate, loopBpm, 8.0, 16);
            loop->stretchedBpm = songTempo; // made for the song's tempo: plays at rate 1
            e.setTrackLoop (t, loop);
            fillSteps (e, t, ratchet);
            typicalStrip (p[t], t);
        }

        g.swing = 0.2f;
        g.glue = 0.25f;
        g.delayFeedback = 0.4f;
        g.delayTimeIndex = 2;
        g.limiter = true;
    };
}

// The original played resampled; the loop's tempo differs from the song's, as it usually does.
Setup varispeed (float semitones)
{
    return [semitones] (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
    {
        typicalSong (1, 110.0) (e, p, g, info);

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            p[t].stretchMode = 1;
            p[t].pitch = semitones;
        }
    };
}

void wholeLoops (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
{
    typicalSong() (e, p, g, info);

    for (int t = 0; t < tvl::numTracks; ++t)
        p[t].trackMode = 1;
}

void midiClips (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
{
    typicalSong() (e, p, g, info);

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        auto clip = std::make_shared<tvl::LoopData>();
        clip->isMidi = true;
        clip->midiLengthBeats = 256.0;
        uint32_t x = 777u + (uint32_t) t;

        for (int i = 0; i < 20000; ++i)
        {
            x = x * 1664525u + 1013904223u;
            const double start = 256.0 * i / 20000.0;
            clip->notes.push_back (
                { start, 0.05 + (double) (x >> 28) * 0.1, 36 + (int) ((x >> 8) % 48), 40 + (int) ((x >> 16) % 80) });
        }

        e.setTrackLoop (t, clip);
        p[t].synthType = t % 4;
    }
}

// The most the engine can be asked to do: all 32 sample voices reading at
// 128 taps and all 96 synthesizer voices holding pad notes.
void worstCaseSetup (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
{
    typicalSong() (e, p, g, info);

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        e.setPattern (t, 0, tvl::Pattern {});
        p[t].synthType = 2;
    }
}

void worstCaseBlock (tvl::Engine& e, int block, std::vector<tvl::MidiEvent>&, tvl::TrackParams*, tvl::GlobalParams&,
                     tvl::PlayInfo&)
{
    if (block < 1)
        return; // the first block starts the transport, which silences everything

    for (int t = 0; t < tvl::numTracks; ++t)
    {
        for (int i = 0; i < tvl::voicesPerTrack; ++i)
        {
            auto& v = e.voices[t][i];
            const double length = (double) e.blockLoop[t]->original->numSamples;

            // Restarted well before the end of the audio, as a slice would be.
            if (v.active && v.fadeOut < 0 && v.position < length * 0.5)
                continue;

            tvl::Engine::clearVoice (v);
            v.loop = e.blockLoop[t];
            v.active = true;
            v.rate = 8.37;
            v.position = 1000.0 * i + 0.5;
            v.start = 0.0;
            v.end = length;
            v.serial = ++e.voiceSerial;
        }

        if (! e.synths[t].anyActive())
            for (int n = 0; n < 12; ++n)
                e.synths[t].noteOn (48 + n * 2, 100, 2);
    }
}

// ---- knobs that move while the song plays, and a kit change
using BeforeBlock = decltype (Scenario::beforeBlock);

// The strip knobs back at their defaults, everything else as it was.
void knobsAtDefaults (tvl::TrackParams& p)
{
    const tvl::TrackParams defaults {};
    p.volumeDb = defaults.volumeDb;
    p.pan = defaults.pan;
    p.filter = defaults.filter;
    p.resonance = defaults.resonance;
    p.drive = defaults.drive;
    p.reverbSend = defaults.reverbSend;
    p.delaySend = defaults.delaySend;
}

// The song's knobs start at their defaults and are turned to the song's settings after
// the first block, as a user does; a second turn at moveAgainAt seconds (none below 0).
struct KnobMoves
{
    Setup setup;
    BeforeBlock beforeBlock;
};

KnobMoves knobsMovedAfterTheFirstBlock (Setup song, double sampleRate, double moveAgainAt)
{
    auto targets = std::make_shared<std::vector<tvl::TrackParams>> ((size_t) tvl::numTracks);
    const int againBlock = moveAgainAt >= 0.0 ? (int) (moveAgainAt * sampleRate / 512.0) : -1;

    KnobMoves m;
    m.setup = [song, targets] (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
    {
        song (e, p, g, info);

        for (int t = 0; t < tvl::numTracks; ++t)
        {
            (*targets)[(size_t) t] = p[t];
            knobsAtDefaults (p[t]);
        }
    };
    m.beforeBlock = [targets, againBlock] (tvl::Engine&, int block, std::vector<tvl::MidiEvent>&, tvl::TrackParams* p,
                                           tvl::GlobalParams&, tvl::PlayInfo&)
    {
        if (block == 1)
            for (int t = 0; t < tvl::numTracks; ++t)
                p[t] = (*targets)[(size_t) t];

        if (block == againBlock)
            for (int t = 0; t < tvl::numTracks; ++t)
            {
                p[t].pan = -p[t].pan;
                p[t].drive = 0.7f;
                p[t].filter = 0.3f;
                p[t].volumeDb = -3.0f;
            }
    };
    return m;
}

// At changeAt seconds another kit arrives: the knobs go where a kit puts them (pan,
// filter, drive at their defaults; volumes and sends by the kind of loop; two tracks
// muted), the tempo changes, and a few blocks later every track gets its new loop.
BeforeBlock kitChangeAt (double changeAt, double sampleRate)
{
    const int changeBlock = (int) (changeAt * sampleRate / 512.0);
    constexpr double kitTempo = 100.0;

    return [changeBlock, sampleRate] (tvl::Engine& e, int block, std::vector<tvl::MidiEvent>&, tvl::TrackParams* p,
                                      tvl::GlobalParams&, tvl::PlayInfo& info)
    {
        static constexpr float volumes[] = { 0.0f, 0.0f, -4.0f, -2.0f, -4.5f, -8.0f, -6.5f, -6.5f };
        static constexpr float reverbSends[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.18f, 0.18f, 0.15f, 0.15f };
        static constexpr float delaySends[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.12f, 0.12f };

        if (block == changeBlock)
        {
            info.bpm = kitTempo;

            for (int t = 0; t < tvl::numTracks; ++t)
            {
                knobsAtDefaults (p[t]);
                p[t].volumeDb = volumes[t];
                p[t].reverbSend = reverbSends[t];
                p[t].delaySend = delaySends[t];
                p[t].mute = t == 1 || t == 7;
            }
        }

        if (block == changeBlock + 8) // the loads come back a little later
            for (int t = 0; t < tvl::numTracks; ++t)
            {
                auto loop = makeNoiseLoop (sampleRate, kitTempo, 8.0, 16);
                e.setTrackLoop (t, loop);
            }
    };
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;

    list.push_back ({ "idle, 8 loops loaded",
                      48000.0,
                      512,
                      10.0,
                      [] (tvl::Engine& e, tvl::TrackParams*, tvl::GlobalParams&, tvl::PlayInfo&)
                      {
                          for (int t = 0; t < tvl::numTracks; ++t)
                              e.setTrackLoop (t, makeNoiseLoop (48000.0, 100.0, 8.0, 16));
                      },
                      {} });

    // Stopped with nothing sounding: the typical song's settings, transport stopped.
    const auto stopped = [] (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
    {
        typicalSong() (e, p, g, info);
        info.playing = false;
    };
    list.push_back ({ "idle, stopped, typical song loaded", 48000.0, 512, 10.0, stopped, {}, "goal <= 0.2 %" });
    list.push_back ({ "idle, stopped, without silence skipping",
                      48000.0,
                      512,
                      10.0,
                      [stopped] (tvl::Engine& e, tvl::TrackParams* p, tvl::GlobalParams& g, tvl::PlayInfo& info)
                      {
                          stopped (e, p, g, info);
                          e.setSilenceSkipping (false);
                      },
                      {},
                      "(the unskipped path, for comparison)" });
    // The song plays 4 s and stops; the last 30 s are measured, once its tails have decayed
    // towards the end.
    list.push_back ({ "typical song stopped, its tails decaying",
                      48000.0,
                      512,
                      34.0,
                      typicalSong(),
                      {},
                      "(falls to the idle figure once the tails are below 1e-9)",
                      4.0 });

    list.push_back ({ "8 tracks through strips and the full bus", 48000.0, 512, 10.0, stripsAndFullBus, {} });
    list.push_back ({ "8 MIDI tracks holding 12 pad notes each", 48000.0, 512, 10.0, heldPadChords, {} });
    list.push_back ({ "loud burst, then 30 s of silence", 48000.0, 512, 31.0, loudBurst, silenceAfterOneSecond });

    // ---- further scenarios are added here
    list.push_back ({ "typical song", 48000.0, 512, 10.0, typicalSong(), {}, "goal <= 3 %, p99.9 <= 2 x mean" });
    {
        const auto moved = knobsMovedAfterTheFirstBlock (typicalSong(), 48000.0, -1.0);
        list.push_back ({ "typical song, knobs moved after the first block", 48000.0, 512, 10.0, moved.setup,
                          moved.beforeBlock, "goal within 5 % of the typical song" });
        list.push_back ({ "typical song, paced in real time",
                          48000.0,
                          512,
                          5.0,
                          typicalSong(),
                          {},
                          "(wall clock between blocks, as a host calls)",
                          0.0,
                          -1.0,
                          true });
    }

    // The song plays 4 s and stops; the last 10 s of 34 are measured, long after its
    // tails died.
    list.push_back ({ "idle after the tails, knobs set before",
                      48000.0,
                      512,
                      34.0,
                      typicalSong(),
                      {},
                      "goal <= 0.1 %",
                      24.0,
                      4.0 });
    {
        const auto moved = knobsMovedAfterTheFirstBlock (typicalSong(), 48000.0, 2.0);
        list.push_back ({ "idle after the tails, knobs moved", 48000.0, 512, 34.0, moved.setup, moved.beforeBlock,
                          "goal <= 0.1 %", 24.0, 4.0 });
        list.push_back ({ "idle after the tails, knobs moved, paced", 48000.0, 512, 29.0, moved.setup,
                          moved.beforeBlock, "goal <= 0.1 % (wall clock between blocks)", 24.0, 4.0, true });
    }
    list.push_back ({ "idle after the tails, after a kit change", 48000.0, 512, 34.0, typicalSong(),
                      kitChangeAt (2.0, 48000.0), "goal <= 0.1 %", 24.0, 4.0 });
    list.push_back ({ "varispeed +12 semitones", 48000.0, 512, 10.0, varispeed (12.0f), {} });
    list.push_back ({ "varispeed +24 semitones", 48000.0, 512, 10.0, varispeed (24.0f), {} });
    list.push_back ({ "ratchet 8 on every step", 48000.0, 512, 10.0, typicalSong (8), {} });
    list.push_back ({ "8 whole-loop tracks", 48000.0, 512, 10.0, wholeLoops, {} });

    for (int block : { 1, 32, 64, 256, 1000, 4096 })
        list.push_back ({ "typical song, block " + std::to_string (block), 48000.0, block, 5.0, typicalSong(), {} });

    for (double rate : { 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        list.push_back ({ "typical song, " + std::to_string ((int) rate) + " Hz", rate, 512, 5.0, typicalSong(), {} });

    list.push_back ({ "8 MIDI tracks, 20000-note clips", 48000.0, 512, 10.0, midiClips, {} });
    for (double rate : { 48000.0, 96000.0, 192000.0 })
        list.push_back (
            { "bounded worst case at " + std::to_string ((int) rate / 1000)
                  + " kHz: 32 voices at the tap limit + 96 synth voices",
              rate, 512, 5.0, worstCaseSetup, worstCaseBlock,
              rate == 192000.0 ? "goal <= 60 %" : (rate == 48000.0 ? "goal < 75 %, not above today's" : "") });

    return list;
}
// The eight channel strips alone with the typical song's settings, on a stereo and on a
// mono signal (a synthesizer track feeds the same samples to both channels).
void runStripsAlone (const char* name, bool mono)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, blocks = (int) (10.0 * rate / block), chunk = 256;
    std::vector<float> inLeft ((size_t) block), inRight ((size_t) block);
    std::vector<float> outputs[6];
    for (auto& o : outputs)
        o.assign ((size_t) chunk, 0.0f);

    tvl::StripState strips[tvl::numTracks];
    tvl::TrackParams params[tvl::numTracks] {};

    for (int t = 0; t < tvl::numTracks; ++t)
        typicalStrip (params[t], t);

    const tvl::StripOutputs out { outputs[0].data(), outputs[1].data(), outputs[2].data(),
                                  outputs[3].data(), outputs[4].data(), outputs[5].data() };
    uint32_t x = 777;
    double total = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            x = x * 1664525u + 1013904223u;
            inLeft[(size_t) i] = ((float) (x >> 8) / 8388608.0f - 1.0f) * 0.5f;
            inRight[(size_t) i] = mono ? inLeft[(size_t) i] : 0.9f * inLeft[(size_t) i];
        }

        for (auto& o : outputs)
            std::fill (o.begin(), o.end(), 0.0f);

        const auto start = std::chrono::steady_clock::now();

        for (int at = 0; at < block; at += chunk)
            for (int t = 0; t < tvl::numTracks; ++t)
                strips[t].process (&inLeft[(size_t) at], &inRight[(size_t) at], chunk, params[t], false, rate, out);

        total += std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
    }

    const double mean = total / blocks;
    std::printf ("%-56s %7.0f Hz %5d  mean %9.2f us  %6.3f%% of real time\n", name, rate, block, mean,
                 100.0 * mean / (1e6 * block / rate));
}
} // namespace

int main (int argc, char** argv)
{
    // The audio callback and the export flush denormals; measure under the same mode.
    const tvl::ScopedFlushDenormals flushDenormals;
    std::printf ("engine benchmark: time per block and share of real time (one instance, one core)\n");

    std::printf ("(a shared machine gives noisy figures: run it a few times and take medians)\n");

    for (const auto& s : scenarios())
        if (argc < 2 || std::strstr (s.name.c_str(), argv[1]) != nullptr
            || (argv[1][0] == '=' && s.name == argv[1] + 1))
            runScenario (s);

    for (const bool mono : { false, true })
    {
        const char* name = mono ? "8 channel strips alone, mono signal" : "8 channel strips alone, typical settings";

        if (argc < 2 || std::strstr (name, argv[1]) != nullptr)
            runStripsAlone (name, mono);
    }

    return 0;
}
