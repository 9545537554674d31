#pragma once
// Catches KEST_ASSERT failures for its lifetime instead of the default handler (which stops a debugging
// build) and keeps their messages; the handler it replaced comes back at destruction. One at a time.

#include "engine/assert.hpp"

#include <string>
#include <vector>

namespace TestSupport
{

class AssertCatcher
{
public:
    AssertCatcher() : mPrevious(Kest::SetAssertHandler(&Record)) { Caught().clear(); }
    ~AssertCatcher() { Kest::SetAssertHandler(mPrevious); }
    AssertCatcher(const AssertCatcher&) = delete;
    AssertCatcher& operator=(const AssertCatcher&) = delete;

    // The messages of the failures so far, oldest first.
    [[nodiscard]] const std::vector<std::string>& Failures() const { return Caught(); }
    void Clear() { Caught().clear(); }

private:
    static std::vector<std::string>& Caught()
    {
        static std::vector<std::string> caught;
        return caught;
    }
    static void Record(const char*, const char* message, const char*, int) { Caught().emplace_back(message); }

    Kest::AssertHandler mPrevious;
};

} // namespace TestSupport
