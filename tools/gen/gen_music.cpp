// dovra3.it: the soundtrack, an Impulse Tracker module composed here, every sample synthesised.
// Disco house in A minor at 117 BPM, so that a bar (2.05 s) is just longer than the two seconds a
// camera cut waits for: intro (kick, hats, shaker), build (bass), main part (chords, clap), a break
// without the kick (pad, a clap roll and a riser), a second main part with the lead, an outro of
// kick, hats and bass, then a jump back to the start (the module loops without a gap).
// The mix is bright, loud and wide: hats, shaker, claps and leads carry energy between 1.8 and 8 kHz
// (the bands the show's floor and dancers listen to), chords, pads and echoes are spread across the
// stereo field, and the pad and chords duck under each kick. The score is played here into one
// pre-mixed, compressed and limited stereo loop per pattern (see Pre-mixing), which the module plays
// in the song's order: about -12 dB RMS with no clipping, which a sum of a dozen tracker channels
// cannot reach. The song message names the orders of each part ("main 4-7"), for people and tests.
// Usage: gen_music OUTFILE
#include "gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr int kChannels = 13;
constexpr int kBpm = 117;      // IT tempo at speed 6: 117 beats a minute, four rows a beat
constexpr int kSpeed = 6;
constexpr int kMixVolume = 97;    // the mixer's level for the pre-mixed loops: unity gain
constexpr double kDrive = 15.0;   // pre-mix level into the compressor and limiter
constexpr double kCeiling = 0.89; // the limiter's ceiling (full scale 1)
constexpr double kBreakLevel = 0.10;  // the break's drive against the rest
constexpr double kWidth = 1.6;        // stereo width of the pre-mix (1: as panned)
constexpr int kRows = 64;       // four bars of sixteenth notes
constexpr double kMiddleC = 261.6255653;

// ---- Synthesis -----------------------------------------------------------------------------------

// RBJ biquad: low-pass, high-pass or band-pass at a given cutoff and Q; cutoff may change per sample.
class TBiquad {
public:
    enum Kind { LowPass, HighPass, BandPass };
    TBiquad(Kind k, double q) : kind(k), q(q) {}
    double Run(double x, double cutoff)
    {
        double w = 2 * kPi * std::clamp(cutoff, 10.0, kRate * 0.45) / kRate;
        double cw = std::cos(w), alpha = std::sin(w) / (2 * q);
        double b0, b1, b2;
        switch (kind) {
            case LowPass: b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = b0; break;
            case HighPass: b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = b0; break;
            default: b0 = alpha; b1 = 0; b2 = -alpha; break;
        }
        double a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
        double y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
private:
    Kind kind;
    double q;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Band-limited sawtooth (polyBLEP) with its own phase.
class TSaw {
public:
    explicit TSaw(double phase = 0) : phase(phase) {}
    double Run(double freq)
    {
        double dt = freq / kRate;
        double v = 2 * phase - 1;
        if (phase < dt) { double t = phase / dt; v -= t + t - t * t - 1; }
        else if (phase > 1 - dt) { double t = (phase - 1) / dt; v -= t * t + t + t + 1; }
        phase += dt;
        if (phase >= 1) phase -= 1;
        return v;
    }
private:
    double phase;
};

struct TSample {
    const char* name;
    std::vector<float> data;
    int c5speed = kRate;       // playback rate at note C-5 (middle C)
    int volume = 64;           // default volume
    int global = 64;           // sample global volume
};

// Scales a sound to a peak of 0.9 so the 16-bit data uses its range; loudness is set by the volumes.
void Normalise(std::vector<float>& v)
{
    float peak = 1e-9f;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    for (float& x : v) x = x * 0.9f / peak;
    // A few samples of fade-out so no sound ends on a step.
    for (std::size_t i = 0; i < 64 && i < v.size(); i++) v[v.size() - 1 - i] *= float(i) / 64;
}

int C5SpeedFor(double f0, int rate = kRate) { return int(std::lround(rate * kMiddleC / f0)); }

TSample Kick()
{
    gen::TRandom rnd(101);
    TSample s{"Kick", {}, kRate, 64, 64};
    int n = int(0.42 * kRate);
    double phase = 0;
    TBiquad click(TBiquad::HighPass, 0.7);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double f = 48 + 140 * std::exp(-t / 0.035);
        phase += 2 * kPi * f / kRate;
        double body = std::sin(phase) * std::exp(-t / 0.2) * std::min(1.0, t / 0.001);
        double c = click.Run(rnd.Range(-1, 1), 2500) * std::exp(-t / 0.003) * 0.7;
        // Driven hard: a squarer body is louder for the same peak.
        s.data.push_back(float(std::tanh(2.6 * (body + c))));
    }
    Normalise(s.data);
    return s;
}

// Noise for the percussion, driven into saturation: scaled to unit RMS and through tanh, so that a
// hit has little more peak than body and the loud mix keeps its headroom.
std::vector<double> Saturate(std::vector<double> x, double drive)
{
    double sum = 0;
    for (double v : x) sum += v * v;
    double rms = std::sqrt(sum / double(std::max<std::size_t>(x.size(), 1))) + 1e-12;
    for (double& v : x) v = std::tanh(drive * v / rms);
    return x;
}

// Clap: four noise bursts and a tail, band-passed round 2 kHz with a bright top.
TSample Clap()
{
    gen::TRandom rnd(202);
    TSample s{"Clap", {}, kRate, 64, 64};
    int n = int(0.3 * kRate);
    TBiquad bp(TBiquad::BandPass, 0.8), hp(TBiquad::HighPass, 0.7), top(TBiquad::HighPass, 0.7);
    std::vector<double> noise;
    for (int i = 0; i < n; i++) {
        double x = rnd.Range(-1, 1);
        noise.push_back(hp.Run(bp.Run(x, 2400), 1400) + 0.2 * top.Run(x, 4500));
    }
    noise = Saturate(noise, 1.2);
    const double bursts[4] = {0, 0.009, 0.019, 0.030};
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double env = 0;
        for (double b : bursts)
            if (t >= b) env = std::max(env, 0.7 + 0.3 * std::exp(-(t - b) / 0.006));
        if (t >= 0.030) env = std::exp(-(t - 0.030) / 0.11);
        s.data.push_back(float(noise[std::size_t(i)] * env));
    }
    Normalise(s.data);
    return s;
}

