// Counts the frames a program shows, as the measuring tool tools/frame_cost.sh reads them: loaded with
// LD_PRELOAD in front of SDL, it stands in for SDL's ways to show a frame (the renderer's present, the GL
// swap and the update of the window's own picture, whole or in parts), passes each call on and writes the running count
// into the file named by PW_PRESENT_COUNT_FILE. It needs nothing of the program, so a build that knows nothing of it is
// counted too.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

std::atomic<unsigned long long> gPresents{0};

// The count file, opened at the first present; -1 when no file is named or it cannot be written.
int CountFile()
{
    static const int fd = []
    {
        const char* path = std::getenv("PW_PRESENT_COUNT_FILE");
        return path != nullptr && *path != '\0' ? open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

void Counted()
{
    const unsigned long long count = gPresents.fetch_add(1) + 1;
    const int fd = CountFile();
    if (fd < 0)
        return;
    // A fixed width, written over the same bytes: a reader never sees a shorter number with an old tail.
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%20llu\n", count);
    if (length > 0 && pwrite(fd, line, static_cast<size_t>(length), 0) < 0)
        return;
}

template <typename Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" void SDL_RenderPresent(void* renderer)
{
    using Present = void (*)(void*);
    static const Present next = Next<Present>("SDL_RenderPresent");
    if (next != nullptr)
        next(renderer);
    Counted();
}

extern "C" void SDL_GL_SwapWindow(void* window)
{
    using Swap = void (*)(void*);
    static const Swap next = Next<Swap>("SDL_GL_SwapWindow");
    if (next != nullptr)
        next(window);
    Counted();
}

extern "C" int SDL_UpdateWindowSurface(void* window)
{
    using Update = int (*)(void*);
    static const Update next = Next<Update>("SDL_UpdateWindowSurface");
    const int result = next != nullptr ? next(window) : -1;
    Counted();
    return result;
}

extern "C" int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    using Update = int (*)(void*, const void*, int);
    static const Update next = Next<Update>("SDL_UpdateWindowSurfaceRects");
    const int result = next != nullptr ? next(window, rects, count) : -1;
    Counted();
    return result;
}
