// Reading "content/gui.xml": the global settings, every group with its particle and sound entries and
// automatic action, and every widget element, normalised and handed to building. Missing attributes read
// as 0, empty or false; a faulty file leaves an empty gui with one error line, never a half-read state
// that crashes later.
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/gui_services.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

// The level for lines about a particle system that is not loaded; a file that cannot be read or a
// duplicate widget id goes out at log_error.
constexpr int log_info = 0;
using write_log_levels::log_error;

// The group factors, in the order the file names them; the last is the overall factor O.
enum scale_index : int
{
    scale_shift_delay,
    scale_shift_time,
    scale_shift_out_delay,
    scale_shift_out_time,
    scale_scale_in_delay,
    scale_scale_in_time,
    scale_scale_out_delay,
    scale_scale_out_time,
    scale_fade_delay,
    scale_fade_time,
    scale_fadeout_delay,
    scale_fadeout_time,
    // The overall factor multiplies every scaled widget time. It also scales the particle start
    // delays, the automatic action delay, the fade speed override and restani_delay, which take no
    // factor of their own.
    scale_overall_anim,
    scale_count,
};

// Indexed by scale_index, so this list must keep the enum's order: a name moved here would pair a
// widget time with another time's factor.
constexpr const char* scale_names[scale_count] = {
    "scale_shift_delay",    "scale_shift_time",    "scale_shift_out_delay", "scale_shift_out_time",
    "scale_scale_in_delay", "scale_scale_in_time", "scale_scale_out_delay", "scale_scale_out_time",
    "scale_fade_delay",     "scale_fade_time",     "scale_fadeout_delay",   "scale_fadeout_time",
    "scale_overall_anim",
};

// The most groups, and the most particle, sound and widget entries of one group, a file may declare: a
// damaged count would otherwise read (and keep) billions of empty entries. The shipped menus use 61 groups.
constexpr int max_list_count = 256;

// Paths below one element, read with the file's rules: missing is 0, empty or false.
class key_reader
{
public:
    // Holds only a reference to the config, so a reader must not outlive the handle it reads from.
    // The prefix ends in a slash, for example "root/group_2/".
    key_reader(const config_handle& config, std::string prefix) : m_config(config), m_prefix(std::move(prefix)) {}

    [[nodiscard]] int integer(const std::string& key) const { return m_config.get_int(path(key)); }
    [[nodiscard]] float real(const std::string& key) const { return m_config.get_float(path(key)); }
    // Any nonzero integer is true; a missing key reads 0 and so false.
    [[nodiscard]] bool flag(const std::string& key) const { return integer(key) != 0; }
    // A list length, 0 to max_list_count, with the one log line of every count read outside that.
    [[nodiscard]] int count(const std::string& key) const { return m_config.get_count(path(key), max_list_count); }
    [[nodiscard]] std::string text(const std::string& key) const
    {
        // A missing string comes back null and is turned into an empty string, so callers never
        // see null.
        const char* value = m_config.get_string(path(key));
        return value != nullptr ? value : "";
    }

private:
    // Builds prefix plus key in m_path, for example "root/group_2/" and "ps_0_x" give
    // "root/group_2/ps_0_x". The pointer stays good only until the next call on the same reader,
    // which is why every getter passes it straight into the config.
    [[nodiscard]] const char* path(const std::string& key) const
    {
        m_path = m_prefix + key;
        return m_path.c_str();
    }

    const config_handle& m_config;
    std::string m_prefix;
    // Mutable so that const readers can still build their paths.
    mutable std::string m_path;
};

// Factors and times that must not be 0 take 1 when (almost) 0.
float at_least(float value, float limit)
{
    // Anything below the limit, including 0 and negatives, becomes 1 rather than the limit itself:
    // at_least(0.8f, 1.0f) is 1 and at_least(1.2f, 1.0f) stays 1.2.
    return value < limit ? 1.0f : value;
}

float nonzero_time(float value)
{
    // Only values within 0.00001 of zero are replaced, so a negative duration is kept: -2 stays
    // -2, while 0.000001 becomes 1.
    return std::fabs(value) < 0.00001f ? 1.0f : value;
}

} // namespace

