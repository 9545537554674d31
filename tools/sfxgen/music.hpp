#pragma once
// A small sequencer: songs written as note lists in code (melody, bass, chords, soft drums), rendered as
// seamless stereo loops. A loop is a whole number of bars; what still rings after its last bar (note
// releases, the reverb) is folded onto its first bars, as the next pass of the loop would hear it.

#include "tools/sfxgen/synth.hpp"
#include "tools/sfxgen/voice.hpp"

#include <string>
#include <vector>

namespace SfxGen
{

struct Note
{
    double beat = 0.0;  // start, in beats from the song's start
    double beats = 1.0; // held length
    int pitch = 60;     // MIDI note number
    float velocity = 1.0f;
};

struct Part
{
    Voice voice = Voice::Mallet;
    float gain = 1.0f;
    float pan = 0.0f;    // -1 left .. 1 right
    float reverb = 0.2f; // share of the part sent to the reverb
    std::vector<Note> notes;
};

struct Song
{
    std::string name; // the file name without extension
    double bpm = 90.0;
    int beatsPerBar = 4;
    int bars = 8;
    std::uint32_t seed = 1; // the drums' noise
    std::vector<Part> parts;

    [[nodiscard]] double SecondsPerBar() const { return beatsPerBar * 60.0 / bpm; }
};

// Notes one after the other from a start beat: "e5:1 g5:.5 r:.5 c4+e4+g4:2" (name and octave, or r for a
// rest, then the length in beats; '+' joins notes struck together). Sharps '#', flats 'b'.
[[nodiscard]] std::vector<Note> Sequence(const std::string& text, double startBeat = 0.0, float velocity = 1.0f);

// The game's music: menu, map, level_a, level_b.
[[nodiscard]] std::vector<Song> GameSongs();

// The loop made of the song's first bars (all of them when bars is 0): stereo at the rate, the tail folded
// onto the head, brought to the music's level (softer than the effects).
[[nodiscard]] Audio RenderSong(const Song& song, int rate, int bars = 0);

} // namespace SfxGen
