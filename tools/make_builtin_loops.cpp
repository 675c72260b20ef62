// Run from the repository root: g++ -O2 -std=c++17 tools/make_builtin_loops.cpp $(pkg-config --cflags --libs flac) -o
// /tmp/mbl && /tmp/mbl [--library DIR]

// Without arguments it writes the four built-in loops into resources/. With
// --library DIR it writes all loops of resources/library-index.json under DIR at
// the paths the index gives, plus DIR/index.json, for tests of the kits.
// Everything is deterministic: one fixed-seed generator per loop id, no clock.

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
// Voices, filters and delays are tuned against this rate, while writeFlac and the frame counts in
// main state 48000-based numbers of their own. Changing it here alone would alter pitch and tempo
// in the written files.
constexpr double sr = 48000.0;
constexpr double peakTarget = 0.7079457843841379; // -3 dBFS

using Mono = std::vector<float>;

// Both channels must have the same length: Track::addStereo takes the length from l and uses it to
// index r.
struct Stereo
{
    Mono l, r;
};

//==============================================================================
// SplitMix64: small, fast, and the same sequence on every platform.
struct Rng
{
    // One generator is passed by reference through the rendering of a loop, so each draw moves the
    // ones after it. An extra draw in one voice changes the later hits of that loop, but no other
    // loop, since render seeds a new generator for each.
    uint64_t state;

    explicit Rng (uint64_t seed) : state (seed) {}

    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // The top 53 bits fill a double's mantissa exactly; divided by 2 to the 53rd they give 0 up
    // to, but never reaching, 1.
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    double bipolar() { return uniform() * 2.0 - 1.0; }
};

// Turns a loop id into the seed of its generator. Changing a constant here, or renaming a loop,
// gives the loop different noise, velocities and timing. Reading bytes as unsigned keeps the
// result the same whether plain char is signed or not.
uint64_t hashId (const std::string& s)
{
    uint64_t h = 1469598103934665603ULL; // FNV-1a
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

// Note 69 gives 440 Hz and each 12 notes double it, so 57 gives 220 Hz. Fractional notes work too.
double midiHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

// Half a cosine from 0 at t = 0 through 0.5 at a / 2 to 1 at a, with no corner at either end. An
// attack of zero returns 1 at once, before the division.
double softAttack (double t, double a)
{
    return t >= a ? 1.0 : 0.5 - 0.5 * std::cos (pi * t / a);
}

// Full level while the note is held, then a decay to 37% for each tau. Voices that use it must be
// long enough for the tail: bassNote adds six tau, where the level is down to about 0.25%.
double release (double t, double gate, double tau)
{
    return t < gate ? 1.0 : std::exp (-(t - gate) / tau);
}

int samplesFor (double seconds)
{
    // At least one sample, so a very short voice still gives a buffer that can be faded and mixed.
    return std::max (1, (int) std::lround (seconds * sr));
}

// Short linear fade at the very end so a truncated tail never steps.
void fadeTail (Mono& v, double seconds = 0.004)
{
    // The fade is cut to the buffer's length, and an empty buffer leaves the loop unentered. With
    // the default 4 ms, 192 samples are scaled: the last by 0, the one before by 1/192, and so on
    // back.
    const int n = (int) v.size(), f = std::min (n, samplesFor (seconds));
    for (int i = 0; i < f; ++i)
        v[(size_t) (n - 1 - i)] *= (float) i / (float) f;
}

void fadeTail (Stereo& s, double seconds = 0.004)
{
    fadeTail (s.l, seconds);
    fadeTail (s.r, seconds);
}

// Correction that rounds off a unit oscillator's jump over one sample on each side of it, which
// reduces aliasing. t is the phase from 0 to 1 and dt the phase step. The value climbs from 0 to 1
// just before the wrap and goes from -1 back to 0 just after; elsewhere it is 0.
double polyBlep (double t, double dt)
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Saw
{
    double phase = 0.0;

    double next (double hz)
    {
        const double dt = hz / sr;
        // At the wrap the plain ramp falls from 1 to -1. Subtracting a correction of 1 before it
        // and -1 after it brings both sides to 0, so the step becomes a short slope.
        const double v = 2.0 * phase - 1.0 - polyBlep (phase, dt);
        phase += dt;
        // One subtraction is enough because the phase moves by less than a whole cycle per sample
        // for frequencies below the sample rate.
        if (phase >= 1.0)
            phase -= 1.0;
        return v;
    }
};

struct Pulse
{
    double phase = 0.0;

    double next (double hz, double width)
    {
        const double dt = hz / sr;
        double v = phase < width ? 1.0 : -1.0;
        // The rising edge is at phase 0, so its correction is added.
        v += polyBlep (phase, dt);
        // The falling edge is at phase = width, so the phase is shifted to make that edge the zero
        // point. With width 0.32, phase 0.32 becomes 0.32 + 0.68 = 1.0, which wraps to 0.
        v -= polyBlep (std::fmod (phase + 1.0 - width, 1.0), dt);
        phase += dt;
        if (phase >= 1.0)
            phase -= 1.0;
        return v;
    }
};

// Topology-preserving state-variable filter; safe to retune every sample.
struct Svf
{
    // ic1 and ic2 are the integrator memories. tune leaves them alone, which is why a note can
    // sweep its cutoff without breaking the signal.
    double ic1 = 0.0, ic2 = 0.0, g = 0.0, k = 1.4;
    // Results of the latest run call; one call yields low-pass, band-pass and high-pass together,
    // and callers read the one they need.
    double lp = 0.0, bp = 0.0, hp = 0.0;

    void tune (double hz, double q)
    {
        // The clamp to 10 Hz .. 21600 Hz keeps the tangent well away from its pole at half the
        // sample rate. Callers rely on it: a bus cutoff of 18000 * 1.4 = 25200 Hz is held at
        // 21600.
        g = std::tan (pi * std::clamp (hz, 10.0, 0.45 * sr) / sr);
        // q must not be zero. A larger q means less damping and a sharper peak at the cutoff.
        k = 1.0 / q;
    }

    void run (double x)
    {
        // The implicit equations of both integrators are solved in closed form here, so the output
        // of this sample already takes part in its own feedback, with no extra sample of delay.
        const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        lp = v2;
        bp = v1;
        hp = x - k * v1 - v2;
    }
};

//==============================================================================
// One loop being built. Every note is written modulo the loop length, so tails
// that run past the end continue at the start: the loop point never clicks.
struct Track
{
    // Loop length in samples per channel. It must be positive, since wrap divides by it.
    int frames;
    double stepLen; // samples per sixteenth
    double swing;   // where the off sixteenth falls within an eighth (0.5 = straight)
    Mono l, r;

    Track (int n, double bpm, double swingAmount)
        : frames (n), stepLen (sr * 60.0 / bpm / 4.0), swing (swingAmount), l ((size_t) n, 0.0f), r ((size_t) n, 0.0f)
    {
    }

    // Turns a step number, whole or fractional, into a sample position with swing applied. Odd
    // steps move late and the delay shrinks towards the next even step, so subdivisions keep their
    // order. With swing 0.6, step 1 lands at 1.2, step 1.5 at 1.6 and step 2 stays at 2; at 80 bpm
    // a step is 9000 samples, so step 1 starts at 10800.
    long stepPos (double step) const
    {
        const double whole = std::floor (step);
        double pos = step;
        if (((long) whole) % 2 != 0)
            pos += (swing - 0.5) * 2.0 * (1.0 - (step - whole));
        return std::lround (pos * stepLen);
    }

    // The second modulo brings negative positions into range as well: with 100 frames, -1 becomes
    // 99 and 205 becomes 5.
    size_t wrap (long i) const { return (size_t) (((i % frames) + frames) % frames); }

    // Mixes a mono voice into the loop with constant-power panning, pan running from -1 (left) to
    // 1 (right). The factor of root two makes the centre exactly 1 on both sides; hard right gives
    // 0 and about 1.41. A voice longer than the loop simply wraps round again and adds to itself.
    void addMono (const Mono& v, long start, double gain, double pan)
    {
        const double a = (pan + 1.0) * pi / 4.0;
        const float gl = (float) (gain * std::cos (a) * std::sqrt (2.0));
        const float gr = (float) (gain * std::sin (a) * std::sqrt (2.0));
        for (size_t i = 0; i < v.size(); ++i)
        {
            const size_t j = wrap (start + (long) i);
            l[j] += v[i] * gl;
            r[j] += v[i] * gr;
        }
    }

    // A stereo voice is balanced, not panned: the far side is turned down and the near side never
    // raised. At pan 0.25 the left plays at 0.75 and the right at 1.
    void addStereo (const Stereo& v, long start, double gain, double pan = 0.0)
    {
        const float gl = (float) (gain * std::min (1.0, 1.0 - pan));
        const float gr = (float) (gain * std::min (1.0, 1.0 + pan));
        for (size_t i = 0; i < v.l.size(); ++i)
        {
            const size_t j = wrap (start + (long) i);
            l[j] += v.l[i] * gl;
            r[j] += v.r[i] * gr;
        }
    }
};

// Runs a stateful effect twice around the loop and keeps the second pass, so the
// effect's tail from the end of the loop is already present at its start.
template <typename Fn>
void circular (Track& t, Fn&& fn)
{
    // Results go to separate buffers because both passes must read the untouched input. Writing in
    // place would feed the effect its own output on the second pass.
    Mono outL ((size_t) t.frames), outR ((size_t) t.frames);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < (size_t) t.frames; ++i)
        {
            double ol = 0.0, orr = 0.0;
            // The callback must keep its filter or delay memory outside the call, as this
            // carry-over from pass 0 to pass 1 is the whole point of running twice.
            fn (i, (double) t.l[i], (double) t.r[i], ol, orr);
            if (pass == 1)
            {
                outL[i] = (float) ol;
                outR[i] = (float) orr;
            }
        }
    t.l.swap (outL);
    t.r.swap (outR);
}

// Eight damped feedback delays in parallel, followed by four all-pass delays in series, with
// separate lines for left and right. Both channels are fed one sample at a time through channel.
struct Reverb
{
    struct Line
    {
        std::vector<float> buf;
        size_t pos = 0;
        float damped = 0.0f;
    };

    Line combs[2][8], allpasses[2][4];
    // The room size, 0 to 1, maps to a feedback of 0.70 to 0.92; 0.55 gives 0.821. It must stay
    // below 1 or the combs would grow instead of dying away.
    double feedback, damp;

    Reverb (double size, double damping) : feedback (0.70 + 0.22 * size), damp (damping)
    {
        static const int combLen[8] = { 1201, 1307, 1399, 1493, 1597, 1693, 1789, 1889 };
        static const int apLen[4] = { 601, 487, 373, 251 };
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 8; ++i)
                combs[c][i].buf.assign ((size_t) (combLen[i] + 37 * c), 0.0f);
            for (int i = 0; i < 4; ++i)
                allpasses[c][i].buf.assign ((size_t) (apLen[i] + 19 * c), 0.0f);
        }
    }

    double channel (int c, double x)
    {
        double sum = 0.0;
        for (auto& cb : combs[c])
        {
            // The old sample is read before it is overwritten, so the delay equals the full buffer
            // length. The shortest comb, 1201 samples, makes the first wet sound arrive about 25
            // ms after the dry one.
            const float y = cb.buf[cb.pos];
            // A one-pole low-pass inside the loop: each trip round loses more treble, as in a
            // furnished room. Damping 0 would leave the echoes bright.
            cb.damped = (float) (y * (1.0 - damp) + cb.damped * damp);
            cb.buf[cb.pos] = (float) (x + cb.damped * feedback);
            cb.pos = (cb.pos + 1) % cb.buf.size();
            sum += y;
        }
        for (auto& ap : allpasses[c])
        {
            const float b = ap.buf[ap.pos];
            ap.buf[ap.pos] = (float) (sum + b * 0.5);
            ap.pos = (ap.pos + 1) % ap.buf.size();
            // Output is the stored sample minus the input, while half of the stored sample went
            // back into the line. That spreads each echo over time with little change to its
            // colour.
            sum = b - sum;
        }
        // Brings the sum of eight combs down to a level that fits beside the dry signal; send then
        // sets the amount.
        return sum * 0.06;
    }
};

