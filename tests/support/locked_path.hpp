#pragma once
// A file or folder made unwritable for a test's scope, also for root, who writes through permission bits:
// the write bits go first and, where the user can still write, the file system's immutable flag ("chattr
// +i", where the file system and the user's rights allow it). Held() says whether the path is unwritable;
// a test that needs it skips otherwise. Undone when it goes, so the test folder can be removed.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace TestSupport
{

class LockedPath
{
public:
    explicit LockedPath(std::string path) : mPath(std::move(path))
    {
        namespace fs = std::filesystem;
        std::error_code error;
        mOldPerms = fs::status(mPath, error).permissions();
        fs::permissions(mPath, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, error);
        if (Writable())
            mImmutable = std::system(("chattr +i '" + mPath + "' 2>/dev/null").c_str()) == 0;
        mHeld = !Writable();
    }
    ~LockedPath()
    {
        if (mImmutable && std::system(("chattr -i '" + mPath + "' 2>/dev/null").c_str()) != 0)
            std::fprintf(stderr, "%s stays immutable\n", mPath.c_str());
        std::error_code error;
        std::filesystem::permissions(mPath, mOldPerms, error);
    }
    LockedPath(const LockedPath&) = delete;
    LockedPath& operator=(const LockedPath&) = delete;

    [[nodiscard]] bool Held() const { return mHeld; }

private:
    // A folder takes a new file; a file opens for update (which changes nothing in it).
    [[nodiscard]] bool Writable() const
    {
        std::error_code error;
        const bool folder = std::filesystem::is_directory(mPath, error);
        const std::string probe = folder ? mPath + "/.write_probe" : mPath;
        std::FILE* file = std::fopen(probe.c_str(), folder ? "w" : "r+");
        if (file == nullptr)
            return false;
        std::fclose(file);
        if (folder)
            std::remove(probe.c_str());
        return true;
    }

    std::string mPath;
    std::filesystem::perms mOldPerms = std::filesystem::perms::unknown;
    bool mImmutable = false;
    bool mHeld = false;
};

} // namespace TestSupport
