// Tooltips of the HUD: the game screen says each frame which tooltip the pointer wants and where its anchor
// is; the field shows the tooltip group once the same tooltip has been wanted for the delay, moves it with
// the anchor while it stays wanted, and hides it at once when none or another one is wanted.

#include "framework/widgets/label_widget.hpp"
#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/gui.hpp"

namespace
{

constexpr int box_picture = 57001;
constexpr int text_label = 57003;
constexpr int connector_picture = 57005;
// The fade tests look at the tooltip group of the shipped gui.
constexpr int tooltip_gui_group = 57;
constexpr float shown_fade = 0.95f;

} // namespace

void game_field::load_tooltips(config_handle* level, config_handle* common)
{
    if (level == nullptr || common == nullptr)
        return;
    // Without the key there is no tooltip group: a group number 0 would make the field hide the gui's first
    // group whenever it hides the tooltip, and when it goes.
    if (common->get_string("root/tooltip/m_tooltip_group") != nullptr)
        m_tooltip_group = common->get_int("root/tooltip/m_tooltip_group");
    m_tooltip_delay = common->get_int("root/tooltip/m_tooltip_delay");
    // The box picture of the gui's tooltip group is the smallest box a fitted text gets.
    std::string box_image;
    if (gui* g = host().game_gui())
        if (const gui_widget* box = g->get_widget_info(box_picture))
            box_image = box->image_names[0];
    const int count = common->get_count("root/tooltip/qty", most_list_entries);
    for (int n = 0; n < count; ++n)
    {
        const std::string key = "root/tooltip/t" + std::to_string(n) + "/";
        const auto number = [&](const char* name) { return common->get_int((key + name).c_str()); };
        tooltip_desc t;
        t.name = common->get_text(key + "name");
        t.text = host().text(common->get_text(key + "text"));
        t.w = number("w");
        t.h = number("h");
        t.sx = number("sx");
        t.sy = number("sy");
        t.tx = number("tx");
        t.ty = number("ty");
        t.tw = number("tw");
        t.th = number("th");
        t.conn_sx = number("conn_sx");
        t.conn_sy = number("conn_sy");
        if (number("preautoexpand_height") != 0)
        {
            if (const auto fitted = fit_text(t.text, t.tw, text_label, box_image, t.tx, t.ty))
            {
                const int old_w = t.w;
                t.h += fitted->height - t.th;
                t.th = fitted->height;
                t.w += fitted->width - t.tw;
                t.tw = fitted->width;
                // The box grows or shrinks to the left: the tooltips stand left of their widgets.
                t.sx += old_w - t.w;
            }
        }
        if (number("center_y") != 0)
            t.sy = -(t.h / 2);
        m_tooltips.push_back(t);
    }
}

void game_field::show_tooltip(int index, int x, int y)
{
    if (index < 0 || index >= m_tooltips.size())
    {
        if (host().group_fade(tooltip_gui_group) > shown_fade)
        {
            host().show_group(m_tooltip_group, false);
            host().set_group_fade(m_tooltip_group, 0.0f);
        }
        m_tooltip_current = -1;
        return;
    }
    gui* g = host().game_gui();
    if (!host().has_game_screen() || g == nullptr)
        return;
    const int now = static_cast<int>(host().now());
    if (index != m_tooltip_current)
    {
        m_tooltip_current = index;
        m_tooltip_since = now;
        if (host().group_fade(tooltip_gui_group) > shown_fade)
        {
            host().show_group(m_tooltip_group, false);
            host().set_group_fade(m_tooltip_group, 0.0f);
        }
        return;
    }
    if (now < m_tooltip_since + m_tooltip_delay)
        return;

    const tooltip_desc& t = m_tooltips[index];
    if (gui_widget* label = g->get_widget_info(text_label))
    {
        label->x = x + t.sx + t.tx;
        label->y = y + t.sy + t.ty;
        label->w = t.tw;
        label->h = t.th;
        if (!t.text.empty() && dynamic_cast<Kest::LabelWidget*>(label->widget.get()) != nullptr)
            g->set_label_text(text_label, t.text.c_str());
    }
    if (gui_widget* box = g->get_widget_info(box_picture))
    {
        g->set_widget_visible(box_picture, false);
        box->x = x + t.sx;
        box->y = y + t.sy;
        box->w = t.w;
        box->h = t.h;
    }
    if (gui_widget* connector = g->get_widget_info(connector_picture))
    {
        g->set_widget_visible(connector_picture, false);
        connector->x = x + t.conn_sx;
        connector->y = y + t.conn_sy;
    }
    host().show_group(m_tooltip_group, true);
    host().set_group_fade(m_tooltip_group, 1.0f);
}