void gui::load(Kest::WidgetContainer* container, const char* path)
{
    if (container == nullptr || path == nullptr)
        return;
    m_container = container;
    // Clearing here means a successful load reports no problem left over from an earlier one.
    m_load_problem.clear();
    config_handle config;
    config.open(path);
    // A file parsed only up to a fault would build some screens and leave others dead: none is built.
    const std::string why = config.read_error();
    if (!config.is_valid() || !why.empty())
    {
        write_log(log_error, "gui::load  xml invalid!\r\n");
        // With no error text the file counts as absent ("content/gui.xml is missing"); otherwise
        // the parser's reason is appended after "can't be read: ".
        m_load_problem = std::string(path) + (why.empty() ? " is missing" : " can't be read: " + why);
        config.close();
        return;
    }
    read_globals(config);
    // Clamped to 0..max_list_count, so a damaged count reads at most 256 groups.
    const int groups = key_reader(config, "root/").count("groups_qty");
    {
        // A damaged count asks for hundreds of particle entries the file does not hold.
        missing_list_log missing_particles(config, "root/groups_qty", log_info);
        for (int n = 0; n < groups; ++n)
            read_group(config, n, container, missing_particles);
    }
    // read_group always adds a group, so this is empty only when the count read as 0.
    if (m_groups.empty())
        m_load_problem = std::string(path) + " has no groups (root/groups_qty)";

    // Read after all groups exist so that show_group and activate_group can find the start group.
    // show_group starts its fade-in and activate_group makes it current; a missing key gives group
    // 0.
    m_start_group = config.get_int("root/start_group");
    show_group(m_start_group, true);
    activate_group(m_start_group, false);
    // A missing key gives group 0 here, not -1.
    m_one_button_group = config.get_int("root/mb_group_one_button");
    m_two_button_group = config.get_int("root/mb_group_two_button");
    config.close();
    // Reached only when the file was read, after every widget has been built.
    m_services->apply_profile_settings();
}

void gui::read_globals(config_handle& config)
{
    const key_reader root(config, "root/");
    // A missing, zero or negative fade speed becomes 1.
    m_fade_speed = at_least(root.real("group_fade_speed"), 0.000001f);
    // A missing name is looked up as an empty string; the null that comes back only logs, and the
    // mouse particle then stays unset.
    m_mouse_particle = m_services->find_particle(root.text("mouse_ps"));
    if (m_mouse_particle == nullptr)
        write_log(log_info, "Can't load gui mouse_ps!\r\n");
    m_mouse_ps_sx = root.integer("mouse_ps_sx");
    m_mouse_ps_sy = root.integer("mouse_ps_sy");
    m_overbright_speed = root.real("overbright_sin_alpha_speed");
    // A missing maximum reads 0, which makes overbright_amount 0 on every cycle.
    m_overbright_max = root.real("overbright_max_alpha");
    // Values below 1 become 1. animate_widget only glows once the elapsed time is strictly above
    // this delay.
    m_overbright_delay = at_least(root.real("overbright_delay"), 1.0f);
}

