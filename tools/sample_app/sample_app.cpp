// A small application on the framework, standing in for the game's own application class until it exists:
// a window with a bouncing ball, a square the arrow keys move, a ring at every click, a strip of cells for
// typed characters and a wheel that changes the ball's speed. Escape or closing the window ends it.
//
// Control+C copies the typed characters to the clipboard, Control+V types the clipboard's text, and
// Control+T starts a short worker thread whose end adds a dot to the row at the top right. F2 shows or
// hides the page of standard widgets (label, button, check box, slider, edit box, list with its scroll bar
// and a dialog), which lies clear of the title and the button panel.
//
// Options: --fullscreen (start in full screen), --windowed, --widgets (start with the widget page shown), --3d
// (hardware drawing when the capability test passes), --events (print every input event the application receives from
// its queue, one line each, for scripted checks), --quit-after MS (ask for shutdown after that many milliseconds of
// running), --headless (the null display, no window),
// --script FILE (input from a script instead of the window system; see ScriptLine), --hash-file FILE
// (one line per update step: the update number and a hash of the scene's state, so that a recorded run
// and its playback can be compared). Alt+Enter switches between windowed and full screen.

#include "engine/helpers.hpp"
#include "engine/pak_interface.hpp"
#include "framework/app/app_base.hpp"
#include "framework/app/thread_handle.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/checkbox.hpp"
#include "framework/widgets/dialog.hpp"
#include "framework/widgets/dialog_listener.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/image_font.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "framework/widgets/slider.hpp"
#include "framework/widgets/sys_font.hpp"
#include "framework/widgets/widget_listeners.hpp"
#include "framework/widgets/widget_manager.hpp"
#include "platform/clock.hpp"
#include "platform/command_line.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"
#include "platform/sdl_backend.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct Options
{
    bool fullScreen = false;
    bool events = false;
    bool headless = false;
    bool hardware = false;
    bool widgetPage = false;
    int quitAfterMs = 0;
    std::string scriptFile;
    std::string hashFile;
};

// One line of an input script: "<update> <action> <arguments>", pushed after that update step, so a
// recording of the run stamps it with that update. Actions: move X Y; down X Y [left|right|middle];
// up X Y [...]; key NAME [ctrl] [shift] (a press: down and up); keydown NAME; keyup NAME; text WORD;
// wheel STEPS; close. NAME is a key name ("A", "Left", "Escape") or a virtual-key number. Blank lines
// and lines starting with # are skipped.
struct ScriptLine
{
    int update = 0;
    std::vector<std::string> words;
};

bool ReadScript(const std::string& path, std::vector<ScriptLine>& lines)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string text;
    while (std::getline(in, text))
    {
        std::istringstream words(text);
        ScriptLine line;
        std::string word;
        if (!(words >> line.update))
            continue;
        while (words >> word)
            line.words.push_back(word);
        if (!line.words.empty() && line.words[0][0] != '#')
            lines.push_back(std::move(line));
    }
    return true;
}

int KeyCode(const std::string& name)
{
    const int named = Platform::VirtualKeyFromKeyName(name);
    return named != 0 ? named : std::atoi(name.c_str());
}

// FNV-1a, 64 bits, over the bytes of each value.
class StateHash
{
public:
    template <class T> void Add(const T& value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes)
            mHash = (mHash ^ byte) * 0x100000001B3ull;
    }
    [[nodiscard]] unsigned long long Value() const { return mHash; }

private:
    unsigned long long mHash = 0xCBF29CE484222325ull;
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
// A button of the nested widget demo: grey at rest, lighter under the pointer, green while pressed with the
// pointer on it. A release over it is a click.
class SampleButton final : public Kest::Widget
{
public:
    SampleButton(int buttonId, bool print) : mId(buttonId), mPrint(print) { wants_hand_cursor = true; }

