/*
 * Renders one note of a Voice into a mono float block. The struck voices (Mallet, Bell) sum
 * decaying phasor partials, the drums shape band-passed noise or a gliding sine, Pluck runs a
 * delay-line string, and the rest compute each sample under an Adsr envelope. RenderVoice calls
 * Render and then fades the block's last few milliseconds to zero. The caller's Rng is advanced by
 * Pluck, Flute, Brush and Shaker, so the order in which notes are rendered changes their noise.
 */
#include "tools/sfxgen/voice.hpp"

#include "tools/sfxgen/synth.hpp"

#include <algorithm>
#include <cmath>

namespace SfxGen
{

namespace
{

// ratio multiplies the note's frequency, level is the starting amplitude, and decay is the time
// for the amplitude to fall by a factor of e.
struct Partial
{
    double ratio;
    double level;
    double decay; // time constant, seconds
};

// A struck voice: partials that each die away at their own pace, a short linear attack. Each partial is
// a rotating phasor whose length shrinks by a constant factor a sample: no sine or exponential per sample.
std::vector<float> Struck(const std::vector<Partial>& partials, double hz, double attack, double length, double release,
                          int rate)
{
    double longest = 0.0;
    for (const Partial& p : partials)
        longest = std::max(longest, p.decay);
    // 6.91 is ln 1000, the time to fall 60 dB. The block ends at the earlier of the release fading
    // out and the longest partial fading out. For Mallet at 440 Hz (body 0.5), this is min(L + 0.6
    // + 0.691, 3.455).
    const double end = std::min(length + release * 6.91, longest * 6.91);
    std::vector<double> out(static_cast<std::size_t>(end * rate) + 1, 0.0);
    for (const Partial& p : partials)
    {
        const double step = 2.0 * kPi * p.ratio * hz / rate;
        // With a 44100 Hz rate the limit is 19845 Hz. Bell's 8.93 partial is kept at 2000 Hz
        // (17860 Hz) but skipped at 2500 Hz (22325 Hz).
        if (p.ratio * hz >= rate * 0.45) // nothing above the band edge
            continue;
        // Each turn multiplies the phasor's length by shrink, so after n samples it is
        // level·exp(-n/(decay·rate)). Since im starts at 0, every partial begins at zero phase,
        // adding 0 at the first sample.
        const double shrink = std::exp(-1.0 / (p.decay * rate));
        const double turnCos = std::cos(step) * shrink;
        const double turnSin = std::sin(step) * shrink;
        double re = p.level;
        double im = 0.0;
        for (double& v : out)
        {
            v += im;
            const double next = re * turnCos - im * turnSin;
            im = re * turnSin + im * turnCos;
            re = next;
        }
    }
    std::vector<float> samples(out.size());
    const double releaseShrink = std::exp(-1.0 / (release * rate));
    // From frame held onward, damp shrinks every sample, giving an exponential release whose time
    // constant is release.
    const auto held = static_cast<std::size_t>(length * rate);
    double damp = 1.0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        if (i >= held)
            damp *= releaseShrink;
        const double t = static_cast<double>(i) / rate;
        samples[i] = static_cast<float>(out[i] * std::min(1.0, t / attack) * damp);
    }
    return samples;
}

// The extra sample makes a block one frame longer than seconds·rate, so a zero duration still
// yields one sample.
std::vector<float> Block(double seconds, int rate)
{
    return std::vector<float>(static_cast<std::size_t>(seconds * rate) + 1, 0.0f);
}

// A burst of band-limited noise: a linear attack, then an exponential decay.
std::vector<float> NoiseHit(double seconds, double lowHz, double highHz, double attack, double decay, int rate,
                            Rng& rng)
{
    std::vector<float> out = Block(seconds, rate);
    BandPass band;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // The band is the difference of two low-passes (BandPass), so it keeps roughly lowHz to
        // highHz of the noise.
        out[i] = static_cast<float>(std::min(1.0, t / attack) * std::exp(-t / decay)) *
                 band.Run(rng.Noise(), lowHz, highHz, rate);
    }
    return out;
}

