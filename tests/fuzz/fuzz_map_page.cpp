#include "tests/fuzz/fuzz_map_page.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

namespace Fuzz
{
namespace
{

constexpr const char* kLevelFile = "content/level/level_000.xml";
constexpr int kShift = 16;
constexpr int kCtrl = 17;
constexpr int kAlt = 18;
constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kMiddle = 2;

std::string ReadAll(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Clicks at the centre of cell (x, y) with the modifier held (0: none); nothing for a cell off the board.
void Click(Editor& editor, editor_map_page& page, int x, int y, int modifier, int button)
{
    const editor_fake_brick* cell = page.cell_at(x, y);
    if (cell == nullptr)
        return;
    const int cx = cell->x;
    const int cy = cell->y;
    if (modifier != 0)
        editor.KeyDown(modifier);
    page.MapMouseMove(cx, cy);
    page.MapMouseUp(cx, cy, button, 1);
    if (modifier != 0)
        editor.KeyUp(modifier);
}

void Keys(editor_map_page& page, std::initializer_list<int> keys)
{
    for (const int key : keys)
        page.MapKeyDown(key);
}

// Every tool of every page once or more: the keys that pick tools, kinds and logs, the clicks that place and
// toggle with each modifier, the chain page's path mode, the jam page's log moves, then a refill.
void Edit(Editor& editor, editor_map_page& page)
{
    Kest::Graphics g(&Screen());
    page.MapDraw(&g);
    Keys(page, {'W', 'A', 'S', 'D', 'd', 's'});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            for (const int modifier : {0, kShift, kCtrl, kAlt})
                for (const int button : {kLeft, kRight, kMiddle})
                    Click(editor, page, x, y, modifier, button);
    Keys(page, {'C', 'B', 'I', 'P', 'L', 'c', 'b', 'p', 'l'});
    page.MapDraw(&g);
    // Logs: shown edits, a new log selected, turned, stepped and moved, the kinds cycled.
    Keys(page, {9, 45, 37, 37, 39, 38, 40, 40, 'L', 45, 'I', 9});
    Click(editor, page, 1, 1, 0, kRight);
    Click(editor, page, 2, 3, 0, kMiddle);
    Keys(page, {46, 9, 38});
    page.MapDraw(&g);
    // Path mode: a walk over neighbouring cells, paths switched, shortened and emptied.
    Keys(page, {'X'});
    for (const auto& [x, y] : {std::pair{1, 1}, {1, 2}, {1, 3}, {2, 4}, {1, 5}})
        Click(editor, page, x, y, 0, kLeft);
    Keys(page, {'M', 46, 'N', 'M', 'V'});
    page.MapDraw(&g);
    Keys(page, {'X', 'x', 'C', 'X'});
    page.MapRandomize();
    page.MapDraw(&g);
}

} // namespace

void PlayMapPage(FieldInput& input, std::int32_t seed)
{
    input.WriteText(Editor::common_file, input.common_text);
    input.WriteText(kLevelFile, input.level_text);
    {
        Editor editor(nullptr);
        editor_map_page& page = editor.MapPage();
        page.set_picture_host(&input.host);
        page.set_random_seed(seed);
        if (page.MapInit(0))
            Edit(editor, page);
        page.MapFree();
        if (page.taken_image_count() != 0)
            Fail("the map page kept " + std::to_string(page.taken_image_count()) + " pictures after it closed");
    }
    if (ReadAll(kLevelFile) != input.level_text || ReadAll(Editor::common_file) != input.common_text)
        Fail("the map page changed the level or the common file without a save");
}

} // namespace Fuzz
