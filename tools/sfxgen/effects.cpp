#include "tools/sfxgen/effects.hpp"

#include "tools/sfxgen/voice.hpp"

#include <algorithm>
#include <cmath>

namespace SfxGen
{

namespace
{

// A mono sound of the given length, filled sample by sample from f(t).
template <typename F> Audio Shape(int rate, double seconds, F f)
{
    Audio out(rate, 1, static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.Frames(); ++i)
        out.channels[0][i] = static_cast<float>(f(static_cast<double>(i) / rate));
    return out;
}

// A note of a voice laid into the sound at a time, with its share sent to a reverb.
void Place(Audio& out, std::vector<float>* send, double at, Voice voice, double note, double length, float gain,
           float pan, Rng& rng, float reverb = 0.0f)
{
    const std::vector<float> mono = RenderVoice(voice, MidiToHz(note), length, out.rate, rng);
    const std::size_t start = out.At(at);
    MixMono(out, start, mono, gain, pan);
    if (send != nullptr)
        for (std::size_t i = 0; i < mono.size() && start + i < send->size(); ++i)
            (*send)[start + i] += gain * reverb * mono[i];
}

double Ramp(double t, double attack)
{
    return std::min(1.0, t / attack);
}

Audio Click(int rate)
{
    Rng rng(101);
    LowPass tone;
    double phase = 0.0;
    return Shape(rate, 0.09,
                 [&](double t)
                 {
                     phase += Glide(1900.0, 1250.0, t, 0.012) / rate;
                     const double knock = Sine(phase) * std::exp(-t / 0.018);
                     const double tap = tone.Run(rng.Noise(), 3500.0, rate) * std::exp(-t / 0.004) * 0.5;
                     return Ramp(t, 0.001) * (knock + tap);
                 });
}

Audio Hover(int rate)
{
    return Shape(rate, 0.07,
                 [](double t)
                 { return Ramp(t, 0.004) * std::exp(-t / 0.014) * (Sine(2400.0 * t) + 0.25 * Sine(4800.0 * t)); });
}

Audio Whoosh(int rate)
{
    Rng rng(103);
    LowPass first, second, floor;
    const double length = 0.5;
    return Shape(rate, length,
                 [&](double t)
                 {
                     const double u = t / length;
                     const double cutoff =
                         u < 0.45 ? 250.0 + 2300.0 * (u / 0.45) : 2550.0 - 2100.0 * ((u - 0.45) / 0.55);
                     const float n = rng.Noise();
                     const float band =
                         second.Run(first.Run(n, cutoff, rate), cutoff * 1.5, rate) - floor.Run(n, 120.0, rate) * 0.5f;
                     const double swell = std::pow(std::sin(kPi * u), 2.0);
                     return swell * band;
                 });
}

Audio Tick(int rate)
{
    Rng rng(104);
    LowPass tone;
    return Shape(rate, 0.045,
                 [&](double t)
                 {
                     const double ping = Sine(3200.0 * t) * std::exp(-t / 0.006);
                     const double tap = tone.Run(rng.Noise(), 6000.0, rate) * std::exp(-t / 0.002) * 0.35;
                     return Ramp(t, 0.0008) * (ping + tap);
                 });
}

Audio Pop(int rate)
{
    double phase = 0.0;
    return Shape(rate, 0.16,
                 [&](double t)
                 {
                     phase += Glide(330.0, 1050.0, t, 0.03) / rate;
                     return Ramp(t, 0.002) * std::exp(-t / 0.04) * (Sine(phase) + 0.2 * Sine(2.0 * phase));
                 });
}

// A fish breaking the water: a short wash of noise whose brightness falls, a low plop gliding down, and a few
// droplets falling back after it.
Audio FishSplash(int rate)
{
    Rng rng(131);
    LowPass wash;
    double plop = 0.0;
    const double drops[][2] = {{0.16, 1700.0}, {0.23, 2300.0}, {0.31, 1450.0}};
    return Shape(rate, 0.45,
                 [&](double t)
                 {
                     const double cutoff = 600.0 + 2600.0 * std::exp(-t / 0.05);
                     const double noise = wash.Run(rng.Noise(), cutoff, rate) * std::exp(-t / 0.07);
                     plop += Glide(520.0, 170.0, t, 0.04) / rate;
                     double sound = Ramp(t, 0.003) * (0.9 * noise + 0.6 * Sine(plop) * std::exp(-t / 0.09));
                     for (const auto& drop : drops)
                         if (t >= drop[0])
                             sound += 0.18 * Sine(drop[1] * (t - drop[0])) * std::exp(-(t - drop[0]) / 0.012);
                     return sound;
                 });
}

// A mono effect of notes played on voices, with a reverb.
struct NoteAt
{
    double at;
    Voice voice;
    double note;
    double length;
    float gain;
};

Audio Notes(int rate, double seconds, std::uint32_t seed, const std::vector<NoteAt>& notes, float reverb)
{
    Rng rng(seed);
    Audio out(rate, 1, static_cast<std::size_t>(seconds * rate));
    std::vector<float> send(out.Frames(), 0.0f);
    for (const NoteAt& n : notes)
        Place(out, &send, n.at, n.voice, n.note, n.length, n.gain, 0.0f, rng, reverb);
    AddReverb(out, send, 1.0f, 0.5f, 0.4f);
    return out;
}

Audio Victory(int rate)
{
    // C major: a rising arpeggio, then the chord held under two high sparkles.
    return Notes(rate, 2.6, 105,
                 {{0.00, Voice::Mallet, 72, 0.15, 0.8f},
                  {0.12, Voice::Mallet, 76, 0.15, 0.8f},
                  {0.24, Voice::Mallet, 79, 0.15, 0.8f},
                  {0.36, Voice::Mallet, 84, 0.2, 0.9f},
                  {0.60, Voice::EPiano, 60, 1.1, 0.45f},
                  {0.60, Voice::EPiano, 64, 1.1, 0.45f},
                  {0.60, Voice::EPiano, 67, 1.1, 0.45f},
                  {0.60, Voice::EPiano, 72, 1.1, 0.45f},
                  {0.60, Voice::Bell, 91, 0.3, 0.25f},
                  {0.78, Voice::Bell, 96, 0.3, 0.2f}},
                 0.35f);
}

Audio Failure(int rate)
{
    // Three falling steps and a longer last note: disappointed, not harsh.
    return Notes(rate, 1.9, 106,
                 {{0.00, Voice::Flute, 67, 0.22, 0.7f},
                  {0.27, Voice::Flute, 66, 0.22, 0.7f},
                  {0.54, Voice::Flute, 65, 0.22, 0.7f},
                  {0.81, Voice::Flute, 64, 0.6, 0.75f},
                  {0.81, Voice::Bass, 40, 0.6, 0.35f}},
                 0.3f);
}

Audio Chime(int rate)
{
    return Notes(rate, 2.0, 107, {{0.0, Voice::Bell, 88, 0.3, 0.7f}, {0.11, Voice::Bell, 95, 0.4, 0.55f}}, 0.35f);
}

Audio ChainLink(int rate)
{
    return Notes(rate, 0.35, 108, {{0.0, Voice::Bell, 91, 0.02, 0.8f}}, 0.1f);
}

Audio ChainPop(int rate)
{
    Rng rng(109);
    BandPass band;
    double phase = 0.0;
    Audio out = Shape(rate, 0.3,
                      [&](double t)
                      {
                          phase += Glide(620.0, 210.0, t, 0.05) / rate;
                          const double bloop = Sine(phase) * std::exp(-t / 0.06) * Ramp(t, 0.002);
                          const double fizz = band.Run(rng.Noise(), 3500.0, 9000.0, rate) * std::exp(-t / 0.03) * 0.5;
                          return bloop + fizz * Ramp(t, 0.003);
                      });
    Place(out, nullptr, 0.03, Voice::Bell, 96, 0.02, 0.15f, 0.0f, rng);
    return out;
}

// The chain board's sounds. A chain grows by small plucks, is taken with a bell (102), a brighter pop
// (222) or a full chord (223, played with the screen shake); a lock cracks, the board sweeps, the hint
// chimes, and walking bricks knock in five slightly different pitches (300..304) so a cascade never
// repeats one sample.
Audio ChainGrow(int rate)
{
    return Notes(rate, 0.3, 121, {{0.0, Voice::Pluck, 84, 0.06, 0.8f}}, 0.08f);
}

Audio ChainGrand(int rate)
{
    return Notes(rate, 1.6, 123,
                 {{0.00, Voice::Mallet, 72, 0.12, 0.7f},
                  {0.07, Voice::Mallet, 79, 0.12, 0.7f},
                  {0.14, Voice::Mallet, 84, 0.12, 0.75f},
                  {0.21, Voice::EPiano, 60, 0.8, 0.4f},
                  {0.21, Voice::EPiano, 67, 0.8, 0.4f},
                  {0.21, Voice::EPiano, 76, 0.8, 0.4f},
                  {0.21, Voice::Kick, 36, 0.3, 0.6f},
                  {0.28, Voice::Bell, 96, 0.25, 0.3f}},
                 0.35f);
}

// ---- The chain board's bonuses ----

// The hammer: a heavy thump with the crack of the stone splitting over it.
Audio Hammer(int rate)
{
    Rng rng(113);
    BandPass crack;
    double thump = 0.0;
    return Shape(rate, 0.5,
                 [&](double t)
                 {
                     thump += Glide(150.0, 45.0, t, 0.05) / rate;
                     const double body = Sine(thump) * std::exp(-t / 0.12);
                     const double split = crack.Run(rng.Noise(), 900.0, 4500.0, rate) * std::exp(-t / 0.035);
                     return Ramp(t, 0.001) * (0.9 * body + 0.8 * split);
                 });
}

// The Greed vortex: air drawn into a spin, rising, with coins ringing into it.
Audio Greed(int rate)
{
    Rng rng(125);
    Audio out = Notes(rate, 1.8, 126,
                      {{0.25, Voice::Bell, 84, 0.2, 0.35f},
                       {0.40, Voice::Bell, 88, 0.2, 0.35f},
                       {0.55, Voice::Bell, 91, 0.2, 0.35f},
                       {0.70, Voice::Bell, 96, 0.3, 0.4f}},
                      0.4f);
    BandPass swirl;
    const double length = 1.2;
    for (std::size_t i = 0; i < out.Frames() && i < out.At(length); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double u = t / length;
        const double centre = 300.0 + 1800.0 * u + 250.0 * std::sin(2.0 * kPi * 7.0 * t);
        const double swell = std::pow(std::sin(kPi * u), 2.0);
        out.channels[0][i] += static_cast<float>(0.8 * swell * swirl.Run(rng.Noise(), centre, centre * 1.6, rate));
    }
    return out;
}

// The group bonus: the bricks go one after another, a quick fall of mallet notes.
Audio GroupBonus(int rate)
{
    return Notes(rate, 1.3, 127,
                 {{0.00, Voice::Mallet, 84, 0.1, 0.7f},
                  {0.06, Voice::Mallet, 79, 0.1, 0.7f},
                  {0.12, Voice::Mallet, 76, 0.1, 0.7f},
                  {0.18, Voice::Mallet, 72, 0.1, 0.7f},
                  {0.24, Voice::Mallet, 67, 0.1, 0.7f},
                  {0.30, Voice::Pluck, 60, 0.4, 0.6f}},
                 0.3f);
}

// The gauge's whirlwind: a gust that swells, spins and dies away.
Audio Whirlwind(int rate)
{
    Rng rng(219);
    BandPass band;
    LowPass floor, soften;
    const double length = 1.4;
    return Shape(rate, length,
                 [&](double t)
                 {
                     const double u = t / length;
                     const double centre = 400.0 + 1400.0 * std::sin(kPi * u) + 300.0 * std::sin(2.0 * kPi * 5.0 * t);
                     const float n = rng.Noise();
                     const double wind = band.Run(n, centre, centre * 1.8, rate) + 0.3 * floor.Run(n, 200.0, rate);
                     // Rounded off above the gust's band: noise at full level must not jump sample to sample.
                     return std::pow(std::sin(kPi * u), 1.5) * soften.Run(static_cast<float>(wind), 2500.0, rate);
                 });
}

// The ultimate chain: a fanfare of mallets over a held chord, a low thump and sparkles.
Audio UltimateChain(int rate)
{
    return Notes(rate, 2.8, 232,
                 {{0.00, Voice::Kick, 36, 0.4, 0.8f},
                  {0.00, Voice::Mallet, 72, 0.12, 0.8f},
                  {0.09, Voice::Mallet, 76, 0.12, 0.8f},
                  {0.18, Voice::Mallet, 79, 0.12, 0.8f},
                  {0.27, Voice::Mallet, 84, 0.12, 0.85f},
                  {0.36, Voice::Mallet, 88, 0.2, 0.9f},
                  {0.36, Voice::EPiano, 60, 1.4, 0.45f},
                  {0.36, Voice::EPiano, 64, 1.4, 0.45f},
                  {0.36, Voice::EPiano, 67, 1.4, 0.45f},
                  {0.36, Voice::EPiano, 72, 1.4, 0.45f},
                  {0.36, Voice::Kick, 36, 0.4, 0.7f},
                  {0.50, Voice::Bell, 96, 0.3, 0.3f},
                  {0.70, Voice::Bell, 100, 0.3, 0.25f},
                  {0.90, Voice::Bell, 103, 0.3, 0.2f}},
                 0.4f);
}

// The long-chain loops: steady tones whose every partial makes whole cycles in the loop, so the end runs
// into the start; the game raises their pitch with the glow.
Audio ChainHum(int rate, double loop, const std::vector<std::pair<double, double>>& partials, double tremolo)
{
    return Shape(rate, loop,
                 [&](double t)
                 {
                     double sum = 0.0;
                     for (const auto& [hz, gain] : partials)
                         sum += gain * Sine(hz * t);
                     return sum * (1.0 - 0.3 * (0.5 + 0.5 * Sine(tremolo * t)));
                 });
}

Audio LongChainLoop(int rate)
{
    return ChainHum(rate, 1.0, {{220.0, 0.5}, {330.0, 0.3}, {440.0, 0.2}, {661.0, 0.08}}, 4.0);
}

Audio LongChainLoop2(int rate)
{
    return ChainHum(rate, 1.0, {{880.0, 0.3}, {1320.0, 0.2}, {1761.0, 0.1}}, 8.0);
}

Audio LockCrack(int rate)
{
    Rng rng(124);
    BandPass crack;
    LowPass knock;
    return Shape(rate, 0.28,
                 [&](double t)
                 {
                     const float n = rng.Noise();
                     // Two snaps a few milliseconds apart, then the hollow knock of the loosened link.
                     const double snap = crack.Run(n, 1500.0, 5000.0, rate) * 0.4 *
                                         (std::exp(-t / 0.008) + (t > 0.018 ? std::exp(-(t - 0.018) / 0.01) : 0.0));
                     const double body = knock.Run(n, 600.0, rate) * std::exp(-t / 0.05) * 1.5 +
                                         Sine(150.0 * t) * std::exp(-t / 0.06) * 0.4;
                     return Ramp(t, 0.002) * (snap + body);
                 });
}

Audio BoardWave(int rate)
{
    Rng rng(117);
    Audio out(rate, 1, static_cast<std::size_t>(1.4 * rate));
    std::vector<float> send(out.Frames(), 0.0f);
    LowPass first, second;
    const double sweep = 0.8;
    for (std::size_t i = 0; i < out.At(sweep); ++i)
    {
        const double u = static_cast<double>(i) / rate / sweep;
        const double cutoff = 300.0 + 2600.0 * u;
        const float band = second.Run(first.Run(rng.Noise(), cutoff, rate), cutoff * 1.4, rate);
        out.channels[0][i] += static_cast<float>(band * std::pow(std::sin(kPi * u), 2.0) * 0.8);
    }
    const double notes[] = {72, 74, 76, 79, 81, 84};
    for (int k = 0; k < 6; ++k)
        Place(out, &send, 0.08 + 0.11 * k, Voice::Bell, notes[k], 0.08, 0.3f, 0.0f, rng, 0.45f);
    AddReverb(out, send, 1.0f, 0.5f, 0.4f);
    return out;
}

Audio HintShow(int rate)
{
    return Notes(rate, 1.2, 122, {{0.0, Voice::Bell, 86, 0.15, 0.5f}, {0.16, Voice::Bell, 93, 0.25, 0.4f}}, 0.4f);
}

// The hero's path: a soft rising shimmer as it is fully shown (114), a run of light ticks as the marks run
// along it (103), and a glassy ping as an object next to it pulses (100).
Audio PathShown(int rate)
{
    return Notes(
        rate, 1.4, 114,
        {{0.0, Voice::Bell, 79, 0.2, 0.45f}, {0.1, Voice::Bell, 84, 0.2, 0.45f}, {0.2, Voice::Bell, 91, 0.4, 0.4f}},
        0.45f);
}

Audio PathMarks(int rate)
{
    return Notes(rate, 0.9, 103,
                 {{0.0, Voice::Pluck, 93, 0.04, 0.5f},
                  {0.09, Voice::Pluck, 95, 0.04, 0.45f},
                  {0.18, Voice::Pluck, 98, 0.04, 0.4f}},
                 0.3f);
}

Audio TargetPulse(int rate)
{
    return Notes(rate, 1.0, 100, {{0.0, Voice::Bell, 96, 0.08, 0.55f}}, 0.35f);
}

// One knock of a brick stepping into the next cell; variant 0..4 shifts the pitch.
Audio BrickStep(int rate, int variant)
{
    Rng rng(static_cast<std::uint32_t>(300 + variant));
    LowPass tone;
    const double pitch = 1.0 + 0.07 * variant;
    return Shape(rate, 0.12,
                 [&](double t)
                 {
                     const double knock = Sine(420.0 * pitch * t) * std::exp(-t / 0.02);
                     const double tap = tone.Run(rng.Noise(), 2200.0 * pitch, rate) * std::exp(-t / 0.006) * 0.6;
                     return Ramp(t, 0.001) * (knock + tap);
                 });
}

// Two footsteps on a soft path, rendered past the loop's end and folded back.
Audio WalkLoop(int rate)
{
    const double loop = 0.9;
    Audio out(rate, 1, static_cast<std::size_t>((loop + 0.4) * rate));
    Rng rng(116);
    for (int step = 0; step < 2; ++step)
    {
        LowPass thud;
        BandPass crunchBand;
        const double start = step * loop / 2.0;
        const double pitch = step == 0 ? 1.0 : 0.9;
        std::vector<float> block(static_cast<std::size_t>(0.3 * rate));
        for (std::size_t i = 0; i < block.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const float n = rng.Noise();
            const double body = thud.Run(n, 900.0 * pitch, rate) * std::exp(-t / 0.05) * 1.6;
            const double low = Sine(80.0 * pitch * t) * std::exp(-t / 0.04) * 0.5;
            const double late = t - 0.012;
            const double crunch =
                late > 0.0 ? crunchBand.Run(n, 2000.0, 6000.0, rate) * std::exp(-late / 0.025) * 0.35 : 0.0;
            block[i] = static_cast<float>(Ramp(t, 0.004) * (body + low + crunch) * (1.0 - t / 0.3));
        }
        MixMono(out, out.At(start), block, 1.0f, 0.0f);
    }
    FoldLoop(out, out.At(loop));
    return out;
}

Audio MapOpen(int rate)
{
    Rng rng(175);
    Audio out(rate, 1, static_cast<std::size_t>(1.3 * rate));
    std::vector<float> send(out.Frames(), 0.0f);
    // Paper unfolding: band noise with a quick, uneven flutter.
    BandPass paper;
    LowPass flutter;
    for (std::size_t i = 0; i < out.At(0.45); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double band = paper.Run(rng.Noise(), 900.0, 4000.0, rate);
        const double shake = 0.5 + 0.5 * std::fabs(flutter.Run(rng.Noise(), 35.0, rate)) * 8.0;
        out.channels[0][i] += static_cast<float>(band * std::min(shake, 1.0) * std::sin(kPi * t / 0.45) * 0.8);
    }
    Place(out, &send, 0.15, Voice::Bell, 79, 0.1, 0.35f, 0.0f, rng, 0.4f);
    Place(out, &send, 0.25, Voice::Bell, 84, 0.1, 0.35f, 0.0f, rng, 0.4f);
    Place(out, &send, 0.35, Voice::Bell, 88, 0.2, 0.35f, 0.0f, rng, 0.4f);
    AddReverb(out, send, 1.0f, 0.45f, 0.4f);
    return out;
}

Audio MapSelect(int rate)
{
    Rng rng(176);
    Audio out(rate, 1, static_cast<std::size_t>(0.6 * rate));
    Place(out, nullptr, 0.0, Voice::Pluck, 79, 0.1, 0.7f, 0.0f, rng);
    Place(out, nullptr, 0.08, Voice::Pluck, 86, 0.25, 0.7f, 0.0f, rng);
    return out;
}

Audio MapHover(int rate)
{
    return Shape(rate, 0.09,
                 [](double t) {
                     return Ramp(t, 0.002) *
                            (Sine(880.0 * t) * std::exp(-t / 0.02) + 0.3 * Sine(2640.0 * t) * std::exp(-t / 0.008));
                 });
}

// A bird call laid into a stereo buffer: a few quick rising chirps, a warbling trill, or a two-note whistle.
void Bird(Audio& out, std::vector<float>& send, double at, int kind, float pan, float gain, Rng& rng)
{
    const int rate = out.rate;
    std::vector<float> call(static_cast<std::size_t>(0.7 * rate), 0.0f);
    const double base = rng.Range(2400.0, 3400.0);
    double phase = 0.0;
    for (std::size_t i = 0; i < call.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double hz = base;
        double env = 0.0;
        if (kind == 0)
        {
            const double local = std::fmod(t, 0.11);
            if (t < 0.33 && local < 0.07)
            {
                hz = base + 1500.0 * local / 0.07;
                env = std::sin(kPi * local / 0.07);
            }
        }
        else if (kind == 1)
        {
            hz = base * 1.15 + 350.0 * Sine(28.0 * t);
            env = t < 0.45 ? std::sin(kPi * t / 0.45) : 0.0;
        }
        else
        {
            const bool second = t >= 0.2;
            const double local = second ? t - 0.2 : t;
            hz = second ? base * 0.8 : base;
            env = local < 0.16 ? std::sin(kPi * local / 0.16) : 0.0;
        }
        phase += hz / rate;
        call[i] = static_cast<float>(env * env * Sine(phase));
    }
    const std::size_t start = out.At(at);
    MixMono(out, start, call, gain, pan);
    for (std::size_t i = 0; i < call.size() && start + i < send.size(); ++i)
        send[start + i] += gain * 0.5f * call[i];
}

// Birds over a soft wind, 12 seconds that run into their own start.
Audio AmbientBirds(int rate)
{
    const double loop = 12.0;
    const double cross = 2.0;
    Rng rng(300);
    // The wind never starts or stops: a steady sound, closed with a crossfade.
    Audio wind(rate, 2, static_cast<std::size_t>((loop + cross) * rate));
    for (int c = 0; c < 2; ++c)
    {
        LowPass first, second, gust;
        std::vector<float>& channel = wind.channels[static_cast<std::size_t>(c)];
        for (std::size_t i = 0; i < channel.size(); ++i)
        {
            const float slow = gust.Run(rng.Noise(), 0.4, rate) * 6.0f;
            const float n = second.Run(first.Run(rng.Noise(), 350.0, rate), 500.0, rate);
            channel[i] = n * (0.6f + std::clamp(slow, -0.4f, 0.4f)) * 0.6f;
        }
    }
    CrossfadeLoop(wind, wind.At(loop), wind.At(cross));
    // The birds call now and then: events, closed by folding what rings past the end onto the start.
    Audio birds(rate, 2, static_cast<std::size_t>((loop + 2.5) * rate));
    std::vector<float> send(birds.Frames(), 0.0f);
    for (double at = 0.4; at < loop - 0.2; at += rng.Range(0.7, 1.9))
    {
        const int kind = static_cast<int>(rng.Next() % 3);
        const auto pan = static_cast<float>(rng.Range(-0.8, 0.8));
        const auto gain = static_cast<float>(rng.Range(0.25, 0.5));
        Bird(birds, send, at, kind, pan, gain, rng);
    }
    AddReverb(birds, send, 1.0f, 0.6f, 0.5f);
    FadeEdges(birds, 0.0, 0.05);
    FoldLoop(birds, birds.At(loop));
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < birds.Frames(); ++i)
            birds.channels[static_cast<std::size_t>(c)][i] += wind.channels[static_cast<std::size_t>(c)][i];
    return birds;
}

// The player reaching a mini-game's exit: a soft rising shimmer of bells over a low chime.
Audio ExitArrive(int rate)
{
    return Notes(rate, 1.6, 203,
                 {{0.00, Voice::Bell, 79, 0.2, 0.45f},
                  {0.07, Voice::Bell, 84, 0.2, 0.45f},
                  {0.14, Voice::Bell, 88, 0.2, 0.45f},
                  {0.21, Voice::Bell, 91, 0.35, 0.5f},
                  {0.00, Voice::Mallet, 60, 0.6, 0.55f}},
                 0.5f);
}

// A bystander frog: a low croak (a buzzing pulse train gliding down) and a two-part ribbit.
Audio Croak(int rate, double pitch, double length, double at)
{
    double phase = 0.0;
    LowPass body;
    return Shape(rate, at + length + 0.05,
                 [&, pitch](double t)
                 {
                     if (t < at || t > at + length)
                         return 0.0;
                     const double local = t - at;
                     phase += Glide(pitch * 1.15, pitch, local, length * 0.6) / rate;
                     // Narrow pulses: the frog's buzz, softened by a low-pass.
                     const double pulse = std::pow(std::max(0.0, Sine(phase)), 6.0) - 0.2;
                     const double envelope = std::sin(kPi * local / length);
                     return envelope * body.Run(static_cast<float>(pulse), 900.0, rate);
                 });
}

Audio FrogCroak(int rate)
{
    return Croak(rate, 95.0, 0.32, 0.0);
}

Audio FrogRibbit(int rate)
{
    Audio first = Croak(rate, 140.0, 0.1, 0.0);
    const Audio second = Croak(rate, 165.0, 0.12, 0.16);
    first.channels[0].resize(std::max(first.Frames(), second.Frames()), 0.0f);
    for (std::size_t i = 0; i < second.Frames(); ++i)
        first.channels[0][i] += second.channels[0][i];
    return first;
}

// A bystander duck: a nasal quack (a buzzy tone through a band-pass) and a flutter of wings shaking off water.
Audio DuckQuack(int rate)
{
    double phase = 0.0;
    BandPass nose;
    return Shape(rate, 0.3,
                 [&](double t)
                 {
                     phase += Glide(520.0, 380.0, t, 0.18) / rate;
                     const double saw = 2.0 * (phase - std::floor(phase)) - 1.0;
                     const double envelope = Ramp(t, 0.01) * std::exp(-std::max(0.0, t - 0.12) / 0.05);
                     return envelope * nose.Run(static_cast<float>(saw), 900.0, 2200.0, rate);
                 });
}

Audio DuckFlutter(int rate)
{
    Rng rng(243);
    LowPass air;
    return Shape(rate, 0.5,
                 [&](double t)
                 {
                     // Wing beats every 55 ms, fading, each a swell of soft noise.
                     const double beat = std::fmod(t, 0.055) / 0.055;
                     const double flap = std::pow(std::sin(kPi * beat), 2.0) * std::exp(-t / 0.25);
                     return Ramp(t, 0.003) * flap * air.Run(rng.Noise(), 1500.0, rate);
                 });
}

// The bonuses: a bright rising chord as a bonus fills (107), a sparkle as a bonus settles on a brick (120), a
// rich chime as such a brick is taken (121), a short ready call as a bonus is armed (127), a whoosh and bell as
// one fires (128), the armed neighbours' hum (129, a loop of whole cycles) and its tick on a new colour (130).
Audio BonusFull(int rate)
{
    return Notes(rate, 1.6, 107,
                 {{0.00, Voice::Bell, 84, 0.1, 0.55f},
                  {0.08, Voice::Bell, 88, 0.1, 0.55f},
                  {0.16, Voice::Bell, 91, 0.1, 0.55f},
                  {0.24, Voice::Bell, 96, 0.4, 0.6f},
                  {0.24, Voice::EPiano, 72, 0.6, 0.35f}},
                 0.4f);
}

Audio BonusPlaced(int rate)
{
    return Notes(rate, 1.0, 120, {{0.0, Voice::Bell, 93, 0.05, 0.5f}, {0.06, Voice::Bell, 100, 0.1, 0.4f}}, 0.4f);
}

Audio BonusBrick(int rate)
{
    return Notes(
        rate, 1.3, 121,
        {{0.0, Voice::Mallet, 79, 0.12, 0.7f}, {0.0, Voice::Bell, 91, 0.2, 0.4f}, {0.1, Voice::Mallet, 86, 0.2, 0.6f}},
        0.35f);
}

Audio BonusArm(int rate)
{
    return Notes(rate, 0.8, 127, {{0.0, Voice::Pluck, 76, 0.05, 0.7f}, {0.07, Voice::Pluck, 83, 0.08, 0.7f}}, 0.2f);
}

Audio BonusFire(int rate)
{
    Rng rng(128);
    LowPass air;
    Audio out = Shape(rate, 1.2,
                      [&](double t)
                      {
                          const double swell = std::sin(kPi * std::min(1.0, t / 0.5));
                          const double cutoff = 400.0 + 3000.0 * std::min(1.0, t / 0.4);
                          return air.Run(rng.Noise(), cutoff, rate) * swell * std::exp(-t / 0.5) * 0.8;
                      });
    Place(out, nullptr, 0.18, Voice::Bell, 89, 0.3, 0.5f, 0.0f, rng);
    Place(out, nullptr, 0.18, Voice::Kick, 40, 0.2, 0.5f, 0.0f, rng);
    return out;
}

Audio TargetHum(int rate)
{
    // Two seconds holding whole cycles of every partial and of the tremolo, so the end meets the start.
    return Shape(rate, 2.0,
                 [](double t)
                 {
                     const double tremolo = 0.75 + 0.25 * std::sin(2.0 * kPi * 2.0 * t);
                     return tremolo * (Sine(220.0 * t) * 0.5 + Sine(330.0 * t) * 0.25 + Sine(441.0 * t) * 0.1);
                 });
}

Audio TargetKind(int rate)
{
    return Notes(rate, 0.4, 130, {{0.0, Voice::Pluck, 91, 0.03, 0.6f}}, 0.15f);
}

// Water lapping against floating boards: slow low swells with soft slaps, 8 seconds that run into their own
// start. Mostly low tones, which the Ogg coding keeps close to the original.
Audio RockingWater(int rate)
{
    const double loop = 8.0;
    const double cross = 1.5;
    Rng rng(185);
    Audio out(rate, 2, static_cast<std::size_t>((loop + cross) * rate));
    for (int c = 0; c < 2; ++c)
    {
        LowPass body, second;
        std::vector<float>& channel = out.channels[static_cast<std::size_t>(c)];
        double phase = 0.0;
        for (std::size_t i = 0; i < channel.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            // One swell every two seconds, the channels a little apart; the loop closes on a crest, where the
            // slap's brighter noise hides the seam.
            const double wave = 0.5 + 0.5 * std::cos(6.283185307 * (t / 2.0 + c * 0.1));
            phase += (70.0 + 25.0 * wave) / rate;
            const float n = second.Run(body.Run(rng.Noise(), 140.0 + 600.0 * wave * wave, rate), 900.0, rate);
            channel[i] = static_cast<float>(1.5 * n * (0.3 + 0.7 * std::pow(wave, 3.0)) + 0.5 * wave * Sine(phase));
        }
    }
    CrossfadeLoop(out, out.At(loop), out.At(cross));
    return out;
}

// Crickets at dusk: short chirp trains of a high tone from a few places over a faint night hush; a 6 second
// loop.
Audio Crickets(int rate)
{
    const double loop = 6.0;
    const double cross = 1.0;
    Rng rng(320);
    // The hush never stops: closed with a crossfade.
    Audio hush(rate, 2, static_cast<std::size_t>((loop + cross) * rate));
    for (int c = 0; c < 2; ++c)
    {
        LowPass first, second;
        std::vector<float>& channel = hush.channels[static_cast<std::size_t>(c)];
        for (std::size_t i = 0; i < channel.size(); ++i)
            channel[i] = second.Run(first.Run(rng.Noise(), 600.0, rate), 900.0, rate) * 0.25f;
    }
    CrossfadeLoop(hush, hush.At(loop), hush.At(cross));
    Audio out(rate, 2, static_cast<std::size_t>((loop + 0.5) * rate));
    for (int cricket = 0; cricket < 3; ++cricket)
    {
        const double hz = 4200.0 + 500.0 * cricket;
        const auto pan = static_cast<float>(-0.6 + 0.6 * cricket);
        for (double at = rng.Range(0.0, 0.6); at < loop - 0.4; at += rng.Range(0.7, 1.3))
        {
            // A train of four pulses, each a short tone with a fast flutter.
            std::vector<float> block(static_cast<std::size_t>(0.28 * rate));
            for (std::size_t i = 0; i < block.size(); ++i)
            {
                const double t = static_cast<double>(i) / rate;
                const double pulse = std::fmod(t, 0.07);
                const double gate = pulse < 0.045 ? std::sin(3.14159265 * pulse / 0.045) : 0.0;
                block[i] = static_cast<float>(Sine(hz * t) * gate * (0.6 + 0.4 * Sine(90.0 * t)) * 0.3);
            }
            MixMono(out, out.At(at), block, 1.0f, pan);
        }
    }
    FoldLoop(out, out.At(loop));
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < out.Frames(); ++i)
            out.channels[static_cast<std::size_t>(c)][i] += hush.channels[static_cast<std::size_t>(c)][i];
    return out;
}

