#pragma once
// Writes synthesized sound as the two file kinds the game's sound library reads: RIFF WAVE with 16-bit
// PCM samples and Ogg Vorbis (through libvorbisenc). Samples beyond full scale are clamped.

#include <string>

namespace SfxGen
{

struct Audio;

// False when the file cannot be written.
bool WriteWav(const std::string& path, const Audio& audio);
// quality: Vorbis VBR quality, -0.1 (smallest) to 1 (best). The stream serial number is fixed, so the
// same sound gives the same file on every run.
bool WriteOgg(const std::string& path, const Audio& audio, float quality);

} // namespace SfxGen
