/*
 * Checks a hidden-object level's config and the pictures it names, and returns one line per fault.
 * Types are read first and count as usable only when both slot pictures are named. The upper
 * layer's overlays are collected next. Each object is then tested against the usable types, its
 * picture's centre alpha, the screen bounds and those overlays. An object picture that does not
 * load is a fault, but an overlay picture that does not load hides nothing.
 */
#include "tests/content/content_validator_hidden_object.hpp"

#include "engine/config.hpp"
#include "framework/graphics/image_lib.hpp"

#include <cmath>
#include <memory>

namespace ContentCheck
{
namespace
{

// Alpha is a pixel's top byte, and only values above 128 count as opaque, so 128 itself fails.
constexpr int kOpaqueAlpha = 128;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// An absent key reads as an empty string.
std::string Text(const EngineQ::ConfigNull& level, const std::string& key)
{
    const char* text = level.GetStringDef(key, nullptr);
    return text == nullptr ? std::string() : std::string(text);
}

} // namespace

std::vector<std::string> CheckHiddenObjectLevel(const EngineQ::ConfigNull& level, const std::string& file)
{
    std::vector<std::string> problems;
    const auto fail = [&](const std::string& key, const std::string& what)
    { problems.push_back(file + ": " + key + ": " + what); };

    if (level.GetInt("root/chain_match/npc/qty") < 1)
        fail("root/chain_match/npc/qty", "no NPC record: clicks wait for the first one, so nothing can be found");

    const int types = level.GetInt("root/hidden_object/types/qty");
    std::vector<bool> typeKept;
    for (int t = 0; t < types; ++t)
    {
        const std::string k = "root/hidden_object/types/ht_" + std::to_string(t) + "/";
        bool kept = true;
        // Both pictures are tested, so a type missing both gives two lines.
        for (const char* picture : {"image_place", "image_complete"})
            if (Text(level, k + picture).empty())
            {
                fail(k + picture, "missing: the type is left out");
                kept = false;
            }
        // typeKept holds one entry per type index, and the object loop reads it.
        typeKept.push_back(kept);
    }

    // The upper layer's overlays, as the field tests a click against them: the first cel's box around the
    // point, the pixel read in rows of the whole picture.
    struct Overlay
    {
        std::string name;
        float x;
        float y;
    };
    std::vector<Overlay> overlays;
    for (int i = 0; i < level.GetInt("root/enviro_overlay/qty"); ++i)
    {
        const std::string k = "root/enviro_overlay/ov_" + std::to_string(i) + "/";
        // Overlays with a nonzero under_layer or no image_0 are left out, so they can hide
        // nothing.
        if (level.GetInt(k + "under_layer") == 0 && !Text(level, k + "image_0").empty())
            overlays.push_back({Text(level, k + "image_0"), level.GetFloat(k + "x"), level.GetFloat(k + "y")});
    }
    const auto underOverlay = [&](int px, int py)
    {
        for (const Overlay& o : overlays)
        {
            const auto image = ImageLib::LoadImage(o.name, false);
            if (image == nullptr)
                continue;
            // The box is centred on the overlay's point, with the half size taken in integers: a 9
            // x 9 picture at 302,98 spans 298..307 by 94..103.
            const int x0 = static_cast<int>(o.x - static_cast<float>(image->GetWidth() / 2));
            const int y0 = static_cast<int>(o.y - static_cast<float>(image->GetHeight() / 2));
            // The bounds are strict, so the box's first row and column are never tested. For a
            // point at 300,100 the pixel read is (100 - 94) * 9 + (300 - 298) = 56.
            if (x0 < px && px < x0 + image->GetWidth() && y0 < py && py < y0 + image->GetHeight() &&
                static_cast<int>(image->GetBits()[(py - y0) * image->GetWidth() + (px - x0)] >> 24) > kOpaqueAlpha)
                return true;
        }
        return false;
    };

    const int objects = level.GetInt("root/hidden_object/objects/qty");
    if (objects < 1)
        fail("root/hidden_object/objects/qty", "no object: the level is won as soon as it starts");
    for (int i = 0; i < objects; ++i)
    {
        const std::string k = "root/hidden_object/objects/hobj_" + std::to_string(i) + "/";
        const int type = level.GetInt(k + "type");
        // The range tests come first, so typeKept is only indexed with 0..types - 1.
        if (type < 0 || type >= types || !typeKept[static_cast<std::size_t>(type)])
            fail(k + "type", std::to_string(type) + " is not a type of the level with both slot pictures");
        const std::string picture = Text(level, k + "image");
        if (picture.empty())
        {
            fail(k + "image", "missing: the object is left out");
            continue;
        }
        const auto image = ImageLib::LoadImage(picture, false);
        if (image == nullptr)
        {
            fail(k + "image", picture + " cannot be read");
            continue;
        }
        // The centre pixel sits at row height / 2 and column width / 2; for 9 x 9 that is index 4
        // * 9 + 4 = 40.
        const int alpha = static_cast<int>(
            image->GetBits()[image->GetHeight() / 2 * image->GetWidth() + image->GetWidth() / 2] >> 24);
        if (alpha <= kOpaqueAlpha)
            fail(k + "image", picture + " is not opaque at its centre (alpha " + std::to_string(alpha) +
                                  "): a click there finds nothing");
        const float x = level.GetFloat(k + "x");
        const float y = level.GetFloat(k + "y");
        // The negated form also fails a NaN coordinate. The overlay test runs only for an
        // on-screen centre, whose coordinates are truncated to integers.
        if (!(x >= 0.0f && y >= 0.0f && x < kScreenWidth && y < kScreenHeight))
            fail(k + "x", "the centre is off the screen");
        else if (underOverlay(static_cast<int>(x), static_cast<int>(y)))
            fail(k + "x", "the centre lies under an overlay: a click there finds nothing");
    }
    return problems;
}

} // namespace ContentCheck
