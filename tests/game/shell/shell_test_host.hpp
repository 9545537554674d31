#pragma once
// Test helpers shared by the shell's tests: a resource host that loads pictures from the test folder into
// display images of no display and keeps every load and report, a PNG writer for fixture pictures, and the
// init group a start needs with the splash clock that keeps its first loading step under the splash.

#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/res_manager.hpp"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class FakeHost : public res_host, public Kest::FontHost
{
public:
    std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name, bool look_for_companion) override
    {
        loads.push_back(name);
        return Kest::LoadDDImageFile(nullptr, name, false, look_for_companion);
    }
    std::unique_ptr<ImageLib::Image> load_picture(const std::string& name) override
    {
        return ImageLib::LoadImage(name, false);
    }
    void report_fatal_error(const std::string& text) override { reports.push_back(text); }
    void report_missing_folder(const std::string& folder, const std::string& text) override
    {
        reports.push_back("[" + folder + " missing] " + text);
    }
    void ReportFatalError(const std::string& text) override { reports.push_back(text); }
    Kest::FontHost* font_host() override { return this; }
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string&, const std::string&, bool* isNew) override
    {
        if (isNew != nullptr)
            *isNew = true;
        return {};
    }

    std::vector<std::string> loads;
    std::vector<std::string> reports;
};

// A w x h PNG of one colour (0xAARRGGBB); its folder is made when missing.
inline void WritePng(const std::string& name, int w, int h, std::uint32_t color)
{
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    std::filesystem::create_directories(folder.empty() ? std::filesystem::path(".") : folder);
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = color;
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// The init group of a resources.xml fixture whose start runs the first loading step: a start whose init group
// gives nothing fails. Writes its one picture.
inline std::string StartInitGroup()
{
    WritePng("content/cursor/start.png", 4, 4, 0xFFFFFFFF);
    return "<init resource_qty=\"1\"><r0 name=\"content/cursor/start.png\" type=\"1\"/></init>";
}

// StartInitGroup with a game group of one picture: a start whose loading step ends past the splash loads from
// the game group, and one whose game group gives nothing fails. Writes its pictures.
inline std::string StartGroups()
{
    WritePng("content/cursor/loaded.png", 4, 4, 0xFFFFFFFF);
    return StartInitGroup() + "<game resource_qty=\"1\"><r0 name=\"content/cursor/loaded.png\" type=\"1\"/></game>";
}

// The loading screen's clock for a test's start (app::SetSplashClock, before the first step): it stands still.
// Without "content/title.xml" the splash lasts no time, so on the real clock the first loading step ended under
// the splash or past it by how fast the test ran, and past it the step went on into the game group; on this
// clock it always ends under the splash, as the fixtures' tests expect.
inline std::uint32_t StillSplashClock()
{
    return 0;
}