// Hats: noise and a cluster of detuned square waves, high-passed, with a short or long decay.
TSample Hat(const char* name, double decay, double length, std::uint64_t start)
{
    gen::TRandom rnd(start);
    TSample s{name, {}, kRate, 64, 64};
    int n = int(length * kRate);
    TBiquad hp1(TBiquad::HighPass, 0.7), hp2(TBiquad::HighPass, 0.9);
    const double metal[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double ph[6] = {0};
    std::vector<double> noise;
    for (int i = 0; i < n; i++) {
        double m = 0;
        for (int k = 0; k < 6; k++) {
            ph[k] += metal[k] * 4.7 / kRate;
            m += (ph[k] - std::floor(ph[k])) < 0.5 ? 1 : -1;
        }
        double x = 0.6 * rnd.Range(-1, 1) + 0.4 * m / 6;
        noise.push_back(hp2.Run(hp1.Run(x, 4500), 6000));
    }
    noise = Saturate(noise, 1.4);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double env = std::exp(-t / decay) * std::min(1.0, t / 0.0005);
        s.data.push_back(float(noise[std::size_t(i)] * env));
    }
    Normalise(s.data);
    return s;
}

// Shaker: a train of sweeps through 1.8 to 3.7 kHz, one every 23 ms, with a little band-passed
// noise on top. A sweep fills its band as evenly as noise does but keeps a flat envelope, so the
// shaker feeds the mid band while adding little to the mix's peaks.
TSample Shaker()
{
    gen::TRandom rnd(707);
    TSample s{"Shaker", {}, kRate, 64, 64};
    int n = int(0.12 * kRate);
    const double lo = 1800, hi = 3700, period = 1024.0 / kRate;
    TBiquad bp1(TBiquad::BandPass, 2.0), bp2(TBiquad::BandPass, 2.0);
    double phase = 0;
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate, u = std::fmod(t, period) / period;
        phase += 2 * kPi * (lo + (hi - lo) * u) / kRate;
        double noise = bp2.Run(bp1.Run(rnd.Range(-1, 1), 2600), 2600);
        double env = std::min(1.0, t / 0.005) * std::exp(-t / 0.08);
        s.data.push_back(float((std::sin(phase) + 0.8 * noise) * env));
    }
    Normalise(s.data);
    return s;
}

TSample Bass()
{
    const double f0 = 55.0;   // A1
    TSample s{"Bass", {}, C5SpeedFor(f0), 64, 64};
    int n = int(0.5 * kRate);
    TSaw saw(0.0), saw2(0.5);
    TBiquad lp(TBiquad::LowPass, 2.4), lp2(TBiquad::LowPass, 0.7);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double x = 0.7 * saw.Run(f0) + 0.3 * saw2.Run(f0 * 1.003) + 0.5 * std::sin(2 * kPi * f0 * t);
        double cutoff = 260 + 2200 * std::exp(-t / 0.08);
        double env = std::min(1.0, t / 0.003) * (0.6 + 0.4 * std::exp(-t / 0.08)) * std::clamp((0.5 - t) / 0.12, 0.0, 1.0);
        s.data.push_back(float(std::tanh(1.5 * lp2.Run(lp.Run(x, cutoff), 3500)) * env));
    }
    Normalise(s.data);
    return s;
}

