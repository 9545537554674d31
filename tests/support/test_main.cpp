// Test entry: each test gets a fresh temporary folder as its working folder and XDG home, so tests
// never touch the user's files and never see each other's.

#include "platform/fs.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace TestSupport
{
namespace
{

std::string gTestDir;

class TempFolderListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        mSavedCwd = std::filesystem::current_path();
        std::random_device random;
        const auto root = std::filesystem::temp_directory_path();
        std::filesystem::path dir;
        do
            dir = root / ("pebbly-test-" + std::to_string(random()));
        while (std::filesystem::exists(dir));
        std::filesystem::create_directories(dir);
        gTestDir = dir.string();
        // Hidden, so a test's own files never collide with these names.
        const std::string xdg = gTestDir + "/.xdg";
        for (const char* sub : {"data", "config", "runtime", "home"})
            std::filesystem::create_directories(xdg + "/" + sub);
        Platform::SetEnv("XDG_DATA_HOME", xdg + "/data");
        Platform::SetEnv("XDG_CONFIG_HOME", xdg + "/config");
        Platform::SetEnv("XDG_RUNTIME_DIR", xdg + "/runtime");
        Platform::SetEnv("HOME", xdg + "/home");
        std::filesystem::current_path(dir);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        std::filesystem::current_path(mSavedCwd);
        std::error_code ec;
        std::filesystem::remove_all(gTestDir, ec);
    }

private:
    std::filesystem::path mSavedCwd;
};

} // namespace

const std::string& TestDir()
{
    return gTestDir;
}

} // namespace TestSupport

namespace
{

// The headless test environment ("NAME=value|NAME=value"), for each variable the caller left unset: a
// script that runs a test under a real X server chooses its own video driver.
void SetHeadlessEnvironment()
{
    const std::string all = PW_TEST_ENV;
    std::size_t start = 0;
    while (start <= all.size())
    {
        std::size_t end = all.find('|', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos)
        {
            const std::string name = entry.substr(0, equals);
            if (Platform::GetEnv(name.c_str()).empty())
                Platform::SetEnv(name.c_str(), entry.substr(equals + 1));
        }
        start = end + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    SetHeadlessEnvironment();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new TestSupport::TempFolderListener);
    return RUN_ALL_TESTS();
}