void gui::read_group(config_handle& config, int n, Kest::WidgetContainer* container,
                     missing_list_log& missing_particles)
{
    const std::string prefix = "root/group_" + std::to_string(n) + "/";
    const key_reader keys(config, prefix);
    // add_group appends and returns the new index. The reference stays valid while later groups
    // are added, because m_groups holds unique_ptr and moving them does not move the groups.
    gui_group& group = *m_groups[static_cast<std::size_t>(add_group(keys.text("name")))];

    float scales[scale_count];
    for (int k = 0; k < scale_count; ++k)
        scales[k] = at_least(keys.real(scale_names[k]), 0.00001f);
    const float overall = scales[scale_overall_anim];
    // Unlike the factors, a missing override stays 0.
    group.fade_speed_override = keys.real("fade_speed_override") * overall;
    group.fade_override_restrict = keys.flag("fade_override_restrict");

    const int particles = keys.count("ps_qty");
    // The group's own logger for missing particle systems, tied to the file-wide one under group
    // number n.
    missing_list_log missing(config, prefix + "ps_qty", missing_particles, n);
    for (int i = 0; i < particles; ++i)
    {
        const std::string ps = "ps_" + std::to_string(i);
        gui_ps entry;
        entry.prototype = m_services->find_particle(keys.text(ps));
        if (entry.prototype == nullptr)
            missing.write(i, "Can't load ps " + std::to_string(i) + "  in gui group " + std::to_string(n) + "\r\n");
        // Positions are read as reals and truncated, so 12.7 places the system at 12.
        entry.x = trunc_to_int(keys.real(ps + "_x"));
        entry.y = trunc_to_int(keys.real(ps + "_y"));
        // For example, a delay of 15 with an overall factor of 1.5 gives 22.5, which truncates to
        // 22.
        entry.act_delay = trunc_to_int(static_cast<float>(keys.integer(ps + "_act_delay")) * overall);
        entry.act_once = keys.flag(ps + "_act_once");
        entry.auto_stop = keys.flag(ps + "_auto_stop");
        entry.auto_stop_delay = keys.integer(ps + "_auto_stop_delay");
        group.particles.push_back(entry);
    }
    group.track = keys.text("track");
    group.auto_action_type = keys.integer("auto_action_type");
    group.auto_action_delay = keys.real("auto_action_delay") * overall;
    group.auto_action_param_0 = keys.integer("auto_action_param_0");
    group.auto_action_param_1 = keys.integer("auto_action_param_1");
    const int sounds = keys.count("snd_qty");
    for (int i = 0; i < sounds; ++i)
    {
        const std::string snd = "snd_" + std::to_string(i);
        // Sound delays are read as integers and, unlike particle delays, are not scaled by the
        // overall factor.
        group.sounds.push_back({keys.integer(snd + "_id"), keys.integer(snd + "_play_delay"), false});
    }
    const int ambient = keys.integer("ambient_ref_id");
    // An id of 0 or below means no ambient sound and is stored as -1.
    group.ambient_ref_id = ambient < 1 ? -1 : ambient;
    group.ambient_handle = -1;

    const int widgets = keys.count("widgets_qty");
    // Each widget is read and built in file order, right after its group's particle and sound
    // entries.
    for (int i = 0; i < widgets; ++i)
        read_widget(config, n, i, group, scales, container);
}

