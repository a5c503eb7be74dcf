// The soundtrack: 190 s of drums, bass, chords, arpeggios and bells synthesised here, with a section
// change on every part boundary and three accents on the road part's flashes, encoded with libmp3lame.
#include <lame/lame.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "content.h"
#include "det_math.h"

namespace content {

namespace {

constexpr int kRate = 44100;

double NoteHz(double midi) { return 440.0 * Exp2((midi - 69.0) / 12.0); }

// Mix buffers over a span of the piece from sample `origin` on: a dry pair and a send pair that
// goes through the echo. Samples are addressed by their place in the whole piece.
struct Bus {
    size_t origin;
    std::vector<float> l, r, sendL, sendR;
    Bus(size_t from, size_t n) : origin(from), l(n), r(n), sendL(n), sendR(n) {}
    size_t End() const { return origin + l.size(); }
    // A voice's place: equal-power pan gains and its share for the echo.
    struct Place {
        double gl, gr, send;
        Place(double pan, double sendShare)
            : gl(std::sqrt(0.5 * (1.0 - pan))), gr(std::sqrt(0.5 * (1.0 + pan))), send(sendShare) {}
    };
    void Add(size_t at, double v, const Place& p) {
        if (at < origin || at >= End()) return;
        size_t i = at - origin;
        l[i] += static_cast<float>(v * p.gl);
        r[i] += static_cast<float>(v * p.gr);
        sendL[i] += static_cast<float>(v * p.gl * p.send);
        sendR[i] += static_cast<float>(v * p.gr * p.send);
    }
    void Add(size_t i, double v, double pan, double send) { Add(i, v, Place(pan, send)); }
};

const Bus::Place kCentre(0.0, 0.0);

// Per-sample factor of an exponential decay exp(-rate * t).
double Decay(double rate) { return Exp(-rate / kRate); }

size_t At(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }

// Deterministic white noise in -1..1; each section is rendered on one thread with its own sequence.
struct Noise {
    Rng rng{0xC0FFEE};
    double Next() { return rng.Uniform() * 2.0 - 1.0; }
};
thread_local Noise gNoise;

void Kick(Bus& bus, double t0, double amp) {
    size_t start = At(t0), n = At(0.42);
    double phase = 0, sweep = 1.0, decay = 1.0;
    const double kSweep = Decay(28.0), kDecay = Decay(7.0);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double f = 44.0 + 120.0 * sweep;
        sweep *= kSweep;
        phase += 2 * kPi * f / kRate;
        double env = decay * (i < 40 ? i / 40.0 : 1.0);
        decay *= kDecay;
        double click = t < 0.004 ? (1.0 - t / 0.004) * 0.5 : 0.0;
        bus.Add(start + i, amp * (Sin(phase) * env + click * gNoise.Next()), kCentre);
    }
}

void Snare(Bus& bus, double t0, double amp) {
    size_t start = At(t0), n = At(0.3);
    double prev = 0, d1 = 1.0, d2 = 1.0;
    const double k1 = Decay(16.0), k2 = Decay(30.0);
    const Bus::Place place(0.1, 0.25);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double nz = gNoise.Next(), hp = nz - prev * 0.6;
        prev = nz;
        double v = 0.55 * hp * d1 + 0.5 * Sin(2 * kPi * 185.0 * t) * d2;
        d1 *= k1, d2 *= k2;
        bus.Add(start + i, amp * v, place);
    }
}

void Hat(Bus& bus, double t0, double amp, bool open) {
    size_t start = At(t0), n = At(open ? 0.35 : 0.07);
    double prev = 0, d = 1.0;
    const double k = Decay(open ? 11.0 : 70.0);
    const Bus::Place place(-0.3, 0.1);
    for (size_t i = 0; i < n; ++i) {
        double nz = gNoise.Next(), hp = nz - prev;
        prev = nz;
        bus.Add(start + i, amp * 0.5 * hp * d, place);
        d *= k;
    }
}

