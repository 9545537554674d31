// Presenting through GL: the window's own framebuffer gets the frame as one textured quad at 1:1, taken
// from the texture that holds a 3-D device's picture (nothing is read back) or from a texture the frame's
// memory is uploaded into. On the way each channel is cut to the frame's channel widths and widened back
// as the surfaces do, so a 16-bit frame looks the same whether it is shown from GL or from its memory.
// The context is the 3-D devices' own, made current on the window for the present and given back to its
// hidden window afterwards.

#include "platform/display_local.hpp"
#include "platform/gl/gl_context.hpp"

#include <SDL.h>
#include <map>

namespace Platform
{
namespace
{

const char* const kVertexShader = R"(#version 110
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
)";

// A channel of n bits: kept = floor(v / 2^(8-n)), shown = kept * 2^(8-n) + floor(kept / 2^(2n-8)), the top
// bits repeated below (n = 8 leaves v as it is).
const char* const kFragmentShader = R"(#version 110
uniform sampler2D picture;
uniform vec3 step;
uniform vec3 spread;
void main()
{
    vec3 v = floor(texture2D(picture, gl_TexCoord[0].st).rgb * 255.0 + 0.5);
    vec3 kept = floor(v / step);
    gl_FragColor = vec4((kept * step + floor(kept / spread)) / 255.0, 1.0);
}
)";

struct Channels
{
    float step[3];
    float spread[3];
};

bool ChannelsOf(PixelLayout layout, Channels& out)
{
    switch (layout)
    {
    case PixelLayout::kXRGB8888:
        out = {{1, 1, 1}, {256, 256, 256}};
        return true;
    case PixelLayout::kRGB565:
        out = {{8, 4, 8}, {4, 16, 4}};
        return true;
    case PixelLayout::kRGB555:
        out = {{8, 8, 8}, {4, 4, 4}};
        return true;
    default:
        return false;
    }
}