    void OnMouseEnter() override { Invalidate(); }
    void OnMouseLeave() override { Invalidate(); }
    void OnMouseButtonDown(int, int, int, int) override { Invalidate(); }
    void OnMouseButtonUp(int, int, int button, int) override
    {
        if (is_over && button == 0)
            Print(mPrint, "widget-click %d", mId);
        Invalidate();
    }
    void Draw(Kest::Graphics* g) override
    {
        if (is_down && is_over)
            g->SetColor(Kest::Color(60, 200, 90));
        else if (is_over)
            g->SetColor(Kest::Color(170, 180, 200));
        else
            g->SetColor(Kest::Color(90, 100, 120));
        g->FillRect(0, 0, width, height);
        g->SetColor(Kest::Color(230, 230, 230));
        g->DrawRect(0, 0, width - 1, height - 1);
    }

private:
    int mId;
    bool mPrint;
};

// The panel holding the demo's buttons; the hit search finds the buttons inside it first.
class SamplePanel final : public Kest::Widget
{
public:
    void Draw(Kest::Graphics* g) override
    {
        g->SetColor(Kest::Color(50, 60, 80));
        g->FillRect(0, 0, width, height);
        g->SetColor(Kest::Color(140, 150, 170));
        g->DrawRect(0, 0, width - 1, height - 1);
    }
};

// One of each standard widget, fully opaque (they start half faded), in the free space left of the panel
// and above it. With --events it prints what they report: "page-button", "checkbox 0|1", "slider V" (at a
// release, V in hundredths), "edit-entered TEXT", "list-item LINE", "dialog-button ID".
class WidgetPage final : public Kest::ButtonListener,
                         public Kest::CheckboxListener,
                         public Kest::SliderListener,
                         public Kest::EditListener,
                         public Kest::ListListener,
                         public Kest::DialogListener
{
public:
    WidgetPage(KestAppBase* app, bool print)
        : mPrint(print), mListFont(app, "Arial", 12, Kest::SysFont::kAnsiCharset, false, false, false), mTitle(1),
          mButton(2, this), mCheckbox(nullptr, nullptr, 3, this), mSlider(&mTrack, &mThumb, 4, this), mEdit(5, this),
          mList(6, &mListFont, this), mBar(7, &mList),
          mDialog(nullptr, nullptr, 8, false, "Dialog", "A message with two buttons.", "", 2)
    {
        FillImage(mTrack, 30, 8, 0xFF8090A8u);
        FillImage(mThumb, 12, 22, 0xFFF0A040u);

        mTitle.SetText("Standard widgets (F2)");
        mTitle.SetColorAt(0, Kest::Color(235, 240, 250));
        mTitle.SetColorAt(1, Kest::Color(0, 0, 0, 0));
        mTitle.SetBounds(20, 84, 300, 22);
        mButton.label = "Button";
        mButton.SetBounds(20, 112, 120, 32);
        mCheckbox.SetBounds(160, 118, 20, 20);
        mSlider.SetBounds(20, 160, 200, 22);
        mSlider.SetValue(0.25);

        mEdit.SetColorAt(0, Kest::Color(255, 255, 255));
        mEdit.SetColorAt(1, Kest::Color(20, 20, 20));
        mEdit.SetColorAt(2, Kest::Color(0, 0, 0));
        mEdit.SetColorAt(3, Kest::Color(50, 90, 200));
        mEdit.SetColorAt(4, Kest::Color(255, 255, 255));
        mEdit.SetBounds(20, 200, 200, 26);

        mList.SetColorAt(Kest::ListWidget::kColorBackground, Kest::Color(250, 250, 240));
        mList.SetColorAt(Kest::ListWidget::kColorOutline, Kest::Color(20, 20, 20));
        mList.SetColorAt(Kest::ListWidget::kColorNewLine, Kest::Color(0, 0, 0));
        mList.SetColorAt(Kest::ListWidget::kColorHighlightText, Kest::Color(200, 40, 40));
        mList.scroll_bar = &mBar;
        mList.SetBounds(20, 244, 180, 92);
        mBar.SetBounds(200, 244, 16, 92);
        for (const char* line : {"Amber", "Birch", "Cedar", "Dune", "Ember", "Fern", "Grove", "Heath", "Isle",
                                 "Juniper", "Kestrel", "Lagoon"})
            mList.AddLine(line, false);

        mDialog.dialog_listener = this;
        mDialog.SetBounds(400, 90, 220, 200);
        for (Kest::Widget* widget : Widgets())
            widget->opacity = 1.0f;
        for (Kest::Widget* widget :
             {static_cast<Kest::Widget*>(mBar.up_button.get()), static_cast<Kest::Widget*>(mBar.down_button.get())})
            widget->opacity = 1.0f;
    }

    void Show(Kest::WidgetManager& manager, bool show)
    {
        if (show == mShown)
            return;
        mShown = show;
        for (Kest::Widget* widget : Widgets())
        {
            if (show)
                manager.AddChild(widget);
            else
                manager.RemoveChild(widget);
        }
    }
    [[nodiscard]] bool IsShown() const { return mShown; }

    void OnButtonClicked(int) override { Print(mPrint, "page-button"); }
    void OnDialogButtonClicked(int, int buttonId) override { Print(mPrint, "dialog-button %d", buttonId); }
    void OnButtonHeld(int) override {}
    void OnCheckboxToggled(int, bool checked) override { Print(mPrint, "checkbox %d", checked ? 1 : 0); }
    void OnSliderMoved(int, double value) override
    {
        const int hundredths = static_cast<int>(std::lround(value * 100.0));
        if (hundredths != mLastSlider)
            Print(mPrint, "slider %d", hundredths);
        mLastSlider = hundredths;
    }
    void OnEditEntered(int, const std::string& text) override { Print(mPrint, "edit-entered %s", text.c_str()); }
    void OnListItemClicked(int, int line, int) override { Print(mPrint, "list-item %d", line); }

private:
    static void FillImage(Kest::MemoryImage& image, int w, int h, std::uint32_t argb)
    {
        image.Create(w, h);
        std::fill_n(image.GetBits(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), argb);
        image.OnPixelsChanged();
    }

    // Lowest first: the dialog's buttons join above it when it is added.
    std::vector<Kest::Widget*> Widgets()
    {
        return {&mTitle, &mButton, &mCheckbox, &mSlider, &mEdit, &mList, &mBar, &mDialog};
    }

    bool mPrint;
    bool mShown = false;
    int mLastSlider = -1;
    Kest::SysFont mListFont;
    Kest::MemoryImage mTrack;
    Kest::MemoryImage mThumb;
    Kest::LabelWidget mTitle;
    Kest::ButtonWidget mButton;
    Kest::Checkbox mCheckbox;
    Kest::Slider mSlider;
    Kest::EditWidget mEdit;
    Kest::ListWidget mList;
    Kest::ScrollbarWidget mBar;
    Kest::Dialog mDialog;
};