// The dry signal passes unchanged and send scales just what enters the reverb. The delay lines
// start silent, and the first pass of circular fills them with the loop's own tail.
void addReverb (Track& t, double send, double size, double damping)
{
    Reverb rv (size, damping);
    circular (t,
              [&] (size_t, double il, double ir, double& ol, double& orr)
              {
                  const double in = (il + ir) * 0.5 * send;
                  ol = il + rv.channel (0, in);
                  orr = ir + rv.channel (1, in);
              });
}

// Ping-pong echo: the first repeat on the left, the next on the right.
void addPingPong (Track& t, double steps, double send, double feedback)
{
    // The delay follows the tempo: three steps at 100 bpm are 3 * 7200 = 21600 samples, or 0.45 s.
    const size_t d = (size_t) std::lround (steps * t.stepLen);
    std::vector<float> dl (d, 0.0f), dr (d, 0.0f);
    size_t p = 0;
    double lpL = 0.0, lpR = 0.0;
    circular (t,
              [&] (size_t, double il, double ir, double& ol, double& orr)
              {
                  const double yl = dl[p], yr = dr[p];
                  // These one-pole filters sit in the feedback path, not in the output, so each
                  // crossing from side to side darkens the echo further.
                  lpL += 0.35 * (yl - lpL);
                  lpR += 0.35 * (yr - lpR);
                  // New sound enters the left line alone. The right line is fed by the left one,
                  // and feeds it in turn, which makes the repeats alternate. With send 0.3 and
                  // feedback 0.35 the first repeats start at 0.3 and 0.105.
                  dl[p] = (float) ((il + ir) * 0.5 * send + lpR * feedback);
                  dr[p] = (float) (lpL * feedback);
                  p = (p + 1) % d;
                  ol = il + yl;
                  orr = ir + yr;
              });
}

void lowpassBus (Track& t, double hz)
{
    // Each channel needs its own filter, since the filter memory belongs to one signal. A q of
    // 0.707 gives a flat response without a peak at the cutoff.
    Svf fl, fr;
    fl.tune (hz, 0.707);
    fr.tune (hz, 0.707);
    circular (t,
              [&] (size_t, double il, double ir, double& ol, double& orr)
              {
                  fl.run (il);
                  fr.run (ir);
                  ol = fl.lp;
                  orr = fr.lp;
              });
}

// Amplitude wobble with a whole number of cycles per loop, so it stays seamless.
void tremolo (Track& t, double approxHz, double depth, double stereoPhase)
{
    const double seconds = t.frames / sr;
    // The rate is bent to the nearest whole number of cycles, with at least one. Over 9.6 s, 4.2
    // Hz would be 40.32 cycles, so 40 are used and the rate becomes 4.167 Hz.
    const double hz = std::max (1.0, std::round (approxHz * seconds)) / seconds;
    for (size_t i = 0; i < (size_t) t.frames; ++i)
    {
        const double ph = twoPi * hz * (double) i / sr;
        // The gain moves between 1 - depth and 1, so it never boosts. A stereo phase of pi makes
        // one side loud while the other is soft.
        t.l[i] *= (float) (1.0 - depth * (0.5 + 0.5 * std::sin (ph)));
        t.r[i] *= (float) (1.0 - depth * (0.5 + 0.5 * std::sin (ph + stereoPhase)));
    }
}

// DC and rumble out, gentle tape-like saturation, then peaks at -3 dBFS.
void master (Track& t, double drive)
{
    double xl = 0.0, yl = 0.0, xr = 0.0, yr = 0.0;
    // Coefficient of a one-pole high-pass at 22 Hz. It runs through circular so that its memory
    // has settled before the kept pass begins.
    const double a = std::exp (-twoPi * 22.0 / sr);
    circular (t,
              [&] (size_t, double il, double ir, double& ol, double& orr)
              {
                  yl = a * (yl + il - xl);
                  xl = il;
                  yr = a * (yr + ir - xr);
                  xr = ir;
                  ol = yl;
                  orr = yr;
              });

    auto peakOf = [&]
    {
        float p = 0.0f;
        for (size_t i = 0; i < (size_t) t.frames; ++i)
            p = std::max ({ p, std::abs (t.l[i]), std::abs (t.r[i]) });
        return p;
    };

    const float p0 = peakOf();
    // A silent loop stays silent; going on would divide by a peak of zero.
    if (p0 <= 0.0f)
        return;
    const double norm = std::tanh (drive);
    for (size_t i = 0; i < (size_t) t.frames; ++i)
    {
        // Scaling by the peak first makes the saturation independent of the mix level, and
        // dividing by tanh (drive) sends the peak back to 1. With drive 1.5 a sample at half the
        // peak comes out at about 0.70, so quiet parts gain on loud ones. drive must not be zero.
        t.l[i] = (float) (std::tanh (drive * t.l[i] / p0) / norm);
        t.r[i] = (float) (std::tanh (drive * t.r[i] / p0) / norm);
    }
    const float g = (float) (peakTarget / peakOf());
    for (size_t i = 0; i < (size_t) t.frames; ++i)
    {
        t.l[i] *= g;
        t.r[i] *= g;
    }
}

//==============================================================================
// Drum and percussion voices. Each returns one hit, mono, at unit scale.

struct KitSound
{
    double kickHi, kickLo, kickSweep, kickDecay, kickDrive;
    double snareTone, snareDecay, snareNoise;
    double hatDecay, openDecay;
    double busLowpass, room;
};

Mono kick (Rng& rng, const KitSound& k, double vel, double lowHz)
{
    // Six time constants bring the body to about 0.25%, but the cap cuts longer kicks: a decay of
    // 0.9 s would ask for 5.4 s, and at 2 s it still has about 11% left. The 30 ms fade below
    // hides that cut.
    const double length = std::min (2.0, k.kickDecay * 6.0);
    Mono v ((size_t) samplesFor (length));
    double phase = 0.0;
    // Harder hits start higher, from 0.9 to 1.1 times the nominal pitch.
    const double hi = k.kickHi * (0.9 + 0.2 * vel);
    Svf beater;
    beater.tune (1500.0, 0.7);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        const double hz = lowHz + (hi - lowHz) * std::exp (-t / k.kickSweep);
        // The phase is summed sample by sample because the pitch is falling; multiplying the
        // current pitch by t would give wrong cycles.
        phase += twoPi * hz / sr;
        beater.run (rng.bipolar());
        const double body = std::sin (phase) * softAttack (t, 0.0004) * std::exp (-t / k.kickDecay);
        // The beater's broadband knock is what lets an onset slicer find the kick.
        const double knock = beater.hp * 0.5 * vel * std::exp (-t / 0.005);
        // Dividing by tanh (kickDrive) keeps the body's peak near 1 for any drive, so drive
        // changes the tone and not the level. The knock is added after the saturation.
        v[i] = (float) (vel * std::tanh (k.kickDrive * body) / std::tanh (k.kickDrive) + knock);
    }
    fadeTail (v, 0.03);
    return v;
}

// Two short sines with a quick pitch drop make the drum head, and filtered noise makes the wires.
// Both paths share one attack, while the noise alone follows the style's snareDecay.
Mono snare (Rng& rng, const KitSound& k, double vel)
{
    Mono v ((size_t) samplesFor (k.snareDecay * 5.0 + 0.05));
    Svf hp, bp, top;
    hp.tune (1400.0, 0.7);
    bp.tune (4200.0, 0.8);
    top.tune (9000.0, 0.7);
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        const double bend = 1.0 + 0.35 * std::exp (-t / 0.006);
        p1 += twoPi * k.snareTone * bend / sr;
        p2 += twoPi * k.snareTone * 1.62 * bend / sr;
        const double tone = (0.7 * std::sin (p1) * std::exp (-t / 0.05) + 0.35 * std::sin (p2) * std::exp (-t / 0.03));
        const double n = rng.bipolar();
        hp.run (n);
        bp.run (n);
        // The high-passed and band-passed noise are joined before the 9 kHz low-pass, so the sum
        // loses its harshest top.
        top.run (0.7 * hp.hp + 0.6 * bp.bp);
        const double noise = top.lp * std::exp (-t / k.snareDecay);
        v[i] = (float) (vel * softAttack (t, 0.0003)
                        * (tone * (0.6 + 0.3 * vel) + k.snareNoise * noise * (0.6 + 0.5 * vel)));
    }
    fadeTail (v);
    return v;
}

// Band-passed noise under an envelope of three short bursts, 9.5 ms apart, and a longer tail.
Mono clap (Rng& rng, double vel)
{
    Mono v ((size_t) samplesFor (0.45));
    Svf bp;
    bp.tune (1250.0, 1.6);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        double env = 0.0;
        for (int b = 0; b < 3; ++b)
        {
            const double tb = t - 0.0095 * b;
            if (tb >= 0.0)
                env += std::exp (-tb / 0.0035);
        }
        // The tail starts at 0.0285 s, which is three burst spacings, so it takes the place of a
        // fourth burst. The sign tests matter: before its start time each exponential would be
        // greater than 1.
        const double tl = t - 0.0285;
        if (tl >= 0.0)
            env += std::exp (-tl / 0.11);
        bp.run (rng.bipolar());
        v[i] = (float) (vel * 2.2 * bp.bp * env * softAttack (t, 0.0003));
    }
    fadeTail (v);
    return v;
}

// Six square waves at unrelated pitches plus noise, with two high-pass filters in series removing
// the low part. Closed and open hats share this voice and differ in decay alone.
Mono hat (Rng& rng, double vel, double decay)
{
    static const double partials[6] = { 317.6, 439.2, 513.4, 587.1, 731.9, 900.3 };
    Mono v ((size_t) samplesFor (decay * 6.0 + 0.01));
    double ph[6] = {};
    // Random starting phases make repeated hits differ slightly, even at equal velocity.
    for (double& p : ph)
        p = rng.uniform();
    Svf hp1, hp2;
    hp1.tune (7200.0, 0.8);
    hp2.tune (6000.0, 0.6);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        double metal = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            // The phase is kept in cycles and floored back to 0..1. The factor 1.7 raises the set:
            // 317.6 becomes about 540 Hz.
            ph[k] += partials[k] * 1.7 / sr;
            ph[k] -= std::floor (ph[k]);
            metal += ph[k] < 0.5 ? 1.0 : -1.0;
        }
        hp1.run (metal * 0.12 + rng.bipolar() * 0.6);
        hp2.run (hp1.hp);
        v[i] = (float) (vel * 1.6 * hp2.hp * softAttack (t, 0.0002) * std::exp (-t / decay));
    }
    fadeTail (v);
    return v;
}