std::vector<float> Pluck(double hz, double length, int rate, Rng& rng)
{
    // The string's loop delay, less the half sample its two-point average adds; read with linear
    // interpolation so that high notes stay in tune.
    const double delay = static_cast<double>(rate) / hz - 0.5;
    // At 44100 Hz and 440 Hz, delay is 99.727 and period is 101, so the noise seed covers one full
    // trip round the loop.
    const auto period = static_cast<std::size_t>(std::ceil(delay)) + 1;
    std::vector<float> out = Block(std::min(length + 0.5, 2.5), rate);
    // A soft pick: the noise burst loses its top before the string gets it.
    LowPass first, second;
    const double pick = std::min(hz * 3.0, 4000.0);
    for (std::size_t i = 0; i < period && i < out.size(); ++i)
        out[i] = second.Run(first.Run(rng.Noise(), pick, rate), pick, rate) * 2.0f;
    // Linear interpolation between out[index] and out[index + 1] at the fractional position.
    const auto at = [&out](double position)
    {
        const auto index = static_cast<std::size_t>(position);
        const double f = position - static_cast<double>(index);
        return out[index] * (1.0 - f) + out[index + 1] * f;
    };
    const double loss = std::pow(0.5, 1.0 / (hz * 1.2)); // about -6 dB in 1.2 s
    for (std::size_t i = period; i < out.size(); ++i)
    {
        const double back = static_cast<double>(i) - delay;
        // Averaging two points one sample apart low-passes the wave on every trip, so the high
        // harmonics die first. At 440 Hz, loss is about 0.9987 per trip.
        out[i] = static_cast<float>(loss * 0.5 * (at(back - 1.0) + at(back)));
    }
    // The excitation starts abruptly: a short ramp in, and the note damped after its length.
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        // After the held length, the string is damped with a 0.08 s time constant.
        const double damp = t < length ? 1.0 : std::exp(-(t - length) / 0.08);
        out[i] = static_cast<float>(out[i] * std::min(1.0, t / 0.002) * damp);
    }
    return out;
}

} // namespace