class SampleScreen final : public Kest::WidgetManager
{
public:
    SampleScreen(KestAppBase* app, bool printEvents, bool widgetPage)
        : WidgetManager(app), mPrint(printEvents), mFontHost(app), mLeftButton(1, printEvents),
          mRightButton(2, printEvents), mWidgetPage(app, printEvents)
    {
        // Bottom right of the 640 x 480 scene, clear of the places the input checks click.
        mPanel.SetBounds(kPanelX, kPanelY, 220, 110);
        mLeftButton.SetBounds(20, 35, 80, 40);
        mRightButton.SetBounds(120, 35, 80, 40);
        mPanel.AddChild(&mLeftButton);
        mPanel.AddChild(&mRightButton);
        AddChild(&mPanel);
        mWidgetPage.Show(*this, widgetPage);
    }

    ~SampleScreen() override { mWidgetPage.Show(*this, false); }

    bool HandleKeyDown(int key) override
    {
        Print(mPrint, "key-down %d", key);
        if (key == Platform::VK_ESCAPE)
            application->RequestShutdown();
        if (key == kKeyF2)
        {
            mWidgetPage.Show(*this, !mWidgetPage.IsShown());
            Print(mPrint, "widget-page %d", mWidgetPage.IsShown() ? 1 : 0);
            dirty = true;
        }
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
        if (character == kCtrlC)
            application->CopyToClipboard(std::string(mTyped.begin(), mTyped.end()));
        else if (character == kCtrlV)
        {
            for (char c : application->GetClipboardText())
                Type(static_cast<unsigned char>(c));
        }
        else if (character == kCtrlT)
            StartWorker();
        else
            Type(character);
        dirty = true;
        return WidgetManager::HandleKeyChar(character);
    }

