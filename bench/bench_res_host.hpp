#pragma once
// The application's picture loader for the benchmarks: the same loader and image type, as display images of
// the given display (none: plain memory images); fatal errors go to stderr.

#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/widgets/image_font_data.hpp"
#include "game/shell/res_manager.hpp"

#include <cstdio>
#include <memory>
#include <string>

class BenchResHost : public res_host, public Kest::FontHost
{
public:
    explicit BenchResHost(Kest::DDInterface* display = nullptr) : mDisplay(display) {}
    std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name, bool look_for_companion) override
    {
        return Kest::LoadDDImageFile(mDisplay, name, false, look_for_companion);
    }
    std::unique_ptr<ImageLib::Image> load_picture(const std::string& name) override
    {
        return ImageLib::LoadImage(name, false);
    }
    void report_fatal_error(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ReportFatalError(const std::string& text) override { report_fatal_error(text); }
    Kest::FontHost* font_host() override { return this; }
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string&, const std::string&, bool*) override { return {}; }

private:
    Kest::DDInterface* mDisplay; // not owned
};
