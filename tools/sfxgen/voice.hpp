#pragma once
// The instruments the effects and the music are played on: one note at a time, rendered as a mono
// sample block that starts at the note's start and runs until the note has died away. Every voice starts
// from silence and ends in silence, so notes can be laid anywhere without a click.

#include <vector>

namespace SfxGen
{

class Rng;

enum class Voice
{
    Mallet, // a soft marimba: the melody of the menu
    Bell,   // a chime with inharmonic partials
    EPiano, // two-operator FM: warm chords
    Pad,    // detuned triangles through a low-pass, slow in and out
    Bass,   // round sine with a little soft square
    Pluck,  // a plucked string (Karplus-Strong)
    Flute,  // sine with breath and a late vibrato
    Kick,   // a soft thump: a sine falling in pitch
    Brush,  // a brushed snare: band-limited noise
    Shaker  // a quiet high rustle
};

// hz: the pitch (ignored by the drums); length: how long the note is held, in seconds.
[[nodiscard]] std::vector<float> RenderVoice(Voice voice, double hz, double length, int rate, Rng& rng);

// Equal temperament, A4 = 440 Hz at MIDI note 69.
[[nodiscard]] double MidiToHz(double note);

} // namespace SfxGen
