// A configuration file as ConfigXML reads it: the walk over every element and attribute with the typed
// getters, then a save; the saved file must load, and save again to the very same bytes.

#include "engine/config.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/support/memory_file_system.hpp"

#include <string>
#include <vector>

namespace
{

// Every element path and every attribute as "path/name=value", in walk order.
std::vector<std::string> Walk(EngineQ::ConfigXML& config)
{
    std::vector<std::string> seen;
    config.RewindNodes();
    while (config.NextNode())
    {
        const std::string path = config.GetNodePath();
        seen.push_back(path + " " + config.GetNodeName());
        config.RewindAttributes();
        while (config.NextAttribute())
        {
            const std::string name = config.GetAttributeName();
            seen.push_back(path + "/" + name + "=" + config.GetAttributeString());
            (void)config.GetAttributeInt();
            (void)config.GetAttributeBool();
            (void)config.GetAttributeFloat();
            (void)config.GetStringDef(path + "/" + name, "");
            (void)config.GetIntDef(path + "/" + name, 0);
            (void)config.GetFloatDef(path + "/" + name, 0.0f);
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TestSupport::MemoryFileSystem files;
    files.SetFile("input.xml", std::string(reinterpret_cast<const char*>(data), size));
    {
        EngineQ::ConfigXML config("input.xml", &files);
        if (!config.IsLoaded())
            return 0;
        (void)Walk(config);
        if (!config.SaveAs("saved.xml"))
            Fuzz::Fail("a loaded file could not be saved");
    }
    // The first save may change what it was given (bytes that are not UTF-8 are saved as Latin-1
    // characters); from then on a save writes back exactly what it read.
    std::vector<std::string> first;
    {
        EngineQ::ConfigXML saved("saved.xml", &files);
        if (!saved.IsLoaded())
            Fuzz::Fail("the saved file does not load");
        first = Walk(saved);
        if (!saved.SaveAs("again.xml"))
            Fuzz::Fail("a saved file could not be saved again");
    }
    if (files.GetFile("again.xml") != files.GetFile("saved.xml"))
        Fuzz::Fail("saving a saved file changed it");
    EngineQ::ConfigXML again("again.xml", &files);
    if (Walk(again) != first)
        Fuzz::Fail("the saved file reads back different elements or values");
    return 0;
}