    bool HandleMouseDown(int px, int py, int clickCode) override
    {
        Print(mPrint, "mouse-down %d %d %d", px, py, clickCode);
        mClicks.push_back({px, py, clickCode});
        if (mClicks.size() > 8)
            mClicks.pop_front();
        dirty = true;
        return WidgetManager::HandleMouseDown(px, py, clickCode);
    }

    bool HandleMouseUp(int px, int py, int clickCode) override
    {
        Print(mPrint, "mouse-up %d %d %d", px, py, clickCode);
        return WidgetManager::HandleMouseUp(px, py, clickCode);
    }

    bool HandleMouseMoveOrDrag(int px, int py) override
    {
        if (px != mouse_x || py != mouse_y)
            Print(mPrint, "mouse-move %d %d", px, py);
        return WidgetManager::HandleMouseMoveOrDrag(px, py);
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
        // A demo records the update at which the worker was seen to end, and playback sees it there.
        if (mWorker && application->CheckThreadDone(*mWorker))
        {
            mWorker.reset();
            ++mWorkersDone;
        }
        dirty = true;
        return WidgetManager::UpdateFrame();
    }

    // Everything the scene's logic keeps: equal in a recorded run and its playback.
    [[nodiscard]] unsigned long long GetStateHash() const
    {
        StateHash hash;
        for (double value : {mBallX, mBallY, mBallDX, mBallDY, mSpeed})
            hash.Add(value);
        for (int value : {mSquareX, mSquareY, mouse_x, mouse_y, mWorkersDone, mWorker ? 1 : 0})
            hash.Add(value);
        for (const Click& click : mClicks)
            for (int value : {click.x, click.y, click.code})
                hash.Add(value);
        hash.Add(static_cast<int>(mTyped.size()));
        for (int ch : mTyped)
            hash.Add(ch);
        for (int key : {Platform::VK_LEFT, Platform::VK_RIGHT, Platform::VK_UP, Platform::VK_DOWN})
            hash.Add(key_down[static_cast<std::size_t>(key)]);
        return hash.Value();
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
        int textX = 8;
        for (int ch : mTyped)
        {
            g.SetColor(Kest::Color(80 + (ch * 37) % 176, 80 + (ch * 71) % 176, 80 + (ch * 13) % 176));
            g.FillRect(textX, app_rect.mHeight - 20, 10, 12);
            textX += 13;
        }
        DrawCaptions(g);
        g.SetColor(Kest::Color(220, 220, 220));
        for (int i = 0; i < std::min(mWorkersDone, 40); ++i)
            g.FillRect(app_rect.mWidth - 14 - 10 * i, 14, 6, 6);
        // The scene covers everything each frame, so the widgets are drawn whole over it.
        DrawTopLevelTo(&g);
        for (WidgetContainer* child : children)
            child->dirty = false;
        dirty = false;
        return true;
    }

private:
    static constexpr int kBall = 24;
    static constexpr int kPanelX = 400;
    static constexpr int kPanelY = 340;
    static constexpr int kKeyF2 = Platform::VK_F1 + 1;
    static constexpr int kCtrlC = 3;
    static constexpr int kCtrlT = 20;
    static constexpr int kCtrlV = 22;
    static constexpr int kWorkerMs = 30;

    // Two of the game's image fonts, generated at build time into the content folder beside the program;
    // each draws its plain face over a dark outline and a soft shadow.
    void DrawCaptions(Kest::Graphics& g)
    {
        if (!mTitleFont)
        {
            const std::string folder = GetFileDir(Platform::ProgramPath(), true) + "content/font/";
            mTitleFont = std::make_unique<Kest::ImageFont>(&mFontHost, folder + "ComicSansMS18Bold.txt");
            mTextFont = std::make_unique<Kest::ImageFont>(&mFontHost, folder + "ComicSansMS14.txt");
        }
        const Kest::Rect noClip;
        mTitleFont->DrawString(&g, 12, 40, "Pebbly Wayfare", Kest::Color(255, 214, 110), noClip);
        mTextFont->DrawString(&g, 12, 64, "Arrows move the square; click, type or turn the wheel.",
                              Kest::Color(235, 240, 250), noClip);
    }

