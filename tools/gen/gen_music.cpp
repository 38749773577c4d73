// dovra3.it: the soundtrack, an Impulse Tracker module composed here, every sample synthesised.
// Disco house in A minor at 126 BPM: intro (kick, hats), build (bass), main part (chords, clap), a
// break without the kick (pad, a clap roll and a riser), a second main part with the lead, an outro
// of kick, hats and bass, then a jump back to the start (the module loops without a gap).
// Usage: gen_music OUTFILE
#include "gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr int kChannels = 13;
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
    int n = int(0.45 * kRate);
    double phase = 0;
    TBiquad click(TBiquad::HighPass, 0.7);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double f = 46 + 120 * std::exp(-t / 0.04);
        phase += 2 * kPi * f / kRate;
        double body = std::sin(phase) * std::exp(-t / 0.17) * std::min(1.0, t / 0.001);
        double c = click.Run(rnd.Range(-1, 1), 3000) * std::exp(-t / 0.0025) * 0.6;
        s.data.push_back(float(std::tanh(1.6 * (body + c))));
    }
    Normalise(s.data);
    return s;
}

TSample Clap()
{
    gen::TRandom rnd(202);
    TSample s{"Clap", {}, kRate, 64, 64};
    int n = int(0.35 * kRate);
    TBiquad bp(TBiquad::BandPass, 0.9), hp(TBiquad::HighPass, 0.7);
    const double bursts[4] = {0, 0.009, 0.019, 0.031};
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double env = 0;
        for (double b : bursts)
            if (t >= b) env = std::max(env, std::exp(-(t - b) / 0.0045));
        if (t >= 0.031) env = std::max(env, 0.75 * std::exp(-(t - 0.031) / 0.085));
        double x = rnd.Range(-1, 1);
        s.data.push_back(float(hp.Run(bp.Run(x, 1150), 500) * env));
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
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double m = 0;
        for (int k = 0; k < 6; k++) {
            ph[k] += metal[k] * 4.7 / kRate;
            m += (ph[k] - std::floor(ph[k])) < 0.5 ? 1 : -1;
        }
        double x = 0.65 * rnd.Range(-1, 1) + 0.35 * m / 6;
        double env = std::exp(-t / decay) * std::min(1.0, t / 0.0005);
        s.data.push_back(float(hp2.Run(hp1.Run(x, 6500), 8000) * env));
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
    TBiquad lp(TBiquad::LowPass, 2.2), lp2(TBiquad::LowPass, 0.7);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double x = 0.7 * saw.Run(f0) + 0.3 * saw2.Run(f0 * 1.003) + 0.5 * std::sin(2 * kPi * f0 * t);
        double cutoff = 180 + 1600 * std::exp(-t / 0.07);
        double env = std::min(1.0, t / 0.003) * (0.55 + 0.45 * std::exp(-t / 0.08)) * std::clamp((0.5 - t) / 0.12, 0.0, 1.0);
        s.data.push_back(float(lp2.Run(lp.Run(x, cutoff), 2500) * env));
    }
    Normalise(s.data);
    return s;
}

// Detuned saws at middle C through a low-pass: the chord stab (short) and the pad (slow, long).
TSample Saws(const char* name, int voices, double detuneCents, double cutoff, double attack, double hold,
             double release, bool pluck)
{
    TSample s{name, {}, kRate, 64, 64};
    int n = int((attack + hold + release) * kRate);
    std::vector<TSaw> saws;
    std::vector<double> freqs;
    for (int v = 0; v < voices; v++) {
        double spread = voices > 1 ? (2.0 * v / (voices - 1) - 1) : 0;
        saws.emplace_back(0.137 * v);
        freqs.push_back(kMiddleC * std::pow(2.0, spread * detuneCents / 1200));
    }
    TBiquad lp(TBiquad::LowPass, 0.8), lp2(TBiquad::LowPass, 0.7);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double x = 0;
        for (int v = 0; v < voices; v++) x += saws[std::size_t(v)].Run(freqs[std::size_t(v)]);
        x /= voices;
        double env;
        if (t < attack) env = t / attack;
        else if (t < attack + hold) env = pluck ? std::exp(-(t - attack) / 0.16) : 1.0;
        else env = (pluck ? std::exp(-hold / 0.16) : 1.0) * (1 - (t - attack - hold) / release);
        double c = pluck ? cutoff * (0.5 + std::exp(-t / 0.05)) : cutoff * (0.8 + 0.2 * std::sin(t * 2.1));
        s.data.push_back(float(lp2.Run(lp.Run(x, c), c * 1.5) * env));
    }
    Normalise(s.data);
    return s;
}