// A chord of detuned saws through a low-pass and a drive, at its own pitch (played at C-5): the
// chord stab (short) and the pad (slow, long). The three notes are driven together, so the chord
// is one dense, bright sound that peaks little above its level, not three that add up.
TSample Chord(const char* name, const int (&notes)[3], int voicesPerNote, double detuneCents, double cutoff,
              double drive, double attack, double hold, double release, bool pluck)
{
    TSample s{name, {}, kRate, 64, 64};
    int n = int((attack + hold + release) * kRate);
    std::vector<TSaw> saws;
    std::vector<double> freqs;
    for (int note : notes)
        for (int v = 0; v < voicesPerNote; v++) {
            double spread = voicesPerNote > 1 ? (2.0 * v / (voicesPerNote - 1) - 1) : 0;
            saws.emplace_back(0.137 * double(saws.size()));
            freqs.push_back(kMiddleC * std::pow(2.0, (note - 60) / 12.0 + spread * detuneCents / 1200));
        }
    TBiquad lp(TBiquad::LowPass, 0.8), lp2(TBiquad::LowPass, 0.7);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double x = 0;
        for (std::size_t v = 0; v < saws.size(); v++) x += saws[v].Run(freqs[v]);
        x /= double(saws.size());
        double env;
        if (t < attack) env = t / attack;
        else if (t < attack + hold) env = pluck ? std::exp(-(t - attack) / 0.18) : 1.0;
        else env = (pluck ? std::exp(-hold / 0.18) : 1.0) * (1 - (t - attack - hold) / release);
        double c = pluck ? cutoff * (0.5 + std::exp(-t / 0.06)) : cutoff * (0.8 + 0.2 * std::sin(t * 2.1));
        s.data.push_back(float(std::tanh(drive * lp2.Run(lp.Run(x, c), c * 1.5)) * env));
    }
    Normalise(s.data);
    return s;
}

TSample Lead()
{
    const double f0 = 2 * kMiddleC;   // C5
    TSample s{"Lead", {}, C5SpeedFor(f0), 64, 64};
    int n = int(0.5 * kRate);
    TSaw a(0), b(0.3), c(0.6);
    TBiquad lp(TBiquad::LowPass, 1.4);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double vib = 1 + 0.006 * std::sin(2 * kPi * 5.5 * t) * std::clamp((t - 0.12) / 0.1, 0.0, 1.0);
        double x = 0.5 * a.Run(f0 * vib) + 0.3 * b.Run(f0 * vib * 1.005) + 0.2 * c.Run(2 * f0 * vib * 0.997);
        double env = std::min(1.0, t / 0.004) * (0.6 + 0.4 * std::exp(-t / 0.1)) * std::clamp((0.5 - t) / 0.2, 0.0, 1.0);
        s.data.push_back(float(lp.Run(x, 3200 + 4000 * std::exp(-t / 0.12)) * env));
    }
    Normalise(s.data);
    return s;
}

TSample Crash()
{
    gen::TRandom rnd(303);
    const int rate = 22050;
    TSample s{"Crash", {}, rate, 64, 64};
    int n = int(1.8 * rate);
    TBiquad hp(TBiquad::HighPass, 0.7);
    for (int i = 0; i < n; i++) {
        double t = double(i) / rate;
        double env = std::exp(-t / 0.55) * std::min(1.0, t / 0.002);
        s.data.push_back(float(hp.Run(rnd.Range(-1, 1), 3000 * 2) * env));   // rate is half: 3 kHz
    }
    Normalise(s.data);
    return s;
}

TSample Riser()
{
    gen::TRandom rnd(404);
    const int rate = 22050;
    TSample s{"Riser", {}, rate, 64, 64};
    double length = 4 * 60.0 / kBpm * 2;   // two bars
    int n = int(length * rate);
    TBiquad bp(TBiquad::BandPass, 2.5);
    for (int i = 0; i < n; i++) {
        double t = double(i) / rate, k = t / length;
        double cutoff = (300 + 7000 * k * k) * 2;        // doubled: the filter runs at the 44.1 kHz constant
        double env = k * k * std::clamp((length - t) / 0.02, 0.0, 1.0);
        s.data.push_back(float(bp.Run(rnd.Range(-1, 1), cutoff) * env));
    }
    Normalise(s.data);
    return s;
}

// ---- Patterns ------------------------------------------------------------------------------------

// kStab and kPad begin four samples each, one per bar's chord.
enum Sample { kKick = 1, kClap, kHat, kOpenHat, kShakerS, kBassS, kLeadS, kCrash, kRiser, kStab, kPad = kStab + 4 };
enum Channel { cKick, cClap, cHat, cOpen, cShaker, cBass, cStab, cStabEcho, cPadL, cPadR, cLead, cEcho, cFx };


struct TCell {
    int note = -1, sample = 0, volume = -1, command = 0, value = 0;
};

struct TPattern {
    std::array<std::array<TCell, kChannels>, kRows> rows{};
    void Note(int row, int ch, int note, int sample, int volume)
    {
        TCell& c = rows[std::size_t(row)][std::size_t(ch)];
        c.note = note; c.sample = sample; c.volume = volume;
    }
    void Volume(int row, int ch, int volume)
    {
        TCell& c = rows[std::size_t(row)][std::size_t(ch)];
        if (c.note < 0) c.volume = volume;   // a new note keeps its own velocity
    }
    void Command(int row, int ch, int command, int value)
    {
        TCell& c = rows[std::size_t(row)][std::size_t(ch)];
        c.command = command; c.value = value;
    }
};

// The chord of each bar: bass root and three chord notes (Am7, Fmaj7, Dm7, Em7 over the bass).
struct TChord { int root; int notes[3]; };
constexpr TChord kChords[4] = {
    {33, {60, 64, 67}}, {29, {57, 60, 64}}, {38, {57, 60, 65}}, {40, {59, 62, 67}},
};

