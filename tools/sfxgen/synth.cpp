/*
 * Signal building blocks for the sound generator: a one-pole low-pass, an ADSR envelope, waveforms
 * and a glide for voices, and panned mixing of mono sounds into Audio buffers. It also provides a
 * comb and all-pass reverb, loop making by folding or crossfading, edge fades, level measurement
 * and normalisation. Everything works in place on each Audio's per-channel float vectors. The
 * music renderer calls them in the order mix, reverb, fade, fold, normalise.
 */
#include "tools/sfxgen/synth.hpp"

#include <algorithm>
#include <cmath>

namespace SfxGen
{

float LowPass::Run(float in, double cutoffHz, int rate)
{
    // The exp is recomputed only when the cutoff or rate changes. Cutoffs below 1 Hz are treated
    // as 1 Hz.
    if (cutoffHz != mCutoff || rate != mRate)
    {
        mCutoff = cutoffHz;
        mRate = rate;
        // For example, 1000 Hz at 44100 Hz gives 1 - exp(-0.1425) ≈ 0.133, the share of the gap to
        // the input closed each sample.
        mFactor = static_cast<float>(1.0 - std::exp(-2.0 * kPi * std::max(cutoffHz, 1.0) / rate));
    }
    mState += mFactor * (in - mState);
    return mState;
}

double Adsr::At(double t, double length) const
{
    if (t < 0.0)
        return 0.0;
    // A linear rise over attack seconds, then an exponential fall toward sustain with time
    // constant decay. With attack 0, the rise is skipped and the level starts at 1.
    const auto held = [this](double u)
    {
        if (u < attack)
            return u / attack;
        return sustain + (1.0 - sustain) * std::exp(-(u - attack) / decay);
    };
    if (t < length)
        return held(t);
    // The release falls from the level held when the note ends, so a note released during its
    // attack does not jump.
    return held(length) * std::exp(-(t - length) / release);
}

double Adsr::End(double length) const
{
    // 60 dB down after the release starts; a decay to silence may end sooner, which only costs time.
    return length + release * 6.91;
}

double Sine(double phase)
{
    return std::sin(2.0 * kPi * phase);
}

double Triangle(double phase)
{
    // Uses the fractional part, so any phase works, negatives included. The wave is -1 at 0, 1 at
    // 0.5 and back to -1 at 1.
    const double f = phase - std::floor(phase);
    return f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
}

double SoftSquare(double phase)
{
    // Dividing by tanh(3) restores a peak of ±1 to the rounded square.
    return std::tanh(3.0 * Sine(phase)) / std::tanh(3.0);
}

double Glide(double from, double to, double t, double timeConstant)
{
    // Exponential approach from one value to another. After one time constant about 63% of the
    // distance has been covered.
    return to + (from - to) * std::exp(-t / timeConstant);
}

void MixMono(Audio& out, std::size_t at, const std::vector<float>& mono, float gain, float pan)
{
    const std::size_t frames = out.Frames();
    // Starts past the end add nothing, and sounds are cut at the buffer's end.
    if (at >= frames)
        return;
    const std::size_t count = std::min(mono.size(), frames - at);
    // In a mono buffer the pan is ignored. In the stereo path only channels 0 and 1 are written.
    if (out.ChannelCount() == 1)
    {
        for (std::size_t i = 0; i < count; ++i)
            out.channels[0][at + i] += gain * mono[i];
        return;
    }
    // Equal-power pan: the angle runs from 0 (left) to π/2 (right). The √2 gives a centred sound
    // unit gain in each channel, and a hard-panned one √2 on its side.
    const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi / 4.0;
    const float left = gain * static_cast<float>(std::cos(angle) * std::sqrt(2.0));
    const float right = gain * static_cast<float>(std::sin(angle) * std::sqrt(2.0));
    for (std::size_t i = 0; i < count; ++i)
    {
        out.channels[0][at + i] += left * mono[i];
        out.channels[1][at + i] += right * mono[i];
    }
}

namespace
{

// A comb filter whose feedback passes a one-pole low-pass: high frequencies die first, as in a room.
class Comb
{
public:
    explicit Comb(std::size_t length) : mLine(std::max<std::size_t>(length, 1), 0.0f) {}
    float Run(float in, float feedback, float damping)
    {
        const float out = mLine[mAt];
        // One-pole smoothing of the feedback: damping 0 passes it unchanged, and larger values
        // take more of the highs out of each repeat.
        mFiltered = out * (1.0f - damping) + mFiltered * damping;
        mLine[mAt] = in + mFiltered * feedback;
        mAt = (mAt + 1) % mLine.size();
        return out;
    }

private:
    std::vector<float> mLine;
    std::size_t mAt = 0;
    float mFiltered = 0.0f;
};

class AllPass
{
public:
    explicit AllPass(std::size_t length) : mLine(std::max<std::size_t>(length, 1), 0.0f) {}
    float Run(float in)
    {
        const float delayed = mLine[mAt];
        // The current input, inverted, is mixed with what was written one line-length ago. The
        // line stores the input plus half the delayed value.
        const float out = delayed - in;
        mLine[mAt] = in + delayed * 0.5f;
        mAt = (mAt + 1) % mLine.size();
        return out;
    }

private:
    std::vector<float> mLine;
    std::size_t mAt = 0;
};

} // namespace

void AddReverb(Audio& out, const std::vector<float>& send, float wet, float roomSize, float damping)
{
    // Delays of unrelated lengths (in samples at 44.1 kHz), so the echoes do not pile up on one period; the
    // right channel's are a little longer, which spreads the reverb over the stereo field.
    static constexpr int kCombs[] = {1116, 1188, 1277, 1356};
    static constexpr int kAllPasses[] = {556, 441};
    // Scales the delay lengths so the delay times, in seconds, stay the same at other rates.
    const double scale = out.rate / 44100.0;
    const std::size_t frames = std::min(send.size(), out.Frames());
    // A room size of 0 to 1 maps to comb feedback of 0.7 to 0.98. For example, 0.55 gives 0.854.
    const float feedback = 0.7f + 0.28f * std::clamp(roomSize, 0.0f, 1.0f);
    for (int c = 0; c < out.ChannelCount(); ++c)
    {
        // The right channel's delays are 23 samples longer. Each channel builds fresh filters, so
        // both start silent from the same mono send.
        const int spread = c * 23;
        std::vector<Comb> combs;
        for (int length : kCombs)
            combs.emplace_back(static_cast<std::size_t>((length + spread) * scale));
        std::vector<AllPass> allPasses;
        for (int length : kAllPasses)
            allPasses.emplace_back(static_cast<std::size_t>((length + spread) * scale));
        std::vector<float>& channel = out.channels[static_cast<std::size_t>(c)];
        // Only frames covered by both the send and the buffer get reverb.
        for (std::size_t i = 0; i < frames; ++i)
        {
            // The send enters at 0.06 of its level. The four combs' outputs are summed and then
            // passed through the all-passes in series.
            const float in = send[i] * 0.06f;
            float sum = 0.0f;
            for (Comb& comb : combs)
                sum += comb.Run(in, feedback, damping);
            for (AllPass& allPass : allPasses)
                sum = allPass.Run(sum);
            channel[i] += wet * sum;
        }
    }
}

void FoldLoop(Audio& audio, std::size_t loopFrames)
{
    if (loopFrames == 0 || audio.Frames() <= loopFrames)
        return;
    for (std::vector<float>& channel : audio.channels)
    {
        // A tail longer than the loop wraps more than once.
        for (std::size_t i = loopFrames; i < channel.size(); ++i)
            channel[i % loopFrames] += channel[i];
        channel.resize(loopFrames);
    }
}

void CrossfadeLoop(Audio& audio, std::size_t loopFrames, std::size_t crossFrames)
{
    // The crossfade is limited to the loop's length and to the frames that exist past the loop.
    // Audio no longer than the loop gets no crossfade.
    crossFrames = std::min({crossFrames, loopFrames, audio.Frames() - std::min(audio.Frames(), loopFrames)});
    for (std::vector<float>& channel : audio.channels)
    {
        for (std::size_t i = 0; i < crossFrames; ++i)
        {
            const double angle = static_cast<double>(i) / static_cast<double>(crossFrames) * kPi / 2.0;
            // Equal-power fade: the loop's first frame is entirely the frame after the loop's end,
            // and the head's own signal rises over crossFrames.
            channel[i] = static_cast<float>(channel[i] * std::sin(angle) + channel[loopFrames + i] * std::cos(angle));
        }
        channel.resize(std::min(channel.size(), loopFrames));
    }
}

void FadeEdges(Audio& audio, double fadeInSeconds, double fadeOutSeconds)
{
    const std::size_t frames = audio.Frames();
    const std::size_t in = std::min(frames, audio.At(fadeInSeconds));
    const std::size_t out = std::min(frames, audio.At(fadeOutSeconds));
    for (std::vector<float>& channel : audio.channels)
    {
        // Linear ramps that zero the first and last frames. On audio shorter than a fade the ramps
        // overlap and multiply.
        for (std::size_t i = 0; i < in; ++i)
            channel[i] *= static_cast<float>(i) / static_cast<float>(in);
        for (std::size_t i = 0; i < out; ++i)
            channel[frames - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
    }
}

Levels Measure(const Audio& audio)
{
    Levels levels;
    double sum = 0.0;
    std::size_t count = 0;
    for (const std::vector<float>& channel : audio.channels)
    {
        for (float v : channel)
        {
            // Peak and RMS are taken over the samples of all channels together.
            levels.peak = std::max(levels.peak, static_cast<double>(std::fabs(v)));
            sum += static_cast<double>(v) * v;
        }
        count += channel.size();
    }
    levels.rms = count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return levels;
}

double ToDecibels(double level)
{
    // The floor of 1e-9 avoids log10(0), so silence reads -180 dB.
    return 20.0 * std::log10(std::max(level, 1e-9));
}

void Normalise(Audio& audio, double targetRmsDb, double peakCeilingDb)
{
    const Levels levels = Measure(audio);
    // Silent audio is left as it is.
    if (levels.peak <= 0.0)
        return;
    const double gain =
        std::min(std::pow(10.0, targetRmsDb / 20.0) / levels.rms, std::pow(10.0, peakCeilingDb / 20.0) / levels.peak);
    for (std::vector<float>& channel : audio.channels)
        for (float& v : channel)
            v = static_cast<float>(v * gain);
}

} // namespace SfxGen
