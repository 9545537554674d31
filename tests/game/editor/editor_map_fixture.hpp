#pragma once
// The editor's map page on a small content folder the test writes: the application (its resource manager
// registers every picture and cell map on demand, as the game's content does), the editor's font, a common
// file with brick kinds, bonuses, special items and characters, and level files of any class type. The
// editor is made without a game screen: the tests drive its map page directly.
//
// Geometry: kern_w 40 and kern_h 56 give a cell step of 60 x 28 pixels; the cell shape is 40 x 40 with its
// four 8 x 8 corners transparent.

#include "effects/random_manager.hpp"
#include "framework/graphics/image_lib.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/shell/app.hpp"
#include "game/shell/res_manager.hpp"
#include "platform/ui.hpp"
#include "tests/game/shell/game_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EditorMapTest : public GameScreenTest
{
protected:
    static constexpr int kKinds = 5;       // brick kinds 0..4 (2..4 dealt)
    static constexpr int kBonusKinds = 2;  // bonus table entries
    static constexpr int kSpecItems = 2;   // special items
    static constexpr int kNpcKinds = 2;    // character kinds
    static constexpr int kLockCels = 2;    // cels of the lock picture
    static constexpr int kShapeSide = 40;  // the cell shape's side, pixels
    static constexpr int kShapeCorner = 8; // its transparent corners' side

    // The pictures the common file names, all under content/texture/editor/.
    static std::string Picture(const std::string& name) { return "content/texture/editor/" + name + ".png"; }
    // The cell maps of level i: content/level/maps/level_<i>_<which>.png.
    static std::string MapFile(int level, const std::string& which)
    {
        return "content/level/maps/level_" + std::to_string(level) + "_" + which + ".png";
    }
    static std::string LevelFile(int i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "content/level/level_%03d.xml", i);
        return name;
    }

    void SetUp() override
    {
        GameScreenTest::SetUp();
        std::filesystem::create_directories("content/font");
        std::filesystem::create_directories("content/texture/editor");
        std::filesystem::create_directories("content/level/maps");
        for (const char* file : {"Arial8.txt", "Arial8.png"})
            std::filesystem::copy_file(std::string(PW_BINARY_DIR) + "/bin/content/font/" + file,
                                       std::string("content/font/") + file,
                                       std::filesystem::copy_options::overwrite_existing);
        WritePictures();
        // The game makes the random driver at start-up; the page's brick program lives there.
        if (RandomQ::GetRandomManager() == nullptr)
        {
            RandomQ::InitRandomDriver();
            mOwnRandom = true;
        }
        Messages().clear();
        Platform::SetMessageBoxHandler(
            [](const std::string& text, const std::string&, unsigned) -> int
            {
                Messages().push_back(text);
                return Platform::kIdOk;
            });
    }
    void TearDown() override
    {
        mEditor.reset();
        if (mOwnRandom)
            RandomQ::DestroyRandomDriver();
        GameScreenTest::TearDown();
    }

    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> shown;
        return shown;
    }

    // A picture of width x height pixels, pixel(x, y) each.
    static void WritePicture(const std::string& file, int width, int height,
                             const std::function<std::uint32_t(int, int)>& pixel)
    {
        auto picture = ImageLib::Image::Create(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture->GetBits()[x + width * y] = pixel(x, y);
        ASSERT_TRUE(ImageLib::WritePNG(file, *picture)) << file;
    }
    // A cell map of width x height, every pixel fill except the listed ones.
    static void WriteMap(const std::string& file, int width, int height, std::uint32_t fill,
                         const std::map<std::pair<int, int>, std::uint32_t>& pixels = {})
    {
        WritePicture(file, width, height,
                     [&](int x, int y)
                     {
                         const auto it = pixels.find({x, y});
                         return it != pixels.end() ? it->second : fill;
                     });
    }
    // The pixels of a written PNG, row by row; empty when it does not load.
    static std::vector<std::uint32_t> ReadMap(const std::string& file, int* width = nullptr)
    {
        auto picture = ImageLib::LoadPNG(file);
        if (picture == nullptr)
            return {};
        if (width != nullptr)
            *width = picture->GetWidth();
        return {picture->GetBits(), picture->GetBits() + picture->GetWidth() * picture->GetHeight()};
    }

    static void WritePictures()
    {
        const auto opaque = [](int, int) { return 0xFF808080u; };
        for (const char* name : {"brick", "bonus", "item", "npc", "stone", "background", "exit"})
            WritePicture(Picture(name), 16, 16, opaque);
        WritePicture(Picture("lock"), 16 * kLockCels, 16, opaque);
        WritePicture(Picture("under"), kShapeSide, kShapeSide,
                     [](int x, int y)
                     {
                         const bool corner_x = x < kShapeCorner || x >= kShapeSide - kShapeCorner;
                         const bool corner_y = y < kShapeCorner || y >= kShapeSide - kShapeCorner;
                         return corner_x && corner_y ? 0x00FFFFFFu : 0xFFFFFFFFu;
                     });
    }

    // common.xml with the chain keys every board page reads; extra goes inside its chain_match.
    static void WriteChainCommon(const std::string& extra = "", bool with_bonus_table = true)
    {
        std::string bricks;
        for (int k = 0; k < kKinds; ++k)
            bricks += "<brick_" + std::to_string(k) + " image=\"" + Picture("brick") + "\" weight_pname=\"k" +
                      std::to_string(k) + "\" ini_angle=\"0\" sec2_angle=\"0\" orientation_mode=\"0\"/>";
        std::string items;
        for (int i = 0; i < kSpecItems; ++i)
            items += "<spec_obj_" + std::to_string(i) + " image=\"" + Picture("item") +
                     "\" image_sx=\"3\" image_sy=\"-2\"/>";
        std::string npcs;
        for (int i = 0; i < kNpcKinds; ++i)
            npcs += "<npc_" + std::to_string(i) + " image=\"" + Picture("npc") + "\"/>";
        TestSupport::WriteFile("content/level/common.xml",
                               "<?xml version=\"1.0\"?>\n<root><chain_match kern_w=\"40\" kern_h=\"56\"" +
                                   std::string(with_bonus_table ? " bonus_config=\"content/level/bonus.xml\"" : "") +
                                   "><bricks qty=\"" + std::to_string(kKinds) + "\" under_image=\"" + Picture("under") +
                                   "\" stone_image=\"" + Picture("stone") + "\" chained_image=\"" + Picture("lock") +
                                   "\">" + bricks + "</bricks><spec_objects qty=\"" + std::to_string(kSpecItems) +
                                   "\">" + items + "</spec_objects><npc_objects qty=\"" + std::to_string(kNpcKinds) +
                                   "\">" + npcs + "</npc_objects>" + extra + "</chain_match></root>\n");
        std::string bonuses;
        for (int i = 0; i < kBonusKinds; ++i)
            bonuses += "<b" + std::to_string(i) + " image_0=\"" + Picture("bonus") + "\"/>";
        TestSupport::WriteFile("content/level/bonus.xml", "<?xml version=\"1.0\"?>\n<root qty=\"" +
                                                              std::to_string(kBonusKinds) + "\">" + bonuses +
                                                              "</root>\n");
    }

    // A chain level of width x height cells with its five maps named (the files are not written here), one
    // character of kind 1 at (1, 2) with two walk paths, and the attributes the table reads.
    static void WriteChainLevel(int i, int width, int height, const std::string& map_attributes = "",
                                const std::string& npc_children = "<path qty=\"2\"><path_0 qty=\"1\" x0=\"1\" "
                                                                  "y0=\"2\"/><path_1 qty=\"0\"/></path>")
    {
        std::string maps = map_attributes;
        if (maps.empty())
            for (const char* which : {"brick", "stone", "chained", "preset", "spec_item"})
                maps += std::string(" ") + which + "_map=\"" + MapFile(i, which) + "\"";
        TestSupport::WriteFile(
            LevelFile(i),
            "<?xml version=\"1.0\"?>\n<root m_class_type=\"3\" bground_img=\"" + Picture("background") +
                "\" track=\"\" m_next_level=\"\" m_prev_level=\"\" m_last_level=\"0\" current_time_of_day=\"0\" "
                "m_perc_start=\"0\" m_perc_end=\"0.1\"><chain_match width=\"" +
                std::to_string(width) + "\" height=\"" + std::to_string(height) +
                "\" center_sx=\"-100\" center_sy=\"-120\" gui_establish_sx=\"0\" gui_establish_sy=\"0\" "
                "fall_dir=\"3\" core_whirlwind_switch_charge=\"40\"" +
                maps + "><brick_weight k2=\"10\" k3=\"10\" k4=\"10\"/><npc qty=\"1\"><npc_0 x=\"1\" y=\"2\" id=\"1\">" +
                npc_children + "</npc_0></npc></chain_match></root>\n");
    }
    // A level of another class type with only the root attributes the table reads.
    static void WriteOtherLevel(int i, int class_type)
    {
        TestSupport::WriteFile(LevelFile(i), "<?xml version=\"1.0\"?>\n<root m_class_type=\"" +
                                                 std::to_string(class_type) + "\" track=\"\" m_next_level=\"\"/>\n");
    }

    // Registers every picture under content/texture/editor and content/level/maps (present now or named
    // in extra_names) on demand, starts the application and makes the editor, which reads the levels.
    Editor& StartEditor(const std::vector<std::string>& extra_names = {})
    {
        std::vector<std::string> names = extra_names;
        for (const char* folder : {"content/texture/editor", "content/level/maps"})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(std::string(folder) + "/" + entry.path().filename().string());
        std::string group;
        for (std::size_t i = 0; i < names.size(); ++i)
            group += "<r" + std::to_string(i) + " name=\"" + names[i] + "\" type=\"1\"" +
                     (names[i] == Picture("lock") ? " cols=\"" + std::to_string(kLockCels) + "\"" : "") + "/>";
        StartApp("<on_demand resource_qty=\"" + std::to_string(names.size()) + "\">" + group + "</on_demand>");
        mEditor = std::make_unique<Editor>(mApp.get());
        return *mEditor;
    }

    editor_map_page& Page() { return mEditor->MapPage(); }

    // Entries of the resource manager's loaded list (images and fonts alike).
    [[nodiscard]] int LoadedCount() const { return static_cast<int>(mApp->GetResources()->loaded().count); }

    // Holds a modifier key (16 Shift, 17 Ctrl, 18 Alt) through the editor, or lets go of every one.
    void Hold(int key)
    {
        for (const int modifier : {16, 17, 18})
            mEditor->KeyUp(modifier);
        if (key != 0)
            mEditor->KeyDown(key);
    }

    // A click at the centre of cell (x, y) of the open page.
    void ClickCell(int x, int y, int button)
    {
        const editor_fake_brick* cell = Page().cell_at(x, y);
        ASSERT_NE(cell, nullptr);
        const int cx = cell->x;
        const int cy = cell->y;
        Page().MapMouseMove(cx, cy);
        Page().MapMouseUp(cx, cy, button, 1);
    }

    std::unique_ptr<Editor> mEditor;
    std::vector<std::string>& mMessages = Messages();
    bool mOwnRandom = false;
};
