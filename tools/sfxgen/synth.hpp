#pragma once
// The small synthesizer behind the game's sounds: float sample buffers, oscillators, envelopes, a one-pole
// low-pass, a stereo reverb, and the two ways a loop is closed so that its last sample flows into its first.
// Samples are floats at full scale 1; everything is deterministic (noise comes from a seeded generator).

#include <cstdint>
#include <vector>

namespace SfxGen
{

constexpr double kPi = 3.14159265358979323846;

// One or two channels of float samples at one rate.
struct Audio
{
    int rate = 44100;
    std::vector<std::vector<float>> channels;

    Audio() = default;
    Audio(int sampleRate, int channelCount, std::size_t frames)
        : rate(sampleRate), channels(static_cast<std::size_t>(channelCount), std::vector<float>(frames, 0.0f))
    {
    }
    [[nodiscard]] std::size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
    [[nodiscard]] int ChannelCount() const { return static_cast<int>(channels.size()); }
    [[nodiscard]] std::size_t At(double seconds) const { return static_cast<std::size_t>(seconds * rate + 0.5); }
};

// A small xorshift generator: the same noise on every machine and every run.
class Rng
{
public:
    explicit Rng(std::uint32_t seed) : mState(seed != 0 ? seed : 0x9e3779b9u) {}
    std::uint32_t Next()
    {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    // Uniform in [-1, 1).
    float Noise() { return static_cast<float>(Next() >> 8) / 8388608.0f - 1.0f; }
    // Uniform in [from, to).
    double Range(double from, double to) { return from + (to - from) * (Next() >> 8) / 16777216.0; }

private:
    std::uint32_t mState;
};

// One-pole low-pass; the cut-off may change from sample to sample.
class LowPass
{
public:
    float Run(float in, double cutoffHz, int rate);
    void Reset() { mState = 0.0f; }

private:
    float mState = 0.0f;
    double mCutoff = -1.0; // the cut-off mFactor was worked out for
    int mRate = 0;
    float mFactor = 0.0f;
};

// A band of frequencies: what passes the upper low-pass but not the lower one.
class BandPass
{
public:
    float Run(float in, double lowHz, double highHz, int rate)
    {
        return mUpper.Run(in, highHz, rate) - mLower.Run(in, lowHz, rate);
    }

private:
    LowPass mUpper, mLower;
};

// Attack (linear), decay to the sustain level (exponential), release (exponential) after the note's
// length. Times in seconds; a decay time is the time constant.
struct Adsr
{
    double attack = 0.005;
    double decay = 0.2;
    double sustain = 0.0;
    double release = 0.05;

    // Level at time t of a note held for length seconds.
    [[nodiscard]] double At(double t, double length) const;
    // How long after its start the note has faded below audibility.
    [[nodiscard]] double End(double length) const;
};

// Oscillators of a phase in cycles (any real number).
[[nodiscard]] double Sine(double phase);
[[nodiscard]] double Triangle(double phase);
// A square with rounded edges: far fewer harsh overtones than a hard square.
[[nodiscard]] double SoftSquare(double phase);

// Exponential glide from one value to another with a time constant, in seconds.
[[nodiscard]] double Glide(double from, double to, double t, double timeConstant);

// Adds a mono signal into a buffer at a frame, spread over the channels with a constant-power pan in
// [-1, 1] (ignored for one channel).
void MixMono(Audio& out, std::size_t at, const std::vector<float>& mono, float gain, float pan);

// A Schroeder-style stereo reverb (parallel damped combs and series all-passes) run over a mono send.
// Adds its wet output into out, which must be at least as long as the send.
void AddReverb(Audio& out, const std::vector<float>& send, float wet, float roomSize, float damping);

// Closes a loop of loopFrames rendered with a tail after it (what still rings after the loop's end):
// the tail is added onto the head, as the next pass of the loop would hear it, and the buffer is cut to
// the loop. The tail must have died away by its end.
void FoldLoop(Audio& audio, std::size_t loopFrames);
// Closes a loop of a steady sound (wind, a murmur) rendered crossFrames past its end: the head fades in
// under the faded-out overhang with equal power, so the level stays steady and the end runs into the start.
void CrossfadeLoop(Audio& audio, std::size_t loopFrames, std::size_t crossFrames);

// Linear fades over the first and last seconds (one-shot sounds only: a loop must not be faded).
void FadeEdges(Audio& audio, double fadeInSeconds, double fadeOutSeconds);

struct Levels
{
    double peak = 0.0; // largest magnitude, full scale 1
    double rms = 0.0;  // over every sample of every channel
};
[[nodiscard]] Levels Measure(const Audio& audio);
[[nodiscard]] double ToDecibels(double level);
// Scales to the target RMS level (dBFS), but never past the peak ceiling (dBFS).
void Normalise(Audio& audio, double targetRmsDb, double peakCeilingDb);

} // namespace SfxGen