void gui::read_widget(config_handle& config, int n, int i, gui_group& /*group*/, const float* scales,
                      Kest::WidgetContainer* container)
{
    const key_reader keys(config, "root/group_" + std::to_string(n) + "/widget_" + std::to_string(i) + "/");
    const int type = keys.integer("type");
    // Types outside 1..7 are skipped without a log line; gui_unused (6) passes this check and goes
    // on to building.
    if (type < gui_button || type > gui_label)
        return;
    const int id = keys.integer("id");
    // Ids are unique across the whole file: the first widget that registered an id keeps it, and a
    // later one is logged and not built.
    if (has_widget_id(id))
    {
        write_log(log_error, "Duplicate id " + std::to_string(id) + " for widget " + std::to_string(i) + " in group " +
                                 std::to_string(n) + "\r\n");
        return;
    }

    gui_widget_desc desc;
    desc.container = container;
    gui_widget& r = desc.record;
    r.type = type;
    r.id = id;
    r.group = n;
    desc.text = m_services->text(keys.text("text"));
    r.x = keys.integer("x");
    r.y = keys.integer("y");
    r.w = keys.integer("w");
    r.h = keys.integer("h");
    desc.text_align = keys.integer("text_align");
    desc.text_wrap = keys.flag("text_wrap");
    desc.text_wrap_hcentered = keys.flag("text_wrap_hcentered");
    desc.text_wrap_justify = keys.integer("text_wrap_justify");
    desc.text_sx = keys.integer("text_sx");
    desc.text_sy = keys.integer("text_sy");
    // All eight names are read for every type; building decides which ones it uses.
    for (int k = 0; k < gui_image_count; ++k)
        desc.images[static_cast<std::size_t>(k)] = keys.text("img_" + std::to_string(k));
    desc.font = keys.text("fnt");
    // Eleven colours, c0 to c10, each read from its _r, _g, _b and _a keys.
    for (std::size_t k = 0; k < desc.colors.size(); ++k)
    {
        const std::string c = "c" + std::to_string(k);
        desc.colors[k] =
            Kest::Color(keys.integer(c + "_r"), keys.integer(c + "_g"), keys.integer(c + "_b"), keys.integer(c + "_a"));
    }
    desc.do_finger = keys.flag("do_finger");
    desc.btn_no_draw = keys.flag("btn_no_draw");
    desc.max_chars = keys.integer("max_chars");
    desc.blink_delay = keys.integer("blink_delay");
    desc.sb_width = keys.integer("sb_width");
    r.hide_slider = keys.flag("hide_slider");
    desc.overdraw = keys.flag("overdraw");
    r.force_clip = keys.flag("force_clip");
    desc.additive = keys.flag("additive");
    r.no_fade = keys.flag("no_fade");
    desc.fill = keys.flag("fill");
    desc.fill_colorize = keys.flag("fill_colorize");
    // Only the low 8 bits are kept: 300 becomes 44 and -1 becomes 255.
    desc.fill_rgba = {keys.integer("fill_r") & 0xFF, keys.integer("fill_g") & 0xFF, keys.integer("fill_b") & 0xFF,
                      keys.integer("fill_a") & 0xFF};
    r.shift_delay = keys.real("shift_delay");
    r.shift_time = keys.real("shift_time");
    r.sx = keys.real("sx");
    r.sy = keys.real("sy");
    r.shift_out = keys.flag("shift_out");
    r.shift_out_delay = keys.real("shift_out_delay");
    r.shift_out_time = keys.real("shift_out_time");
    r.fade_override = keys.flag("fade_override");
    r.fade_delay = keys.real("fade_delay");
    r.fade_time = keys.real("fade_time");
    r.fadeout = keys.flag("fadeout");
    r.fadeout_delay = keys.real("fadeout_delay");
    r.fadeout_time = keys.real("fadeout_time");
    r.sin_alpha = keys.flag("sin_alpha");
    r.sin_alpha_speed = keys.real("sin_alpha_speed");
    r.sin_alpha_phase = keys.real("sin_alpha_phase");
    desc.no_clip_text = keys.flag("no_clip_text");
    desc.text_shadowed = keys.flag("text_shadowed");
    r.scale_in_delay = keys.real("scale_in_delay");
    r.scale_in_time = keys.real("scale_in_time");
    r.scale_in_w = keys.real("scale_in_w");
    r.scale_in_h = keys.real("scale_in_h");
    // Read as a real rather than as a flag, so any nonzero value turns it on.
    r.scale_out = keys.real("scale_out") != 0.0f;
    r.scale_out_delay = keys.real("scale_out_delay");
    r.scale_out_time = keys.real("scale_out_time");
    r.restani = keys.flag("restani");
    r.restani_delay = keys.real("restani_delay");
    r.overbright = keys.flag("overbright");
    r.sample_id_0 = keys.integer("sample_id_0");
    r.sample_id_1 = keys.integer("sample_id_1");
    desc.m_colorize_label = keys.flag("m_colorize_label");
    desc.m_colorize_rgb = {keys.integer("m_colorize_r"), keys.integer("m_colorize_g"), keys.integer("m_colorize_b")};
    r.m_fade_anim = keys.flag("m_fade_anim");
    // This value divides the crossfade amount in the label animation, so it must not be zero;
    // values below 0.00001 become 1.
    r.m_fade_anim_perc_speed = at_least(keys.real("m_fade_anim_perc_speed"), 0.00001f);
    r.m_rand_anim = keys.flag("m_rand_anim");
    desc.complex_background = keys.flag("complex_background");
    desc.callout_x = keys.integer("callout_x");
    desc.callout_y = keys.integer("callout_y");
    r.button_rotate = keys.flag("button_rotate");
    r.button_rotate_angle = keys.real("button_rotate_angle");
    r.button_rotate_speed = keys.real("button_rotate_speed");
    r.button_scale = keys.flag("button_scale");
    // A final scale below 1 becomes 1, so a growing button never shrinks: 0.8 is read as 1.
    r.button_scale_final = at_least(keys.real("button_scale_final"), 1.0f);
    r.button_scale_speed = keys.real("button_scale_speed");
    desc.m_center_rotated = keys.flag("m_center_rotated");
    desc.m_skip_mouse_grab_on_move = keys.flag("m_skip_mouse_grab_on_move");
    desc.text_press_shift = keys.integer("text_press_shift") + 1;

    // Fitting runs on the file's rectangle, before any time is scaled, and the new w and h are
    // what building then uses.
    if (type == gui_label && desc.complex_background && keys.flag("complex_background_preautoexpand_height"))
        fit_label(desc);

    const float overall = scales[scale_overall_anim];
    // Each time is multiplied by the overall factor and by its own factor. For example, shift_time
    // 20 with overall 1.5 and scale_shift_time 2 gives 60.
    const auto scale = [&](float& value, int factor) { value *= overall * scales[factor]; };
    scale(r.shift_delay, scale_shift_delay);
    scale(r.shift_time, scale_shift_time);
    scale(r.shift_out_delay, scale_shift_out_delay);
    scale(r.shift_out_time, scale_shift_out_time);
    scale(r.scale_in_delay, scale_scale_in_delay);
    scale(r.scale_in_time, scale_scale_in_time);
    scale(r.scale_out_delay, scale_scale_out_delay);
    scale(r.scale_out_time, scale_scale_out_time);
    scale(r.fade_delay, scale_fade_delay);
    scale(r.fade_time, scale_fade_time);
    scale(r.fadeout_delay, scale_fadeout_delay);
    scale(r.fadeout_time, scale_fadeout_time);
    // restani_delay has no factor of its own, only the overall factor.
    r.restani_delay *= overall;
    // Durations divide the elapsed time: a zero one would slide or fade in no time at all, or divide by 0.
    for (float* time :
         {&r.shift_time, &r.fade_time, &r.fadeout_time, &r.shift_out_time, &r.scale_in_time, &r.scale_out_time})
        *time = nonzero_time(*time);

    // Building may refuse the widget, for a missing picture or font; the record is then dropped
    // together with desc.
    build_widget(desc);
}

