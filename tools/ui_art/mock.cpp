/*
 * Renders still mock-ups of gui groups to PNG files. ComposeMock first switches the working folder
 * to the content root, so text.xml and picture paths resolve against it. It then walks each
 * requested group in GuiTable and draws its widgets onto a black 1024 x 768 canvas, first the
 * picture by kind, then its text in an ImageFont. A DiskPictures cache loads each PNG once and
 * serves both the widgets and the fonts, and it must outlive every font that points at it. Groups
 * are drawn in the order given, so later groups lie over earlier ones.
 */
#include "tools/ui_art/mock.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "tools/ui_art/canvas.hpp"
#include "tools/ui_art/gui_table.hpp"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

namespace UiArt
{
namespace
{

// Pictures from the disk, shared by the fonts and the widgets.
class DiskPictures : public Kest::FontHost
{
public:
    // Only prints the message and returns; rendering carries on.
    void ReportFatalError(const std::string& text) override { std::fprintf(stderr, "ui_art: %s\n", text.c_str()); }
    // The second argument is ignored and isNew is always false; the handle is null if the PNG
    // could not be read.
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string&, bool* isNew) override
    {
        Kest::SharedImageHandle handle;
        handle = Get(fileName);
        if (isNew != nullptr)
            *isNew = false;
        return handle;
    }
    Kest::MemoryImage* Get(const std::string& fileName)
    {
        // operator[] inserts an empty slot on the first lookup; after a failed read the slot stays
        // empty, so a later call reads and reports again.
        auto& image = images[fileName];
        if (!image)
        {
            auto decoded = ImageLib::LoadPNG(fileName);
            if (!decoded)
            {
                std::fprintf(stderr, "ui_art: cannot read %s\n", fileName.c_str());
                return nullptr;
            }
            // The map owns the image, so the returned pointer stays valid as long as this
            // DiskPictures lives.
            image = std::make_unique<Kest::MemoryImage>(nullptr);
            image->SetBits(decoded->GetBits(), decoded->GetWidth(), decoded->GetHeight(), true);
        }
        return image.get();
    }

private:
    std::map<std::string, std::unique_ptr<Kest::MemoryImage>> images;
};

// Cuts the picture into 3 x 3 cels of a third of its size each, drawing corners at natural size
// and stretching edges and middle. A 96 x 96 frame on a 200 x 100 widget at (10, 20) gives
// 32-pixel cels, and its top edge fills (42, 20, 136, 32).
void NineCel(Kest::Graphics& g, Kest::Image* image, const WidgetSpec& w)
{
    const int cw = image->GetWidth() / 3;
    const int ch = image->GetHeight() / 3;
    const auto cel = [&](int c, int r) { return Kest::Rect(c * cw, r * ch, cw, ch); };
    const int x = w.x;
    const int y = w.y;
    g.DrawImageStretched(image, Kest::Rect(x + cw, y, w.w - 2 * cw, ch), cel(1, 0));
    g.DrawImageStretched(image, Kest::Rect(x + cw, y + w.h - ch, w.w - 2 * cw, ch), cel(1, 2));
    g.DrawImageStretched(image, Kest::Rect(x, y + ch, cw, w.h - 2 * ch), cel(0, 1));
    g.DrawImageStretched(image, Kest::Rect(x + w.w - cw, y + ch, cw, w.h - 2 * ch), cel(2, 1));
    g.DrawImageStretched(image, Kest::Rect(x + cw, y + ch, w.w - 2 * cw, w.h - 2 * ch), cel(1, 1));
    g.DrawImageSub(image, x, y, cel(0, 0));
    g.DrawImageSub(image, x + w.w - cw, y, cel(2, 0));
    g.DrawImageSub(image, x, y + w.h - ch, cel(0, 2));
    g.DrawImageSub(image, x + w.w - cw, y + w.h - ch, cel(2, 2));
}

// Sample words for the texts the game fills in.
std::string Sample(const WidgetSpec& w)
{
    if (w.id == 65535)
        return "Welcome, Wanderer";
    if (w.id == 1001)
        return "12340";
    if (w.id == 52)
        return "Wanderer";
    // An empty result means the widget gets no text.
    return {};
}

} // namespace

