#pragma once
// Stands in for OpenAL while installed: a fixed set of buffer names is valid and every upload is kept.

#include "sound/sound_backend.hpp"

#include <set>
#include <string>
#include <vector>

struct RecordingBackend final : SoundQ::SoundBackend
{
    struct Upload
    {
        std::uint32_t buffer;
        int format;
        std::string bytes;
        int frequency;
    };

    RecordingBackend() { SoundQ::SetSoundBackend(this); }
    ~RecordingBackend() override { SoundQ::SetSoundBackend(nullptr); }
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    bool IsBuffer(std::uint32_t buffer) override { return buffers.count(buffer) != 0; }
    void BufferData(std::uint32_t buffer, int format, const void* samples, int size, int frequency) override
    {
        uploads.push_back({buffer, format, std::string(static_cast<const char*>(samples), size), frequency});
    }

    std::set<std::uint32_t> buffers{1, 2, 3};
    std::vector<Upload> uploads;
};