void Crash(Bus& bus, double t0, double amp, double length = 2.2) {
    size_t start = At(t0), n = At(length);
    double prev = 0, d = 1.0;
    const double k = Decay(2.6);
    const Bus::Place left(-0.5, 0.3), right(0.5, 0.3);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double nz = gNoise.Next(), hp = nz - prev * 0.9;
        prev = nz;
        double env = d * (1.0 - t / length);
        d *= k;
        bus.Add(start + i, amp * 0.6 * hp * env, (i & 1) ? right : left);
    }
}

// A rising noise sweep over its length, ending abruptly.
void Riser(Bus& bus, double t0, double t1, double amp) {
    size_t start = At(t0), n = At(t1 - t0);
    double lp = 0;
    for (size_t i = 0; i < n; ++i) {
        double u = static_cast<double>(i) / n;
        double k = 0.02 + 0.5 * u * u;
        lp += (gNoise.Next() - lp) * k;
        bus.Add(start + i, amp * u * u * lp * 2.0, Sin(u * 40.0) * 0.6, 0.2);
    }
}

// Saw bass through a one-pole low-pass whose cutoff falls after the attack.
void Bass(Bus& bus, double t0, double length, double midi, double amp, double bright) {
    size_t start = At(t0), n = At(length + 0.05);
    double f = NoteHz(midi), phase = 0, lp = 0, lp2 = 0, d = 1.0;
    const double k = Decay(9.0);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        phase += f / kRate;
        phase -= std::floor(phase);
        double saw = 2.0 * phase - 1.0;
        double cutoff = 0.02 + bright * 0.25 * d;
        d *= k;
        lp += (saw - lp) * cutoff;
        lp2 += (lp - lp2) * cutoff;
        double env = Clamp(t / 0.004, 0.0, 1.0) * (t > length ? Clamp(1.0 - (t - length) / 0.05, 0.0, 1.0) : 1.0);
        bus.Add(start + i, amp * lp2 * env * 1.6, kCentre);
    }
}

// A pad chord: three detuned saws a note, slow attack and release, spread across the stereo field.
void Pad(Bus& bus, double t0, double length, const int notes[3], double amp) {
    const double attack = 0.35, release = 0.6;
    size_t start = At(t0), n = At(length + release);
    for (int k = 0; k < 3; ++k)
        for (int d = 0; d < 3; ++d) {
            double f = NoteHz(notes[k] + (d - 1) * 0.08), phase = 0.31 * d + 0.17 * k, lp = 0;
            const Bus::Place place((k - 1) * 0.5 + (d - 1) * 0.2, 0.45);
            for (size_t i = 0; i < n; ++i) {
                double t = static_cast<double>(i) / kRate;
                phase += f / kRate;
                phase -= std::floor(phase);
                lp += ((2.0 * phase - 1.0) - lp) * 0.06;
                double env =
                    Clamp(t / attack, 0.0, 1.0) * (t > length ? Clamp(1.0 - (t - length) / release, 0.0, 1.0) : 1.0);
                bus.Add(start + i, amp * lp * env / 6.0, place);
            }
        }
}

// Plucked square for arpeggios; sine bell with a bright overtone.
void Pluck(Bus& bus, double t0, double midi, double amp, double pan) {
    size_t start = At(t0), n = At(0.3);
    double f = NoteHz(midi), phase = 0, lp = 0, d1 = 1.0, d2 = 1.0;
    const double k1 = Decay(20.0), k2 = Decay(10.0);
    const Bus::Place place(pan, 0.5);
    for (size_t i = 0; i < n; ++i) {
        phase += f / kRate;
        phase -= std::floor(phase);
        lp += ((phase < 0.5 ? 1.0 : -1.0) - lp) * (0.05 + 0.4 * d1);
        bus.Add(start + i, amp * lp * d2 * 0.5, place);
        d1 *= k1, d2 *= k2;
    }
}

