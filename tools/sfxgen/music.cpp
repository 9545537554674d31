/*
 * Builds the game's songs as note lists and renders each into a seamless stereo loop. Text helpers
 * turn note names, chord symbols, bass patterns and drum grids into Note vectors, and each song
 * function packs them into Parts with a voice, gain, pan and reverb send. RenderSong renders every
 * note through its part's voice, pans it into a stereo mix and adds it to a mono reverb send. It
 * then adds the reverb, fades the very end, folds the tail onto the head and normalises. One Rng
 * seeded from the song serves every note in part order, so reordering parts or notes changes the
 * noise.
 */
#include "tools/sfxgen/music.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace SfxGen
{

namespace
{

// Music sits under the effects: an even bed the effects stand out from.
constexpr double kMusicRmsDb = -21.0;
// Normalise takes the smaller of the RMS gain and the peak gain, so for peaky material this
// ceiling, not the RMS target, sets the level.
constexpr double kMusicPeakDb = -3.0;

// Semitones above C for a letter in either case: OR-ing 0x20 lower-cases it before indexing from
// 'a'. Callers must pass a letter a to g; ParsePitch checks this first.
int PitchClass(char letter)
{
    static constexpr int kClasses[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    return kClasses[(letter | 0x20) - 'a'];
}

// "c#5", "bb4", "a3": MIDI number; -1 when the text is not a note.
int ParsePitch(const std::string& text)
{
    // A rest name such as "r" fails here because 'r' lies past 'g'. Sequence relies on this -1 to
    // advance the beat without a note.
    if (text.empty() || (text[0] | 0x20) < 'a' || (text[0] | 0x20) > 'g')
        return -1;
    int pitch = PitchClass(text[0]);
    std::size_t at = 1;
    // A 'b' is read as a flat only in second place, so "b4" is B and "bb4" is B flat.
    if (at < text.size() && text[at] == '#')
        ++pitch, ++at;
    else if (at < text.size() && text[at] == 'b')
        --pitch, ++at;
    // An octave digit must follow the optional accidental, or the text is not a note.
    if (at >= text.size() || std::isdigit(static_cast<unsigned char>(text[at])) == 0)
        return -1;
    // MIDI puts octave n at (n + 1) * 12. For example, "c#5" gives 1 + 6 * 12 = 73, "a3" gives 9 +
    // 48 = 57, and "cb4" gives -1 + 60 = 59, the B below.
    return pitch + (std::stoi(text.substr(at)) + 1) * 12;
}

// A chord symbol: root letter, optional accidental, then "", "m", "7", "m7", "maj7", "sus2", "sus4".
std::vector<int> ChordIntervals(const std::string& symbol, int& root)
{
    // The symbol must be non-empty and start with a letter a to g.
    root = PitchClass(symbol[0]);
    std::size_t at = 1;
    if (at < symbol.size() && symbol[at] == '#')
        ++root, ++at;
    else if (at < symbol.size() && symbol[at] == 'b')
        --root, ++at;
    // Wraps an accidental across C, so "Cb" gives -1 + 12 = 11, while "Bb" stays 10.
    root = (root + 12) % 12;
    // Any suffix not matched below, including an empty one, gives a major triad.
    const std::string kind = symbol.substr(at);
    if (kind == "m")
        return {0, 3, 7};
    if (kind == "7")
        return {0, 4, 7, 10};
    if (kind == "m7")
        return {0, 3, 7, 10};
    if (kind == "maj7")
        return {0, 4, 7, 11};
    if (kind == "sus2")
        return {0, 2, 7};
    if (kind == "sus4")
        return {0, 5, 7};
    return {0, 4, 7};
}

// The chord's notes placed in the octave from the lowest pitch up, lowest first.
std::vector<int> Voicing(const std::string& symbol, int lowest)
{
    int root = 0;
    std::vector<int> notes;
    for (int interval : ChordIntervals(symbol, root))
    {
        // root is 0 to 11 and intervals are non-negative, so this is a valid pitch class.
        const int pc = (root + interval) % 12;
        // Uses the upward distance from lowest to the pitch class, so each note is the first pitch
        // at or above lowest. For example, "Am" above 55 (55 % 12 = 7) gives A at 57, C at 60 and
        // E at 64.
        notes.push_back(lowest + ((pc - lowest) % 12 + 12) % 12);
    }
    // Wrapping into the octave can reorder the notes. For example, "F" above 55 gives F 65, A 57
    // and C 60, so sorting puts the chord's lowest note first for Arpeggio's index 0.
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The chord's root as the first pitch at or above lowest, ignoring the chord's kind. For example,
// "Bm" above 36 gives 47.
int Root(const std::string& symbol, int lowest)
{
    int root = 0;
    ChordIntervals(symbol, root);
    return lowest + ((root - lowest) % 12 + 12) % 12;
}

// Sustained chords, one per bar.
std::vector<Note> Chords(const std::vector<std::string>& progression, int beatsPerBar, int lowest, float velocity)
{
    // Each chord is held 0.1 beat short of the bar, so it ends just before the next bar's chord
    // starts.
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < progression.size(); ++bar)
        for (int pitch : Voicing(progression[bar], lowest))
            notes.push_back({static_cast<double>(bar) * beatsPerBar, beatsPerBar - 0.1, pitch, velocity});
    return notes;
}

// Chords struck on a rhythm of (start, length) pairs within each bar.
std::vector<Note> Comp(const std::vector<std::string>& progression, int beatsPerBar, int lowest,
                       const std::vector<std::pair<double, double>>& rhythm, float velocity)
{
    // Each (start, length) is taken from the bar's first beat. Nothing checks that a strike ends
    // within the bar.
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < progression.size(); ++bar)
        for (const auto& [start, length] : rhythm)
            for (int pitch : Voicing(progression[bar], lowest))
                notes.push_back({static_cast<double>(bar) * beatsPerBar + start, length, pitch, velocity});
    return notes;
}

// A bass line from a pattern per bar: "R:2 5:1 8:1" (root, fifth, octave, third and the length in beats).
std::vector<Note> Bass(const std::vector<std::string>& progression, int beatsPerBar, const std::string& pattern,
                       float velocity)
{
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < progression.size(); ++bar)
    {
        // The bass root is the first pitch at or above MIDI 36.
        const int root = Root(progression[bar], 36);
        int chordRoot = 0;
        // Only intervals[1] is used, as the "third": 3 in minor, 4 in major, 2 for sus2 and 5 for
        // sus4.
        const std::vector<int> intervals = ChordIntervals(progression[bar], chordRoot);
        // The pattern restarts at every bar's first beat, so a pattern whose lengths don't add up
        // to beatsPerBar overlaps or leaves a gap.
        double beat = static_cast<double>(bar) * beatsPerBar;
        std::istringstream tokens(pattern);
        std::string token;
        while (tokens >> token)
        {
            // Each token is a step character, a colon and a length in beats.
            const std::size_t colon = token.find(':');
            const double length = std::stod(token.substr(colon + 1));
            const char step = token[0];
            // '5' adds a fifth, '8' an octave and '3' the chord's third. Any other step, 'R'
            // included, plays the root.
            const int offset = step == '5' ? 7 : step == '8' ? 12 : step == '3' ? intervals[1] : 0;
            // A lower-case 'r' is a rest: no note, but the beat still advances. Notes are held for
            // 90% of their length. For example, Menu's "R:2 5:1.5 R:.5" over C gives 36 at beat 0
            // for 1.8 beats, 43 at beat 2 for 1.35 beats and 36 at beat 3.5.
            if (step != 'r')
                notes.push_back({beat, length * 0.9, root + offset, velocity});
            beat += length;
        }
    }
    return notes;
}

// Broken chords: the chord's notes (and the root an octave up) in the given order, one every step beats.
std::vector<Note> Arpeggio(const std::vector<std::string>& progression, int beatsPerBar, int lowest, double step,
                           const std::vector<int>& order, float velocity)
{
    std::vector<Note> notes;
    for (std::size_t bar = 0; bar < progression.size(); ++bar)
    {
        std::vector<int> tones = Voicing(progression[bar], lowest);
        // The root an octave up gives a triad a fourth tone, so pick index 3 reaches it. With a
        // seventh chord there are five tones and index 3 is the seventh.
        tones.push_back(tones[0] + 12);
        // Steps per bar, rounded. For example, 4 beats at a step of 0.5 gives 8.
        const int steps = static_cast<int>(std::lround(beatsPerBar / step));
        for (int i = 0; i < steps; ++i)
        {
            // The order repeats through the bar, and the pick wraps by modulo onto the available
            // tones.
            const int pick = order[static_cast<std::size_t>(i) % order.size()];
            // Notes ring for 1.5 steps, so each overlaps the next. Odd steps are played at 0.8 of
            // the velocity.
            notes.push_back({static_cast<double>(bar) * beatsPerBar + i * step, step * 1.5,
                             tones[static_cast<std::size_t>(pick) % tones.size()],
                             velocity * (i % 2 == 0 ? 1.0f : 0.8f)});
        }
    }
    return notes;
}

// One drum on a grid of sixteenths: a bar per pattern string, repeated over the bars; 'x' a hit, 'X' an
// accent, anything else nothing.
std::vector<Note> Drum(const std::string& pattern, int bars, int beatsPerBar, float velocity)
{
    std::vector<Note> notes;
    // Four grid steps per beat, each a quarter beat long.
    const int steps = beatsPerBar * 4;
    // Characters past the bar's steps are ignored. A shorter pattern leaves the rest of the bar
    // silent.
    for (int bar = 0; bar < bars; ++bar)
        for (int i = 0; i < steps && i < static_cast<int>(pattern.size()); ++i)
            if (pattern[static_cast<std::size_t>(i)] == 'x' || pattern[static_cast<std::size_t>(i)] == 'X')
                notes.push_back({bar * beatsPerBar + i * 0.25, 0.25, 60,
                                 velocity * (pattern[static_cast<std::size_t>(i)] == 'X' ? 1.0f : 0.6f)});
    return notes;
}

Part Make(Voice voice, float gain, float pan, float reverb, std::vector<Note> notes)
{
    return Part{voice, gain, pan, reverb, std::move(notes)};
}

Song Menu()
{
    // Name, tempo, beats per bar, bar count and Rng seed. Menu runs 8 bars at 84 bpm, so the
    // melody below sums to 8 × 4 = 32 beats.
    Song song{"menu", 84.0, 4, 8, 11, {}};
    const std::vector<std::string> chords = {"C", "Am", "F", "G", "C", "Em", "F", "G"};
    const std::string melody = "e5:1 g5:1 c6:1.5 g5:.5 "
                               "a5:1 e5:1 c5:2 "
                               "f5:.5 g5:.5 a5:1 c6:1 a5:1 "
                               "g5:2 d5:1 r:1 "
                               "e5:1 g5:1 c6:1 d6:1 "
                               "b5:1.5 g5:.5 e5:2 "
                               "a5:1 c6:1 f5:1 a5:1 "
                               "g5:1.5 f5:.5 d5:1 b4:1";
    // The parts are rendered in this order, and they draw from the shared Rng in this order too.
    song.parts = {
        Make(Voice::Mallet, 0.55f, 0.15f, 0.3f, Sequence(melody)),
        Make(Voice::Pad, 0.16f, -0.2f, 0.4f, Chords(chords, 4, 55, 1.0f)),
        Make(Voice::Bell, 0.10f, -0.45f, 0.35f, Arpeggio(chords, 4, 67, 1.0, {0, 1, 2, 3}, 1.0f)),
        Make(Voice::Bass, 0.45f, 0.0f, 0.05f, Bass(chords, 4, "R:2 5:1.5 R:.5", 1.0f)),
        Make(Voice::Kick, 0.45f, 0.0f, 0.05f, Drum("X.......x.......", 8, 4, 1.0f)),
        Make(Voice::Brush, 0.16f, 0.1f, 0.2f, Drum("....X.......X...", 8, 4, 1.0f)),
        Make(Voice::Shaker, 0.10f, 0.35f, 0.1f, Drum("..x...x...x...xx", 8, 4, 1.0f)),
    };
    return song;
}

Song Map()
{
    // Twelve bars: twelve chords and twelve 4-beat melody phrases.
    Song song{"map", 100.0, 4, 12, 23, {}};
    const std::vector<std::string> chords = {"F", "C", "Dm", "Bb", "F", "C", "Bb", "C", "Dm", "Bb", "F", "C"};
    const std::string melody = "c5:.5 f5:.5 a5:1 g5:.5 f5:.5 c5:1 "
                               "e5:.5 g5:.5 c6:1 bb5:.5 a5:.5 g5:1 "
                               "a5:1 f5:.5 d5:.5 f5:1 a5:1 "
                               "bb5:1.5 a5:.5 g5:1 f5:1 "
                               "c6:1 a5:.5 f5:.5 a5:1 c6:1 "
                               "d6:.5 c6:.5 bb5:.5 a5:.5 g5:2 "
                               "f5:1 g5:.5 a5:.5 bb5:1 d6:1 "
                               "c6:2 e5:1 g5:1 "
                               "f5:1 a5:1 d6:1.5 c6:.5 "
                               "bb5:1 a5:.5 g5:.5 f5:1 d5:1 "
                               "c5:.5 f5:.5 a5:.5 c6:.5 a5:1 f5:1 "
                               "g5:1.5 e5:.5 c5:1 r:1";
    song.parts = {
        Make(Voice::Pluck, 0.6f, 0.2f, 0.25f, Sequence(melody)),
        Make(Voice::Mallet, 0.18f, -0.4f, 0.3f, Arpeggio(chords, 4, 60, 0.5, {0, 2, 1, 3, 2, 1, 3, 2}, 1.0f)),
        Make(Voice::Pad, 0.11f, 0.0f, 0.4f, Chords(chords, 4, 53, 1.0f)),
        Make(Voice::Bass, 0.45f, 0.0f, 0.05f, Bass(chords, 4, "R:1.5 5:.5 8:1 5:1", 1.0f)),
        Make(Voice::Kick, 0.45f, 0.0f, 0.05f, Drum("X.....x.X.......", 12, 4, 1.0f)),
        Make(Voice::Brush, 0.16f, -0.1f, 0.2f, Drum("....X.......X...", 12, 4, 1.0f)),
        Make(Voice::Shaker, 0.09f, 0.4f, 0.1f, Drum("x.xXx.xXx.xXx.xX", 12, 4, 1.0f)),
    };
    return song;
}

Song LevelA()
{
    Song song{"level_a", 80.0, 4, 8, 37, {}};
    const std::vector<std::string> chords = {"G", "Em", "C", "D", "G", "Bm", "C", "D"};
    const std::string melody = "d5:1 g5:1 b5:1 a5:1 "
                               "g5:1.5 e5:.5 b4:2 "
                               "c5:1 e5:1 g5:1 e5:1 "
                               "f#5:2 a5:1 d5:1 "
                               "b5:1 a5:.5 g5:.5 d6:2 "
                               "d6:1 b5:1 f#5:2 "
                               "e5:1 g5:1 c6:1 b5:1 "
                               "a5:3 f#5:1";
    song.parts = {
        Make(Voice::Bell, 0.42f, 0.2f, 0.3f, Sequence(melody)),
        Make(Voice::EPiano, 0.16f, -0.25f, 0.3f, Comp(chords, 4, 55, {{0.0, 1.4}, {1.5, 2.3}}, 1.0f)),
        Make(Voice::Bass, 0.45f, 0.0f, 0.05f, Bass(chords, 4, "R:1.5 R:1 5:1.5", 1.0f)),
        Make(Voice::Kick, 0.4f, 0.0f, 0.05f, Drum("X.....x.........", 8, 4, 1.0f)),
        Make(Voice::Brush, 0.15f, 0.1f, 0.2f, Drum("....X.......X..x", 8, 4, 1.0f)),
        Make(Voice::Shaker, 0.09f, -0.35f, 0.1f, Drum("x.x.x.x.x.x.x.x.", 8, 4, 1.0f)),
    };
    return song;
}

Song LevelB()
{
    Song song{"level_b", 76.0, 4, 8, 41, {}};
    const std::vector<std::string> chords = {"Bm", "G", "D", "A", "Bm", "G", "Em", "A"};
    const std::string melody = "f#5:2 d5:1 b4:1 "
                               "d5:1 e5:1 g5:1.5 f#5:.5 "
                               "f#5:2 a5:1 f#5:1 "
                               "e5:3 r:1 "
                               "b5:2 a5:1 f#5:1 "
                               "g5:1 b5:1 d6:1.5 b5:.5 "
                               "a5:1.5 g5:.5 e5:1 g5:1 "
                               "f#5:1 e5:1 c#5:2";
    song.parts = {
        Make(Voice::Flute, 0.32f, 0.1f, 0.35f, Sequence(melody)),
        Make(Voice::Pluck, 0.3f, -0.3f, 0.25f, Arpeggio(chords, 4, 59, 0.5, {0, 1, 2, 3, 2, 1, 2, 1}, 1.0f)),
        Make(Voice::Pad, 0.12f, 0.25f, 0.4f, Chords(chords, 4, 50, 1.0f)),
        Make(Voice::Bass, 0.45f, 0.0f, 0.05f, Bass(chords, 4, "R:2 5:2", 1.0f)),
        Make(Voice::Kick, 0.38f, 0.0f, 0.05f, Drum("X.........x.....", 8, 4, 1.0f)),
        Make(Voice::Brush, 0.14f, 0.1f, 0.25f, Drum("........X.......", 8, 4, 1.0f)),
        Make(Voice::Shaker, 0.08f, 0.35f, 0.1f, Drum("x.x.x.x.x.x.x.x.", 8, 4, 1.0f)),
    };
    return song;
}

} // namespace