Mono cymbal (Rng& rng, double vel)
{
    Mono v ((size_t) samplesFor (2.6));
    Svf hp;
    hp.tune (4200.0, 0.7);
    double ph[6] = {};
    static const double partials[6] = { 420.0, 563.0, 711.0, 845.0, 1032.0, 1270.0 };
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        double metal = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            ph[k] += partials[k] * 2.3 / sr;
            ph[k] -= std::floor (ph[k]);
            metal += ph[k] < 0.5 ? 1.0 : -1.0;
        }
        hp.run (metal * 0.1 + rng.bipolar() * 0.7);
        // Two decays in one: a strike that fades within a tenth of a second and a wash of 0.75 s.
        // At the end of 2.6 s the wash is still at about 1%, hence the longer 50 ms fade.
        const double env = 0.6 * std::exp (-t / 0.08) + 0.4 * std::exp (-t / 0.75);
        v[i] = (float) (vel * hp.hp * env * softAttack (t, 0.0005));
    }
    fadeTail (v, 0.05);
    return v;
}

// Two decaying sines and a noise tick a few milliseconds long. The sines start at zero by
// themselves, so no attack ramp is applied.
Mono rim (Rng& rng, double vel)
{
    Mono v ((size_t) samplesFor (0.08));
    Svf bp;
    bp.tune (2600.0, 2.0);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        bp.run (rng.bipolar());
        const double x = 0.6 * std::sin (twoPi * 1720.0 * t) * std::exp (-t / 0.009)
            + 0.4 * std::sin (twoPi * 830.0 * t) * std::exp (-t / 0.013) + 0.8 * bp.bp * std::exp (-t / 0.005);
        v[i] = (float) (vel * x);
    }
    fadeTail (v);
    return v;
}

// A drum with a falling pitch: toms, congas, surdo, tamborim.
Mono skin (Rng& rng, double vel, double hz, double decay, double bend, double slap, double slapHz)
{
    Mono v ((size_t) samplesFor (decay * 6.0 + 0.02));
    Svf bp;
    bp.tune (slapHz, 1.2);
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        const double f = hz * (1.0 + bend * std::exp (-t / 0.012));
        p1 += twoPi * f / sr;
        // The second mode, at 1.58 times the pitch, is not a harmonic, which makes it a drum and
        // not a string. It dies in 0.4 of the main decay.
        p2 += twoPi * f * 1.58 / sr;
        bp.run (rng.bipolar());
        const double x = std::sin (p1) * std::exp (-t / decay) + 0.25 * std::sin (p2) * std::exp (-t / (decay * 0.4))
            + slap * bp.bp * std::exp (-t / 0.006);
        v[i] = (float) (vel * softAttack (t, 0.0004) * x);
    }
    fadeTail (v);
    return v;
}

Mono shaker (Rng& rng, double vel)
{
    Mono v ((size_t) samplesFor (0.16));
    Svf bp, hp;
    bp.tune (6800.0, 1.1);
    hp.tune (3500.0, 0.7);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        bp.run (rng.bipolar());
        hp.run (bp.bp);
        // A soft 2.5 ms attack imitates grains that do not land together, and louder strokes ring
        // longer: 48 ms at full velocity against 28 ms near zero.
        const double env = softAttack (t, 0.0025) * std::exp (-t / (0.028 + 0.02 * vel));
        v[i] = (float) (vel * 2.4 * hp.hp * env);
    }
    fadeTail (v);
    return v;
}

Mono tambourine (Rng& rng, double vel)
{
    Mono v ((size_t) samplesFor (0.35));
    // Six jingles with pitch, phase and decay drawn anew for each hit. They are drawn before the
    // sample loop, because drawing inside it would turn the tones into noise.
    double hz[6], ph[6], dec[6];
    for (int k = 0; k < 6; ++k)
    {
        hz[k] = 4600.0 + 6400.0 * rng.uniform();
        ph[k] = rng.uniform();
        dec[k] = 0.06 + 0.1 * rng.uniform();
    }
    Svf hp;
    hp.tune (6200.0, 0.8);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        double rattle = 0.0;
        for (int b = 0; b < 3; ++b)
        {
            const double tb = t - 0.008 * b;
            // Three strikes of falling strength, 1.0, 0.7 and 0.4, come 8 ms apart and shape both
            // the jingles and the noise.
            if (tb >= 0.0)
                rattle += std::exp (-tb / 0.01) * (1.0 - 0.3 * b);
        }
        double jingle = 0.0;
        for (int k = 0; k < 6; ++k)
            jingle += std::sin (twoPi * (hz[k] * t + ph[k])) * std::exp (-t / dec[k]);
        hp.run (rng.bipolar());
        const double x = (0.18 * jingle * (0.4 + rattle) + 0.9 * hp.hp * (rattle * 0.7 + std::exp (-t / 0.07) * 0.4));
        v[i] = (float) (vel * softAttack (t, 0.0006) * x);
    }
    fadeTail (v);
    return v;
}

// Two square waves a factor 1.48 apart go through a narrow band between them. No random draw takes
// part, so equal velocity and pitch give identical hits.
Mono cowbell (double vel, double hz)
{
    Mono v ((size_t) samplesFor (0.45));
    Pulse a, b;
    Svf bp;
    bp.tune (hz * 1.45, 2.5);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        bp.run (a.next (hz, 0.5) + b.next (hz * 1.48, 0.5));
        const double env = 0.6 * std::exp (-t / 0.012) + 0.4 * std::exp (-t / 0.12);
        v[i] = (float) (vel * 0.8 * bp.bp * env * softAttack (t, 0.0004));
    }
    fadeTail (v);
    return v;
}

// Three sines at ratios 1, 2.41 and 4.17; the higher ones die sooner, so the strike is bright and
// the ring nearly pure.
Mono bell (double vel, double hz)
{
    Mono v ((size_t) samplesFor (0.6));
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        const double x = std::sin (twoPi * hz * t) * std::exp (-t / 0.22)
            + 0.45 * std::sin (twoPi * hz * 2.41 * t) * std::exp (-t / 0.09)
            + 0.25 * std::sin (twoPi * hz * 4.17 * t) * std::exp (-t / 0.04);
        v[i] = (float) (vel * 0.6 * x * softAttack (t, 0.0005));
    }
    fadeTail (v);
    return v;
}

Mono woodblock (double vel, double hz)
{
    Mono v ((size_t) samplesFor (0.09));
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        const double x = std::sin (twoPi * hz * t) * std::exp (-t / 0.018)
            + 0.4 * std::sin (twoPi * hz * 1.53 * t) * std::exp (-t / 0.01);
        v[i] = (float) (vel * 0.7 * x * softAttack (t, 0.0003));
    }
    fadeTail (v);
    return v;
}

// Narrow noise around 2300 Hz with a 25 ms decay; the factor 2.5 makes up for the energy the
// filter removes.
Mono snap (Rng& rng, double vel)
{
    Mono v ((size_t) samplesFor (0.15));
    Svf bp;
    bp.tune (2300.0, 2.2);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        bp.run (rng.bipolar());
        v[i] = (float) (vel * 2.5 * bp.bp * std::exp (-t / 0.025) * softAttack (t, 0.0004));
    }
    fadeTail (v);
    return v;
}

//==============================================================================
// Pitched voices: frequency, velocity (0..1) and gate in seconds.

struct BassSound
{
    int kind; // 0 filtered saw, 1 808, 2 sub sine
    // Only the filtered saw reads cutoff, envAmount, envTau and resonance, so the 808 entries in
    // the style table can hold zeros there. drive is read for each kind and must not be zero, as
    // the note divides by its tanh.
    double cutoff, envAmount, envTau, drive, resonance;
};

Mono bassNote (Rng& rng, const BassSound& s, double hz, double vel, double gate)
{
    const double tail = s.kind == 1 ? 0.12 : 0.07;
    // The buffer covers the held part plus six release time constants, so the release is almost
    // silent where the buffer ends.
    Mono v ((size_t) samplesFor (gate + tail * 6.0));
    Saw saw;
    saw.phase = rng.uniform() * 0.1;
    Svf f1, f2;
    double ph = 0.0, ph2 = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        double x = 0.0;
        if (s.kind == 0)
        {
            // The filter opens at the strike and closes again, wider for hard notes. With cutoff
            // 260, envAmount 2600 and velocity 1 it starts at 2860 Hz and sinks back towards 260.
            const double cut = s.cutoff + s.envAmount * (0.4 + 0.6 * vel) * std::exp (-t / s.envTau);
            f1.tune (cut, s.resonance);
            // The second filter runs 1.5 times higher with little resonance, which steepens the
            // slope without a second peak.
            f2.tune (cut * 1.5, 0.6);
            ph += twoPi * hz / sr;
            f1.run (saw.next (hz) * 0.8 + 0.5 * std::sin (ph));
            f2.run (f1.lp);
            const double amp = softAttack (t, 0.003) * (0.72 + 0.28 * std::exp (-t / 0.25)) * release (t, gate, tail);
            x = f2.lp * amp;
        }
        else if (s.kind == 1)
        {
            // The pitch starts at 1.9 times the note and falls within a few times 12 ms, giving
            // the long sine a punch at its start.
            ph += twoPi * hz * (1.0 + 0.9 * std::exp (-t / 0.012)) / sr;
            const double amp = softAttack (t, 0.0008) * (0.35 + 0.65 * std::exp (-t / 0.9)) * release (t, gate, tail);
            x = std::sin (ph) * amp;
        }
        else
        {
            ph += twoPi * hz / sr;
            ph2 += twoPi * hz * 2.0 / sr;
            const double amp = softAttack (t, 0.008) * release (t, gate, tail);
            // A trace of the octave keeps the sub audible on small speakers; no filter is needed
            // since the two sines have no further harmonics before the drive.
            x = (std::sin (ph) + 0.08 * std::sin (ph2)) * amp;
        }
        v[i] = (float) (vel * std::tanh (s.drive * x) / std::tanh (s.drive));
    }
    fadeTail (v);
    return v;
}

// Two-operator FM pairs: a soft body and a short bright tine at 14x.
Stereo epianoNote (Rng& rng, double note, double vel, double gate)
{
    const double hz = midiHz (note);
    // High notes ring shorter: 2.2 s at note 60, half of that 18 notes higher, held between 0.6
    // and 3.5 s.
    const double tau = std::clamp (2.2 * std::pow (2.0, -(note - 60.0) / 18.0), 0.6, 3.5);
    Stereo out;
    out.l.assign ((size_t) samplesFor (gate + 0.9), 0.0f);
    out.r.assign (out.l.size(), 0.0f);
    // Left is 2.5 cents flat and right 2.5 cents sharp, so the two sides drift slowly against each
    // other and the note sounds wide.
    const double detune[2] = { std::pow (2.0, -2.5 / 1200.0), std::pow (2.0, 2.5 / 1200.0) };
    const double phase0 = rng.uniform() * twoPi;
    const double tineDepth = std::min (1.0, 4000.0 / (14.0 * hz)); // keeps the tine's sidebands below Nyquist
    for (int c = 0; c < 2; ++c)
    {
        Mono& o = c == 0 ? out.l : out.r;
        const double f = hz * detune[c];
        for (size_t i = 0; i < o.size(); ++i)
        {
            const double t = (double) i / sr;
            const double w = twoPi * f * t + phase0;
            // The modulation depth rises with velocity and decays over the note, so hard notes
            // start bright and mellow, as opposed to merely being louder.
            const double i1 = (0.35 + 1.5 * vel) * std::exp (-t / 0.4) + 0.2;
            const double body = std::sin (w + i1 * std::sin (w));
            const double i2 = tineDepth * (0.5 + 1.5 * vel) * std::exp (-t / 0.015);
            const double tine = std::sin (w + i2 * std::sin (14.0 * w)) * std::exp (-t / 0.25);
            const double amp = softAttack (t, 0.0015) * std::exp (-t / tau) * release (t, gate, 0.12);
            o[i] = (float) (vel * amp * (0.8 * body + 0.3 * tine));
        }
    }
    fadeTail (out);
    return out;
}

