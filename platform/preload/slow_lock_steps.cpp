// Slows the single-instance lock's steps for the process check of starts that meet (tests/platform/
// run_three_starts_check.sh): loaded with LD_PRELOAD, it waits PW_SLOW_LOCK_MS milliseconds (300 when unset)
// before each removal or move that names an entry called PW_SLOW_LOCK_NAME, and after each look at or open of one,
// so that the starts' steps interleave there as they would on a machine slowed by its disk or its load. Without a
// name it only passes the calls on. It needs nothing of the program, so an older build is slowed the same way.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace
{

// Whether the last part of path is the watched name.
bool Watched(const char* path)
{
    static const char* const name = std::getenv("PW_SLOW_LOCK_NAME");
    if (name == nullptr || *name == '\0' || path == nullptr)
        return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

void Pause(const char* first, const char* second = nullptr)
{
    if (!Watched(first) && !Watched(second))
        return;
    static const long ms = []
    {
        const char* text = std::getenv("PW_SLOW_LOCK_MS");
        return text != nullptr ? std::strtol(text, nullptr, 10) : 300L;
    }();
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    const int saved = errno;
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
    errno = saved;
}

template <typename Function> Function Next(const char* symbol)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

} // namespace

extern "C"
{

    int unlink(const char* path)
    {
        static const auto next = Next<int (*)(const char*)>("unlink");
        Pause(path);
        return next(path);
    }

    int unlinkat(int folder, const char* path, int flags)
    {
        static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
        Pause(path);
        return next(folder, path, flags);
    }

    int rmdir(const char* path)
    {
        static const auto next = Next<int (*)(const char*)>("rmdir");
        Pause(path);
        return next(path);
    }

    int rename(const char* from, const char* to)
    {
        static const auto next = Next<int (*)(const char*, const char*)>("rename");
        Pause(from, to);
        return next(from, to);
    }

    int renameat(int fromFolder, const char* from, int toFolder, const char* to)
    {
        static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
        Pause(from, to);
        return next(fromFolder, from, toFolder, to);
    }

    int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
    {
        static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
        Pause(from, to);
        return next(fromFolder, from, toFolder, to, flags);
    }

    int lstat(const char* path, struct stat* status)
    {
        static const auto next = Next<int (*)(const char*, struct stat*)>("lstat");
        const int result = next(path, status);
        Pause(path);
        return result;
    }

    int fstatat(int folder, const char* path, struct stat* status, int flags)
    {
        static const auto next = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
        const int result = next(folder, path, status, flags);
        Pause(path);
        return result;
    }

    int open(const char* path, int flags, ...)
    {
        static const auto next = Next<int (*)(const char*, int, ...)>("open");
        mode_t mode = 0;
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list arguments;
            va_start(arguments, flags);
            mode = static_cast<mode_t>(va_arg(arguments, int));
            va_end(arguments);
        }
        const int fd = next(path, flags, mode);
        Pause(path);
        return fd;
    }

    int openat(int folder, const char* path, int flags, ...)
    {
        static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
        mode_t mode = 0;
        if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        {
            va_list arguments;
            va_start(arguments, flags);
            mode = static_cast<mode_t>(va_arg(arguments, int));
            va_end(arguments);
        }
        const int fd = next(folder, path, flags, mode);
        Pause(path);
        return fd;
    }

} // extern "C"