// A framed label grows to its wrapped text (and at least to its frame picture), and a callout below it
// follows the new bottom edge.
void gui::fit_label(gui_widget_desc& desc) const
{
    res_handle font_res = fetch(desc.font);
    // Both resources are fetched only for measuring and are given back below, whether or not
    // fitting took place.
    res_handle image_res = fetch(desc.images[0]);
    Kest::Font* font = font_res != nullptr ? font_res->value.font.get() : nullptr;
    Kest::Image* picture = image_res != nullptr ? image_res->value.image.get() : nullptr;
    if (font != nullptr && picture != nullptr)
    {
        gui_widget& r = desc.record;
        // A graphics context with no target, used only to measure the wrapped text.
        Kest::Graphics measure(nullptr);
        measure.SetFont(font);
        int widest = 0;
        // The text wraps at the width minus the margin on both sides. For example, w 200 and
        // text_sx 10 wrap at 180; a text 50 high with text_sy 8 and a 40x64 picture keeps 50
        // (against 64-16=48), so h becomes 66, and a widest line of 150 gives w 170.
        int text_height = measure.MeasureStringWrapped2(r.w - 2 * desc.text_sx, desc.text, -1, &widest);
        text_height = std::max(text_height, picture->GetHeight() - 2 * desc.text_sy);
        widest = std::max(widest, picture->GetWidth() - 2 * desc.text_sx);
        r.h = text_height + 2 * desc.text_sy;
        r.w = widest + 2 * desc.text_sx;
        // Only a callout that lies strictly inside the new width and is not on the top edge (y 0)
        // moves, and it moves to the bottom row: with h 66, callout_y becomes 65.
        if (desc.callout_x > 0 && desc.callout_x < r.w - 1 && desc.callout_y > 0)
            desc.callout_y = r.h - 1;
    }
    give_back(font_res);
    give_back(image_res);
}
