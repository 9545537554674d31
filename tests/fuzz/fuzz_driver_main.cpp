// Runs a fuzz target over saved inputs without libFuzzer: every file of the folders (and every file)
// named on the command line, in name order, once each. A crash, a sanitizer report or a failed check ends
// the run with the input's name on stderr; a clean run prints how many inputs ran.

#include "tests/fuzz/fuzz_support.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::vector<std::uint8_t> ReadInput(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    // Absolute before the set-up moves the working folder.
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path arg = std::filesystem::absolute(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec))
        {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                // Hidden files keep empty folders in the repository.
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    inputs.push_back(entry.path());
        }
        else if (std::filesystem::is_regular_file(arg, ec))
            inputs.push_back(arg);
        else
        {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());

    LLVMFuzzerInitialize(&argc, &argv);
    for (const std::filesystem::path& input : inputs)
    {
        std::fprintf(stderr, "%s\n", input.c_str()); // names the input a crash belongs to
        const std::vector<std::uint8_t> bytes = ReadInput(input);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs ran\n", inputs.size());
    return 0;
}