bool ComposeMock(const std::string& root, const std::string& groups, const std::string& outFile)
{
    std::error_code error;
    // Resolved before the folder change, so a relative outFile refers to the starting folder;
    // current_path then resets error, so the check tests only the folder change.
    const std::filesystem::path out = std::filesystem::absolute(outFile, error);
    std::filesystem::current_path(root, error);
    if (error)
    {
        std::fprintf(stderr, "ui_art: no folder %s\n", root.c_str());
        return false;
    }
    pugi::xml_document texts;
    // The load is not checked; without the file the loop finds no children and each key comes back
    // as itself.
    texts.load_file("content/text.xml");
    const auto text = [&](const std::string& key) -> std::string
    {
        if (key.empty())
            return {};
        for (pugi::xml_node node : texts.document_element().children())
            if (key == node.name())
                return node.attribute("text").value();
        return key;
    };

    DiskPictures pictures;
    // Declared after pictures so the fonts are destroyed first; each font is built once per name.
    std::map<std::string, std::unique_ptr<Kest::ImageFont>> fonts;
    const auto font = [&](const std::string& name) -> Kest::ImageFont*
    {
        auto& f = fonts[name];
        if (!f)
            f = std::make_unique<Kest::ImageFont>(&pictures, name);
        return f.get();
    };

    const std::vector<GroupSpec> table = GuiTable();
    const auto compose = [&](const std::vector<int>& numbers, const std::string& file)
    {
        Canvas canvas(1024, 768);
        canvas.G().SetColor(Kest::Color(0, 0, 0));
        canvas.G().FillRect(0, 0, 1024, 768);
        // Numbers are drawn in list order, and each table group with that number is drawn.
        for (const int number : numbers)
        {
            for (const GroupSpec& group : table)
            {
                if (group.number != number)
                    continue;
                for (const WidgetSpec& w : group.widgets)
                {
                    Kest::Graphics& g = canvas.G();
                    g.SetColor(Kest::Color(255, 255, 255));
                    const std::vector<std::string> images = PicturesOf(w);
                    const int type = TypeOf(w.kind);
                    // Type 1 takes the third picture of the widget's list, every other type the
                    // first.
                    Kest::Image* face = images.empty() ? nullptr : pictures.Get(images[type == 1 ? 2 : 0]);
                    int width = w.w;
                    int height = w.h;
                    // The branches are a dim veil over the whole canvas, nine-cel frames for
                    // framed kinds, the right half of the face for type 3, a three-part bar with a
                    // thumb for type 4, else the plain face.
                    if (w.kind == Kind::dim)
                    {
                        g.SetColor(Kest::Color(30, 18, 8, 140));
                        g.FillRect(0, 0, 1024, 768);
                    }
                    else if (face != nullptr &&
                             (w.kind == Kind::panel || w.kind == Kind::message || w.kind == Kind::tooltip ||
                              w.kind == Kind::inset || w.kind == Kind::hud_bar))
                        NineCel(g, face, w);
                    else if (face != nullptr && type == 3)
                        g.DrawImageSub(face, w.x, w.y,
                                       Kest::Rect(face->GetWidth() / 2, 0, face->GetWidth() / 2, face->GetHeight()));
                    else if (face != nullptr && type == 4)
                    {
                        // The face splits into three columns: ends at natural width, middle
                        // stretched. A 60 x 18 face under a 30 x 34 thumb gives cw 20 and y = w.y
                        // + 8; on a 300-wide widget the thumb sits at w.x + 200.
                        Kest::Image* thumb = pictures.Get(images[1]);
                        const int cw = face->GetWidth() / 3;
                        const int y = w.y + (thumb->GetHeight() - face->GetHeight()) / 2;
                        g.DrawImageSub(face, w.x, y, Kest::Rect(0, 0, cw, face->GetHeight()));
                        g.DrawImageStretched(face, Kest::Rect(w.x + cw, y, w.w - 2 * cw, face->GetHeight()),
                                             Kest::Rect(cw, 0, cw, face->GetHeight()));
                        g.DrawImageSub(face, w.x + w.w - cw, y, Kest::Rect(2 * cw, 0, cw, face->GetHeight()));
                        g.DrawImage(thumb, w.x + w.w * 2 / 3, w.y);
                    }
                    else if (face != nullptr)
                    {
                        g.DrawImage(face, w.x, w.y);
                        // Text is then laid out in the picture's box rather than the spec's.
                        width = face->GetWidth();
                        height = face->GetHeight();
                    }
                    const std::string fontName = FontOf(w);
                    std::string words = w.text.empty() ? Sample(w) : text(w.text);
                    // These two ids always show the named text, whatever the table says.
                    if (w.id == 72012 || w.id == 34012)
                        words = text(w.id == 72012 ? "ID_MAX_PLAYERS_REACHED" : "ID_TXT_ARE_YOU_SURE_EXIT");
                    // The picture is still drawn when the widget has no text.
                    if (fontName.empty() || words.empty())
                        continue;
                    Kest::ImageFont* f = font(fontName);
                    g.SetFont(f);
                    const TextColor c = TextColorOf(w.kind);
                    g.SetColor(Kest::Color(c.r, c.g, c.b));
                    if (w.kind == Kind::text)
                    {
                        const int used = g.MeasureStringWrapped(width, words);
                        // Centred vertically; in a box 100 high, text that uses 40 starts 30
                        // pixels down.
                        g.DrawStringWrapped(Kest::Rect(w.x, w.y + (height - used) / 2, width, height), words, -1, 0);
                        continue;
                    }
                    const int sw = f->StringWidth(words);
                    const int a = f->GetAscent();
                    int x = w.x;
                    // Centres by ascent; for ascent 24 in a 62-high box, (24 + 62 - 4 - 1) / 2 =
                    // 40.
                    int baseline = w.y + (a + height - a / 6 - 1) / 2;
                    // Later tests override earlier ones; with width 280 and text 100 wide,
                    // centring puts x at w.x + 90.
                    if (type == 1 || w.align == 4)
                        x = w.x + (width - sw) / 2;
                    else if (w.align == 3)
                        x = w.x + width - sw;
                    if (w.align == 1 || w.align == 3)
                        baseline = w.y + height - a / 4;
                    if (type == 5)
                        baseline = w.y + a + 4;
                    g.DrawString(words, x, baseline);
                }
            }
        }
        // The result is the save's success.
        return canvas.Save(file);
    };

    if (groups != "all")
    {
        std::vector<int> numbers;
        std::stringstream list(groups);
        std::string item;
        while (std::getline(list, item, ','))
            numbers.push_back(std::atoi(item.c_str()));
        return compose(numbers, out.string());
    }
    // Every group into the folder: a dialog (one that dims the screen) over the main menu.
    std::filesystem::create_directories(out, error);
    bool ok = true;
    for (const GroupSpec& group : table)
    {
        bool dialog = false;
        for (const WidgetSpec& w : group.widgets)
            dialog |= w.kind == Kind::dim;
        const std::vector<int> numbers = dialog ? std::vector<int>{0, group.number} : std::vector<int>{group.number};
        // Continues after a failed save; the result is false if any save failed.
        ok &= compose(numbers, (out / ("group_" + std::to_string(group.number) + ".png")).string());
    }
    return ok;
}

} // namespace UiArt