// The lead phrase, per bar: (row, note) pairs, -1 ends the bar.
constexpr int kLead[4][14] = {
    {0, 76, 3, 74, 6, 72, 8, 69, 11, 72, 14, 74, -1, 0},
    {0, 72, 3, 69, 6, 72, 10, 76, 12, 77, 14, 76, -1, 0},
    {0, 74, 3, 77, 6, 81, 8, 79, 11, 77, 14, 76, -1, 0},
    {0, 76, 4, 74, 6, 71, 8, 67, 12, 71, 14, 74, -1, 0},
};

// Volume of a held sound through one beat after the kick: ducked on the beat, back by its end.
constexpr int kDuck[4] = {22, 40, 56, 64};

void Kicks(TPattern& p, int bars = 4)
{
    for (int r = 0; r < bars * 16; r += 4) p.Note(r, cKick, 60, kKick, 64);
}

void Claps(TPattern& p, int volume = 56)
{
    for (int r = 4; r < kRows; r += 8) p.Note(r, cClap, 60, kClap, volume);
}

void Hats(TPattern& p, bool sixteenths, bool open)
{
    for (int r = 0; r < kRows; r++) {
        bool offbeat = r % 4 == 2;
        if (open && offbeat) {
            p.Note(r, cOpen, 60, kOpenHat, 44);
            p.Command(r, cOpen, 19, 0xD1);   // SD1: a tick late, after the bass note's attack
        }
        else if (offbeat) p.Note(r, cHat, 60, kHat, 58);
        else if (sixteenths && r % 2 == 1) p.Note(r, cHat, 60, kHat, 34 + (r % 4 == 3 ? 10 : 0));
    }
}

// Sixteenths on the shaker, accented after the beat, away from the off-beat's bass and open hat.
void Shakers(TPattern& p, int volume)
{
    static const int accent[4] = {40, 56, 36, 48};
    for (int r = 0; r < kRows; r++) p.Note(r, cShaker, 60, kShakerS, volume * accent[r % 4] / 64);
}

// House bass: the root on each off-beat, its octave as a short pick-up after it.
void OffbeatBass(TPattern& p, int volume, bool pickups)
{
    for (int bar = 0; bar < 4; bar++)
        for (int r = 2; r < 16; r += 4) {
            p.Note(bar * 16 + r, cBass, kChords[bar].root + 12, kBassS, volume);
            if (pickups) p.Note(bar * 16 + r + 1, cBass, kChords[bar].root + 24, kBassS, volume * 3 / 4);
        }
}

// The chords on the sixteenths before the beats, each echoed two sixteenths later on the right.
void Stabs(TPattern& p, int volume)
{
    static const int rows[] = {3, 7, 11, 13, 15};
    for (int bar = 0; bar < 4; bar++)
        for (int r : rows) {
            int v = r == 13 ? volume * 2 / 3 : volume, row = bar * 16 + r;
            p.Note(row, cStab, 60, kStab + bar, v);
            p.Note((row + 2) % kRows, cStabEcho, 60, kStab + (row + 2) / 16 % 4, v / 2);
        }
}

// The pad holds each bar's chord on both sides, the right a few ticks late; with duck set it dips
// under every kick.
void Pad(TPattern& p, int volume, bool duck)
{
    for (int bar = 0; bar < 4; bar++)
        for (int ch : {int(cPadL), int(cPadR)}) {
            p.Note(bar * 16, ch, 60, kPad + bar, duck ? volume * kDuck[0] / 64 : volume);
            if (ch == cPadR) p.Command(bar * 16, ch, 19, 0xD3);   // SD3
            if (duck)
                for (int r = 1; r < 16; r++) p.Volume(bar * 16 + r, ch, volume * kDuck[r % 4] / 64);
        }
}

// The lead line, and its echo three sixteenths later on the other side.
void LeadLine(TPattern& p, int transpose, int volume, int fromBar = 0)
{
    for (int bar = fromBar; bar < 4; bar++)
        for (int i = 0; kLead[bar][i] >= 0; i += 2) {
            int row = bar * 16 + kLead[bar][i], note = kLead[bar][i + 1] + transpose;
            p.Note(row, cLead, note, kLeadS, volume);
            p.Note((row + 3) % kRows, cEcho, note, kLeadS, volume * 3 / 5);
        }
}

// The parts of the song by order, written into the song message.
struct TPart { const char* name; int first, last; };