// A small wind chime near the exit: a few bell notes falling over each other.
Audio ExitChime(int rate)
{
    return Notes(rate, 2.4, 321,
                 {{0.0, Voice::Bell, 84, 0.4, 0.6f},
                  {0.18, Voice::Bell, 88, 0.4, 0.5f},
                  {0.31, Voice::Bell, 91, 0.4, 0.45f},
                  {0.52, Voice::Bell, 96, 0.6, 0.4f}},
                 0.5f);
}

// Mini-game modes and editor: each adds its recipes right after its own line.
// log jam
// A log dragged over the water: a low wooden rumble with a slow wash that swells and settles.
Audio LogSlide(int rate)
{
    Rng rng(115);
    LowPass rumble;
    BandPass wash;
    double phase = 0.0;
    return Shape(rate, 0.55,
                 [&](double t)
                 {
                     const float n = rng.Noise();
                     const double swell = std::sin(3.14159265 * std::min(t / 0.55, 1.0));
                     phase += (70.0 + 12.0 * std::sin(t * 23.0)) / rate;
                     const double wood = rumble.Run(n, 240.0, rate) * 1.6 + 0.35 * Sine(phase);
                     const double water = wash.Run(n, 500.0, 1600.0, rate) * 0.35;
                     return Ramp(t, 0.02) * swell * (wood + water);
                 });
}

