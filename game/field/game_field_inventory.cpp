// The HUD's inventory: a box at the right edge showing one item, with effects made from the item's own
// picture when it changes, and fireflies that swing around it in one shared phase. Each item keeps private
// prototype copies of the arriving and leaving effects (textured with its picture); the field destroys them
// with the HUD.

#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

// Sound ids handed to play_sound: the first when the newly selected item has an entry in the item
// list, the second when it does not.
constexpr int item_sound = 204;
constexpr int invalid_item_sound = 205;
// First argument of every random_int call that places or shapes a firefly.
constexpr int random_general = 0;
// 65 of the 101 draws 0..100 make a firefly swing on a line.
constexpr int straight_below = 65;
// Seconds the particle manager runs ahead after a change, so the new effects have started when first drawn.
constexpr float effects_head_start = 0.02f;
// Index into hud_inventory_dy taken when bonuses are shown together with widget 1004; the other
// three indices are 0, 1 and 2.
constexpr int widget_1004_arrangement = 3;

} // namespace

// Every item index gets an entry, even when its picture is missing, because show_inventory_item
// and draw_inventory use the item number directly as the vector index.
void game_field::load_inventory(config_handle& level, config_handle& common)
{
    // An absent key becomes an empty string instead of a null pointer passed to std::string.
    const auto text = [&common](const char* key) -> std::string
    {
        const char* value = common.get_string(key);
        return value != nullptr ? value : "";
    };
    // Both prototypes are looked up once; if either is absent, no item gets a copy of that effect
    // and its ps_on or ps_off stays unset.
    const ParticleQ::ParticleSystem* arriving = m_host->find_particle_system(text("root/hud/hud_inventory_ps_on"));
    const ParticleQ::ParticleSystem* leaving = m_host->find_particle_system(text("root/hud/hud_inventory_ps_off"));
    const int item_count = common.get_count("root/hud/inventory_items/qty", most_list_entries);
    missing_list_log missing(common, "root/hud/inventory_items/qty");
    for (int i = 0; i < item_count; ++i)
    {
        // Keys are numbered from zero: i = 2 reads root/hud/inventory_items/item_2.
        const std::string name = text(("root/hud/inventory_items/item_" + std::to_string(i)).c_str());
        inventory_item item;
        item.image = get_resource(name.c_str());
        if (item.image == nullptr)
            missing.write(i, "Can't find hud inventory item " + std::to_string(i) + " in game_field: " + name + "\r\n");
        // The effects scatter the item's own picture: its resource name is a file name too.
        if (arriving != nullptr)
            item.ps_on = m_host->clone_particle_prototype(arriving, name);
        if (leaving != nullptr)
            item.ps_off = m_host->clone_particle_prototype(leaving, name);
        m_inventory_items.push_back(item);
    }
    hud_inventory_layout& l = m_inventory;
    l.hud_inventory_base = get_hud_image(common, "hud_inventory_base");
    // One vertical offset for each of the four arrangements chosen in inventory_box_position.
    for (int i = 0; i < 4; ++i)
        l.hud_inventory_dy[i] = common.get_int(("root/hud/hud_inventory_dy_" + std::to_string(i)).c_str());
    l.hud_inventory_item_sx = common.get_int("root/hud/hud_inventory_item_sx");
    l.hud_inventory_item_sy = common.get_int("root/hud/hud_inventory_item_sy");
    l.hud_inventory_item_show_delay = common.get_int("root/hud/hud_inventory_item_show_delay");
    // The selection comes from the level file and is not range-checked here; show_inventory_item
    // and draw_inventory check it before they index.
    m_selected_inventory_item = level.get_int("root/hud_inventory_selected_item");
    l.hud_inventory_firefly_image = get_hud_image(common, "hud_inventory_firefly_image");
    l.hud_inventory_gen_radius = common.get_float("root/hud/hud_inventory_gen_radius");
    l.hud_inventory_firefly_speed = common.get_float("root/hud/hud_inventory_firefly_speed");
    l.hud_inventory_firefly_flare_image = get_hud_image(common, "hud_inventory_firefly_flare_image");
    l.hud_inventory_flare_alpha_step = common.get_float("root/hud/hud_inventory_flare_alpha_step");
}

// Right-aligns the box: on an 800 pixel screen a 120 pixel wide box gets x = 680. Without a box
// picture, both coordinates stay 0.
void game_field::inventory_box_position(int& x, int& y) const
{
    x = 0;
    y = 0;
    const Kest::Image* box = hud_picture(m_inventory.hud_inventory_base);
    if (box == nullptr)
        return;
    x = m_host->screen_width() - box->GetWidth();
    // Bonuses shown gives arrangement 3 with widget 1004 and 0 without it; bonuses hidden gives 2
    // if any of widgets 1003, 1012 or 1013 is shown, otherwise 1.
    int arrangement = 0;
    if (!m_hide_hud_bonuses)
        arrangement = m_show_hud_widget_1004 ? widget_1004_arrangement : 0;
    else
        arrangement = m_show_hud_widget_1003 || m_show_hud_widget_1012 || m_show_hud_widget_1013 ? 2 : 1;
    y = m_inventory.hud_inventory_dy[arrangement];
}