TSample Lead()
{
    const double f0 = 2 * kMiddleC;   // C5
    TSample s{"Lead", {}, C5SpeedFor(f0), 64, 64};
    int n = int(0.5 * kRate);
    TSaw a(0), b(0.3);
    TBiquad lp(TBiquad::LowPass, 1.2);
    for (int i = 0; i < n; i++) {
        double t = double(i) / kRate;
        double vib = 1 + 0.006 * std::sin(2 * kPi * 5.5 * t) * std::clamp((t - 0.12) / 0.1, 0.0, 1.0);
        double x = 0.6 * a.Run(f0 * vib) + 0.4 * b.Run(f0 * vib * 1.004);
        double env = std::min(1.0, t / 0.004) * (0.55 + 0.45 * std::exp(-t / 0.1)) * std::clamp((0.5 - t) / 0.2, 0.0, 1.0);
        s.data.push_back(float(lp.Run(x, 1800 + 2500 * std::exp(-t / 0.12)) * env));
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
    double length = 4 * 60.0 / 126 * 2;   // two bars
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

enum Sample { kKick = 1, kClap, kHat, kOpenHat, kBassS, kStab, kPad, kLeadS, kCrash, kRiser };
enum Channel { cKick, cClap, cHat, cOpen, cBass, cStab, cPad = cStab + 3, cLead = cPad + 3, cFx };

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

void Kicks(TPattern& p, int bars = 4)
{
    for (int r = 0; r < bars * 16; r += 4) p.Note(r, cKick, 60, kKick, 64);
}

void Claps(TPattern& p)
{
    for (int r = 4; r < kRows; r += 8) p.Note(r, cClap, 60, kClap, 50);
}

void Hats(TPattern& p, bool sixteenths, bool open)
{
    for (int r = 0; r < kRows; r++) {
        bool offbeat = r % 4 == 2;
        if (open && offbeat) p.Note(r, cOpen, 60, kOpenHat, 34);
        else if (offbeat) p.Note(r, cHat, 60, kHat, 46);
        else if (sixteenths && r % 2 == 1) p.Note(r, cHat, 60, kHat, 22 + (r % 4 == 3 ? 6 : 0));
        else if (sixteenths && r % 4 == 0) p.Note(r, cHat, 60, kHat, 30);
    }
}

void OffbeatBass(TPattern& p)
{
    for (int bar = 0; bar < 4; bar++)
        for (int r = 2; r < 16; r += 4) p.Note(bar * 16 + r, cBass, kChords[bar].root + 12, kBassS, 56);
}

void OctaveBass(TPattern& p, int volume = 60)
{
    for (int bar = 0; bar < 4; bar++)
        for (int r = 0; r < 16; r += 2)
            p.Note(bar * 16 + r, cBass, kChords[bar].root + (r % 4 == 2 ? 12 : 0), kBassS, r % 4 == 2 ? volume - 6 : volume);
}

void Stabs(TPattern& p, int volume)
{
    static const int rows[] = {3, 6, 11, 14};
    for (int bar = 0; bar < 4; bar++)
        for (int r : rows)
            for (int v = 0; v < 3; v++) p.Note(bar * 16 + r, cStab + v, kChords[bar].notes[v], kStab, volume);
}

void Pad(TPattern& p, int volume)
{
    for (int bar = 0; bar < 4; bar++)
        for (int v = 0; v < 3; v++) p.Note(bar * 16, cPad + v, kChords[bar].notes[v] - 12 * (v == 0), kPad, volume);
}

void LeadLine(TPattern& p, int transpose, int volume)
{
    for (int bar = 0; bar < 4; bar++)
        for (int i = 0; kLead[bar][i] >= 0; i += 2)
            p.Note(bar * 16 + kLead[bar][i], cLead, kLead[bar][i + 1] + transpose, kLeadS, volume);
}

std::vector<TPattern> Compose(std::vector<int>& order)
{
    std::vector<TPattern> pats(12);
    // 0: intro, kick and off-beat hats; a crash opens the loop.
    Kicks(pats[0]);
    Hats(pats[0], false, false);
    pats[0].Note(0, cFx, 60, kCrash, 40);
    pats[0].Command(0, cFx, 1, 6);      // A06: speed 6
    pats[0].Command(0, cHat, 20, 126);  // T7E: tempo 126
    // 1: full hats, a clap fill at the end.
    Kicks(pats[1]);
    Hats(pats[1], true, true);
    for (int r = 56; r < 64; r += 2) pats[1].Note(r, cClap, 60, kClap, 24 + (r - 56) * 3);
    // 2, 3: the build brings the bass, off-beat first, then in octaves with the clap.
    Kicks(pats[2]);
    Hats(pats[2], true, true);
    OffbeatBass(pats[2]);
    Kicks(pats[3]);
    Hats(pats[3], true, true);
    OctaveBass(pats[3], 56);
    Claps(pats[3]);
    pats[3].Note(32, cFx, 60, kRiser, 36);
    // 4, 5: main part, chords and clap (5 adds the pad).
    for (int k : {4, 5}) {
        Kicks(pats[std::size_t(k)]);
        Claps(pats[std::size_t(k)]);
        Hats(pats[std::size_t(k)], true, true);
        OctaveBass(pats[std::size_t(k)]);
        Stabs(pats[std::size_t(k)], 40);
    }
    pats[4].Note(0, cFx, 60, kCrash, 48);
    Pad(pats[5], 26);
    // 6, 7: the break: no kick, no hats, the pad alone, then long bass notes and a hint of the lead.
    Pad(pats[6], 44);
    for (int bar = 0; bar < 4; bar++) pats[6].Note(bar * 16 + 6, cStab, kChords[bar].notes[2], kStab, 20);
    pats[6].Note(0, cFx, 60, kCrash, 30);
    Pad(pats[7], 44);
    for (int bar = 0; bar < 4; bar++) pats[7].Note(bar * 16, cBass, kChords[bar].root + 12, kBassS, 40);
    LeadLine(pats[7], -12, 26);
    // 8: the build-up: pad, claps tightening to sixteenths, a riser, one beat of silence.
    Pad(pats[8], 40);
    for (int r = 0; r < 32; r += 8) pats[8].Note(r + 4, cClap, 60, kClap, 30);
    for (int r = 32; r < 48; r += 2) pats[8].Note(r, cClap, 60, kClap, 30 + (r - 32));
    for (int r = 48; r < 60; r++) pats[8].Note(r, cClap, 60, kClap, 40 + (r - 48));
    pats[8].Note(32, cFx, 60, kRiser, 50);
    for (int v = 0; v < 3; v++) pats[8].Note(60, cPad + v, 254, 0, -1);   // note cut: silence before the drop
    // 9, 10: the second main part with the lead (10 an octave higher on its last two bars).
    for (int k : {9, 10}) {
        Kicks(pats[std::size_t(k)]);
        Claps(pats[std::size_t(k)]);
        Hats(pats[std::size_t(k)], true, true);
        OctaveBass(pats[std::size_t(k)]);
        Stabs(pats[std::size_t(k)], 36);
        Pad(pats[std::size_t(k)], 22);
        LeadLine(pats[std::size_t(k)], 0, 42);
    }
    pats[9].Note(0, cFx, 60, kCrash, 56);
    for (int bar = 2; bar < 4; bar++)
        for (int i = 0; kLead[bar][i] >= 0; i += 2)
            pats[10].Note(bar * 16 + kLead[bar][i], cLead, kLead[bar][i + 1] + 12, kLeadS, 36);
    // Fills at the end of every second main pattern: a clap run into the next phrase.
    for (int k : {5, 10})
        for (int r = 60; r < 64; r++) pats[std::size_t(k)].Note(r, cClap, 60, kClap, 34 + (r - 60) * 6);
    // 11: outro, kick, hats and bass thinning out; then back to the start.
    Kicks(pats[11]);
    Hats(pats[11], true, false);
    OctaveBass(pats[11], 52);
    for (int r = 48; r < 64; r++) {            // the bass leaves for the last bar
        pats[11].rows[std::size_t(r)][cBass] = TCell{};
    }
    pats[11].Command(63, cFx, 2, 0);           // B00: jump to the first order
    order = {0, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 10, 9, 10, 9, 10, 11};
    return pats;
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

std::vector<std::uint8_t> Build(const std::vector<TSample>& samples, const std::vector<TPattern>& pats,
                                const std::vector<int>& order)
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
    Put16(f, 0);
    Put8(f, 128); Put8(f, 100); Put8(f, 6); Put8(f, 126); // global volume, mix volume, speed, tempo
    Put8(f, 128); Put8(f, 0);                              // separation, pitch wheel depth
    Put16(f, 0); Put32(f, 0); Put32(f, 0);                 // no message
    static const int pan[kChannels] = {32, 32, 40, 24, 32, 18, 32, 46, 10, 32, 54, 36, 32};
    for (int c = 0; c < 64; c++) Put8(f, c < kChannels ? unsigned(pan[c]) : 32 | 128);   // others disabled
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
    samples.push_back(Hat("Closed hat", 0.018, 0.09, 505));
    samples.push_back(Hat("Open hat", 0.11, 0.45, 606));
    samples.push_back(Bass());
    samples.push_back(Saws("Chord stab", 3, 14, 2600, 0.002, 0.35, 0.1, true));
    samples.push_back(Saws("Pad", 5, 18, 1300, 0.35, 1.35, 0.45, false));
    samples.push_back(Lead());
    samples.push_back(Crash());
    samples.push_back(Riser());
    // Sample global volumes balance the mix (the volume column sets each hit's velocity).
    const int global[] = {64, 44, 30, 26, 50, 30, 30, 34, 24, 30};
    for (std::size_t i = 0; i < samples.size(); i++) samples[i].global = global[i];
    std::vector<int> order;
    std::vector<TPattern> pats = Compose(order);
    gen::WriteFile(argv[1], Build(samples, pats, order));
    return 0;
}