std::vector<TPattern> Compose(std::vector<int>& order, std::vector<TPart>& parts)
{
    std::vector<TPattern> pats(12);
    // 0: intro, kick, off-beat hats and the shaker; a crash opens the loop.
    Kicks(pats[0]);
    Hats(pats[0], false, false);
    Shakers(pats[0], 40);
    pats[0].Note(0, cFx, 60, kCrash, 44);
    pats[0].Command(0, cFx, 1, kSpeed);   // Axx: speed
    pats[0].Command(0, cHat, 20, kBpm);   // Txx: tempo
    // 1: full hats, a clap fill at the end.
    Kicks(pats[1]);
    Hats(pats[1], true, true);
    Shakers(pats[1], 48);
    for (int r = 56; r < 64; r += 2) pats[1].Note(r, cClap, 60, kClap, 30 + (r - 56) * 4);
    // 2, 3: the build brings the bass, off-beat first, then with its pick-ups and the clap.
    Kicks(pats[2]);
    Hats(pats[2], true, true);
    Shakers(pats[2], 48);
    OffbeatBass(pats[2], 56, false);
    Kicks(pats[3]);
    Hats(pats[3], true, true);
    Shakers(pats[3], 52);
    OffbeatBass(pats[3], 58, true);
    Claps(pats[3], 48);
    pats[3].Note(32, cFx, 60, kRiser, 40);
    // 4, 5: main part, chords and clap (5 adds the pad).
    for (int k : {4, 5}) {
        TPattern& p = pats[std::size_t(k)];
        Kicks(p);
        Claps(p);
        Hats(p, true, true);
        Shakers(p, 56);
        OffbeatBass(p, 62, false);
        Stabs(p, 30);
    }
    pats[4].Note(0, cFx, 60, kCrash, 52);

    // 6, 7: the break: no kick, no hats, the pad and a soft shaker, then long bass notes and a hint
    // of the lead.
    Pad(pats[6], 16, false);
    Shakers(pats[6], 16);
    for (int bar = 0; bar < 4; bar++) pats[6].Note(bar * 16 + 6, cStab, 60, kStab + bar, 24);
    pats[6].Note(0, cFx, 60, kCrash, 36);
    Pad(pats[7], 16, false);
    Shakers(pats[7], 18);
    for (int bar = 0; bar < 4; bar++) pats[7].Note(bar * 16, cBass, kChords[bar].root + 12, kBassS, 24);
    LeadLine(pats[7], 0, 24);
    // 8: the build-up: pad, claps tightening to sixteenths, a riser, one beat of silence.
    Pad(pats[8], 16, false);
    Shakers(pats[8], 22);
    for (int r = 0; r < 32; r += 8) pats[8].Note(r + 4, cClap, 60, kClap, 36);
    for (int r = 32; r < 48; r += 2) pats[8].Note(r, cClap, 60, kClap, 36 + (r - 32) / 2);
    for (int r = 48; r < 60; r++) pats[8].Note(r, cClap, 60, kClap, 44 + (r - 48));
    pats[8].Note(32, cFx, 60, kRiser, 54);
    for (int ch : {int(cPadL), int(cPadR), int(cShaker)}) pats[8].Note(60, ch, 254, 0, -1);   // note cut: silence before the drop
    // 9, 10: the second main part with the lead (10 an octave higher on its last two bars).
    for (int k : {9, 10}) {
        TPattern& p = pats[std::size_t(k)];
        Kicks(p);
        Claps(p);
        Hats(p, true, true);
        Shakers(p, 56);
        OffbeatBass(p, 62, false);
        Stabs(p, 28);

        LeadLine(p, 0, 34);
    }
    pats[9].Note(0, cFx, 60, kCrash, 56);
    LeadLine(pats[10], 12, 30, 2);
    // A fill at the end of the second main part's phrase: a clap run into the next one.
    for (int r = 60; r < 64; r++) pats[10].Note(r, cClap, 60, kClap, 18 + (r - 60) * 3);
    // 11: outro, kick, hats and bass thinning out; then back to the start.
    Kicks(pats[11]);
    Hats(pats[11], true, false);
    Shakers(pats[11], 44);
    OffbeatBass(pats[11], 54, false);
    for (int r = 48; r < 64; r++) pats[11].rows[std::size_t(r)][cBass] = TCell{};   // the bass leaves for the last bar
    pats[11].Command(63, cFx, 2, 0);           // B00: jump to the first order
    order = {0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 10, 9, 10, 9, 10, 11};
    parts = {{"intro", 0, 1}, {"build", 2, 3}, {"main", 4, 7}, {"break", 8, 10}, {"main", 11, 16}, {"outro", 17, 17}};
    return pats;
}

// ---- Pre-mixing -----------------------------------------------------------------------------------
// Each pattern is played here, by the sequencer below, into one stereo loop that a tracker could not
// make: a mix of every channel that then goes through a compressor and a look-ahead limiter, so the
// module is loud (a sum of a dozen sounds peaks far above its level) without clipping. The module
// keeps the song's order list and plays each pattern's loop on row 0, on one of two channels by the
// pattern's parity, so the tail of one loop (the sounds still ringing at its end) plays on under the
// start of the next. Everything is computed from the score: the loops are as repeatable as the rest.

// The tracker's timing at this tempo: samples per tick (IT: rate x 2.5 / tempo, whole samples).
constexpr int kTickSamples = kRate * 5 / (kBpm * 2);
constexpr int kPatternSamples = kTickSamples * kSpeed * kRows;
constexpr int kTailSamples = kRate / 10;  // sounds ringing past the pattern's end fade over 100 ms

struct TStereo {
    std::vector<float> l, r;
};

// Channel panning for the pre-mix (0 left, 64 right): wide, so the mix has a stereo image: hats hard
// left and open hats hard right, the chords left with their echo right, the pad on both sides a
// little apart in time, the lead left of centre and its echo right; kick, clap and bass central.
constexpr int kWidePan[kChannels] = {32, 32, 2, 62, 32, 32, 4, 60, 0, 64, 18, 54, 32};