double MidiToHz(double note)
{
    // For example, note 60 gives 440·2^(-9/12) ≈ 261.63 Hz.
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

namespace
{

std::vector<float> Render(Voice voice, double hz, double length, int rate, Rng& rng)
{
    switch (voice)
    {
    case Voice::Mallet:
    {
        // Lower notes ring longer. 110 Hz gives 0.87, 1760 Hz gives about 0.29, and 55 Hz would
        // give 1.15 but is clamped to 0.9.
        const double body = std::clamp(0.5 * std::pow(440.0 / hz, 0.4), 0.15, 0.9);
        return Struck({{1.0, 1.0, body}, {3.93, 0.16, body * 0.2}, {9.2, 0.04, body * 0.06}}, hz, 0.002, length + 0.6,
                      0.1, rate);
    }
    case Voice::Bell:
        return Struck({{1.0, 1.0, 1.1}, {2.76, 0.32, 0.45}, {5.4, 0.12, 0.18}, {8.93, 0.04, 0.08}}, hz, 0.0015,
                      length + 1.2, 0.25, rate);
    case Voice::EPiano:
    {
        // A sustain of 0 means the note always dies with a 1.1 s time constant, even while held.
        const Adsr env{0.003, 1.1, 0.0, 0.18};
        std::vector<float> out = Block(env.End(length), rate);
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            // The modulation index falls from 1.85 toward 0.25 with a 0.22 s time constant, so the
            // bright attack mellows. Dividing by 2π turns the index from radians into the cycles
            // that Sine takes.
            const double index = 0.25 + 1.6 * std::exp(-t / 0.22);
            out[i] = static_cast<float>(env.At(t, length) * Sine(hz * t + index * Sine(hz * t) / (2.0 * kPi)));
        }
        return out;
    }
    case Voice::Pad:
    {
        const Adsr env{0.4, 1.2, 0.7, 0.5};
        std::vector<float> out = Block(env.End(length), rate);
        LowPass first, second;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            // Two copies detuned by ±0.35% and offset in phase beat slowly against the first.
            // Dividing by 3 keeps the sum's peak near 1.
            const double v = Triangle(hz * t) + Triangle(hz * 1.0035 * t + 0.3) + Triangle(hz * 0.9965 * t + 0.6);
            const float soft = second.Run(first.Run(static_cast<float>(v / 3.0), 1500.0, rate), 2500.0, rate);
            out[i] = static_cast<float>(env.At(t, length)) * soft;
        }
        return out;
    }
    case Voice::Bass:
    {
        const Adsr env{0.008, 0.35, 0.55, 0.08};
        std::vector<float> out = Block(env.End(length), rate);
        LowPass tone;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const double v = Sine(hz * t) + 0.3 * SoftSquare(hz * t);
            out[i] = static_cast<float>(env.At(t, length)) * tone.Run(static_cast<float>(v), 700.0, rate);
        }
        return out;
    }
    case Voice::Pluck:
        return Pluck(hz, length, rate, rng);
    case Voice::Flute:
    {
        const Adsr env{0.07, 0.25, 0.8, 0.14};
        std::vector<float> out = Block(env.End(length), rate);
        LowPass breath;
        // Phase is summed sample by sample because the frequency varies. Using hz·t with a
        // changing frequency would not follow the vibrato.
        double phase = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            // The vibrato is 0.4% deep at 5.2 Hz. It ramps in between 0.25 s and 0.55 s.
            const double vibrato = 1.0 + 0.004 * Sine(5.2 * t) * std::clamp((t - 0.25) / 0.3, 0.0, 1.0);
            phase += hz * vibrato / rate;
            const double tone = Sine(phase) + 0.12 * Sine(2.0 * phase) + 0.035 * Sine(3.0 * phase);
            const double air = breath.Run(rng.Noise(), 2500.0, rate) * 0.12;
            out[i] = static_cast<float>(env.At(t, length) * (tone + air));
        }
        return out;
    }
    case Voice::Kick:
    {
        std::vector<float> out = Block(0.6, rate);
        double phase = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            // The frequency glides from 140 Hz toward 48 Hz with a 0.035 s time constant, and the
            // phase integrates it.
            phase += Glide(140.0, 48.0, t, 0.035) / rate;
            out[i] = static_cast<float>(std::min(1.0, t / 0.002) * std::exp(-t / 0.13) * Sine(phase));
        }
        return out;
    }
    case Voice::Brush:
    {
        std::vector<float> out = NoiseHit(0.45, 500.0, 4200.0, 0.003, 0.085, rate, rng);
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const double t = static_cast<double>(i) / rate;
            // A 185 Hz tone with a 0.045 s decay adds body under the noise.
            out[i] += static_cast<float>(std::min(1.0, t / 0.003) * 0.35 * Sine(185.0 * t) * std::exp(-t / 0.045));
        }
        return out;
    }
    case Voice::Shaker:
        return NoiseHit(0.18, 4000.0, 9000.0, 0.006, 0.03, rate, rng);
    }
    // Any value the switch does not handle yields an empty block. RenderVoice's fade then has zero
    // length.
    return {};
}

} // namespace

std::vector<float> RenderVoice(Voice voice, double hz, double length, int rate, Rng& rng)
{
    std::vector<float> out = Render(voice, hz, length, rate, rng);
    // What is left of the decay at the block's end goes to silence over a few milliseconds.
    const std::size_t fade = std::min(out.size(), static_cast<std::size_t>(rate / 200));
    for (std::size_t i = 0; i < fade; ++i)
        out[out.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    return out;
}

} // namespace SfxGen
