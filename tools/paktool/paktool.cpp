// paktool: makes, lists and unpacks pack files.
//   paktool pack DIR OUT.pak     every regular file under DIR, stored under DIR's own name and its path
//                                below DIR: "pack content main.pak" stores "content\images\x.png", the
//                                name the game asks for as "content/images/x.png"
//   paktool list PAK             one "name size" line per record
//   paktool extract PAK DIR      writes every record below DIR, creating folders ("extract main.pak ."
//                                gives back content/...)
// Packs are read with the engine's own reader, so what this tool accepts is exactly what the game reads.
// Errors are one line on stderr and exit code 1; bad usage prints the usage and exits 2, --help prints it
// on stdout.

#include "tools/paktool/pak_tool.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace
{

constexpr int kExitUsage = 2;
constexpr const char* kUsage =
    "usage: paktool pack DIR OUT.pak\n"
    "       paktool list PAK\n"
    "       paktool extract PAK DIR\n"
    "\n"
    "pack stores every file under DIR by its path from DIR's parent, so the folder's own name comes first:\n"
    "  paktool pack content main.pak   stores content/images/x.png as content\\images\\x.png, which is the\n"
    "                                  name the game looks up for \"content/images/x.png\".\n"
    "list prints one \"name size\" line per stored file.\n"
    "extract writes every stored file below DIR: paktool extract main.pak . gives back content/...\n";

int Usage(std::FILE* to, int exitCode)
{
    std::fputs(kUsage, to);
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try
    {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
            return Usage(stdout, 0);
        if (args.size() == 3 && args[0] == "pack")
            return PakTool::Pack(args[1], args[2]);
        if (args.size() == 2 && args[0] == "list")
            return PakTool::List(args[1]);
        if (args.size() == 3 && args[0] == "extract")
            return PakTool::Extract(args[1], args[2]);
        return Usage(stderr, kExitUsage);
    }
    catch (const PakTool::ToolError& error)
    {
        std::fprintf(stderr, "paktool: %s\n", error.message.c_str());
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "paktool: %s\n", error.what());
    }
    return PakTool::kExitFailure;
}