TStereo RenderPattern(const TPattern& pat, const std::vector<TSample>& samples)
{
    const int n = kPatternSamples + kTailSamples;
    TStereo out{std::vector<float>(std::size_t(n), 0.0f), std::vector<float>(std::size_t(n), 0.0f)};
    struct TVoice {
        const TSample* s = nullptr;
        double pos = 0, step = 0, gain = 0, target = 0, pan = 32;
        int start = 0;
        bool cut = false;
    };
    for (int ch = 0; ch < kChannels; ch++) {
        // Events of this channel in time order: a note (with its velocity and pan), a new volume,
        // a cut. A new note ends the previous one with a short fade, as the tracker's ramping does.
        std::vector<TVoice> voices;
        std::vector<std::pair<int, int>> volumeChanges;   // (sample time, volume)
        std::vector<int> cuts;
        for (int row = 0; row < kRows; row++) {
            const TCell& c = pat.rows[std::size_t(row)][std::size_t(ch)];
            int at = row * kSpeed * kTickSamples;
            if (c.command == 19 && (c.value & 0xF0) == 0xD0) at += (c.value & 15) * kTickSamples;
            if (c.note == 254) { cuts.push_back(at); continue; }
            if (c.note >= 0 && c.note < 120 && c.sample > 0) {
                TVoice v;
                v.s = &samples[std::size_t(c.sample - 1)];
                v.step = v.s->c5speed / double(kRate) * std::pow(2.0, (c.note - 60) / 12.0);
                int vol = c.volume >= 0 ? c.volume : v.s->volume;
                v.gain = v.target = vol / 64.0 * v.s->global / 64.0;
                v.start = at;
                // The shaker's sixteenths swing from side to side.
                v.pan = ch == cShaker ? (row % 2 ? 44 : 20) : kWidePan[ch];
                voices.push_back(v);
            } else if (c.volume >= 0) {
                volumeChanges.emplace_back(at, c.volume);
            }
        }
        for (std::size_t k = 0; k < voices.size(); k++) {
            TVoice& v = voices[k];
            int end = k + 1 < voices.size() ? voices[k + 1].start : n;
            for (int c : cuts)
                if (c > v.start) { end = std::min(end, c); break; }
            double a = v.pan / 64.0 * kPi / 2, gl = std::cos(a) * std::sqrt(2.0), gr = std::sin(a) * std::sqrt(2.0);
            std::size_t change = 0;
            double gain = v.gain;
            const int fade = 64;
            const std::vector<float>& d = v.s->data;
            for (int t = v.start; t < std::min(n, end + fade); t++) {
                while (change < volumeChanges.size() && volumeChanges[change].first <= t) {
                    if (volumeChanges[change].first >= v.start) v.target = volumeChanges[change].second / 64.0 * v.s->global / 64.0;
                    change++;
                }
                gain += (v.target - gain) * 0.02;   // a few milliseconds' ramp, as the tracker's
                double pos = (t - v.start) * v.step;
                std::size_t i = std::size_t(pos);
                if (i + 1 >= d.size()) break;
                double frac = pos - double(i);
                double x = (d[i] + (d[i + 1] - d[i]) * frac) * gain;
                if (t >= end) x *= double(end + fade - t) / fade;
                out.l[std::size_t(t)] += float(x * gl);
                out.r[std::size_t(t)] += float(x * gr);
            }
        }
    }
    return out;
}

// Stereo widening, then a stereo-linked compressor and look-ahead limiter over one loop. The compressor (ratio 3 above its
// threshold, 5 ms attack, 120 ms release) brings the level up under the peaks; the limiter holds
// every sample under the ceiling: its gain reaches each peak's reduction 2 ms before the peak and
// recovers over 60 ms.
void Master(TStereo& m, double drive, double ceiling)
{
    const std::size_t n = m.l.size();
    const double thresh = 0.25, ratio = 3;
    const double att = std::exp(-1.0 / (0.005 * kRate)), rel = std::exp(-1.0 / (0.12 * kRate));
    double env = 0;
    for (std::size_t i = 0; i < n; i++) {
        // Wider first: the difference of the sides raised against their sum (the centred kick and
        // bass keep their place, what is panned moves outward).
        double mid = (m.l[i] + m.r[i]) * 0.5, side = (m.l[i] - m.r[i]) * 0.5 * kWidth;
        double l = (mid + side) * drive, r = (mid - side) * drive;
        double level = std::max(std::fabs(l), std::fabs(r));
        env = level > env ? att * env + (1 - att) * level : rel * env + (1 - rel) * level;
        double g = env > thresh ? std::pow(env / thresh, 1.0 / ratio - 1) : 1.0;
        m.l[i] = float(l * g);
        m.r[i] = float(r * g);
    }
    const int ahead = int(0.002 * kRate);
    std::vector<double> need(n, 1.0);
    for (std::size_t i = 0; i < n; i++) {
        double level = std::max(std::fabs(m.l[i]), std::fabs(m.r[i]));
        if (level > ceiling) need[i] = ceiling / level;
    }
    // The gain at each sample: the least needed over the next `ahead` samples, approached linearly,
    // then released slowly.
    std::vector<double> gain(n, 1.0);
    const double release = 1.0 / (0.06 * kRate);
    double g = 1.0;
    for (std::size_t i = 0; i < n; i++) {
        double want = 1.0;
        for (int k = 0; k <= ahead && i + std::size_t(k) < n; k++) {
            double w = need[i + std::size_t(k)];
            // reach w by the peak: at k samples before it, at most (ahead - k) / ahead of the way back
            double allowed = w + (1.0 - w) * double(k) / double(ahead + 1);
            want = std::min(want, allowed);
        }
        g = want < g ? want : std::min(want, g + release);
        gain[i] = g;
    }
    for (std::size_t i = 0; i < n; i++) {
        // The tail past the pattern's end fades out under the next loop's start.
        double tail = i < std::size_t(kPatternSamples) ? 1.0 : double(n - i) / double(n - std::size_t(kPatternSamples));
        m.l[i] = float(std::clamp(m.l[i] * gain[i] * tail, -ceiling, ceiling));
        m.r[i] = float(std::clamp(m.r[i] * gain[i] * tail, -ceiling, ceiling));
    }
}