// A hinted log gone: a dry crack of wood, then a splash as the pieces drop into the river.
Audio LogErase(int rate)
{
    Rng rng(195);
    BandPass crack;
    LowPass splash;
    double plop = 0.0;
    return Shape(rate, 0.7,
                 [&](double t)
                 {
                     const float n = rng.Noise();
                     const double snap = crack.Run(n, 1200.0, 4500.0, rate) * 0.5 * std::exp(-t / 0.015);
                     const double s = t - 0.12;
                     double water = 0.0;
                     if (s > 0.0)
                     {
                         plop += Glide(420.0, 140.0, s, 0.05) / rate;
                         water = splash.Run(n, 500.0 + 2200.0 * std::exp(-s / 0.06), rate) * std::exp(-s / 0.12) +
                                 0.5 * Sine(plop) * std::exp(-s / 0.1);
                     }
                     return Ramp(t, 0.002) * (snap + water);
                 });
}

// rolling bricks

// tornado

// pattern board

// hidden object

// composition

// turn catch

// editor

} // namespace

std::vector<Effect> GameEffects()
{
    return {
        {"click", false, -15.0, Click},
        {"hover", false, -22.0, Hover},
        {"whoosh", false, -17.0, Whoosh},
        {"tick", false, -18.0, Tick},
        {"pop", false, -15.0, Pop},
        {"victory", false, -14.0, Victory},
        {"failure", false, -16.0, Failure},
        {"chime", false, -16.0, Chime},
        {"chain_link", false, -16.0, ChainLink},
        {"chain_pop", false, -15.0, ChainPop},
        {"chain_grow", false, -18.0, ChainGrow},
        {"chain_grand", false, -14.0, ChainGrand},
        {"hammer", false, -14.0, Hammer},
        {"greed", false, -16.0, Greed},
        {"group_bonus", false, -16.0, GroupBonus},
        {"whirlwind", false, -18.0, Whirlwind},
        {"ultimate_chain", false, -13.0, UltimateChain},
        {"long_chain_loop", true, -22.0, LongChainLoop},
        {"long_chain_loop_2", true, -26.0, LongChainLoop2},
        {"lock_crack", false, -17.0, LockCrack},
        {"board_wave", false, -17.0, BoardWave},
        {"hint_show", false, -18.0, HintShow},
        {"brick_step_0", false, -19.0, [](int rate) { return BrickStep(rate, 0); }},
        {"brick_step_1", false, -19.0, [](int rate) { return BrickStep(rate, 1); }},
        {"brick_step_2", false, -19.0, [](int rate) { return BrickStep(rate, 2); }},
        {"brick_step_3", false, -19.0, [](int rate) { return BrickStep(rate, 3); }},
        {"brick_step_4", false, -19.0, [](int rate) { return BrickStep(rate, 4); }},
        {"walk_loop", true, -20.0, WalkLoop},
        {"path_shown", false, -18.0, PathShown},
        {"path_marks", false, -20.0, PathMarks},
        {"target_pulse", false, -20.0, TargetPulse},
        {"map_open", false, -16.0, MapOpen},
        {"map_select", false, -16.0, MapSelect},
        {"map_hover", false, -22.0, MapHover},
        {"ambient_birds", true, -24.0, AmbientBirds},
        {"fish_splash", false, -19.0, FishSplash},
        {"exit_arrive", false, -16.0, ExitArrive},
        {"frog_croak", false, -17.0, FrogCroak},
        {"frog_ribbit", false, -17.0, FrogRibbit},
        {"duck_quack", false, -17.0, DuckQuack},
        {"duck_flutter", false, -18.0, DuckFlutter},
        {"bonus_full", false, -15.0, BonusFull},
        {"bonus_placed", false, -19.0, BonusPlaced},
        {"bonus_brick", false, -16.0, BonusBrick},
        {"bonus_arm", false, -17.0, BonusArm},
        {"bonus_fire", false, -15.0, BonusFire},
        {"target_hum", true, -24.0, TargetHum},
        {"target_kind", false, -19.0, TargetKind},
        {"rocking_water", true, -26.0, RockingWater},
        {"crickets", true, -27.0, Crickets},
        {"exit_chime", false, -16.0, ExitChime},
        // Mini-game modes and editor: each adds its rows right after its own line.
        // log jam
        {"log_slide", false, -19.0, LogSlide},
        {"log_erase", false, -16.0, LogErase},

        // rolling bricks

        // tornado

        // pattern board

        // hidden object

        // composition

        // turn catch

        // editor
    };
}

Audio RenderEffect(const Effect& effect, int rate)
{
    Audio audio = effect.render(rate);
    if (!effect.loop)
        FadeEdges(audio, 0.0005, 0.01);
    Normalise(audio, effect.rmsDb, -1.0);
    return audio;
}

} // namespace SfxGen