GLuint Compile(const GlFunctions& gl, GLenum kind, const char* source)
{
    const GLuint shader = gl.CreateShader(kind);
    if (shader == 0)
        return 0;
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint compiled = GL_FALSE;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

class Presenter final : public GlWindowPresenter
{
public:
    bool Present(WindowHandle window, const PresentFrame& frame) override
    {
        auto* w = static_cast<SDL_Window*>(window);
        Channels channels{};
        if (w == nullptr || (SDL_GetWindowFlags(w) & SDL_WINDOW_OPENGL) == 0 || !OnGlContextThread() ||
            !ChannelsOf(LayoutOf(frame.format), channels))
            return false;
        const GlFunctions* gl = AcquireGlContext();
        if (gl == nullptr || !Prepare(*gl))
            return false;
        int drawableWidth = 0;
        int drawableHeight = 0;
        SDL_GL_GetDrawableSize(w, &drawableWidth, &drawableHeight);
        // Only at 1:1: a scaled picture is SDL's renderer's, which also maps the pointer into it.
        if (drawableWidth != frame.width || drawableHeight != frame.height)
            return false;

        unsigned texture = 0;
        if (frame.held != nullptr)
        {
            int width = 0;
            int height = 0;
            if (!frame.held->GlTextureOf(texture, width, height) || width != frame.width || height != frame.height)
                return false;
        }
        else if (frame.pixels == nullptr)
            return false;

        while (gl->GetError() != GL_NO_ERROR)
        {
        }
        if (!MakeGlContextCurrentOn(w))
            return false;
        Window& record = mWindows[window];
        if (!record.swapIntervalSet)
        {
            // Presents are paced by the program, not by the monitor (a refusal changes nothing).
            SDL_GL_SetSwapInterval(0);
            record.swapIntervalSet = true;
        }
        if (frame.held == nullptr)
            texture = Upload(*gl, record, frame);
        bool drawn = false;
        if (texture != 0)
        {
            Draw(*gl, texture, frame.width, frame.height, channels);
            drawn = gl->GetError() == GL_NO_ERROR;
            if (drawn)
                SDL_GL_SwapWindow(w);
        }
        Restore(*gl);
        return drawn;
    }

    void Release(WindowHandle window) override
    {
        auto it = mWindows.find(window);
        if (it == mWindows.end())
            return;
        if (it->second.texture != 0 && OnGlContextThread())
        {
            if (const GlFunctions* gl = AcquireGlContext())
                gl->DeleteTextures(1, &it->second.texture);
        }
        mWindows.erase(it);
    }

private:
    // What a window keeps: the texture its memory frames are uploaded into.
    struct Window
    {
        GLuint texture = 0;
        int width = 0;
        int height = 0;
        bool swapIntervalSet = false;
    };

    bool Prepare(const GlFunctions& gl)
    {
        if (mProgram != 0 || mFailed)
            return mProgram != 0;
        const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader);
        GLuint program = vertex != 0 && fragment != 0 ? gl.CreateProgram() : 0;
        if (program != 0)
        {
            gl.AttachShader(program, vertex);
            gl.AttachShader(program, fragment);
            gl.LinkProgram(program);
            GLint linked = GL_FALSE;
            gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE)
            {
                gl.DeleteProgram(program);
                program = 0;
            }
        }
        // The shaders stay alive with the program they are attached to.
        if (vertex != 0)
            gl.DeleteShader(vertex);
        if (fragment != 0)
            gl.DeleteShader(fragment);
        if (program == 0)
        {
            mFailed = true; // the driver cannot: every frame goes the memory way
            return false;
        }
        mProgram = program;
        mPictureAt = gl.GetUniformLocation(program, "picture");
        mStepAt = gl.GetUniformLocation(program, "step");
        mSpreadAt = gl.GetUniformLocation(program, "spread");
        return true;
    }

    // The frame's memory in the window's texture; 0 when it cannot be uploaded.
    static GLuint Upload(const GlFunctions& gl, Window& record, const PresentFrame& frame)
    {
        GLenum format = GL_BGRA;
        GLenum type = GL_UNSIGNED_INT_8_8_8_8_REV;
        int bytes = 4;
        switch (LayoutOf(frame.format))
        {
        case PixelLayout::kRGB565:
            format = GL_RGB;
            type = GL_UNSIGNED_SHORT_5_6_5;
            bytes = 2;
            break;
        case PixelLayout::kRGB555:
            type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
            bytes = 2;
            break;
        default:
            break;
        }
        if (frame.pitch % bytes != 0)
            return 0;
        if (record.texture == 0 || record.width != frame.width || record.height != frame.height)
        {
            if (record.texture == 0)
                gl.GenTextures(1, &record.texture);
            gl.BindTexture(GL_TEXTURE_2D, record.texture);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width, frame.height, 0, GL_BGRA,
                          GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
            record.width = frame.width;
            record.height = frame.height;
        }
        gl.BindTexture(GL_TEXTURE_2D, record.texture);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, frame.pitch / bytes);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, format, type, frame.pixels);
        CountPresentUpload(static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) *
                           static_cast<std::uint64_t>(bytes));
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return gl.GetError() == GL_NO_ERROR ? record.texture : 0;
    }

    // One quad over the window's framebuffer; the texture's row 0 is the picture's top row.
    void Draw(const GlFunctions& gl, GLuint texture, int width, int height, const Channels& channels) const
    {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, width, height);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Disable(GL_BLEND);
        gl.Disable(GL_CULL_FACE);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0.0, width, 0.0, height, -1.0, 1.0);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        gl.UseProgram(mProgram);
        gl.Uniform1i(mPictureAt, 0);
        gl.Uniform3f(mStepAt, channels.step[0], channels.step[1], channels.step[2]);
        gl.Uniform3f(mSpreadAt, channels.spread[0], channels.spread[1], channels.spread[2]);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        const auto w = static_cast<float>(width);
        const auto h = static_cast<float>(height);
        const float corners[4][4] = {{0, h, 0, 0}, {0, 0, 0, 1}, {w, h, 1, 0}, {w, 0, 1, 1}};
        gl.DisableClientState(GL_COLOR_ARRAY);
        gl.VertexPointer(2, GL_FLOAT, sizeof(corners[0]), &corners[0][0]);
        gl.TexCoordPointer(2, GL_FLOAT, sizeof(corners[0]), &corners[0][2]);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // Gives the context back to the devices: its hidden window, no program, and their record forgotten.
    static void Restore(const GlFunctions& gl)
    {
        gl.UseProgram(0);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.EnableClientState(GL_COLOR_ARRAY);
        ForgetDeviceGlState();
        (void)MakeGlContextCurrentOn(nullptr);
    }

    std::map<WindowHandle, Window> mWindows;
    GLuint mProgram = 0;
    bool mFailed = false;
    GLint mPictureAt = -1;
    GLint mStepAt = -1;
    GLint mSpreadAt = -1;
};

} // namespace

GlWindowPresenter& TheGlWindowPresenter()
{
    static Presenter presenter;
    return presenter;
}

} // namespace Platform