    void Type(int character)
    {
        mTyped.push_back(character);
        if (mTyped.size() > 48)
            mTyped.pop_front();
    }

    // One worker at a time; it only sleeps, standing in for work done off the main thread.
    void StartWorker()
    {
        if (mWorker)
            return;
        mWorker = std::make_unique<Kest::ThreadHandle>(
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(kWorkerMs)); });
        application->RegisterThread(*mWorker);
    }

    struct Click
    {
        int x;
        int y;
        int code;
    };

    bool mPrint;
    Kest::AppFontHost<KestAppBase> mFontHost;
    std::unique_ptr<Kest::ImageFont> mTitleFont;
    std::unique_ptr<Kest::ImageFont> mTextFont;
    double mBallX = 100;
    double mBallY = 80;
    double mBallDX = 1.5;
    double mBallDY = 1.1;
    double mSpeed = 2.0;
    int mSquareX = 300;
    int mSquareY = 220;
    std::deque<Click> mClicks;
    std::deque<int> mTyped;
    std::unique_ptr<Kest::ThreadHandle> mWorker;
    int mWorkersDone = 0;
    SamplePanel mPanel;
    SampleButton mLeftButton;
    SampleButton mRightButton;
    WidgetPage mWidgetPage;
};

class SampleApp final : public KestAppBase
{
public:
    SampleApp(const Options& options, std::vector<ScriptLine> script,
              std::shared_ptr<Platform::ScriptedEventSource> source)
        : mOptions(options), mScript(std::move(script)), mScriptSource(std::move(source))
    {
        mProdName = "PebblySample";
        mTitle = "Pebbly Sample";
        mCompanyName = "Kelmo Interactive";
        mRegKey = "Kelmo Interactive\\PebblySample";
        mWidth = 640;
        mHeight = 480;
        mPaceByRefresh = true;
        mIsWindowed = !options.fullScreen;
        mAutoEnable3D = options.hardware;
        mWidgetManager = std::make_unique<SampleScreen>(this, options.events, options.widgetPage);
        ConnectWidgetManager();
        if (!options.hashFile.empty())
        {
            mHashFile = std::fopen(options.hashFile.c_str(), "w");
            if (mHashFile == nullptr)
                std::fprintf(stderr, "cannot write %s\n", options.hashFile.c_str());
        }
    }
    SampleApp(const SampleApp&) = delete;
    SampleApp& operator=(const SampleApp&) = delete;
    ~SampleApp() override
    {
        if (mHashFile != nullptr)
            std::fclose(mHashFile);
    }

    void DoUpdate() override
    {
        KestAppBase::DoUpdate();
        if (mHashFile != nullptr)
        {
            std::fprintf(mHashFile, "%d %016llx\n", mUpdateCount,
                         static_cast<const SampleScreen&>(*mWidgetManager).GetStateHash());
            std::fflush(mHashFile);
        }
        // Scripted input is outside input: a demo being played replays the recorded input instead.
        if (!mPlayingDemo)
            PushScriptedInput();
    }

    // The sample keeps the folder it was started from.
    bool SkipChangeDirectory(const std::string&) override { return true; }

    void LoadResourcesInMainThread() override
    {
        if (!mAnnounced && IsLoopRunning())
        {
            mAnnounced = true;
            mStarted = Platform::TickMs();
            int x = 0;
            int y = 0;
            (void)Platform::GetWindowPosition(GetMainWindow(), x, y);
            // " 3d" when the display draws through the 3-D renderer.
            Print(mOptions.events, "ready %s %d %d %d %d %d Hz%s", mIsPhysWindowed ? "windowed" : "fullscreen", x, y,
                  mWidth, mHeight, mRefreshRate, mDDInterface && mDDInterface->Is3D ? " 3d" : "");
        }
    }