Stereo pianoNote (Rng& rng, double note, double vel, double gate)
{
    const double hz = midiHz (note);
    const double tau = std::clamp (3.2 * std::pow (2.0, -(note - 60.0) / 14.0), 0.5, 6.0);
    const double inharm = 0.00025 * std::pow (2.0, (note - 60.0) / 12.0);
    // Partials stop near 14 kHz to stay clear of Nyquist and at 14 to limit the work, since each
    // one costs two sines and two exponentials per sample. Note 60 uses 14 and note 84, about 1047
    // Hz, uses 13.
    const int partials = std::clamp ((int) (14000.0 / hz), 1, 14);
    Stereo out;
    out.l.assign ((size_t) samplesFor (gate + 0.6), 0.0f);
    out.r.assign (out.l.size(), 0.0f);
    std::vector<double> amp ((size_t) partials), freq ((size_t) partials), dec ((size_t) partials),
        ph ((size_t) partials);
    for (int n = 1; n <= partials; ++n)
    {
        // Soft notes lose their upper partials faster: the fall per partial is 0.55 at velocity 0
        // and 0.25 at velocity 1.
        amp[(size_t) n - 1] = std::exp (-(n - 1) * (0.55 - 0.3 * vel)) / std::sqrt ((double) n);
        // String stiffness pushes upper partials sharp. At note 60 the 14th lies about 2.4% above
        // 14 times the fundamental.
        freq[(size_t) n - 1] = n * hz * std::sqrt (1.0 + inharm * n * n);
        dec[(size_t) n - 1] = tau / (1.0 + 0.45 * (n - 1));
        ph[(size_t) n - 1] = rng.uniform() * twoPi;
    }
    // Low notes sit left and high notes right, as seen from the player: note 72 is at 0.3, and the
    // limit of 0.5 keeps both sides sounding.
    const double pan = std::clamp ((note - 60.0) / 40.0, -0.5, 0.5);
    double hammer = 0.0;
    for (size_t i = 0; i < out.l.size(); ++i)
    {
        const double t = (double) i / sr;
        double x = 0.0;
        for (size_t k = 0; k < (size_t) partials; ++k)
        {
            // Each partial has a quick first decay, 0.18 of its time constant, and a slow
            // remainder, which gives a clear strike over a long ring.
            const double e = 0.55 * std::exp (-t / (dec[k] * 0.18)) + 0.45 * std::exp (-t / dec[k]);
            // Two strings a cent apart beat slowly, as in a real unison.
            x += amp[k] * e
                * (std::sin (twoPi * freq[k] * t + ph[k]) + std::sin (twoPi * freq[k] * 1.0006 * t + ph[k] * 1.3));
        }
        // Noise smoothed by a one-pole filter gives the dull thump of the hammer; its envelope
        // ends it after a few times 6 ms.
        hammer += 0.2 * (rng.bipolar() - hammer);
        x = x * 0.5 + hammer * 0.25 * vel * std::exp (-t / 0.006);
        const double y = vel * x * softAttack (t, 0.001) * release (t, gate, 0.09);
        out.l[i] = (float) (y * (1.0 - pan));
        out.r[i] = (float) (y * (1.0 + pan));
    }
    fadeTail (out);
    return out;
}

Mono organNote (Rng& rng, double note, double vel, double gate, bool percussive)
{
    // Multiples of the played pitch in the style of organ drawbars, with their levels in the row
    // below; both arrays must stay the same length.
    static const double ratios[7] = { 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0 };
    static const double levels[7] = { 0.55, 1.0, 0.55, 0.45, 0.22, 0.18, 0.08 };
    const double hz = midiHz (note);
    Mono v ((size_t) samplesFor (gate + 0.25));
    Svf bp;
    bp.tune (2200.0, 1.0);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        double x = 0.0;
        for (int k = 0; k < 7; ++k)
            if (hz * ratios[k] < 16000.0)
                x += levels[k] * std::sin (twoPi * hz * ratios[k] * t);
        if (percussive)
            x += 0.5 * std::sin (twoPi * hz * 3.0 * t) * std::exp (-t / 0.22);
        bp.run (rng.bipolar());
        x += 0.5 * bp.bp * std::exp (-t / 0.002); // key click
        // Velocity moves the level by a quarter at most, from 0.75 to 1, because an organ key
        // hardly reacts to touch. The tanh keeps stacked partials from peaking sharply.
        v[i] = (float) ((0.75 + 0.25 * vel) * 0.35 * std::tanh (0.9 * x) * softAttack (t, 0.004)
                        * release (t, gate, 0.035));
    }
    fadeTail (v);
    return v;
}

Stereo padNote (Rng& rng, double note, double vel, double gate, double bright)
{
    const double hz = midiHz (note);
    // The right channel mirrors the left one's detuning, so the chord stays in tune on average
    // while the sides differ.
    const double cents[2][3] = { { -9.0, 0.0, 5.0 }, { 9.0, 0.0, -5.0 } };
    Stereo out;
    // The release has a time constant of 0.55 s, so the tail runs about 2.5 s past the gate into
    // the following chord, and from the last bar round into the first.
    out.l.assign ((size_t) samplesFor (gate + 2.5), 0.0f);
    out.r.assign (out.l.size(), 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        Saw saws[3];
        for (auto& s : saws)
            s.phase = rng.uniform();
        Svf f;
        Mono& o = c == 0 ? out.l : out.r;
        for (size_t i = 0; i < o.size(); ++i)
        {
            const double t = (double) i / sr;
            double x = 0.0;
            for (int k = 0; k < 3; ++k)
                x += saws[k].next (hz * std::pow (2.0, cents[c][k] / 1200.0));
            const double env = softAttack (t, 0.7) * release (t, gate, 0.55);
            // The cutoff follows the level, from 500 Hz to 2000 Hz at bright 1, and a slow wobble
            // of 15% is added. Adding c shifts the wobble by one radian on the right, which moves
            // the sound between the sides.
            f.tune ((500.0 + bright * 1500.0 * env) * (1.0 + 0.15 * std::sin (twoPi * 0.23 * t + c)), 0.8);
            f.run (x);
            o[i] = (float) (vel * 0.3 * f.lp * env);
        }
    }
    fadeTail (out, 0.05);
    return out;
}

// Plucked string: a noise burst circulating in a tuned, damped delay line.
Mono pluckNote (Rng& rng, double note, double vel, double gate, double bright)
{
    const double hz = midiHz (note);
    const double delay = sr / hz - 0.5;
    // The spare slots leave room for the fraction and for the neighbour that interpolation reads.
    const size_t size = (size_t) delay + 4;
    std::vector<double> line (size, 0.0);
    Svf burst;
    // Hard and bright plucks let more treble into the burst. It is the only sound put into the
    // string; afterwards the line just recirculates it.
    burst.tune (1500.0 + 6000.0 * vel * bright, 0.7);
    for (size_t i = 0; i < (size_t) delay; ++i)
    {
        burst.run (rng.bipolar());
        line[i] = burst.lp;
    }
    Mono v ((size_t) samplesFor (gate + 1.2));
    // The loss applies once per trip round the line, and there are hz * 1.4 trips in 1.4 s, so the
    // root is taken over that number. High and low notes then fade at a similar rate.
    const double loss = std::pow (0.001, 1.0 / (hz * 1.4)); // about 1.4 s to -60 dB
    size_t w = (size_t) delay;
    double prev = 0.0;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        // size is added before subtracting so the read position stays positive when w has just
        // wrapped to a small index.
        const double rp = (double) (w + size) - delay;
        const size_t r0 = (size_t) rp % size, r1 = (r0 + 1) % size;
        const double frac = rp - std::floor (rp);
        const double y = line[r0] * (1.0 - frac) + line[r1] * frac;
        // After the gate each trip loses a little more, which shortens the ring without cutting it
        // off.
        const double damping = t < gate ? loss : loss * 0.9985;
        // Averaging with the previous sample is a mild low-pass, so upper harmonics die first, as
        // on a real string.
        const double fb = 0.5 * (y + prev) * damping;
        prev = y;
        line[w % size] = fb;
        w = (w + 1) % size;
        v[i] = (float) (vel * y * softAttack (t, 0.0008));
    }
    fadeTail (v, 0.02);
    return v;
}

Mono leadNote (double note, double vel, double gate, double bright)
{
    const double hz = midiHz (note);
    Mono v ((size_t) samplesFor (gate + 0.4));
    Saw saw;
    Pulse sq;
    Svf f;
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / sr;
        // The filter closes quickly from the strike. At bright 1 and velocity 1 it starts at 5700
        // Hz and falls towards 700.
        f.tune (700.0 + bright * (1500.0 + 3500.0 * vel) * std::exp (-t / 0.09), 1.1);
        // The pulse is about 3.5 cents sharper than the saw, so the two beat slowly instead of
        // merging into one wave.
        f.run (0.6 * saw.next (hz) + 0.4 * sq.next (hz * 1.002, 0.32));
        const double amp = softAttack (t, 0.002) * (0.6 + 0.4 * std::exp (-t / 0.12)) * release (t, gate, 0.06);
        v[i] = (float) (vel * 0.5 * f.lp * amp);
    }
    fadeTail (v);
    return v;
}

//==============================================================================
// Musical material of each style.

struct Chord
{
    int root;               // semitones above the tonic
    std::vector<int> tones; // intervals above the chord root
};

// These must stay above the style table, which copies them while it is initialised; objects of one
// source file are constructed in the order of their definitions. A 14 is a ninth, which voicing
// folds into the same octave as the rest.
const std::vector<int> triad { 0, 4, 7 }, minorTriad { 0, 3, 7 }, maj7 { 0, 4, 7, 11 }, min7 { 0, 3, 7, 10 },
    dom7 { 0, 4, 7, 10 }, add9 { 0, 4, 7, 14 }, six { 0, 4, 7, 9 }, min9 { 0, 3, 7, 10, 14 };

// Rows of a drum or percussion pattern: 32 sixteenths (two bars), one character
// each: X x o g h velocity levels, r two hits in the step, t three, . rest.
struct DrumRows
{
    const char* kick;
    const char* snare;
    const char* clap;
    const char* hat;
    const char* open;
    const char* rimshot;
    const char* tomHi;
    const char* tomLo;
    const char* crash;
};

struct PercRows
{
    const char* shaker;
    const char* tamb;
    const char* congaHi; // m: muted tone
    const char* congaLo;
    const char* cowbell;
    const char* agogo; // x high bell, l low bell
    const char* block;
    const char* tamborim;
    const char* surdo;
    const char* snap;
};