void Bell(Bus& bus, double t0, double midi, double amp, double pan) {
    size_t start = At(t0), n = At(2.0);
    double f = NoteHz(midi), d1 = 1.0, d2 = 1.0;
    const double k1 = Decay(2.0), k2 = Decay(5.0);
    const Bus::Place place(pan, 0.6);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double v = Sin(2 * kPi * f * t) * d1 + 0.4 * Sin(2 * kPi * f * 2.76 * t) * d2;
        d1 *= k1, d2 *= k2;
        bus.Add(start + i, amp * v * 0.35 * Clamp(t / 0.002, 0.0, 1.0), place);
    }
}

struct Chord {
    int notes[3];
    int bass;
};

// One section: its window, bar length and chords (one per barsPerChord bars).
struct Section {
    double start, end, bar;
    std::vector<Chord> chords;
    int barsPerChord;
};

const Chord& ChordAt(const Section& s, int bar) {
    return s.chords[static_cast<size_t>(bar / s.barsPerChord) % s.chords.size()];
}

void Arpeggio(Bus& bus, double t0, double bar, const Chord& c, int steps, double amp, int octave) {
    static const int order[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    for (int i = 0; i < steps; ++i)
        Pluck(bus, t0 + bar * i / steps, c.notes[order[i % 8]] + octave, amp, (i & 1) ? 0.4 : -0.4);
}

// A: the landscape. Pad alone under the black opening, then bass, then the full beat; a snare build
// over the last bars and a short hush before the road.
void SectionLandscape(Bus& bus, const Section& s) {
    int bars = static_cast<int>((s.end - s.start) / s.bar + 0.5);
    double beat = s.bar / 4;
    for (int b = 0; b < bars; ++b) {
        double t = s.start + b * s.bar;
        const Chord& c = ChordAt(s, b);
        if (b % s.barsPerChord == 0) Pad(bus, t, s.bar * s.barsPerChord - 0.05, c.notes, b < 4 ? 0.22 : 0.3);
        if (b >= 4) {
            for (int q = 0; q < 8; ++q)
                Bass(bus, t + q * beat / 2, beat / 2 - 0.03, c.bass + (q % 4 == 3 ? 12 : 0), b < 8 ? 0.18 : 0.3,
                     b < 8 ? 0.2 : 0.6);
        }
        if (b >= 6)
            for (int q = 0; q < 8; ++q) Hat(bus, t + q * beat / 2, (q & 1) ? 0.22 : 0.12, q == 7 && b % 2);
        if (b >= 8 && b < bars - 1) {
            for (int q = 0; q < 4; ++q) Kick(bus, t + q * beat, 0.75);
            Snare(bus, t + beat, 0.45);
            Snare(bus, t + 3 * beat, 0.45);
        }
        if (b >= 12 && b < bars - 4) Arpeggio(bus, t, s.bar, c, 16, 0.12, 12);
        if (b >= bars - 4 && b < bars - 1) Arpeggio(bus, t, s.bar, c, 16, 0.16, 24);
        if (b == bars - 1) {
            // The build: snares doubling up to the hand-over, which the road's first hit answers.
            Kick(bus, t, 0.75);
            for (int q = 0; q < 14; ++q) Snare(bus, t + q * s.bar / 16, 0.15 + 0.025 * q);
            Riser(bus, t, s.end - 0.12, 0.35);
        }
        if (b == 8 || b == 24) Crash(bus, t, 0.45);
    }
}

// B: the road. Driving kick and sixteenth bass; a break around the three flashes, each hit a crash,
// a kick and a chord stab; a riser into the white.
void SectionRoad(Bus& bus, const Section& s, const double accents[3]) {
    int bars = static_cast<int>((s.end - s.start) / s.bar + 0.5);
    double beat = s.bar / 4;
    Crash(bus, s.start, 0.7);
    for (int b = 0; b < bars; ++b) {
        double t = s.start + b * s.bar;
        const Chord& c = ChordAt(s, b);
        bool breakBar = b == 10 || b == 11;
        Pad(bus, t, s.bar - 0.05, c.notes, breakBar ? 0.2 : 0.26);
        if (breakBar) continue;
        for (int q = 0; q < 4; ++q) Kick(bus, t + q * beat, 0.8);
        Snare(bus, t + beat, 0.5);
        Snare(bus, t + 3 * beat, 0.5);
        for (int q = 0; q < 16; ++q) {
            Hat(bus, t + q * beat / 4, (q % 4 == 2) ? 0.25 : 0.1, q % 4 == 2);
            Bass(bus, t + q * beat / 4, beat / 4 - 0.02, c.bass + ((q % 8 == 6) ? 12 : 0), 0.28, 0.8);
        }
        if (b < bars - 1) Arpeggio(bus, t, s.bar, c, 16, 0.13, 12);
        if (b == bars - 1) Riser(bus, t, s.end - 0.1, 0.45);
    }
    const int stab[3] = {ChordAt(s, 10).notes[0] + 12, ChordAt(s, 10).notes[1] + 12, ChordAt(s, 10).notes[2] + 12};
    for (int i = 0; i < 3; ++i) {
        Crash(bus, accents[i], 0.8, 0.65);
        Kick(bus, accents[i], 1.0);
        Snare(bus, accents[i], 0.6);
        Bass(bus, accents[i], 0.5, ChordAt(s, 10).bass, 0.45, 1.0);
        Pad(bus, accents[i], 0.25, stab, 0.55);
    }
}

// C: the hall. A big chord on arrival, bells and pads under the opening white, a half-time beat,
// quiet again while the picture is shown.
void SectionHall(Bus& bus, const Section& s) {
    int bars = static_cast<int>((s.end - s.start) / s.bar + 0.5);
    double beat = s.bar / 4;
    Crash(bus, s.start, 0.7, 3.0);
    Kick(bus, s.start, 0.9);
    for (int b = 0; b < bars; ++b) {
        double t = s.start + b * s.bar, local = b * s.bar;
        const Chord& c = ChordAt(s, b);
        bool picture = local >= 35.0 && local < 47.0;
        if (b % s.barsPerChord == 0) Pad(bus, t, s.bar * s.barsPerChord - 0.05, c.notes, 0.3);
        for (int q = 0; q < 4; ++q)
            Bell(bus, t + q * beat, c.notes[(q + b) % 3] + 24, picture ? 0.22 : 0.15, q % 2 ? 0.5 : -0.5);
        Bass(bus, t, s.bar - 0.1, c.bass, 0.3, 0.3);
        if (local >= 12.0 && !picture) {
            Kick(bus, t, 0.8);
            Kick(bus, t + 2.5 * beat, 0.5);
            Snare(bus, t + 2 * beat, 0.55);
            for (int q = 0; q < 8; ++q) Hat(bus, t + q * beat / 2, 0.12, false);
        }
        if (local == 12.0 || local == 48.0) Crash(bus, t, 0.5);
    }
}

// D to G: the four short closing parts, a key and a groove of their own each.
void SectionWire(Bus& bus, const Section& s, int index) {
    int bars = static_cast<int>((s.end - s.start) / s.bar + 0.5);
    double beat = s.bar / 4;
    Crash(bus, s.start, 0.75);
    for (int b = 0; b < bars; ++b) {
        double t = s.start + b * s.bar;
        const Chord& c = ChordAt(s, b);
        Pad(bus, t, s.bar - 0.05, c.notes, 0.22 + 0.03 * index);
        bool last = index == 3 && b == bars - 1;
        if (last) {
            Kick(bus, t, 0.9);
            const int final[3] = {c.notes[0], c.notes[1], c.notes[2]};
            Pad(bus, t, s.bar + 1.5, final, 0.35);
            Crash(bus, t, 0.6, 3.5);
            Bell(bus, t, c.notes[0] + 24, 0.3, 0.0);
            continue;
        }
        for (int q = 0; q < 4; ++q) Kick(bus, t + q * beat, 0.8);
        if (index % 2 == 1) Kick(bus, t + 2.5 * beat, 0.5);
        Snare(bus, t + beat, 0.5);
        Snare(bus, t + 3 * beat, 0.5);
        if (b == bars - 1) Snare(bus, t + 3.5 * beat, 0.4);
        for (int q = 0; q < 8; ++q) {
            Hat(bus, t + q * beat / 2, (q & 1) ? 0.22 : 0.1, index == 2 && (q & 1));
            Bass(bus, t + q * beat / 2, beat / 2 - 0.03, c.bass + (q % 2 ? 12 : 0), 0.28, 0.5 + 0.1 * index);
        }
        Arpeggio(bus, t, s.bar, c, index == 1 ? 12 : 16, 0.13, 12 + 12 * (index & 1));
    }
}

// Short dips just before each boundary and accent, so that every change lands as a clean attack.
double Duck(double t) {
    double g = 1.0;
    for (size_t i = 1; i < std::size(kSectionStarts); ++i) {
        double d = kSectionStarts[i] - t;
        if (d > 0 && d < 0.25) g = std::min(g, 0.15 + 0.85 * (d / 0.25) * (d / 0.25));
    }
    for (double a : kAccents) {
        double d = a - t;
        if (d > 0 && d < 0.12) g = std::min(g, 0.3 + 0.7 * d / 0.12);
    }
    return g;
}

// The fade after the last chord's hit (186.25 s): silent from kFadeEnd on, before the program stops
// at 188 s.
constexpr double kFadeStart = 186.6, kFadeEnd = 187.5;

std::vector<int16_t> Render() {
    const Section landscape{kSectionStarts[0],
                            kSectionStarts[1],
                            (kSectionStarts[1] - kSectionStarts[0]) / 40,
                            {{{57, 60, 64}, 33}, {{57, 60, 65}, 29}, {{55, 60, 64}, 36}, {{55, 59, 62}, 31}},
                            2};
    const Section road{kSectionStarts[1],
                       kSectionStarts[2],
                       (kSectionStarts[2] - kSectionStarts[1]) / 16,
                       {{{62, 65, 69}, 38}, {{58, 62, 65}, 34}, {{60, 65, 69}, 41}, {{60, 64, 67}, 36}},
                       1};
    const Section hall{kSectionStarts[2],
                       kSectionStarts[3],
                       (kSectionStarts[3] - kSectionStarts[2]) / 26,
                       {{{60, 64, 67}, 36}, {{57, 60, 64}, 33}, {{57, 60, 65}, 29}, {{55, 59, 62}, 31}},
                       2};
    const std::vector<Chord> wireChords[4] = {
        {{{59, 64, 67}, 40}, {{60, 64, 67}, 36}, {{59, 62, 67}, 43}, {{57, 62, 66}, 38}},
        {{{61, 66, 69}, 42}, {{62, 66, 69}, 38}, {{61, 64, 69}, 45}, {{59, 64, 68}, 40}},
        {{{62, 67, 70}, 43}, {{63, 67, 70}, 39}, {{62, 65, 70}, 46}, {{60, 65, 69}, 41}},
        {{{61, 64, 69}, 45}, {{59, 64, 68}, 40}, {{61, 66, 69}, 42}, {{57, 62, 66}, 38}},
    };

    // Each section on a thread of its own, into a bus of its own that holds its notes' tails too;
    // the buses are mixed in section order, so the sum does not depend on the threads' timing.
    const size_t n = At(kMusicSeconds);
    std::vector<Bus> buses;
    for (size_t i = 0; i < std::size(kSectionStarts); ++i) {
        double end = i + 1 < std::size(kSectionStarts) ? kSectionStarts[i + 1] : kMusicSeconds;
        size_t from = At(kSectionStarts[i]), to = std::min(n, At(end + 4.0));
        buses.emplace_back(from, to - from);
    }
    {
        std::vector<std::thread> threads;
        auto run = [&](size_t index, std::function<void(Bus&)> section) {
            threads.emplace_back([&buses, index, section] {
                gNoise = Noise{Rng(0xC0FFEE + index)};
                section(buses[index]);
            });
        };
        run(0, [&](Bus& bus) { SectionLandscape(bus, landscape); });
        run(1, [&](Bus& bus) { SectionRoad(bus, road, kAccents); });
        run(2, [&](Bus& bus) { SectionHall(bus, hall); });
        for (int i = 0; i < 4; ++i)
            run(3 + i, [&, i](Bus& bus) {
                double start = kSectionStarts[3 + i], end = i < 3 ? kSectionStarts[4 + i] : 188.0;
                SectionWire(bus, Section{start, end, (end - start) / 4, wireChords[i], 1}, i);
            });
        for (std::thread& t : threads) t.join();
    }

    Bus mix(0, n);
    for (const Bus& bus : buses)
        for (size_t k = 0, i = bus.origin; k < bus.l.size(); ++k, ++i) {
            mix.l[i] += bus.l[k];
            mix.r[i] += bus.r[k];
            mix.sendL[i] += bus.sendL[k];
            mix.sendR[i] += bus.sendR[k];
        }
    buses.clear();
    const std::vector<float>&l = mix.l, &r = mix.r;

    // Echo on the send: 3/8 of a second, fed back, crossed between the channels.
    const size_t delay = At(0.375);
    std::vector<float> el(n), er(n);
    for (size_t i = 0; i < n; ++i) {
        double inL = mix.sendL[i], inR = mix.sendR[i];
        if (i >= delay) inL += 0.45 * er[i - delay], inR += 0.45 * el[i - delay];
        el[i] = static_cast<float>(inL);
        er[i] = static_cast<float>(inR);
    }
    std::vector<int16_t> pcm(n * 2);
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        double g = Duck(t) * 0.7;
        if (t > kFadeStart) g *= 0.5 + 0.5 * Cos(kPi * Clamp((t - kFadeStart) / (kFadeEnd - kFadeStart), 0.0, 1.0));
        double ch[2] = {(l[i] + 0.35 * el[i]) * g, (r[i] + 0.35 * er[i]) * g};
        for (int c = 0; c < 2; ++c) {
            double x = Clamp(ch[c], -3.0, 3.0);
            double y = x * (27.0 + x * x) / (27.0 + 9.0 * x * x);  // soft limit
            pcm[i * 2 + c] = static_cast<int16_t>(Clamp(y, -1.0, 1.0) * 32000.0);
        }
    }
    return pcm;
}