// ---- File writing --------------------------------------------------------------------------------

void Put8(std::vector<std::uint8_t>& v, unsigned x) { v.push_back(std::uint8_t(x)); }
void Put16(std::vector<std::uint8_t>& v, unsigned x) { Put8(v, x & 255); Put8(v, (x >> 8) & 255); }
void Put32(std::vector<std::uint8_t>& v, unsigned x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }
void PutText(std::vector<std::uint8_t>& v, const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; i++) Put8(v, i < std::strlen(s) ? unsigned(std::uint8_t(s[i])) : 0);
}
void Patch32(std::vector<std::uint8_t>& v, std::size_t at, unsigned x)
{
    for (int i = 0; i < 4; i++) v[at + std::size_t(i)] = std::uint8_t(x >> (8 * i));
}

std::vector<std::uint8_t> PackPattern(const TPattern& p)
{
    std::vector<std::uint8_t> data;
    for (const auto& row : p.rows) {
        for (int ch = 0; ch < kChannels; ch++) {
            const TCell& c = row[std::size_t(ch)];
            unsigned mask = (c.note >= 0 ? 1u : 0) | (c.sample > 0 ? 2u : 0) | (c.volume >= 0 ? 4u : 0) |
                            (c.command > 0 ? 8u : 0);
            if (!mask) continue;
            Put8(data, unsigned(ch + 1) | 0x80);
            Put8(data, mask);
            if (mask & 1) Put8(data, unsigned(c.note));
            if (mask & 2) Put8(data, unsigned(c.sample));
            if (mask & 4) Put8(data, unsigned(c.volume));
            if (mask & 8) { Put8(data, unsigned(c.command)); Put8(data, unsigned(c.value)); }
        }
        Put8(data, 0);
    }
    std::vector<std::uint8_t> out;
    Put16(out, unsigned(data.size()));
    Put16(out, kRows);
    Put32(out, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The song message: the parts by order, one per line ("main 4-7"), lines ended by carriage returns.
std::string Message(const std::vector<TPart>& parts)
{
    std::string m = "DOVRA-3 by Zelvaron, 117 BPM. Parts by order:\r";
    for (const TPart& p : parts) m += std::string(p.name) + " " + std::to_string(p.first) + "-" + std::to_string(p.last) + "\r";
    return m;
}

std::vector<std::uint8_t> Build(const std::vector<TSample>& samples, const std::vector<TPattern>& pats,
                                const std::vector<int>& order, const std::string& message)
{
    std::vector<std::uint8_t> f;
    PutText(f, "IMPM", 4);
    PutText(f, "DOVRA-3 by Zelvaron", 26);
    Put8(f, 4); Put8(f, 16);                               // row highlights: beat, bar
    Put16(f, unsigned(order.size() + 1));                  // orders, with the end marker
    Put16(f, 0);                                           // no instruments: sample mode
    Put16(f, unsigned(samples.size()));
    Put16(f, unsigned(pats.size()));
    Put16(f, 0x0214); Put16(f, 0x0214);                    // made with / compatible with 2.14
    Put16(f, 0x0001 | 0x0008);                             // stereo, linear slides
    Put16(f, 0x0001);                                      // a song message
    Put8(f, 128); Put8(f, kMixVolume); Put8(f, kSpeed); Put8(f, kBpm);   // global volume, mix volume, speed, tempo
    Put8(f, 128); Put8(f, 0);                              // separation, pitch wheel depth
    Put16(f, unsigned(message.size() + 1));
    std::size_t messageAt = f.size();
    Put32(f, 0); Put32(f, 0);                              // message offset (patched), reserved
    for (int c = 0; c < 64; c++) Put8(f, c < 6 ? (c < 4 ? (c % 2 ? 64u : 0u) : 32u) : 32u | 128u);   // loops left and right, commands
    for (int c = 0; c < 64; c++) Put8(f, 64);
    for (int o : order) Put8(f, unsigned(o));
    Put8(f, 255);
    std::size_t sampleOffsets = f.size();
    for (std::size_t i = 0; i < samples.size() + pats.size(); i++) Put32(f, 0);
    std::vector<std::size_t> dataPointerAt;
    for (std::size_t i = 0; i < samples.size(); i++) {
        const TSample& s = samples[i];
        Patch32(f, sampleOffsets + i * 4, unsigned(f.size()));
        PutText(f, "IMPS", 4);
        char dos[13];
        std::snprintf(dos, sizeof dos, "DOVRA%02d.RAW", int(i + 1));
        PutText(f, dos, 12);
        Put8(f, 0);
        Put8(f, unsigned(s.global));
        Put8(f, 0x01 | 0x02);                              // sample present, 16 bits
        Put8(f, unsigned(s.volume));
        PutText(f, s.name, 26);
        Put8(f, 0x01);                                     // signed data
        Put8(f, 32);                                       // default pan, not enabled
        Put32(f, unsigned(s.data.size()));
        Put32(f, 0); Put32(f, 0);                          // no loop
        Put32(f, unsigned(s.c5speed));
        Put32(f, 0); Put32(f, 0);                          // no sustain loop
        dataPointerAt.push_back(f.size());
        Put32(f, 0);
        Put8(f, 0); Put8(f, 0); Put8(f, 0); Put8(f, 0);    // no auto-vibrato
    }
    for (std::size_t i = 0; i < pats.size(); i++) {
        Patch32(f, sampleOffsets + (samples.size() + i) * 4, unsigned(f.size()));
        std::vector<std::uint8_t> p = PackPattern(pats[i]);
        f.insert(f.end(), p.begin(), p.end());
    }
    for (std::size_t i = 0; i < samples.size(); i++) {
        Patch32(f, dataPointerAt[i], unsigned(f.size()));
        for (float x : samples[i].data) {
            long v = std::clamp(std::lround(x * 32767.0f), -32768l, 32767l);
            Put16(f, unsigned(v) & 0xFFFF);
        }
    }
    Patch32(f, messageAt, unsigned(f.size()));
    PutText(f, message.c_str(), message.size() + 1);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        gen::Fail("usage: gen_music OUTFILE");
    std::vector<TSample> samples;
    samples.push_back(Kick());
    samples.push_back(Clap());
    samples.push_back(Hat("Closed hat", 0.022, 0.1, 505));
    samples.push_back(Hat("Open hat", 0.12, 0.45, 606));
    samples.push_back(Shaker());
    samples.push_back(Bass());
    samples.push_back(Lead());
    samples.push_back(Crash());
    samples.push_back(Riser());
    static const char* const stabNames[4] = {"Stab Am7", "Stab Fmaj7", "Stab Dm7", "Stab Em7"};
    static const char* const padNames[4] = {"Pad Am7", "Pad Fmaj7", "Pad Dm7", "Pad Em7"};
    for (int bar = 0; bar < 4; bar++) {
        const int* c = kChords[bar].notes;
        const int stab[3] = {c[0], c[1], c[2] + 12};
        samples.push_back(Chord(stabNames[bar], stab, 2, 12, 6500, 4, 0.002, 0.3, 0.08, true));
    }
    for (int bar = 0; bar < 4; bar++) {
        const int* c = kChords[bar].notes;
        const int pad[3] = {c[0] + 12, c[1] + 12, c[2] + 24};
        samples.push_back(Chord(padNames[bar], pad, 3, 18, 5000, 3, 0.3, 1.4, 0.4, false));
    }
    // Sample global volumes balance the mix (the volume column sets each hit's velocity).
    const int global[] = {30, 64, 40, 44, 60, 64, 40, 40, 40};
    for (std::size_t i = 0; i < samples.size(); i++) samples[i].global = i < 9 ? global[i] : i < 13 ? 52 : 64;
    std::vector<int> order;
    std::vector<TPart> parts;
    std::vector<TPattern> score = Compose(order, parts);

    // Every pattern pre-mixed into its loop; the module plays them in the song's order.
    std::vector<TSample> loops;
    std::vector<TPattern> pats(score.size());
    static const char* const loopNames[12] = {"Intro A", "Intro B", "Build A", "Build B", "Main A", "Main B",
                                              "Break A", "Break B", "Build-up", "Main lead A", "Main lead B", "Outro"};
    for (std::size_t p = 0; p < score.size(); p++) {
        TStereo mix = RenderPattern(score[p], samples);
        // The break (patterns 6 to 8) goes in softer, so it stays clearly quieter than the main parts.
        Master(mix, p >= 6 && p <= 8 ? kDrive * kBreakLevel : kDrive, kCeiling);
        // Each side a mono sample on a channel panned hard to it (the tracker pans a stereo sample
        // into the middle, 6 dB lower).
        loops.push_back(TSample{loopNames[p % 12], mix.l, kRate, 64, 64});
        loops.push_back(TSample{loopNames[p % 12], mix.r, kRate, 64, 64});
        // Row 0 on the pattern's pair of channels; the other pair lets the previous loop's tail ring.
        int ch = int(p % 2) * 2;
        pats[p].Note(0, ch, 60, int(2 * p + 1), 64);
        pats[p].Note(0, ch + 1, 60, int(2 * p + 2), 64);
    }
    pats[0].Command(0, 4, 1, kSpeed);   // Axx: speed
    pats[0].Command(0, 5, 20, kBpm);    // Txx: tempo
    pats[11].Command(63, 4, 2, 0);      // B00: back to the first order
    gen::WriteFile(argv[1], Build(loops, pats, order, Message(parts)));
    return 0;
}
