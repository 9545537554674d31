// The hidden-object scene's keys, set-up, restart and teardown. The frame reads the characters (with their
// paths and the exit spline), the exit and the slide-in; this file reads the types, the objects, the hint
// effect and the charge sprite, and fills the HUD's slot table with each kept type's two pictures.

#include "framework/display/dd_image.hpp"
#include "game/minigames/game_field_hidden_object.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <string>

namespace
{

using write_log_levels::log_error;
// An ini_scale below this, or NaN, is replaced by 1.
constexpr float smallest_scale = 0.0001f;
// Environment particles are moved to this point, cast to int, at every start.
constexpr float particles_parked = -1024.0f;

} // namespace

// This is static because its result is handed to the base constructor before any member exists.
minigame_setup game_field_hidden_object::make_setup()
{
    minigame_setup setup;
    setup.class_type = class_type_constant;
    setup.mode = "hidden_object";
    setup.hint_button = hint_button;
    setup.hud_bonus_slots = true;
    setup.start = minigame_setup::npc_start::list;
    setup.exit = minigame_setup::exit_place::point;
    setup.idle_sounds = true;
    setup.moves_enviro_particles = true;
    setup.record_paths = true;
    setup.exit_spline_key = "root/hidden_object/gui_npc_exit_spline";
    setup.face_pointer_progress = 0.0001f;
    setup.lightmap_less_add_angle = true;
    return setup;
}

game_field_hidden_object::game_field_hidden_object(Kest::app* application, config_handle* level, config_handle* common,
                                                   bool skip_establishing, field_host* host)
    : game_field_minigame(application, level, common, skip_establishing, make_setup(), host)
{
    // Without both configs nothing is read, and finish_construction is not called.
    if (level == nullptr || common == nullptr)
        return;
    // The distance is read from the chain_match folder of the common config. A negative value
    // becomes 0 for face_lead_within.
    m_rotate_to_player_distance = common->get_float("root/chain_match/npc_objects/npc_rotate_to_player_distance");
    setup.face_lead_within = std::max(0.0f, m_rotate_to_player_distance);
    // An absent or empty name leaves m_hint_prototype as it was.
    if (const char* hint = common->get_string("root/hidden_object/hint_ps"); hint != nullptr && hint[0] != '\0')
        m_hint_prototype = this->host().find_particle_system(hint);

    // kept_index maps each file type index to its index in m_types, or -1 for a dropped type.
    // read_objects relies on it, so the types must be read first.
    std::vector<int> kept_index;
    read_types(*level, kept_index);
    read_objects(*level, kept_index);
    // There is one hint copy slot per object, null until made. The destructor destroys the slots
    // that are not null.
    m_hint_copies.assign(m_objects.size(), nullptr);
    // The slots show the types' fill; nothing is chosen from them.
    m_hud_selector_locked = true;

    finish_construction(*level, *common);
    m_charge_image = find_image(level->get_string("root/chain_match/brick_soul_image"), "brick_soul_image");
    m_charge_fly = trunc_to_int(common->get_float("root/chain_match/brick_soul_fly_time"));
}

void game_field_hidden_object::read_types(config_handle& level, std::vector<int>& kept_index)
{
    const int count = level.get_count("root/hidden_object/types/qty", max_types);
    missing_list_log missing(level, "root/hidden_object/types/qty");
    for (int i = 0; i < count; ++i)
    {
        const std::string folder = "root/hidden_object/types/ht_" + std::to_string(i) + "/";
        const std::string what = "hidden object type(" + std::to_string(i) + ") ";
        res_handle place =
            find_image(level.get_string((folder + "image_place").c_str()), what + "image_place", missing, i);
        res_handle complete =
            find_image(level.get_string((folder + "image_complete").c_str()), what + "image_complete", missing, i);
        // A type needs both pictures; a picture found alone is released. The -1 keeps kept_index
        // aligned with the file indices: file types 0, 1 and 2 with type 1 incomplete give {0, -1,
        // 1}.
        if (place == nullptr || complete == nullptr)
        {
            release_image(place);
            release_image(complete);
            kept_index.push_back(-1);
            continue;
        }
        kept_index.push_back(static_cast<int>(m_types.size()));
        m_types.push_back({place, complete, 0, 0});
        // Each kept type adds three entries, so kept type k's pictures sit at 3k and 3k + 1 and a
        // null follows them.
        m_hud_slot_table.push_back(place);
        m_hud_slot_table.push_back(complete);
        m_hud_slot_table.push_back(nullptr);
    }
}

