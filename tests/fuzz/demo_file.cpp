// A demo file played back as the application plays it: the file read and checked, then every update's due
// records taken, with the pass-throughs of outside results (values, file reads, result flags, HTTP
// results) polled in turn, until the stream ends or is found damaged.

#include "engine/buffer.hpp"
#include "framework/app/demo_session.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <cstdint>
#include <string>

// The version text the seed demos were recorded with; any other gives the version message at once.
constexpr const char* kFuzzVersion = "fuzz 1.0";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Fuzz::WriteScratchFile("input.dmo", data, size);
    Kest::DemoSession session;
    session.SetFileName(path);
    session.SetPlaying(true);
    session.SetStreamOpen(true);
    std::uint32_t startTick = 0;
    std::string error;
    if (!session.ReadFile(kFuzzVersion, startTick, error))
    {
        if (error.empty())
            Fuzz::Fail("a refused demo gave no message");
        return 0;
    }

    // Each record moves the update count by at most 15, so this bound is never what ends a real stream.
    const int lastUpdate = static_cast<int>(size) * 16 + 16;
    for (int update = 0; update <= lastUpdate && !session.IsExhausted(); ++update)
    {
        Kest::DemoEvent event;
        while (session.NextDueEvent(update, event))
        {
        }
        switch (update % 6)
        {
        case 0:
        {
            int value = 0;
            session.PassInt(value, update);
            break;
        }
        case 1:
        {
            std::string text;
            session.PassString(text, update);
            break;
        }
        case 2:
        {
            Kest::Buffer buffer;
            (void)session.ReplayFileRead(update, buffer);
            break;
        }
        case 3:
            (void)session.ReplayResultFlag(update);
            break;
        case 4:
        {
            int result = 0;
            std::string content;
            (void)session.ReplayHttpResult(1, result, content, update);
            break;
        }
        case 5:
            session.RecordNumber(0, update);
            break;
        }
    }
    return 0;
}
