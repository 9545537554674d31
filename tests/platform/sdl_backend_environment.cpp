// The platform tests run both display backends, so the program installs the SDL one before any test, as
// the windowed programs do at start.

#include "platform/sdl_backend.hpp"

#include <gtest/gtest.h>

namespace
{

class SdlBackendEnvironment : public testing::Environment
{
public:
    void SetUp() override { Platform::InstallSdlBackend(); }
};

const testing::Environment* const kSdlBackend = testing::AddGlobalTestEnvironment(new SdlBackendEnvironment);

} // namespace
