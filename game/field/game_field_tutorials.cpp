// Tutorial events: one shared table in the common file, switched on per level by the level's flags or by a
// dialog. An event shows at most once per pending period; a dynamic one lets play go on under its panel,
// any other one leaves the play group until the player closes the window (the game screen's business).
// A player who switched tutorials off sees only forced events.

#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/label_widget.hpp"
#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/gui.hpp"

#include <algorithm>

namespace
{

constexpr int panel_picture = 25001;
constexpr int close_button = 25002;
constexpr int text_label = 25003;
constexpr int icon_picture = 25005;
constexpr int arrow_pictures[] = {25006, 25007, 25008};
constexpr int menu_button = 7;
constexpr int first_hud_widget = 1003;
constexpr int last_hud_widget = 1013;
// The tutorial group's fade: a panel counts as on screen above the first, as gone below the second.
constexpr float modal_fade = 0.03f;
constexpr float panel_gone_fade = 0.05f;
// An arrow's angle is kept strictly positive: zero and negative angles in the file become a small one.
constexpr float smallest_arrow_angle = 0.001f;
constexpr float stored_small_arrow_angle = 0.002f;
constexpr float pi_single = 3.14159265f;

// Hidden first, so that the gui fetches the new picture when the group shows it.
void repicture_widget(gui& g, int id, const std::string& image_name, int x, int y)
{
    gui_widget* record = g.get_widget_info(id);
    if (record == nullptr)
        return;
    g.set_widget_visible(id, false);
    record->image_names[0] = image_name;
    record->x = x;
    record->y = y;
}

} // namespace

std::optional<game_field::fitted_text> game_field::fit_text(const std::string& text, int wrap_width, int font_label,
                                                            const std::string& picture, int margin_x,
                                                            int margin_y) const
{
    gui* g = host().game_gui();
    const auto* label = g != nullptr ? dynamic_cast<const Kest::LabelWidget*>(g->get_widget(font_label)) : nullptr;
    Kest::Font* font = label != nullptr ? label->GetFont() : nullptr;
    if (font == nullptr)
        return std::nullopt;
    res_handle image = get_resource(picture.c_str());
    const Kest::Image* cels = image != nullptr ? image->value.image.get() : nullptr;
    std::optional<fitted_text> fitted;
    if (cels != nullptr)
    {
        Kest::Graphics measure(nullptr);
        measure.SetFont(font);
        int widest = 0;
        const int height = measure.MeasureStringWrapped2(wrap_width, text, -1, &widest);
        fitted = fitted_text{std::max(widest, 2 * (cels->GetCelWidth() - margin_x)),
                             std::max(height, 2 * (cels->GetCelHeight() - margin_y))};
    }
    release_resource(image);
    return fitted;
}

game_field::tutor_event game_field::read_tutor_event(config_handle& level, config_handle& common, int n) const
{
    const std::string key = "root/tutorial/t" + std::to_string(n) + "/";
    const auto number = [&](const std::string& name) { return common.get_int((key + name).c_str()); };
    const auto text = [&](const std::string& name) { return common.get_text(key + name); };
    tutor_event e;
    e.name = text("name");
    e.image_name = text("image_name");
    e.text = host().text(text("text"));
    e.auto_activate = number("auto_activate") != 0;
    e.auto_delay = common.get_float((key + "auto_delay").c_str());
    e.x = number("x");
    e.y = number("y");
    e.sx = number("sx");
    e.sy = number("sy");
    e.w = number("w");
    e.h = number("h");
    e.corr_sx = number("corr_sx") != 0;
    e.corr_sy = number("corr_sy") != 0;
    e.pending = level.get_int(("root/tutorial_flags/t" + std::to_string(n)).c_str()) != 0;
    e.itx = number("itx");
    e.ity = number("ity");
    e.text_x = e.itx;
    e.text_y = e.ity;
    e.text_w = e.w - 2 * e.itx;
    e.text_h = e.h - 2 * e.ity;
    e.icon_image_name = text("icon_image_name");
    e.icon_sx = number("icon_sx");
    e.icon_sy = number("icon_sy");
    for (int k = 0; k < 3; ++k)
    {
        tutor_arrow& arrow = e.arrows[k];
        const std::string suffix = "_" + std::to_string(k);
        arrow.image_name = text("arrow_image_name" + suffix);
        arrow.x = number("arrow_x" + suffix);
        arrow.y = number("arrow_y" + suffix);
        arrow.angle = common.get_float((key + "arrow_angle" + suffix).c_str()) * pi_single / 180.0f;
        if (arrow.angle < smallest_arrow_angle)
            arrow.angle = stored_small_arrow_angle;
    }
    e.dynamic = number("dynamic") != 0;
    return e;
}

void game_field::load_tutorials(config_handle* level, config_handle* common)
{
    if (level == nullptr || common == nullptr)
        return;
    m_tutor_events.clear();
    m_tutor_group = common->get_int("root/tutorial/m_tutor_group");
    const int event_count = common->get_count("root/tutorial/event_qty", most_list_entries);
    for (int n = 0; n < event_count; ++n)
    {
        tutor_event e = read_tutor_event(*level, *common, n);
        const std::string key = "root/tutorial/t" + std::to_string(n) + "/preautoexpand_height";
        if (common->get_int(key.c_str()) != 0)
        {
            if (const auto fitted = fit_text(e.text, e.text_w, text_label, e.image_name, e.itx, e.ity))
            {
                e.h += fitted->height - e.text_h;
                e.text_h = fitted->height;
                e.w += fitted->width - e.text_w;
                e.text_w = fitted->width;
            }
        }
        m_tutor_events.push_back(e);
    }
}