void game_field_hidden_object::read_objects(config_handle& level, const std::vector<int>& kept_index)
{
    const int count = level.get_count("root/hidden_object/objects/qty", max_objects);
    // Objects dropped with their type and objects without a picture are two faults, each said for its first.
    missing_list_log dropped(level, "root/hidden_object/objects/qty");
    missing_list_log missing(level, "root/hidden_object/objects/qty");
    for (int i = 0; i < count; ++i)
    {
        const std::string folder = "root/hidden_object/objects/hobj_" + std::to_string(i) + "/";
        const int file_type = level.get_int((folder + "type").c_str());
        // A type index the file does not have is dropped without a word.
        if (file_type < 0 || file_type >= static_cast<int>(kept_index.size()))
            continue;
        // Continuing the example above, an object of file type 2 gets type 1.
        const int type = kept_index[static_cast<std::size_t>(file_type)];
        if (type < 0)
        {
            dropped.write(i, "Hidden object " + std::to_string(i) + " dropped: its type " + std::to_string(file_type) +
                                 " was left out in game_field_hidden_object\r\n");
            continue;
        }
        res_handle image = find_image(level.get_string((folder + "image").c_str()),
                                      "hidden object type(" + std::to_string(i) + ") image", missing, i);
        if (image == nullptr)
            continue;
        hidden_object_ho object;
        object.type = type;
        object.image = image;
        object.x = level.get_float((folder + "x").c_str());
        object.y = level.get_float((folder + "y").c_str());
        object.ini_scale = level.get_float((folder + "ini_scale").c_str());
        // The negated test also replaces NaN, zero and negative scales.
        if (!(object.ini_scale >= smallest_scale))
            object.ini_scale = 1.0f;
        m_objects.push_back(object);
    }
}

game_field_hidden_object::~game_field_hidden_object()
{
    // Hint copies are handed back to the host before any picture is released.
    for (ParticleQ::ParticleSystem*& copy : m_hint_copies)
        if (copy != nullptr)
            host().destroy_particle(copy);
    m_hint_copies.clear();
    // The slot table only borrows the types' pictures.
    m_hud_slot_table.clear();
    // m_types owns each type's two pictures, and each is released once here.
    for (hidden_object_tyme_ho& type : m_types)
    {
        release_image(type.image_place);
        release_image(type.image_complete);
    }
    for (hidden_object_ho& object : m_objects)
        release_image(object.image);
    release_image(m_charge_image);
}

void game_field_hidden_object::start_level()
{
    // Once the victory has started, a restart changes nothing.
    if (victory_started)
        return;
    reset_npc_records();
    // Totals are recounted from m_objects, so each start agrees with the objects actually kept.
    // read_objects stores only kept types, so object.type is always a valid index.
    for (hidden_object_tyme_ho& type : m_types)
    {
        type.total = 0;
        type.found = 0;
    }
    // A restart hides every object again: the slots start empty, so the scene must too.
    for (hidden_object_ho& object : m_objects)
    {
        object.found = false;
        object.presence = 1.0f;
        ++m_types[static_cast<std::size_t>(object.type)].total;
    }
    m_all_found = false;
    reset_score_and_clock();
    m_stats_start_time = host().now();
    raise_clock_hold();
    restart_enviro_particles();
    move_enviro_particles(static_cast<int>(particles_parked), static_cast<int>(particles_parked));
}

void game_field_hidden_object::apply_solved_state()
{
    if (victory_started)
        return;
    m_solved_look = true;
    // The lead character is put on the exit point with no walk left.
    if (minigame_npc* lead = lead_npc())
    {
        lead->x = exit_x;
        lead->y = exit_y;
        lead->walk_x = 0;
        lead->walk_y = 0;
        lead->placed = false;
    }
    // Every object counts as found and is drawn at presence 0, which draw_board skips.
    for (hidden_object_ho& object : m_objects)
    {
        object.found = true;
        object.presence = 0.0f;
        ++m_types[static_cast<std::size_t>(object.type)].found;
    }
}

float game_field_hidden_object::get_hud_slot_charge(int slot)
{
    int score = 0;
    // The slot number is the type index. The charge is 0 when the host reports no current player
    // score.
    if (slot < 0 || slot >= static_cast<int>(m_types.size()) || !host().current_player_score(score))
        return 0.0f;
    const hidden_object_tyme_ho& type = m_types[static_cast<std::size_t>(slot)];
    // A type with no objects shows 0 rather than dividing by zero.
    if (type.total <= 0)
        return 0.0f;
    // Example: 3 found of 4 gives 0.75.
    return std::clamp(static_cast<float>(type.found) / static_cast<float>(type.total), 0.0f, 1.0f);
}

void game_field_hidden_object::mouse_move(float x, float y)
{
    const auto w = static_cast<float>(host().screen_width());
    const auto h = static_cast<float>(host().screen_height());
    // This is the same mapping as hex_exchange::screen_x and screen_y. With a width of 1024, x 0.5
    // gives 768; with a height of 768, y 0.75 gives 0.
    mouse_px = trunc_to_int((x + 1.0f) * 0.5f * w);
    mouse_py = trunc_to_int(h - h * (y + 0.75f) / 1.5f);
}