    // Checked on every loop step: a played demo whose stream has ended holds the loop without updates.
    bool LoopStep(bool* updated = nullptr) override
    {
        if (mOptions.quitAfterMs > 0 && mAnnounced &&
            Platform::TickMs() - mStarted >= static_cast<std::uint32_t>(mOptions.quitAfterMs))
            RequestShutdown();
        return KestAppBase::LoopStep(updated);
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
    void PushScriptedInput()
    {
        using Platform::MouseButton;
        while (mScriptSource && mNextScriptLine < mScript.size() && mScript[mNextScriptLine].update <= mUpdateCount)
        {
            const std::vector<std::string>& w = mScript[mNextScriptLine++].words;
            const auto number = [&w](std::size_t i) { return i < w.size() ? std::atoi(w[i].c_str()) : 0; };
            const auto has = [&w](const char* word) { return std::find(w.begin() + 1, w.end(), word) != w.end(); };
            const std::string& action = w[0];
            Platform::ScriptedEventSource& source = *mScriptSource;
            if (action == "move")
                source.PushMouseMove(GetMainWindow(), number(1), number(2));
            else if ((action == "down" || action == "up") && w.size() >= 3)
            {
                const MouseButton button = has("right")    ? MouseButton::kRight
                                           : has("middle") ? MouseButton::kMiddle
                                                           : MouseButton::kLeft;
                source.PushMouseButton(GetMainWindow(), button, action == "down", number(1), number(2));
            }
            else if ((action == "key" || action == "keydown" || action == "keyup") && w.size() >= 2)
            {
                const unsigned modifiers =
                    (has("ctrl") ? Platform::kModControl : 0u) | (has("shift") ? Platform::kModShift : 0u);
                if (action == "key")
                    source.PushKeyPress(GetMainWindow(), KeyCode(w[1]), modifiers);
                else
                    source.PushKey(GetMainWindow(), KeyCode(w[1]), action == "keydown", modifiers);
            }
            else if (action == "text" && w.size() >= 2)
                source.PushText(GetMainWindow(), w[1]);
            else if (action == "wheel")
            {
                Platform::InputEvent event;
                event.kind = Platform::InputKind::kMouseWheel;
                event.window = GetMainWindow();
                event.wheel = number(1);
                source.Push(event);
            }
            else if (action == "close")
                source.PushWindowEvent(GetMainWindow(), Platform::InputKind::kClose);
            else
                std::fprintf(stderr, "script: unknown action %s\n", action.c_str());
        }
    }

    Options mOptions;
    bool mAnnounced = false;
    std::uint32_t mStarted = 0;
    std::vector<ScriptLine> mScript;
    std::size_t mNextScriptLine = 0;
    std::shared_ptr<Platform::ScriptedEventSource> mScriptSource;
    std::FILE* mHashFile = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    Platform::InstallSdlBackend();
    // The build writes the content folder's files plain, not coded.
    SetCodingFlag(true);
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
        else if (arg == "--3d")
            options.hardware = true;
        else if (arg == "--widgets")
            options.widgetPage = true;
        else if (arg == "--quit-after" && i + 1 < argc)
            options.quitAfterMs = std::atoi(argv[++i]);
        else if (arg == "--script" && i + 1 < argc)
            options.scriptFile = argv[++i];
        else if (arg == "--hash-file" && i + 1 < argc)
            options.hashFile = argv[++i];
        else if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-')
            frameworkArguments.push_back(arg);
        else
        {
            std::fprintf(
                stderr,
                "usage: %s [--windowed|--fullscreen] [--events] [--quit-after MS] [--headless] [--3d] [--widgets] "
                "[--script FILE] [--hash-file FILE] [-record|-play] [-demofile=FILE] ...\n",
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

    std::vector<ScriptLine> script;
    std::shared_ptr<Platform::ScriptedEventSource> scriptSource;
    if (!options.scriptFile.empty())
    {
        if (!ReadScript(options.scriptFile, script))
        {
            std::fprintf(stderr, "cannot read %s\n", options.scriptFile.c_str());
            return 2;
        }
        // The script replaces the window system's input.
        scriptSource = std::make_shared<Platform::ScriptedEventSource>();
        Platform::SetEventSource(scriptSource);
    }

    Platform::SetProcessArguments(frameworkArguments);
    auto app = std::make_unique<SampleApp>(options, std::move(script), scriptSource);
    app->Init();
    // Like the game once its screen exists: Alt+Enter may switch the screen mode from now on.
    app->BlockAltEnterToggle(false);
    app->Start();
    app.reset();
    Print(options.events, "exited");
    return 0;
}