void game_field::update_tutorials()
{
    if (host().group_fade(tutorial_group) >= panel_gone_fade)
        return;
    const float elapsed = host().now() - static_cast<float>(m_tutorial_clock);
    for (int i = 0; i < m_tutor_events.size(); ++i)
    {
        tutor_event& e = m_tutor_events[i];
        if (e.pending && e.auto_activate && e.auto_delay < elapsed)
        {
            e.auto_activate = false;
            show_tutorial(i, false);
            return;
        }
    }
}

void game_field::reset_tutorial_clock()
{
    m_tutorial_clock = static_cast<int>(host().now());
}

bool game_field::is_tutorial_modal() const
{
    return m_shown_tutorial_dynamic && host().group_fade(tutorial_group) > modal_fade;
}

void game_field::clear_tutorial_pending()
{
    for (tutor_event& e : m_tutor_events)
        e.pending = false;
}

void game_field::place_close_button(gui& g, int panel_x, int panel_y, int panel_w) const
{
    gui_widget* record = g.get_widget_info(close_button);
    if (record == nullptr)
        return;
    // A button sized by its pictures has the size of its first one.
    int w = record->w;
    int h = record->h;
    if (w <= 0 || h <= 0)
    {
        res_handle picture = get_resource(record->image_names[0].c_str());
        if (picture != nullptr && picture->value.image != nullptr)
        {
            w = picture->value.image->GetWidth();
            h = picture->value.image->GetHeight();
        }
        release_resource(picture);
    }
    // On the panel's top right corner, wherever the event or its dialog put the panel and however far its
    // text stretched it: three quarters of the button on the panel, clear of a dialog's text below the top.
    record->x = panel_x + panel_w - w * 3 / 4;
    record->y = panel_y - h / 4;
}

void game_field::show_tutorial(int index, bool force)
{
    if (!force && host().tutorials_switched_off())
        return;
    gui* g = host().game_gui();
    if (index < 0 || index >= m_tutor_events.size() || !host().has_game_screen() || g == nullptr ||
        !host().has_overlay() || host().current_group() == m_tutor_group)
        return;
    tutor_event& e = m_tutor_events[index];
    if (!e.pending)
        return;

    int ox = e.sx;
    int oy = e.sy;
    res_handle picture = get_resource(e.image_name.c_str());
    if (picture != nullptr && picture->value.image != nullptr)
    {
        if (e.corr_sx)
            ox += picture->value.image->GetWidth() - e.w;
        if (e.corr_sy)
            oy += picture->value.image->GetHeight() - e.h;
    }
    release_resource(picture);
    const int px = e.x + ox;
    const int py = e.y + oy;

    if (gui_widget* label = g->get_widget_info(text_label))
    {
        label->x = px + e.text_x;
        label->y = py + e.text_y;
        label->w = e.text_w;
        label->h = e.text_h;
        if (!e.text.empty() && dynamic_cast<Kest::LabelWidget*>(label->widget.get()) != nullptr)
            g->set_label_text(text_label, e.text.c_str());
    }
    repicture_widget(*g, panel_picture, e.image_name, px, py);
    if (gui_widget* panel = g->get_widget_info(panel_picture))
    {
        panel->w = e.w;
        panel->h = e.h;
    }
    place_close_button(*g, px, py, e.w);
    repicture_widget(*g, icon_picture, e.icon_image_name, px + e.icon_sx, py + e.icon_sy);
    for (int k = 0; k < 3; ++k)
    {
        const tutor_arrow& arrow = e.arrows[k];
        repicture_widget(*g, arrow_pictures[k], arrow.image_name, px + arrow.x, py + arrow.y);
        if (auto* widget = dynamic_cast<Kest::LabelWidget*>(g->get_widget(arrow_pictures[k])))
            widget->image_angle = arrow.angle;
        // Under a panel that lets play go on, an arrow shows the player where to press: the press goes
        // through its picture to the board, as if the arrow were not there. A panel that holds play keeps
        // its arrows as the gui describes them.
        if (gui_widget* record = g->get_widget_info(arrow_pictures[k]); record != nullptr && record->widget != nullptr)
            record->widget->hit_excluded = e.dynamic || record->skips_mouse;
    }

    e.pending = false;
    m_shown_tutorial = index;
    m_shown_tutorial_dynamic = e.dynamic;
    if (!e.dynamic)
    {
        g->activate_group(play_group, true);
    }
    else
    {
        g->set_widget_disabled(menu_button, true);
        if (index != dynamic_hud_tutorial)
            for (int id = first_hud_widget; id <= last_hud_widget; ++id)
                g->set_widget_disabled(id, true);
    }
    host().show_group(m_tutor_group, true);
    g->activate_group(m_tutor_group, false);
    if (e.dynamic)
    {
        g->set_widget_visible(close_button, false);
        g->set_widget_disabled(close_button, true);
    }
    // Scripted players wait for this line before they close the panel with its button, found where it names.
    std::string shown = " shown\r\n";
    if (const gui_widget* record = !e.dynamic ? g->get_widget_info(close_button) : nullptr)
        shown =
            " shown, closed by its button at " + std::to_string(record->x) + "," + std::to_string(record->y) + "\r\n";
    else if (!e.dynamic)
        shown = " shown, closed by its button\r\n";
    write_log(0, "Tutorial panel " + std::to_string(index) + shown);
}
