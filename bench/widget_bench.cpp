// One frame of the widget tree on the memory path: an update pass, a cycle pass and the redraw of what was
// marked, with 60 small widgets over a full-screen opaque backdrop at 1024x768. A tenth of the small
// widgets changes on each pass; the backdrop must stay unmarked, so the frame costs the changed widgets
// (and what overlaps them), not the screen. Budget: 2 ms a frame on one core.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/widget_manager.hpp"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kSmallWidgets = 60;

class Panel : public Kest::Widget
{
public:
    Panel(int index, const Kest::Color& fill) : mIndex(index), mFill(fill) {}
    void Update() override
    {
        Widget::Update();
        if (manager != nullptr && (manager->update_count + mIndex) % 10 == 0)
            Invalidate();
    }
    void UpdateF(float fraction) override { mPhase += fraction; }
    void Draw(Kest::Graphics* g) override
    {
        g->SetColor(mFill);
        g->FillRect(0, 0, width, height);
    }

private:
    int mIndex;
    Kest::Color mFill;
    float mPhase = 0.0f;
};

void BM_WidgetFrame(benchmark::State& state)
{
    Kest::MemoryImage screen(nullptr);
    screen.Create(kScreenWidth, kScreenHeight);
    Kest::WidgetManager manager(nullptr);
    manager.SetScaling(Kest::Rect(0, 0, kScreenWidth, kScreenHeight), Kest::Rect(0, 0, kScreenWidth, kScreenHeight));
    manager.screen_image = &screen;
    Panel backdrop(-1, Kest::Color(20, 30, 40));
    backdrop.SetBounds(0, 0, kScreenWidth, kScreenHeight);
    manager.AddChild(&backdrop);
    std::vector<std::unique_ptr<Panel>> panels;
    for (int i = 0; i < kSmallWidgets; ++i)
    {
        auto panel = std::make_unique<Panel>(i, Kest::Color(80 + i * 2, 120, 200 - i * 2));
        // A 10 x 6 grid of 80 x 48 panels with 20-pixel gaps, every other row shifted so neighbours overlap.
        panel->SetBounds(20 + (i % 10) * 100 + ((i / 10) % 2) * 30, 40 + (i / 10) * 110, 80, 48);
        manager.AddChild(panel.get());
        panels.push_back(std::move(panel));
    }
    manager.DrawDirtyWidgets();

    long long invalidated = 0;
    for (auto _ : state)
    {
        manager.UpdateFrame();
        manager.UpdateCycle(1.0f);
        for (const Kest::WidgetContainer* child : manager.children)
            invalidated += child->dirty ? 1 : 0;
        benchmark::DoNotOptimize(manager.DrawDirtyWidgets());
    }
    state.counters["invalidated_per_frame"] =
        benchmark::Counter(static_cast<double>(invalidated), benchmark::Counter::kAvgIterations);
    state.counters["backdrop_redraws"] = static_cast<double>(backdrop.dirty ? 1 : 0);
    manager.RemoveAllChildren(false, false);
}
BENCHMARK(BM_WidgetFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
