// A small application on the framework, standing in for the game's own application class until it exists:
// a window with a bouncing ball, a square the arrow keys move, a ring at every click, a strip of cells for
// typed characters and a wheel that changes the ball's speed. Escape or closing the window ends it.
//
// Options: --fullscreen (start in full screen), --windowed, --events (print every input event the
// application receives from its queue, one line each, for scripted checks), --quit-after MS (ask for
// shutdown after that many milliseconds of running), --headless (the null display, no window).
// Alt+Enter switches between windowed and full screen.

#include "framework/app/app_base.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/command_line.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{

struct Options
{
    bool fullScreen = false;
    bool events = false;
    bool headless = false;
    int quitAfterMs = 0;
};

void Print(bool enabled, const char* format, ...) __attribute__((format(printf, 2, 3)));

void Print(bool enabled, const char* format, ...)
{
    if (!enabled)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The scene, as the root of the (still empty) widget tree: it takes the events the application hands on
// and draws everything when anything moved.
class SampleScreen final : public Kest::WidgetManager
{
public:
    SampleScreen(KestAppBase* app, bool printEvents) : WidgetManager(app), mPrint(printEvents) {}

    bool HandleKeyDown(int key) override
    {
        Print(mPrint, "key-down %d", key);
        if (key == Platform::VK_ESCAPE)
            application->RequestShutdown();
        return WidgetManager::HandleKeyDown(key);
    }

    bool HandleKeyUp(int key) override
    {
        Print(mPrint, "key-up %d", key);
        return WidgetManager::HandleKeyUp(key);
    }

    bool HandleKeyChar(int character) override
    {
        Print(mPrint, "char %d", character);
        mTyped.push_back(character);
        if (mTyped.size() > 48)
            mTyped.pop_front();
        dirty = true;
        return WidgetManager::HandleKeyChar(character);
    }

    bool HandleMouseDown(int x, int y, int clickCode) override
    {
        Print(mPrint, "mouse-down %d %d %d", x, y, clickCode);
        mClicks.push_back({x, y, clickCode});
        if (mClicks.size() > 8)
            mClicks.pop_front();
        dirty = true;
        return WidgetManager::HandleMouseDown(x, y, clickCode);
    }

    bool HandleMouseUp(int x, int y, int clickCode) override
    {
        Print(mPrint, "mouse-up %d %d %d", x, y, clickCode);
        return WidgetManager::HandleMouseUp(x, y, clickCode);
    }

    bool HandleMouseMoveOrDrag(int x, int y) override
    {
        if (x != mouse_x || y != mouse_y)
            Print(mPrint, "mouse-move %d %d", x, y);
        return WidgetManager::HandleMouseMoveOrDrag(x, y);
    }

    void HandleMouseWheel(int steps) override
    {
        Print(mPrint, "wheel %d", steps);
        mSpeed = std::max(0.5, std::min(8.0, mSpeed + 0.5 * steps));
        WidgetManager::HandleMouseWheel(steps);
    }

    void OnAppFocusGained() override
    {
        Print(mPrint, "focus-gained");
        WidgetManager::OnAppFocusGained();
    }

    void OnAppFocusLost() override
    {
        Print(mPrint, "focus-lost");
        WidgetManager::OnAppFocusLost();
    }

    // One logical step (10 ms): the ball bounces, the square follows the held arrow keys.
    bool UpdateFrame() override
    {
        mBallX += mBallDX * mSpeed;
        mBallY += mBallDY * mSpeed;
        if (mBallX < 0 || mBallX > app_rect.mWidth - kBall)
            mBallDX = -mBallDX;
        if (mBallY < 0 || mBallY > app_rect.mHeight - kBall)
            mBallDY = -mBallDY;
        mBallX = std::max(0.0, std::min(mBallX, static_cast<double>(app_rect.mWidth - kBall)));
        mBallY = std::max(0.0, std::min(mBallY, static_cast<double>(app_rect.mHeight - kBall)));
        if (key_down[Platform::VK_LEFT])
            mSquareX -= 3;
        if (key_down[Platform::VK_RIGHT])
            mSquareX += 3;
        if (key_down[Platform::VK_UP])
            mSquareY -= 3;
        if (key_down[Platform::VK_DOWN])
            mSquareY += 3;
        dirty = true;
        return WidgetManager::UpdateFrame();
    }

    bool DrawDirtyWidgets() override
    {
        if (!dirty || screen_image == nullptr)
            return false;
        Kest::Graphics g(screen_image);
        g.SetColor(Kest::Color(24, 32, 48));
        g.FillRect(0, 0, app_rect.mWidth, app_rect.mHeight);
        // Held buttons tint a band at the top.
        g.SetColor(Kest::Color(IsLeftButtonDown() ? 200 : 40, IsMiddleButtonDown() ? 200 : 40,
                               IsRightButtonDown() ? 200 : 40));
        g.FillRect(0, 0, app_rect.mWidth, 8);
        for (const Click& click : mClicks)
        {
            g.SetColor(click.code < 0 ? Kest::Color(240, 120, 80) : Kest::Color(120, 220, 120));
            g.DrawRect(click.x - 10, click.y - 10, 20, 20);
        }
        g.SetColor(Kest::Color(90, 160, 250));
        g.FillRect(mSquareX, mSquareY, 40, 40);
        g.SetColor(Kest::Color(250, 210, 60));
        g.FillRect(static_cast<int>(mBallX), static_cast<int>(mBallY), kBall, kBall);
        int x = 8;
        for (int ch : mTyped)
        {
            g.SetColor(Kest::Color(80 + (ch * 37) % 176, 80 + (ch * 71) % 176, 80 + (ch * 13) % 176));
            g.FillRect(x, app_rect.mHeight - 20, 10, 12);
            x += 13;
        }
        dirty = false;
        return true;
    }

private:
    static constexpr int kBall = 24;
    struct Click
    {
        int x;
        int y;
        int code;
    };

    bool mPrint;
    double mBallX = 100;
    double mBallY = 80;
    double mBallDX = 1.5;
    double mBallDY = 1.1;
    double mSpeed = 2.0;
    int mSquareX = 300;
    int mSquareY = 220;
    std::deque<Click> mClicks;
    std::deque<int> mTyped;
};

class SampleApp final : public KestAppBase
{
public:
    explicit SampleApp(const Options& options) : mOptions(options)
    {
        mProdName = "PebblySample";
        mTitle = "Pebbly Sample";
        mCompanyName = "Kelmo Interactive";
        mWidth = 640;
        mHeight = 480;
        mPaceByRefresh = true;
        mIsWindowed = !options.fullScreen;
        mWidgetManager = std::make_unique<SampleScreen>(this, options.events);
    }

    // The sample keeps the folder it was started from.
    bool SkipChangeDirectory(const std::string&) override { return true; }

    void LoadResourcesInMainThread() override
    {
        if (!mAnnounced && mLoopRunning)
        {
            mAnnounced = true;
            mStarted = Platform::TickMs();
            int x = 0;
            int y = 0;
            (void)Platform::GetWindowPosition(mHWnd, x, y);
            Print(mOptions.events, "ready %s %d %d %d %d %d Hz", mIsPhysWindowed ? "windowed" : "fullscreen", x, y,
                  mWidth, mHeight, mRefreshRate);
        }
        if (mOptions.quitAfterMs > 0 && mAnnounced &&
            Platform::TickMs() - mStarted >= static_cast<std::uint32_t>(mOptions.quitAfterMs))
            RequestShutdown();
    }

    void OnBecameActive() override { Print(mOptions.events, "active"); }
    void OnBecameInactive() override { Print(mOptions.events, "inactive"); }
    void OnCloseRequested() override { Print(mOptions.events, "close-requested"); }

    void SetScreenMode(bool windowed, bool is3D, bool force) override
    {
        KestAppBase::SetScreenMode(windowed, is3D, force);
        Print(mOptions.events, "screen-mode %s", mIsPhysWindowed ? "windowed" : "fullscreen");
    }

private:
    Options mOptions;
    bool mAnnounced = false;
    std::uint32_t mStarted = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Single-dash options ("-record=...", "-play=...") are the framework's command line.
    std::vector<std::string> frameworkArguments{argv[0]};
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--fullscreen")
            options.fullScreen = true;
        else if (arg == "--windowed")
            options.fullScreen = false;
        else if (arg == "--events")
            options.events = true;
        else if (arg == "--headless")
            options.headless = true;
        else if (arg == "--quit-after" && i + 1 < argc)
            options.quitAfterMs = std::atoi(argv[++i]);
        else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-')
            frameworkArguments.push_back(arg);
        else
        {
            std::fprintf(stderr, "usage: %s [--windowed|--fullscreen] [--events] [--quit-after MS] [--headless] [-record=FILE|-play=FILE ...]\n",
                         argv[0]);
            return 2;
        }
    }

    if (!options.headless)
    {
        std::string error;
        if (!Platform::UseSdlDisplay(&error))
        {
            // No display can start: the application reports it as its missing display library and ends.
            std::fprintf(stderr, "SDL video: %s\n", error.c_str());
            Platform::DisplayFaults faults;
            faults.missingCreateEx = true;
            faults.missingCreate = true;
            Platform::SetDisplayFaults(faults);
        }
    }

    Platform::SetProcessArguments(frameworkArguments);
    auto app = std::make_unique<SampleApp>(options);
    app->Init();
    // Like the game once its screen exists: Alt+Enter may switch the screen mode from now on.
    app->BlockAltEnterToggle(false);
    app->Start();
    app.reset();
    Print(options.events, "exited");
    return 0;
}
