#pragma once
// Sound code reports through the engine log; its tests read it back from the test folder.

#include "tests/support/log_file_fixture.hpp"

using SoundLogTest = LogFileTest;