std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm) {
    lame_global_flags* lame = lame_init();
    if (!lame) throw std::runtime_error("libmp3lame could not start");
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_brate(lame, 160);
    lame_set_quality(lame, 7);
    lame_set_bWriteVbrTag(lame, 1);  // the Info frame carries the encoder delay for gapless decoding
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("libmp3lame rejected its settings");
    }
    std::vector<uint8_t> out;
    const size_t chunk = 8192;
    std::vector<unsigned char> buffer(chunk * 5 / 4 + 7200);
    size_t frames = pcm.size() / 2;
    for (size_t pos = 0; pos < frames; pos += chunk) {
        int count = static_cast<int>(std::min(chunk, frames - pos));
        int bytes = lame_encode_buffer_interleaved(lame, const_cast<short*>(&pcm[pos * 2]), count, buffer.data(),
                                                   static_cast<int>(buffer.size()));
        if (bytes < 0) break;
        out.insert(out.end(), buffer.data(), buffer.data() + bytes);
    }
    int bytes = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
    if (bytes > 0) out.insert(out.end(), buffer.data(), buffer.data() + bytes);
    size_t tag = lame_get_lametag_frame(lame, buffer.data(), buffer.size());
    if (tag > 0 && tag <= out.size()) std::memcpy(out.data(), buffer.data(), tag);
    lame_close(lame);
    return out;
}

}  // namespace

void MakeMusic(std::vector<OutputFile>& files) { files.push_back({"valdrin.mp3", EncodeMp3(Render())}); }

}  // namespace content