// Notes joined by '+' start on the same beat. A token with no colon lasts one beat. For example,
// "c4+e4+g4:2" gives 60, 64 and 67 at the start beat for 2 beats, and the next token starts 2
// beats later.
std::vector<Note> Sequence(const std::string& text, double startBeat, float velocity)
{
    std::vector<Note> notes;
    std::istringstream tokens(text);
    std::string token;
    double beat = startBeat;
    while (tokens >> token)
    {
        const std::size_t colon = token.find(':');
        const double length = colon == std::string::npos ? 1.0 : std::stod(token.substr(colon + 1));
        std::istringstream names(token.substr(0, colon));
        std::string name;
        while (std::getline(names, name, '+'))
        {
            const int pitch = ParsePitch(name);
            // Names that do not parse, such as "r", add no note, but the beat below still advances
            // by their length.
            if (pitch >= 0)
                notes.push_back({beat, length, pitch, velocity});
        }
        beat += length;
    }
    return notes;
}

std::vector<Song> GameSongs()
{
    return {Menu(), Map(), LevelA(), LevelB()};
}

Audio RenderSong(const Song& song, int rate, int bars)
{
    // A bars value of 0 or less means the whole song, and larger counts are clamped to the song's
    // length.
    bars = bars <= 0 ? song.bars : std::min(bars, song.bars);
    const double loopBeats = static_cast<double>(bars) * song.beatsPerBar;
    const double secondsPerBeat = 60.0 / song.bpm;
    // For example, Menu gives 8 × (240 / 84) s = 22.857 s, which is 1,008,000 frames at 44100 Hz.
    const auto loopFrames = static_cast<std::size_t>(std::lround(bars * song.SecondsPerBar() * rate));
    // Long enough for the last bar's chords to be released and the reverb to die away.
    const double tail = song.SecondsPerBar() + 3.5;
    // The buffer extends past the loop by one bar plus 3.5 s, so notes and reverb that ring on are
    // kept for folding.
    Audio mix(rate, 2, loopFrames + static_cast<std::size_t>(tail * rate));
    std::vector<float> send(mix.Frames(), 0.0f);
    Rng rng(song.seed);
    for (const Part& part : song.parts)
    {
        for (const Note& note : part.notes)
        {
            // Only notes starting before the loop's end are rendered. A note that starts inside
            // the loop and rings past it lands in the tail and is folded back.
            if (note.beat >= loopBeats)
                continue;
            // The shared Rng advances with every note rendered, so the output depends on the seed
            // and on note order.
            const std::vector<float> mono =
                RenderVoice(part.voice, MidiToHz(note.pitch), note.beats * secondsPerBeat, rate, rng);
            // Each note starts at its beat converted to seconds and then rounded to a frame.
            const auto at = static_cast<std::size_t>(std::lround(note.beat * secondsPerBeat * rate));
            const float gain = part.gain * note.velocity;
            MixMono(mix, at, mono, gain, part.pan);
            const float sendGain = gain * part.reverb;
            // The send is clipped to the buffer's length, as MixMono clips the dry signal.
            for (std::size_t i = 0; i < mono.size() && at + i < send.size(); ++i)
                send[at + i] += sendGain * mono[i];
        }
    }
    // The reverb runs after all notes are summed, so the send holds every part's share, scaled by
    // its gain and reverb amount.
    AddReverb(mix, send, 1.0f, 0.55f, 0.35f);
    // Whatever the tail still holds at its very end goes to silence before it is folded in.
    FadeEdges(mix, 0.0, 0.05);
    // Folding after the reverb wraps the reverb's tail onto the loop's head too. Normalising last
    // measures the finished loop.
    FoldLoop(mix, loopFrames);
    Normalise(mix, kMusicRmsDb, kMusicPeakDb);
    return mix;
}

} // namespace SfxGen
