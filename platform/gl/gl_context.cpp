#include "platform/gl/gl_context.hpp"

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <thread>

namespace Platform
{
namespace
{

// Owned by the main thread; never destroyed, because textures and targets of devices may be released
// at any time until the process ends (static destructors included: the record is trivially destructible).
struct ContextRecord
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GlFunctions functions;
    bool ready = false;
    bool lost = false;     // SDL's video subsystem went away under the context
    std::thread::id owner; // the thread that made the context
};

ContextRecord gRecord;
GlInfo gInfo;

const char* TextOf(const GLubyte* text)
{
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

template <typename T> bool Load(T& slot, const char* name)
{
    void* address = SDL_GL_GetProcAddress(name);
    if (address == nullptr)
    {
        // The framebuffer calls also exist under their extension names on older drivers.
        const std::string extName = std::string(name) + "EXT";
        address = SDL_GL_GetProcAddress(extName.c_str());
    }
    slot = reinterpret_cast<T>(address);
    return address != nullptr;
}

bool LoadAll(GlFunctions& fns, std::string& missing)
{
    bool all = true;
#define PW_GL_LOAD(name)                                                                                               \
    if (!Load(fns.name, "gl" #name))                                                                                   \
    {                                                                                                                  \
        all = false;                                                                                                   \
        missing = "gl" #name;                                                                                          \
    }
    PW_GL_FUNCTIONS(PW_GL_LOAD)
#undef PW_GL_LOAD
    return all;
}

// The driver's own library among the loaded ones: Mesa's DRI driver, else a vendor's GLX/EGL library.
int FindDriverModule(struct dl_phdr_info* info, size_t, void* data)
{
    auto* best = static_cast<std::pair<int, std::string>*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
        return 0;
    const std::string path = info->dlpi_name;
    const std::string file = path.substr(path.find_last_of('/') + 1);
    int rank = 0;
    if (file.find("_dri.so") != std::string::npos)
        rank = 3;
    else if (file.rfind("libGLX_", 0) == 0 || file.rfind("libEGL_", 0) == 0)
        rank = file.find("mesa") == std::string::npos ? 2 : 1;
    if (rank > best->first)
        *best = {rank, path};
    return 0;
}

std::string DriverPath()
{
    std::pair<int, std::string> best{0, {}};
    dl_iterate_phdr(FindDriverModule, &best);
    if (!best.second.empty())
        return best.second;
    // No known driver library: the library that gives the GL entry points.
    Dl_info where{};
    void* entry = SDL_GL_GetProcAddress("glGetString");
    if (entry != nullptr && dladdr(entry, &where) != 0 && where.dli_fname != nullptr)
        return where.dli_fname;
    return {};
}

void SetAttributes(const int (&values)[4])
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, values[0]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, values[1]);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, values[2]);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, values[3]);
}

bool Create(std::string& error)
{
    // Our own reference on the video subsystem, never given back: the display backend may shut its
    // reference down while the context lives on.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    // The attributes are global to SDL: the window renderer of the display reads them too.
    int saved[4] = {};
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &saved[0]);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &saved[1]);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &saved[2]);
    SDL_GL_GetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, &saved[3]);
    SetAttributes({2, 1, 0, 0});

    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    SDL_Window* window = SDL_CreateWindow("pebbly-gl", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
        error = std::string("no GL context: ") + SDL_GetError();
    SetAttributes(saved);

    GlFunctions fns;
    std::string missing;
    if (context != nullptr && !LoadAll(fns, missing))
        error = "the GL driver lacks " + missing;
    if (context != nullptr && error.empty())
    {
        const std::string version = TextOf(fns.GetString(GL_VERSION));
        if (std::atoi(version.c_str()) < 2)
            error = "GL 2.0 or later is needed, the driver offers " + version;
    }
    if (!error.empty())
    {
        if (context != nullptr)
            SDL_GL_DeleteContext(context);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        if (previousContext != nullptr)
            SDL_GL_MakeCurrent(previousWindow, previousContext);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }

    gRecord.window = window;
    gRecord.context = context;
    gRecord.functions = fns;
    gInfo.renderer = TextOf(fns.GetString(GL_RENDERER));
    gInfo.vendor = TextOf(fns.GetString(GL_VENDOR));
    gInfo.version = TextOf(fns.GetString(GL_VERSION));
    gInfo.driverPath = DriverPath();
    GLint maxSize = 0;
    fns.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    gInfo.maxTextureSize = maxSize;
    while (fns.GetError() != GL_NO_ERROR)
    {
    }
    gRecord.owner = std::this_thread::get_id();
    gRecord.ready = true;
    return true;
}

} // namespace

const GlFunctions* AcquireGlContext(std::string* error)
{
    if (gRecord.lost)
    {
        if (error != nullptr)
            *error = "the GL context was lost with SDL's video subsystem";
        return nullptr;
    }
    if (!gRecord.ready)
    {
        std::string reason;
        if (!Create(reason))
        {
            if (error != nullptr)
                *error = reason;
            return nullptr;
        }
    }
    if (!MakeGlContextCurrent())
    {
        if (error != nullptr)
            *error = "the GL context cannot be made current";
        return nullptr;
    }
    return &gRecord.functions;
}

bool MakeGlContextCurrent()
{
    if (!gRecord.ready || gRecord.lost)
        return false;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        // SDL_Quit ran: the window and context died with it.
        gRecord.lost = true;
        return false;
    }
    if (SDL_GL_GetCurrentContext() == gRecord.context)
        return true;
    return SDL_GL_MakeCurrent(gRecord.window, gRecord.context) == 0;
}

bool MakeGlContextCurrentOn(SDL_Window* window)
{
    if (!MakeGlContextCurrent())
        return false;
    SDL_Window* target = window != nullptr ? window : gRecord.window;
    if (SDL_GL_GetCurrentWindow() == target)
        return true;
    return SDL_GL_MakeCurrent(target, gRecord.context) == 0;
}

bool OnGlContextThread()
{
    return !gRecord.ready || gRecord.owner == std::this_thread::get_id();
}

const GlInfo& GetGlInfo()
{
    return gInfo;
}

} // namespace Platform
