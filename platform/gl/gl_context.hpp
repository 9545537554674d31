#pragma once
// The process's one OpenGL context, on a hidden SDL window of its own: made on the main thread at the
// first request and kept for the process, so textures and targets made from it never go stale. Entry
// points are fetched through SDL (no link-time dependency on a GL library), which also works when SDL
// talks to the driver through EGL. Only the GL-backed sources of this folder include this header.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1 // declarations only, for decltype below; nothing is linked against them
#endif
#include <SDL_opengl.h>
#include <cstdint>
#include <string>

struct SDL_Window;

namespace Platform
{

class GlWindowPresenter;

// The GL entry points the hardware-drawing layer calls.
#define PW_GL_FUNCTIONS(X)                                                                                             \
    X(GetError)                                                                                                        \
    X(GetString)                                                                                                       \
    X(GetIntegerv)                                                                                                     \
    X(Enable)                                                                                                          \
    X(Disable)                                                                                                         \
    X(BlendFunc)                                                                                                       \
    X(ColorMask)                                                                                                       \
    X(ClearColor)                                                                                                      \
    X(Clear)                                                                                                           \
    X(Scissor)                                                                                                         \
    X(Viewport)                                                                                                        \
    X(MatrixMode)                                                                                                      \
    X(LoadIdentity)                                                                                                    \
    X(Ortho)                                                                                                           \
    X(ShadeModel)                                                                                                      \
    X(CullFace)                                                                                                        \
    X(FrontFace)                                                                                                       \
    X(PointSize)                                                                                                       \
    X(LineWidth)                                                                                                       \
    X(GenTextures)                                                                                                     \
    X(DeleteTextures)                                                                                                  \
    X(BindTexture)                                                                                                     \
    X(TexImage2D)                                                                                                      \
    X(TexSubImage2D)                                                                                                   \
    X(CopyTexSubImage2D)                                                                                               \
    X(TexParameteri)                                                                                                   \
    X(TexEnvi)                                                                                                         \
    X(PixelStorei)                                                                                                     \
    X(ReadPixels)                                                                                                      \
    X(EnableClientState)                                                                                               \
    X(DisableClientState)                                                                                              \
    X(VertexPointer)                                                                                                   \
    X(ColorPointer)                                                                                                    \
    X(TexCoordPointer)                                                                                                 \
    X(DrawArrays)                                                                                                      \
    X(Flush)                                                                                                           \
    X(GenFramebuffers)                                                                                                 \
    X(DeleteFramebuffers)                                                                                              \
    X(BindFramebuffer)                                                                                                 \
    X(FramebufferTexture2D)                                                                                            \
    X(CheckFramebufferStatus)                                                                                          \
    X(CreateShader)                                                                                                    \
    X(ShaderSource)                                                                                                    \
    X(CompileShader)                                                                                                   \
    X(GetShaderiv)                                                                                                     \
    X(DeleteShader)                                                                                                    \
    X(CreateProgram)                                                                                                   \
    X(AttachShader)                                                                                                    \
    X(LinkProgram)                                                                                                     \
    X(GetProgramiv)                                                                                                    \
    X(DeleteProgram)                                                                                                   \
    X(UseProgram)                                                                                                      \
    X(GetUniformLocation)                                                                                              \
    X(Uniform1i)                                                                                                       \
    X(Uniform3f)

struct GlFunctions
{
#define PW_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    PW_GL_FUNCTIONS(PW_GL_MEMBER)
#undef PW_GL_MEMBER
};

struct GlInfo
{
    std::string renderer;
    std::string vendor;
    std::string version;
    std::string driverPath; // the loaded driver library's file; empty when it cannot be found
    int maxTextureSize = 0;
};

// The context, current on return, or null with the reason when none can be made (no video driver that
// offers GL, an old GL without framebuffer objects). A failed attempt is retried at the next call.
// Main thread only.
[[nodiscard]] const GlFunctions* AcquireGlContext(std::string* error = nullptr);
// Makes the context current again when something else (the SDL renderer of a window) took over. False
// when the context is gone (SDL's video subsystem was shut down under it).
[[nodiscard]] bool MakeGlContextCurrent();
[[nodiscard]] const GlInfo& GetGlInfo();
// Makes the context current on another window made for GL (with the same attributes), to draw into that
// window's own framebuffer; null goes back to the context's hidden window. False when it cannot be.
[[nodiscard]] bool MakeGlContextCurrentOn(SDL_Window* window);
// True on the thread that made the context (and before there is one): GL may be called from it only.
[[nodiscard]] bool OnGlContextThread();

// The hardware-drawing layer (d3d7_gl.cpp) keeps a record of the context's state to skip calls that change
// nothing; whoever else changes that state calls this afterwards, and leaves framebuffer 0 and texture 0
// bound.
void ForgetDeviceGlState();
// Counts a frame's memory given to a GL window (GetD3DTransferCounts).
void CountPresentUpload(std::uint64_t bytes);

// The presenter that shows frames in GL windows through this context (gl_present.cpp); lives for the process.
[[nodiscard]] GlWindowPresenter& TheGlWindowPresenter();

} // namespace Platform
