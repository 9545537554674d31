#pragma once
// What a chain field needs to run outside the game: the program's host without an application (no window,
// no sound, no particles), a clock the caller sets, the 1024 x 768 logical screen, and a resource manager
// over the program folder's content/resources.xml whose pictures load without a display. Run it in the
// program folder (the names in content are relative to it). Main thread only.

#include "game/field/field_host.hpp"
#include "game/shell/res_manager.hpp"

#include <memory>
#include <string>
#include <vector>

namespace chain_board
{

class headless_host : public app_field_host, private res_host
{
public:
    headless_host();
    ~headless_host() override;

    [[nodiscard]] float now() override { return clock; }
    void set_now(float time) override { clock = time; }
    [[nodiscard]] res_manager* resources() override { return m_resources.get(); }
    [[nodiscard]] int screen_width() override { return 1024; }
    [[nodiscard]] int screen_height() override { return 768; }

    float clock = 0.0f; // clock units
    // Picture and font faults the resource manager reported, in order.
    std::vector<std::string> reports;

private:
    [[nodiscard]] std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name,
                                                                    bool look_for_companion) override;
    [[nodiscard]] std::unique_ptr<ImageLib::Image> load_picture(const std::string& name) override;
    void report_fatal_error(const std::string& text) override { reports.push_back(text); }
    [[nodiscard]] Kest::FontHost* font_host() override { return nullptr; }

    std::unique_ptr<res_manager> m_resources;
};

} // namespace chain_board
