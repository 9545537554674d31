// A player file ("user.xml") as the profile manager restores it, then saved again as the game does when it
// ends: what is read must never crash, and the saved file must read back the same players.

#include "game/shell/profile_manager.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <string>
#include <vector>

namespace
{

std::vector<std::string> Names(profile_manager& profiles)
{
    std::vector<std::string> names;
    for (int i = 0; i < profiles.get_player_count(); ++i)
        names.push_back(profiles.get_player(i)->value.name->c_str());
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::UseContentFiles();
    const std::string path = Fuzz::WriteScratchFile("user.xml", data, size);
    std::vector<std::string> names;
    {
        profile_manager profiles(nullptr, path.c_str(), 1.0f, 1.0f);
        names = Names(profiles);
    } // saves
    profile_manager again(nullptr, path.c_str(), 1.0f, 1.0f);
    if (Names(again) != names)
        Fuzz::Fail("the saved players read back differently");
    return 0;
}