// Tonal rows are one bar of 16 sixteenths. Bass: R/r root, O/o octave, 5 fifth,
// 3 third, 7 seventh, A approach to the next chord, - tie, . rest.
// Chords: X/x hit (loud/soft), - tie, . rest.
struct Style
{
    const char* id;
    int bpm;
    int tonic; // pitch class
    bool minor;
    double swing;
    // One chord per bar, starting over after the fourth.
    Chord chords[4];
    KitSound kit;
    // When set, the kick is tuned to the tonic and kit.kickLo is ignored.
    bool kick808;
    DrumRows drumsA, drumsB;
    PercRows perc;
    const char* bass;
    BassSound bassSound;
    const char* sub;
    const char* ep;
    const char* piano;
    const char* organ;
    const char* pluck;
    const char* arp;
};

// Filled by position, so each value depends on the order of fields in Style and the structs inside
// it. rowsValid checks the length of the rows but not their letters: an unknown letter in a drum
// or percussion row plays as a rest.
const Style styles[] = {
    { "funk",
      105,
      4,
      true,
      0.52,
      { { 0, min9 }, { 5, dom7 }, { 0, min7 }, { 5, dom7 } },
      { 150, 52, 0.030, 0.20, 1.4, 220, 0.08, 0.8, 0.035, 0.20, 16000, 0.10 },
      false,
      { "X.........X.x...X.x.......x..x..", "....X..g.g..X..g....X..g.g..X.gg", nullptr,
        "xgogxgogxgogxgoxxgogxgogxgogxgo.", "..............o...............o.", nullptr, nullptr, nullptr, nullptr },
      { "X..x......X..x..X.x...x..xX.....", "g...X..g.g.gX..gg...X..g.g.gX.gx", nullptr,
        "xgogxgogxgogxgo.xgogxgogxgogxgo.", "...............o...............o", nullptr, nullptr, nullptr, nullptr },
      { "XgogXgogXgogXgogXgogXgogXgogXgog", nullptr, "......x.x.....x.......x.x...x.x.",
        "x.......m..x....x.......m..x....", "x..x..x...x.x...x..x..x...x.x...", nullptr, nullptr, nullptr, nullptr,
        nullptr },
      "R.o.R.Oo.R5.O7A.",
      { 0, 260, 2600, 0.07, 1.8, 1.1 },
      nullptr,
      "..X-.X..X-.X..x.",
      nullptr,
      "..X...X-..X...X-",
      nullptr,
      "x.x.x.x.x.x.x.x." },

    { "funkcarioca",
      130,
      7,
      true,
      0.50,
      { { 0, minorTriad }, { 8, triad }, { 5, minorTriad }, { 7, dom7 } },
      { 140, 49, 0.040, 0.55, 2.2, 200, 0.07, 0.9, 0.030, 0.18, 18000, 0.08 },
      true,
      { "X..X..X...X..X..X..X..X...X..X..", "....X.......X.......X.......X..x", "....X.......X.......X.......X...",
        "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", nullptr, nullptr, nullptr, nullptr, nullptr },
      { "X..X..X...X..X.XX..X..X...X.X...", "....X.......X..g....X.......Xgxx", "....X.......X.......X.......X...",
        "xgxgxgxgxgxgxgxgxgxgxgxgxgxgxgxg", nullptr, "..x.....x.....x...x.....x.....x.", nullptr, nullptr, nullptr },
      { nullptr, nullptr, "....x.......x..x....x.......x.xx", "X..x..x...x..x..X..x..x...x..x..", nullptr, nullptr,
        "..x...x...x...x...x...x...x...x.", nullptr, nullptr, nullptr },
      "R--R--R---R--R--",
      { 1, 0, 0, 0, 2.4, 0.7 },
      nullptr,
      "X-.X-.X-..X-.X-.",
      nullptr,
      nullptr,
      "x..x..x...x..x..",
      nullptr },

    { "hiphop",
      90,
      2,
      true,
      0.57,
      { { 0, min9 }, { 8, maj7 }, { 5, min7 }, { 7, dom7 } },
      { 120, 48, 0.040, 0.30, 1.8, 180, 0.11, 1.0, 0.040, 0.20, 9000, 0.15 },
      false,
      { "X......x..X.....X.x.......X..x..", "....X.......X.......X.......X...", nullptr,
        "x.o.x.o.x.o.x.o.x.o.x.o.x.o.x.og", nullptr, nullptr, nullptr, nullptr, nullptr },
      { "X.....x...X..x..X.x.....x.X.....", "....X..g....X.......X..g....X..g", nullptr,
        "xgo.xgo.xgo.xgo.xgo.xgo.xgo.xgog", nullptr, nullptr, nullptr, nullptr, nullptr },
      { "x.o.x.o.x.o.x.o.x.o.x.o.x.o.x.o.", "....x.......x.......x.......x...", "..........x.......x.........x...",
        nullptr, nullptr, nullptr, "......x..........x....x.........", nullptr, nullptr, nullptr },
      "R-----.r..R---A-",
      { 0, 180, 900, 0.12, 1.6, 0.8 },
      nullptr,
      "X-------x-----..",
      "X-----x-..X---..",
      nullptr,
      nullptr,
      "x.x.x.x.x.x.x.x." },

    { "house",
      124,
      9,
      true,
      0.50,
      { { 0, min7 }, { 8, maj7 }, { 3, triad }, { 10, triad } },
      { 140, 48, 0.030, 0.24, 1.8, 200, 0.08, 0.8, 0.030, 0.15, 20000, 0.10 },
      false,
      { "X...X...X...X...X...X...X...X...", nullptr, "....X.......X.......X.......X...",
        "xg.gxg.gxg.gxg.gxg.gxg.gxg.gxg.g", "..x...x...x...x...x...x...x...x.", nullptr, nullptr, nullptr, nullptr },
      { "X...X...X...X...X...X...X...X..x", "....x.......x.......x.......x...", "....X.......X.......X.......X...",
        "xgxgxgxgxgxgxgxgxgxgxgxgxgxgxgxg", "..x...x...x...x...x...x...x...x.", "...x.....x.....x...x.....x..x...",
        nullptr, nullptr, nullptr },
      { "goXogoXogoXogoXogoXogoXogoXogoXo", "..x...x...x...x...x...x...x...x.", "...x..x....x..x....x..x....x.x..",
        "x.......x.......x.......x..x....", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
      "..R-..R-..R-..O-",
      { 0, 220, 1800, 0.06, 1.7, 1.0 },
      "..R-..R-..R-..R-",
      nullptr,
      "..X-..X-..X-X-..",
      "..X-..X-..X-..X-",
      "..x..x..x..x..x.",
      "xxxxxxxxxxxxxxxx" },

    { "lofi",
      80,
      5,
      false,
      0.60,
      { { 0, maj7 }, { 9, min7 }, { 2, min7 }, { 7, dom7 } },
      { 110, 50, 0.040, 0.24, 1.3, 170, 0.09, 0.7, 0.030, 0.15, 5500, 0.20 },
      false,
      { "X......x..X.....X.x.......x.....", "....X.......X.......X.......X...", nullptr,
        "x.o.x.o.x.o.x.o.x.o.x.o.x.o.x.o.", nullptr, nullptr, nullptr, nullptr, nullptr },
      { "X.x.......X..x..X......x..x.....", nullptr, nullptr, "xgo.xgo.xgo.xgogxgo.xgo.xgo.xgog", nullptr,
        "....X.......X.......X.......X...", nullptr, nullptr, nullptr },
      { "o.g.o.g.o.g.o.g.o.g.o.g.o.g.o.gg", "....o...........o.......o.......", "......o.......o.......o.....o...",
        nullptr, nullptr, nullptr, "..........x...........x.........", nullptr, nullptr, nullptr },
      "R-----.r5---3-A-",
      { 0, 160, 700, 0.10, 1.4, 0.7 },
      nullptr,
      "X-------x---.x--",
      "X-------..x-----",
      nullptr,
      "x...x..x..x...x.",
      nullptr },

    { "pop",
      100,
      0,
      false,
      0.50,
      { { 0, add9 }, { 9, min7 }, { 5, maj7 }, { 7, triad } },
      { 170, 50, 0.035, 0.22, 1.6, 190, 0.09, 0.9, 0.040, 0.22, 20000, 0.06 },
      false,
      { "X.....x.X.......X.....x.X..x....", "....X.......X.......X.......X...", nullptr,
        "x.o.x.ogx.o.x.o.x.o.x.o.x.ogx...", "..............................x.", nullptr, nullptr, nullptr, nullptr },
      { "X..x..x.X.......X..x..x.X.x..x..", "....X.......X.......X.......Xgxx", "....x.......x.......x.......x...",
        "xgogxgogxgogxgogxgogxgogxgog....", nullptr, nullptr, nullptr, nullptr, "X..............................." },
      { "ogXgogXgogXgogXgogXgogXgogXgoXXg", "....x.......x.......x.......x.gx", "..o...x..o....x...o...x..o..x.x.",
        "x.......m..x....x.......m..x....", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr },
      "R-.r..R-R-.5O-A-",
      { 0, 200, 1400, 0.09, 1.6, 0.9 },
      nullptr,
      "X-----X---X---x-",
      "X-x-X-x-X-x-X-x-",
      nullptr,
      "x..x..x.x..x..x.",
      "xxxxxxxxxxxxxxxx" },

    { "rock",
      120,
      4,
      false,
      0.50,
      { { 0, triad }, { 7, triad }, { 9, minorTriad }, { 5, triad } },
      { 140, 55, 0.030, 0.24, 1.5, 200, 0.13, 1.0, 0.050, 0.30, 18000, 0.25 },
      false,
      { "X.......X.X.....X.......X.X.....", "....X.......X.......X.......X...", nullptr,
        "x.o.x.o.x.o.x.o.x.o.x.o.x.o.x.o.", nullptr, nullptr, nullptr, nullptr, nullptr },
      { "X.......X.XX....X.......X.X...x.", "....X.......X.......X.......Xx..", nullptr,
        "x.o.x.o.x.o.x.o.x.o.x.o.x.o.....", nullptr, nullptr, "..............................x.",
        "...............................x", "X..............................." },
      { "ghghghghghghghghghghghghghghghgh", "x.o.X.o.x.o.X.o.x.o.X.o.x.o.X.o.", nullptr, nullptr,
        "x...x...x...x...x...x...x...x...", nullptr, nullptr, nullptr, nullptr, nullptr },
      "R-R-R-R-R-R-R-A-",
      { 0, 320, 2200, 0.08, 2.4, 0.9 },
      nullptr,
      nullptr,
      "X-x-X-x-X-x-X-x-",
      "X-------X-------",
      "x-x-x-x-x-x-x-x-",
      nullptr },

    { "samba",
      100,
      2,
      false,
      0.53,
      { { 0, six }, { 9, min7 }, { 4, min7 }, { 7, dom7 } },
      { 100, 50, 0.040, 0.28, 1.4, 240, 0.06, 0.8, 0.030, 0.15, 18000, 0.12 },
      false,
      { "x..xX..xx..xX..xx..xX..xx..xX..x", nullptr, nullptr, "ggoxggoxggoxggoxggoxggoxggoxggox", nullptr,
        "x..x..x...x..x..x..x..x.x..x....", nullptr, nullptr, nullptr },
      { "x..xX..xx..xX..xx..xX..xx..xX..x", "g.gXg.gXg.gXg.gXg.gXg.gXg.gXg.gX", nullptr, nullptr, nullptr, nullptr,
        nullptr, "....X.......X.......X.......X...", nullptr },
      { "ggoXggoXggoXggoXggoXggoXggoXggoX", nullptr, nullptr, nullptr, nullptr, "x.l..x.lx.l..x.lx.l..x.lx.l..x.l",
        nullptr, "X.x..x.x.x..X.x.X.x..x.x.x..X.x.", "....X.......X.......X.......X.m.", nullptr },
      "R..5R-..R..5R-A.",
      { 0, 200, 1000, 0.10, 1.5, 0.8 },
      nullptr,
      "X.x..x.xX.x..x..",
      "X..x..x.X.x..x..",
      nullptr,
      nullptr,
      "xxxxxxxxxxxxxxxx" },

    { "trap",
      140,
      5,
      true,
      0.50,
      { { 0, minorTriad }, { 8, triad }, { 5, minorTriad }, { 7, triad } },
      { 150, 43.65, 0.045, 0.90, 2.5, 210, 0.08, 0.9, 0.025, 0.15, 20000, 0.06 },
      true,
      { "X......x..X.....X.....x...x.....", "........X...............X.......", "........X...............X.......",
        "x.x.x.x.x.x.x.x.x.x.x.x.xrxrx.tt", nullptr, nullptr, nullptr, nullptr, nullptr },
      { "X..x......X..x..X.....x.x.....x.", "........X.......g.......X.......", "........X...............X.......",
        "xxxxxxrrxxxxtxxxxxxxrrrrxxxxtttt", nullptr, nullptr, nullptr, nullptr, nullptr },
      { "x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", nullptr, "......x.......x.x.....x.......x.", nullptr, nullptr, nullptr,
        "..x..x....x..x....x..x..x..x.x.x", nullptr, nullptr, "........x...............x......." },
      "R------r..R---A-",
      { 1, 0, 0, 0, 2.6, 0.7 },
      "R-----------R---",
      nullptr,
      "X-----------x---",
      nullptr,
      "x..x..x.x..x..x.",
      nullptr },
};

// Letters outside the list, including the rest, give 0, which playRow takes as no hit. The letters
// m and l carry a level here and also choose a different sound in some percussion rows.
double velocityOf (char c)
{
    switch (c)
    {
        case 'X':
            return 1.0;
        case 'x':
            return 0.8;
        case 'o':
            return 0.6;
        case 'g':
            return 0.4;
        case 'h':
            return 0.25;
        case 'm':
            return 0.55;
        case 'l':
            return 0.8;
        case 'r':
            return 0.6;
        case 't':
            return 0.55;
        default:
            return 0.0;
    }
}

// Small forward delays only, so the first hit stays exactly on sample 0.
long humanize (Rng& rng, const Track& t, double step, double maxSeconds)
{
    const long pos = t.stepPos (step);
    // The delay is at most maxSeconds, so 0.002 means up to 96 samples. At position 0 no random
    // number is drawn, so moving a hit onto or off the first step also shifts the draws after it.
    return pos == 0 ? 0 : pos + std::lround (rng.uniform() * maxSeconds * sr);
}

// choke: a hit ends where the next one of the row starts, as one drum-machine voice.
template <typename MakeHit>
void playRow (Track& t, Rng& rng, const char* row, double gain, double pan, MakeHit&& make, bool choke = false)
{
    if (row == nullptr)
        return;
    struct Hit
    {
        long at;
        double vel;
        char c;
    };
    std::vector<Hit> hits;
    // Rounding is needed because a loop is a whole number of samples and a step often is not: at
    // 105 bpm two bars are 219429 samples and a step is 6857.14, which must still count as 32.
    const int steps = (int) std::lround (t.frames / t.stepLen);
    for (int s = 0; s < steps; ++s)
    {
        const char c = row[s % 32];
        const double v = velocityOf (c);
        if (v <= 0.0)
            continue;
        const int count = c == 'r' ? 2 : c == 't' ? 3 : 1;
        for (int k = 0; k < count; ++k)
        {
            const double vel = std::clamp (
                v * (count > 1 ? 0.7 + 0.3 * k / (count - 1.0) : 1.0) * (0.9 + 0.2 * rng.uniform()), 0.05, 1.0);
            // Rolls divide the step evenly: a t on step 5 hits at 5, 5.33 and 5.67.
            hits.push_back ({ humanize (rng, t, s + (double) k / count, 0.002), vel, c });
        }
    }
    for (size_t i = 0; i < hits.size(); ++i)
    {
        Mono v = make (hits[i].c, hits[i].vel);
        if (choke && hits.size() > 1)
        {
            // The last hit is followed by the first one of the next time round, so its end is
            // measured one loop later.
            const long next = i + 1 < hits.size() ? hits[i + 1].at : hits[0].at + t.frames;
            const long room = std::max (1L, next - hits[i].at);
            if ((long) v.size() > room)
            {
                v.resize ((size_t) room);
                // A cut voice stops in mid-swing, so a 6 ms fade avoids a click.
                fadeTail (v, 0.006);
            }
        }
        t.addMono (v, hits[i].at, gain, pan);
    }
}

// The note of that pitch class in the octave centre - 6 .. centre + 5.
int pitchNear (int pitchClass, int centre)
{
    // The inner modulo is made positive first, since C++ keeps the sign of the dividend. For pitch
    // class 0 around 64 the range starts at 58, the offset becomes 2 and the note is 60.
    return centre - 6 + ((pitchClass - (centre - 6)) % 12 + 12) % 12;
}

// Places each chord tone in the one octave around centre, whatever inversion results, so chords
// follow each other with small movements. A minor seventh around 64 becomes 60, 64, 67, 69.
// Sorting lets callers treat the last note as the melody, and duplicates are dropped.
std::vector<int> voicing (const Style& st, const Chord& ch, int centre)
{
    std::vector<int> notes;
    for (int iv : ch.tones)
        notes.push_back (pitchNear ((st.tonic + ch.root + iv) % 12, centre));
    std::sort (notes.begin(), notes.end());
    notes.erase (std::unique (notes.begin(), notes.end()), notes.end());
    return notes;
}

bool inScale (const Style& st, int pitchClass)
{
    static const int major[7] = { 0, 2, 4, 5, 7, 9, 11 }, minor[7] = { 0, 2, 3, 5, 7, 8, 10 };
    // Distance above the tonic, brought into 0..11, so one table per mode serves each key.
    const int rel = ((pitchClass - st.tonic) % 12 + 12) % 12;
    for (int d : st.minor ? minor : major)
        if (d == rel)
            return true;
    return false;
}

struct Event
{
    // Start in samples from the beginning of the loop. It may lie past the end after a delay or
    // strum, as Track wraps it.
    long at;
    int note;
    double vel, gate; // gate in seconds
};

// Walks a one-bar rhythm row over every bar; onHit gets the step, its length in
// steps (with ties) and the character.
template <typename OnHit>
void walkBars (const Track& t, const char* row, OnHit&& onHit)
{
    const int bars = (int) std::lround (t.frames / t.stepLen / 16.0);
    for (int bar = 0; bar < bars; ++bar)
        for (int s = 0; s < 16; ++s)
        {
            const char c = row[s];
            // A tie that follows a rest has no note to lengthen and is passed over like a rest.
            if (c == '.' || c == '-')
                continue;
            int len = 1;
            // Ties stop at the bar line, so a note lasts 16 steps at most. In "X-.X" the first hit
            // has length 2.
            while (s + len < 16 && row[s + len] == '-')
                ++len;
            onHit (bar, s, len, c);
        }
}

// Turns the letters of a bass row into notes over the chord of each bar. The result is in time
// order and still has to be rendered by the caller.
std::vector<Event> bassLine (const Style& st, const Track& t, Rng& rng, const char* row, int centre)
{
    std::vector<Event> out;
    walkBars (t, row,
              [&] (int bar, int s, int len, char c)
              {
                  const Chord& ch = st.chords[bar % 4];
                  // The bar after the last one counts as the first, so an approach note at the end
                  // leads back into the loop's start.
                  const Chord& next = st.chords[(bar + 1) % 4];
                  const int root = pitchNear ((st.tonic + ch.root) % 12, centre);
                  int note = root;
                  switch (c)
                  {
                      case 'O':
                      case 'o':
                          note = root + 12;
                          break;
                      case '5':
                          note = root + 7;
                          break;
                      case '3':
                          note = root + ch.tones[1];
                          break;
                      case '7':
                          // A chord of three tones has no seventh of its own, so a minor seventh
                          // is used.
                          note = root + (ch.tones.size() > 3 ? ch.tones[3] : 10);
                          break;
                      case 'A':
                      {
                          const int target = pitchNear ((st.tonic + next.root) % 12, centre);
                          // The approach starts a semitone below the next root and moves to a
                          // whole tone below if that is outside the scale. In E minor going to A
                          // (33), 32 is G sharp and not in the scale, so 31 is played.
                          int a = target - 1;
                          if (! inScale (st, ((a % 12) + 12) % 12))
                              a = target - 2;
                          // A note equal to the current root would not move at all, so the root is
                          // then approached from above. In C major from F (41) to G (43), 42 is
                          // out of the scale and 41 is the root, which leaves 45.
                          if ((((a - root) % 12) + 12) % 12 == 0)
                              a = target + 2;
                          note = a;
                          break;
                      }
                      default:
                          break;
                  }
                  // Lower-case letters play softer; digits are not lower case and count as loud.
                  const double vel = (std::islower ((unsigned char) c) ? 0.62 : 0.88) + 0.1 * rng.bipolar();
                  // Tied notes are held for nearly their full length and single ones for 80%,
                  // which leaves a gap before the next step. At 100 bpm a single step sounds for
                  // 0.12 s.
                  const double gate = len * t.stepLen / sr * (len > 1 ? 0.96 : 0.8);
                  out.push_back ({ humanize (rng, t, bar * 16 + s, 0.004), note, std::clamp (vel, 0.3, 1.0), gate });
              });
    return out;
}

// Returns one group of events per hit of the row, lowest note first. leftHand adds a bass note
// below the chord, and strum is the delay in seconds from each note to the next one up.
std::vector<std::vector<Event>> chordHits (const Style& st, const Track& t, Rng& rng, const char* row, int centre,
                                           bool leftHand, double strum)
{
    std::vector<std::vector<Event>> out;
    walkBars (t, row,
              [&] (int bar, int s, int len, char c)
              {
                  const Chord& ch = st.chords[bar % 4];
                  std::vector<int> notes = voicing (st, ch, centre);
                  if (leftHand)
                  {
                      // The left hand has the root, so a four-note chord leaves it out of the right hand.
                      const int rootClass = (st.tonic + ch.root) % 12;
                      if (ch.tones.size() > 3)
                          notes.erase (
                              std::remove_if (notes.begin(), notes.end(), [&] (int n) { return n % 12 == rootClass; }),
                              notes.end());
                      // The range around centre - 15 ends below the range of the voicing, so
                      // putting the root in front keeps the notes in rising order. The tests for
                      // the first and last note below depend on that.
                      notes.insert (notes.begin(), pitchNear (rootClass, centre - 15));
                  }
                  const double base = (c == 'X' ? 0.82 : 0.6) + 0.06 * rng.bipolar();
                  const double gate = len * t.stepLen / sr * 0.95;
                  const long at = humanize (rng, t, bar * 16 + s, 0.006);
                  std::vector<Event> hit;
                  for (size_t k = 0; k < notes.size(); ++k)
                  {
                      const double top = k + 1 == notes.size() ? 0.06 : 0.0; // the melody note sings a little
                      const double low = leftHand && k == 0 ? -0.12 : 0.0;
                      // Each note starts k strums after the first: at 0.007 s the third note comes
                      // 672 samples late. The first gets no offset, so a chord on the downbeat
                      // still starts on sample 0.
                      const long offset = at == 0 && k == 0 ? 0 : std::lround ((double) k * strum * sr);
                      hit.push_back ({ at + offset, notes[k],
                                       std::clamp (base + top + low + 0.04 * rng.bipolar(), 0.2, 1.0), gate });
                  }
                  out.push_back (hit);
              });
    return out;
}

//==============================================================================
// One renderer per library part.

void renderDrums (const Style& st, bool variantB, Track& t, Rng& rng)
{
    const DrumRows& d = variantB ? st.drumsB : st.drumsA;
    const KitSound& k = st.kit;
    // The tonic is placed between notes 24 and 35. In F that is note 29, about 43.65 Hz, so the
    // long kick is in key with the bass.
    const double kickLow = st.kick808 ? midiHz (pitchNear (st.tonic, 30)) : k.kickLo;
    // The rows share one generator, so adding, removing or reordering them changes the random
    // details of the rows that follow. The kick is the row that is choked: its long low tails
    // would otherwise pile up.
    playRow (
        t, rng, d.kick, 1.0, 0.0, [&] (char, double v) { return kick (rng, k, v, kickLow); }, true);
    playRow (t, rng, d.snare, 0.75, 0.04, [&] (char, double v) { return snare (rng, k, v); });
    playRow (t, rng, d.clap, 0.5, -0.04, [&] (char, double v) { return clap (rng, v); });
    playRow (t, rng, d.hat, 0.4, 0.25,
             [&] (char, double v) { return hat (rng, v, k.hatDecay * (0.85 + 0.3 * rng.uniform())); });
    playRow (t, rng, d.open, 0.28, 0.3, [&] (char, double v) { return hat (rng, v, k.openDecay); });
    playRow (t, rng, d.rimshot, 0.35, -0.15, [&] (char, double v) { return rim (rng, v); });
    playRow (t, rng, d.tomHi, 0.55, -0.3,
             [&] (char, double v) { return skin (rng, v, 180.0, 0.22, 0.4, 0.3, 1500.0); });
    playRow (t, rng, d.tomLo, 0.6, 0.3, [&] (char, double v) { return skin (rng, v, 110.0, 0.3, 0.4, 0.3, 1200.0); });
    playRow (t, rng, d.crash, 0.22, -0.35, [&] (char, double v) { return cymbal (rng, v); });
    addReverb (t, k.room, 0.15, 0.6);
    // Styles set to 19 kHz or more skip the filter. It comes after the reverb so that the room is
    // dulled together with the drums.
    if (k.busLowpass < 19000.0)
        lowpassBus (t, k.busLowpass);
    master (t, 1.5);
}

void renderPerc (const Style& st, Track& t, Rng& rng)
{
    const PercRows& p = st.perc;
    playRow (t, rng, p.shaker, 0.3, -0.35, [&] (char, double v) { return shaker (rng, v); });
    playRow (t, rng, p.tamb, 0.35, 0.35, [&] (char, double v) { return tambourine (rng, v); });
    playRow (t, rng, p.congaHi, 0.6, 0.25,
             [&] (char c, double v) {
                 // A muted stroke uses the same pitch with a much shorter decay and more slap.
                 return c == 'm' ? skin (rng, v, 330.0, 0.035, 0.2, 0.5, 2000.0)
                                 : skin (rng, v, 330.0, 0.12, 0.18, 0.35, 1800.0);
             });
    playRow (t, rng, p.congaLo, 0.65, -0.2,
             [&] (char c, double v) {
                 return c == 'm' ? skin (rng, v, 215.0, 0.04, 0.2, 0.5, 1800.0)
                                 : skin (rng, v, 215.0, 0.15, 0.18, 0.3, 1500.0);
             });
    playRow (t, rng, p.cowbell, 0.3, 0.1, [&] (char, double v) { return cowbell (v, 560.0); });
    playRow (t, rng, p.agogo, 0.35, -0.1, [&] (char c, double v) { return bell (v, c == 'l' ? 660.0 : 880.0); });
    playRow (t, rng, p.block, 0.35, 0.2, [&] (char, double v) { return woodblock (v, 1900.0); });
    playRow (t, rng, p.tamborim, 0.4, 0.15,
             [&] (char, double v) { return skin (rng, v, 760.0, 0.045, 0.1, 0.6, 3000.0); });
    playRow (t, rng, p.surdo, 0.8, 0.0,
             [&] (char c, double v) {
                 return c == 'm' ? skin (rng, v, 62.0, 0.08, 0.3, 0.2, 600.0)
                                 : skin (rng, v, 62.0, 0.5, 0.3, 0.25, 700.0);
             });
    playRow (t, rng, p.snap, 0.4, -0.05, [&] (char, double v) { return snap (rng, v); });
    // The percussion always gets some room, from 0.06 upwards, plus half of what the style gives
    // its drums.
    addReverb (t, 0.06 + st.kit.room * 0.5, 0.15, 0.6);
    if (st.kit.busLowpass < 19000.0)
        lowpassBus (t, st.kit.busLowpass * 1.4);
    master (t, 1.4);
}

void renderBass (const Style& st, bool sub, Track& t, Rng& rng)
{
    const char* row = sub ? st.sub : st.bass;
    BassSound s = st.bassSound;
    // The centre sets the range of the root: 39 gives notes 33 to 44, and 34 gives 28 to 39 for
    // the deeper sounds.
    int centre = s.kind == 1 ? 34 : 39;
    if (sub)
    {
        // The sub part replaces the style's own bass sound with the plain sine kind; the zeros are
        // filter values which that kind does not read.
        s = { 2, 0, 0, 0, 1.3, 0.7 };
        centre = 34;
    }
    for (const Event& e : bassLine (st, t, rng, row, centre))
        t.addMono (bassNote (rng, s, midiHz (e.note), e.vel, e.gate), e.at, 1.0, 0.0);
    master (t, 1.3);
}

void renderKeys (const Style& st, const std::string& kind, Track& t, Rng& rng)
{
    if (kind == "keys_ep")
    {
        for (const auto& hit : chordHits (st, t, rng, st.ep, 64, true, 0.007))
            for (const Event& e : hit)
                t.addStereo (epianoNote (rng, e.note, e.vel, e.gate), e.at, 0.5);
        // Opposite phases on the two sides make the sound swing between left and right. The reverb
        // comes after it, so the wobble is smoothed in the room.
        tremolo (t, 4.2, 0.22, pi);
        addReverb (t, 0.3, 0.55, 0.35);
    }
    else if (kind == "keys_piano")
    {
        for (const auto& hit : chordHits (st, t, rng, st.piano, 64, true, 0.004))
            for (const Event& e : hit)
                t.addStereo (pianoNote (rng, e.note, e.vel, e.gate), e.at, 0.5);
        addReverb (t, 0.3, 0.6, 0.3);
    }
    else
    {
        // This final branch handles the organ, the one remaining keys part that render lets
        // through. Two styles get the percussive attack.
        const bool percussive = std::string (st.id) == "rock" || std::string (st.id) == "funk";
        for (const auto& hit : chordHits (st, t, rng, st.organ, 62, false, 0.0))
            for (const Event& e : hit)
                t.addMono (organNote (rng, e.note, e.vel, e.gate, percussive), e.at, 0.5, 0.0);
        tremolo (t, 6.4, 0.25, pi * 0.5); // rotating-speaker shimmer
        addReverb (t, 0.2, 0.45, 0.4);
    }
    master (t, 1.3);
}

void renderPad (const Style& st, Track& t, Rng& rng)
{
    const double bright = st.kit.busLowpass < 10000.0 ? 0.5 : 1.0;
    // A fixed row of one hit tied over the bar gives a chord per bar, which is why each style has
    // a pad without a row in the table. The drawn velocities are not used; all notes play at 0.8.
    for (const auto& hit : chordHits (st, t, rng, "X---------------", 60, false, 0.0))
        for (const Event& e : hit)
            t.addStereo (padNote (rng, e.note, 0.8, e.gate, bright), e.at, 0.5);
    addReverb (t, 0.45, 0.8, 0.3);
    master (t, 1.2);
}

void renderPluck (const Style& st, Track& t, Rng& rng)
{
    static const int order[8] = { 0, 2, 1, 3, 2, 1, 3, 0 };
    const double bright = st.kit.busLowpass < 10000.0 ? 0.5 : 1.0;
    // Counts notes over the whole loop and is not reset at the bar, so the picking order runs on
    // across chord changes.
    int n = 0;
    walkBars (t, st.pluck,
              [&] (int bar, int s, int len, char c)
              {
                  const std::vector<int> tones = voicing (st, st.chords[bar % 4], 72);
                  // Indices beyond the chord wrap round: for a triad, 3 becomes 0 and the root is
                  // picked again.
                  const int note = tones[(size_t) order[n++ % 8] % tones.size()];
                  const double vel =
                      std::clamp ((c == 'x' ? 0.75 : 0.9) + (s % 4 == 0 ? 0.1 : 0.0) + 0.08 * rng.bipolar(), 0.3, 1.0);
                  // A pluck is held for 1.8 times its length, so neighbouring notes overlap like
                  // strings left ringing.
                  const double gate = len * t.stepLen / sr * 1.8;
                  t.addMono (pluckNote (rng, note, vel, gate, bright), humanize (rng, t, bar * 16 + s, 0.003), 0.6,
                             (n % 2 == 0 ? 0.25 : -0.25));
              });
    addPingPong (t, 3.0, 0.3, 0.35);
    addReverb (t, 0.25, 0.6, 0.35);
    master (t, 1.3);
}

void renderArp (const Style& st, Track& t, Rng& rng)
{
    int n = 0;
    walkBars (t, st.arp,
              [&] (int bar, int s, int, char)
              {
                  std::vector<int> tones = voicing (st, st.chords[bar % 4], 66);
                  const size_t base = tones.size();
                  for (size_t k = 0; k < base; ++k)
                      tones.push_back (tones[k] + 12);
                  const int note = tones[(size_t) (n++ % (int) tones.size())];
                  // Accents follow the metre: beats are strongest, then the eighths between them,
                  // then the remaining sixteenths.
                  const double vel = std::clamp ((s % 4 == 0       ? 0.95
                                                      : s % 2 == 0 ? 0.75
                                                                   : 0.6)
                                                     + 0.06 * rng.bipolar(),
                                                 0.3, 1.0);
                  t.addMono (leadNote (note, vel, t.stepLen / sr * 0.55, 1.0), humanize (rng, t, bar * 16 + s, 0.002),
                             0.6, 0.0);
              });
    addPingPong (t, 3.0, 0.35, 0.4);
    addReverb (t, 0.2, 0.6, 0.35);
    master (t, 1.3);
}

// Points into the static table, so the result stays valid for the whole run and nobody frees it.
// Null means the id is unknown.
const Style* findStyle (const std::string& id)
{
    for (const Style& s : styles)
        if (id == s.id)
            return &s;
    return nullptr;
}

// Builds one loop from its id, or returns null with the reason in error. The id must be the style
// id, an underscore and the part, so "pop_drums_A" gives the part "drums_A". frames should be a
// whole number of bars at the style's tempo, or the pattern and the loop point drift apart.
std::unique_ptr<Track> render (const std::string& loopId, const std::string& styleId, int frames, std::string& error)
{
    const Style* st = findStyle (styleId);
    if (st == nullptr || loopId.compare (0, styleId.size() + 1, styleId + "_") != 0)
    {
        error = "unknown style of " + loopId;
        return nullptr;
    }
    const std::string part = loopId.substr (styleId.size() + 1);
    // Parts with an optional row are accepted only when the row exists, since walkBars reads it
    // without a null test.
    const bool hasRow = (part == "sub" && st->sub) || (part == "keys_ep" && st->ep)
        || (part == "keys_piano" && st->piano) || (part == "keys_organ" && st->organ) || (part == "pluck" && st->pluck)
        || (part == "arp" && st->arp) || part == "drums_A" || part == "drums_B" || part == "perc" || part == "bass"
        || part == "pad";
    if (! hasRow)
    {
        error = "no material for " + loopId;
        return nullptr;
    }

    auto t = std::make_unique<Track> (frames, st->bpm, st->swing);
    // The seed comes from the full id, so variants A and B of a style differ, and adding loops
    // leaves existing ones alone.
    Rng rng (hashId (loopId));
    if (part == "drums_A" || part == "drums_B")
        renderDrums (*st, part == "drums_B", *t, rng);
    else if (part == "perc")
        renderPerc (*st, *t, rng);
    else if (part == "bass" || part == "sub")
        renderBass (*st, part == "sub", *t, rng);
    else if (part.compare (0, 5, "keys_") == 0)
        renderKeys (*st, part, *t, rng);
    else if (part == "pad")
        renderPad (*st, *t, rng);
    else if (part == "pluck")
        renderPluck (*st, *t, rng);
    else
        renderArp (*st, *t, rng);
    return t;
}

// The pattern tables are hand-written; a row of the wrong length would read past its end.
bool rowsValid()
{
    // The check goes on after a bad row, so one run reports each wrong row.
    bool ok = true;
    auto check = [&] (const Style& st, const char* row, size_t len)
    {
        if (row != nullptr && std::strlen (row) != len)
        {
            std::fprintf (stderr, "%s: row \"%s\" is not %zu steps\n", st.id, row, len);
            ok = false;
        }
    };
    for (const Style& st : styles)
    {
        for (const DrumRows* d : { &st.drumsA, &st.drumsB })
            for (const char* row :
                 { d->kick, d->snare, d->clap, d->hat, d->open, d->rimshot, d->tomHi, d->tomLo, d->crash })
                check (st, row, 32);
        const PercRows& p = st.perc;
        for (const char* row :
             { p.shaker, p.tamb, p.congaHi, p.congaLo, p.cowbell, p.agogo, p.block, p.tamborim, p.surdo, p.snap })
            check (st, row, 32);
        for (const char* row : { st.bass, st.sub, st.ep, st.piano, st.organ, st.pluck, st.arp })
            check (st, row, 16);
    }
    return ok;
}

//==============================================================================

bool writeFlac (const std::string& path, const Track& t, std::string& error)
{
    FLAC__StreamEncoder* enc = FLAC__stream_encoder_new();
    if (enc == nullptr)
    {
        error = "cannot create the FLAC encoder";
        return false;
    }
    // Verify makes the encoder decode its own output and compare it with the input, so a bad
    // encode shows up as an error here.
    bool ok = FLAC__stream_encoder_set_verify (enc, true) && FLAC__stream_encoder_set_compression_level (enc, 8)
        && FLAC__stream_encoder_set_channels (enc, 2) && FLAC__stream_encoder_set_bits_per_sample (enc, 24)
        && FLAC__stream_encoder_set_sample_rate (enc, 48000) && FLAC__stream_encoder_set_blocksize (enc, 4096)
        && FLAC__stream_encoder_set_total_samples_estimate (enc, (FLAC__uint64) t.frames);
    if (ok
        && FLAC__stream_encoder_init_file (enc, path.c_str(), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        ok = false;

    if (ok)
    {
        constexpr int chunk = 4096;
        std::vector<FLAC__int32> inter ((size_t) chunk * 2);
        auto to24 = [] (float x)
        { return (FLAC__int32) std::clamp (std::lround ((double) x * 8388607.0), -8388608L, 8388607L); };
        for (int pos = 0; ok && pos < t.frames; pos += chunk)
        {
            // The last block is shorter when the length is not a multiple of 4096.
            const int n = std::min (chunk, t.frames - pos);
            for (int i = 0; i < n; ++i)
            {
                inter[(size_t) i * 2] = to24 (t.l[(size_t) (pos + i)]);
                inter[(size_t) i * 2 + 1] = to24 (t.r[(size_t) (pos + i)]);
            }
            ok = FLAC__stream_encoder_process_interleaved (enc, inter.data(), (unsigned) n);
        }
        // finish stands first in the condition so that it runs even after a failed block; ok then
        // keeps the earlier failure.
        ok = FLAC__stream_encoder_finish (enc) && ok;
    }
    if (! ok)
        error = std::string ("FLAC encoding failed: ")
            + FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state (enc)];
    FLAC__stream_encoder_delete (enc);
    return ok;
}

struct IndexEntry
{
    // key may be empty for loops without a pitch; main then skips the key comparison. samples is
    // the length per channel.
    std::string id, file, style, key;
    int bpm = 0, bars = 0;
    long samples = 0;
};

// Reads the index that tools/make_library_index.cpp writes: one key per line.
std::vector<IndexEntry> readIndex (const std::string& text)
{
    std::vector<IndexEntry> out;
    std::istringstream in (text);
    std::string line;
    IndexEntry cur;
    // Lines before the "loops" key are skipped, so header fields with the same names cannot leak
    // into the first entry.
    bool inLoops = false;
    auto value = [] (const std::string& l)
    {
        // The first colon is the one after the key, so a value may itself contain colons. The text
        // |"id": "pop_bass",| loses its blanks, then the comma, then the quotes, and pop_bass
        // remains.
        const size_t colon = l.find (':');
        std::string v = l.substr (colon + 1);
        v.erase (0, v.find_first_not_of (" \t"));
        while (! v.empty() && (v.back() == ',' || v.back() == '\r' || v.back() == ' '))
            v.pop_back();
        if (v.size() >= 2 && v.front() == '"')
            v = v.substr (1, v.size() - 2);
        return v;
    };
    auto keyIs = [] (const std::string& l, const char* k)
    { return l.find (std::string ("\"") + k + "\":") != std::string::npos; };
    while (std::getline (in, line))
    {
        if (keyIs (line, "loops"))
            inLoops = true;
        else if (! inLoops)
            continue;
        else if (keyIs (line, "id"))
            cur.id = value (line);
        else if (keyIs (line, "file"))
            cur.file = value (line);
        else if (keyIs (line, "style"))
            cur.style = value (line);
        else if (keyIs (line, "key"))
            cur.key = value (line);
        else if (keyIs (line, "bpm"))
            cur.bpm = std::stoi (value (line));
        else if (keyIs (line, "bars"))
            cur.bars = std::stoi (value (line));
        else if (keyIs (line, "samples"))
            cur.samples = std::stol (value (line));
        else if (line.find ('}') != std::string::npos && ! cur.id.empty())
        {
            out.push_back (cur);
            // Starting from a fresh entry keeps a field missing in the next loop from inheriting
            // this one's value.
            cur = IndexEntry();
        }
    }
    return out;
}

std::string keyName (const Style& st)
{
    // The spelling has to match the index exactly, with flats for Eb, Ab and Bb and sharps for the
    // other two. Tonic 4 in minor gives "Em".
    static const char* names[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    return std::string (names[st.tonic]) + (st.minor ? "m" : "");
}

// Renders and writes one loop and reports either failure under the loop's id. The target directory
// must exist already.
bool makeOne (const std::string& id, const std::string& style, int frames, const std::string& path)
{
    std::string error;
    const auto t = render (id, style, frames, error);
    if (t == nullptr || ! writeFlac (path, *t, error))
    {
        std::fprintf (stderr, "%s: %s\n", id.c_str(), error.c_str());
        return false;
    }
    std::printf ("%s (%d frames)\n", path.c_str(), frames);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Done before any rendering, because the renderers index the rows by step without looking at
    // their length.
    if (! rowsValid())
        return 1;

    if (argc == 1)
    {
        const char* ids[4] = { "pop_drums_A", "pop_perc", "pop_bass", "pop_keys_ep" };
        // At 100 bpm a bar is 115200 samples, so the drums and percussion are two bars, the length
        // of their rows, and the bass and keys four, one round of the chords.
        const int frames[4] = { 230400, 230400, 460800, 460800 };
        for (int i = 0; i < 4; ++i)
            if (! makeOne (ids[i], "pop", frames[i], std::string ("resources/") + ids[i] + ".flac"))
                return 1;
        return 0;
    }

    if (argc != 3 || std::string (argv[1]) != "--library")
    {
        std::fprintf (stderr, "usage: %s [--library DIR]\n", argv[0]);
        return 2;
    }

    const std::string indexPath = "resources/library-index.json";
    std::ifstream in (indexPath, std::ios::binary);
    if (! in)
    {
        std::fprintf (stderr, "cannot read %s (run from the repository root)\n", indexPath.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<IndexEntry> entries = readIndex (text.str());
    if (entries.empty())
    {
        std::fprintf (stderr, "%s lists no loops\n", indexPath.c_str());
        return 1;
    }

    const std::filesystem::path dir (argv[2]);
    for (const IndexEntry& e : entries)
    {
        const Style* st = findStyle (e.style);
        // The length is worked out again from bars and tempo: four bars at 100 bpm are 9.6 s, or
        // 460800 samples. Rounding matters at tempos such as 105, where two bars give 219428.57
        // and the index must say 219429.
        const long expected = std::lround (e.bars * 4.0 * 60.0 / e.bpm * sr);
        // The tables here and the index describe the same loops, so any disagreement stops the run
        // before a file with the wrong tempo, key or length is written.
        if (st == nullptr || st->bpm != e.bpm || e.samples != expected || (! e.key.empty() && e.key != keyName (*st)))
        {
            std::fprintf (stderr, "%s: index entry disagrees with the synthesis (style, bpm, key or samples)\n",
                          e.id.c_str());
            return 1;
        }
        const std::filesystem::path target = dir / e.file;
        std::error_code ec;
        // The error code is not tested here; if the directory is missing, opening the file in
        // makeOne fails and ends the run.
        std::filesystem::create_directories (target.parent_path(), ec);
        if (! makeOne (e.id, e.style, (int) e.samples, target.string()))
            return 1;
    }
    std::error_code ec;
    // The index is copied last, after each loop was written, so a run that stops early does not
    // put a new index beside an incomplete set.
    std::filesystem::copy_file (indexPath, dir / "index.json", std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
    {
        std::fprintf (stderr, "cannot write %s: %s\n", (dir / "index.json").string().c_str(), ec.message().c_str());
        return 1;
    }
    std::printf ("%zu loops and index.json in %s\n", entries.size(), dir.string().c_str());
    return 0;
}