// The leaving effect of the old item and the arriving effect of the new one start at the same
// point, the item centre. The new picture itself waits out the show delay.
void game_field::show_inventory_item(int item)
{
    // Item 0 is the empty hand: handing it over changes nothing.
    if (item == 0)
        return;
    int x = 0;
    int y = 0;
    inventory_box_position(x, y);
    const float px = static_cast<float>(x + m_inventory.hud_inventory_item_sx);
    const float py = static_cast<float>(y + m_inventory.hud_inventory_item_sy);
    const int count = static_cast<int>(m_inventory_items.size());
    // An old selection of 0, or one outside the list, has no leaving effect.
    if (m_selected_inventory_item >= 1 && m_selected_inventory_item < count)
    {
        if (const ParticleQ::ParticleSystem* leaving = m_inventory_items[m_selected_inventory_item].ps_off)
            m_host->launch_particle(leaving, px, py, nullptr);
    }
    // The selection is stored even when it is out of range; draw_inventory then skips the picture,
    // and only the error sound marks the change.
    m_selected_inventory_item = item;
    // With now = 1000 and a delay of 300, the stored time is 1300, and draw_inventory shows the
    // picture only once now passes 1300.
    m_inventory_show_time =
        static_cast<int>(m_host->now() + static_cast<float>(m_inventory.hud_inventory_item_show_delay));
    if (item >= 1 && item < count)
    {
        if (const ParticleQ::ParticleSystem* arriving = m_inventory_items[item].ps_on)
            m_host->launch_particle(arriving, px, py, nullptr);
        m_host->play_sound(item_sound, false);
    }
    else
        m_host->play_sound(invalid_item_sound, false);
    m_host->advance_particles(effects_head_start);
}

// Places a firefly at a random offset within the generation radius. With radius 20.7, span is 40
// and each draw runs over 0..40, so dx and dy fall between -19.3 and 20.7.
void game_field::add_inventory_firefly()
{
    const float radius = m_inventory.hud_inventory_gen_radius;
    const int span = 2 * static_cast<int>(radius);
    hud_inventory_ff firefly;
    firefly.dx = radius - static_cast<float>(m_host->random_int(random_general, 0, span));
    firefly.dy = radius - static_cast<float>(m_host->random_int(random_general, 0, span));
    firefly.straight = m_host->random_int(random_general, 0, 100) < straight_below;
    m_hud_fireflies.push_back(firefly);
}

// Draws the box, then the selected picture centred on the item point, then the fireflies around
// that point, then a flare whose opacity grows with the firefly count.
void game_field::draw_inventory(Kest::Graphics* g, int ox, int oy)
{
    Kest::Image* box = hud_picture(m_inventory.hud_inventory_base);
    if (box == nullptr)
        return;
    int x = 0;
    int y = 0;
    inventory_box_position(x, y);
    x += ox;
    y += oy;
    g->DrawCelIndex(box, x, y, current_cel(m_inventory.hud_inventory_base));
    const int cx = x + m_inventory.hud_inventory_item_sx;
    const int cy = y + m_inventory.hud_inventory_item_sy;
    const float now = m_host->now();
    const int selected = m_selected_inventory_item;
    // The selection may be 0 here, so the empty hand is drawn if its entry has a picture.
    if (now > static_cast<float>(m_inventory_show_time) && selected >= 0 &&
        selected < static_cast<int>(m_inventory_items.size()))
    {
        const res_handle image = m_inventory_items[selected].image;
        if (Kest::Image* picture = hud_picture(image))
            g->DrawCelIndex(picture, cx - picture->GetCelWidth() / 2, cy - picture->GetCelHeight() / 2,
                            current_cel(image));
    }

    Kest::Image* firefly = hud_picture(m_inventory.hud_inventory_firefly_image);
    if (firefly == nullptr)
        return;
    // All fireflies share one phase. A straight one moves to and fro along the line through the
    // centre in the direction (dx, dy); any other one circles on an ellipse with half-axes dx and
    // dy.
    const float phase = now * m_inventory.hud_inventory_firefly_speed;
    const float s = std::sin(phase);
    const float c = std::cos(phase);
    // Top-left corner that centres a firefly cel on the item point; each firefly's offset is added
    // to it.
    const float left = static_cast<float>(cx - firefly->GetCelWidth() / 2);
    const float top = static_cast<float>(cy - firefly->GetCelHeight() / 2);
    const int cel = current_cel(m_inventory.hud_inventory_firefly_image);
    for (const hud_inventory_ff& fly : m_hud_fireflies)
    {
        const float fx = left + fly.dx * s;
        const float fy = top + fly.dy * (fly.straight ? s : c);
        g->DrawCelIndex(firefly, static_cast<int>(fx), static_cast<int>(fy), cel);
    }
    Kest::Image* flare = hud_picture(m_inventory.hud_inventory_firefly_flare_image);
    if (flare == nullptr)
        return;
    // The more fireflies, the brighter the flare.
    const float opacity = m_inventory.hud_inventory_flare_alpha_step * static_cast<float>(m_hud_fireflies.size());
    // Mode 1 is the number the flying sprites use for additive drawing.
    g->SetDrawMode(1);
    g->SetTintImages(true);
    g->SetColor(Kest::Color(255, 255, 255, std::clamp(static_cast<int>(opacity * 255.0f), 0, 255)));
    g->DrawCelIndex(flare, cx - flare->GetCelWidth() / 2, cy - flare->GetCelHeight() / 2,
                    current_cel(m_inventory.hud_inventory_firefly_flare_image));
    // Restores plain drawing and an opaque white colour so that later HUD drawing is not tinted.
    g->SetDrawMode(0);
    g->SetTintImages(false);
    g->SetColor(Kest::Color(255, 255, 255, 255));
}

// Releases each item's picture and both of its prototype copies. Clearing the list afterwards
// keeps a second call from releasing them again.
void game_field::release_inventory()
{
    for (inventory_item& item : m_inventory_items)
    {
        release_resource(item.image);
        m_host->destroy_particle(item.ps_on);
        m_host->destroy_particle(item.ps_off);
    }
    m_inventory_items.clear();
    release_resource(m_inventory.hud_inventory_base);
    release_resource(m_inventory.hud_inventory_firefly_image);
    release_resource(m_inventory.hud_inventory_firefly_flare_image);
}
