#pragma once
// The chain match field (class type 3): a board of hexagonal cells on which the player drags chains of like
// bricks while the player's character walks to the exit. Cell (x, y) is element x + width * y of cells; y
// counts half rows, and odd half rows sit half a column to the right of even ones.
//
// The board state is open: the chain's parts (loading, search, selection and update, drawing, characters)
// and their tests read and set it directly, and each member says its unit or owner where that is not plain.
// Tables are kx::g_array blocks from the counted allocator, freed by the destructor; images are resource
// references, each released by the destructor; particle systems and collections belong to the particle
// manager and are only looked up. Times are game-clock units (10 ms), positions screen pixels, angles
// degrees. Main thread only.

#include "engine/avector.hpp"
#include "engine/timer.hpp"
#include "game/chain/chain_records.hpp"
#include "game/field/butterfly_swarm.hpp"
#include "game/field/game_field.hpp"
#include "game/field/water_mesh.hpp"
#include "game/shell/kx_list.hpp"

#include <cstdint>
#include <string>
#include <vector>

class Transform2D;
class missing_list_log;
struct chain_draw_frame;

// A random angle of a brick kind's rule: modes 1..4 a whole degree 0..359 snapped down to a multiple of 1,
// 90, 60 or 30; mode 5 uniform from a towards b, brought into 0..359; any other mode a. Modes 1..5 draw one
// rand() each.
[[nodiscard]] float chain_random_angle(int mode, float a, float b);

class game_field_chain : public game_field
{
public:
    static constexpr int chain_class_type = 3;
    // The random manager ids of the brick kinds' and the bonus places' generators.
    static constexpr int brick_random_program_id = 100;
    static constexpr int bonus_random_program_id = 101;
    // The path search's work arrays bound the board.
    static constexpr int max_cells = 2048;

    // level and common: the open level file and "content/level/common.xml". The field is usable only when
    // is_constructed answers true afterwards (missing configurations and oversized boards are refused).
    game_field_chain(Kest::app* application, config_handle* level, config_handle* common, bool skip_establishing,
                     field_host* host = nullptr);
    ~game_field_chain() override;

    // 1. model, loading, keys, lifecycle (chain_board.cpp, chain_load.cpp, chain_keys.cpp, chain_lifecycle.cpp)

    // Overrides of the field interface.
    [[nodiscard]] bool is_constructed() const override { return chain_constructed && game_field::is_constructed(); }
    void stop_scripted_events() override { established = false; }
    [[nodiscard]] int get_player_npc_id() const override { return player_npc_id; }
    void win_level_by_dialog() override { dialog_activated = true; }
    [[nodiscard]] float get_hud_slot_charge(int slot) override;
    [[nodiscard]] int get_hud_slot_bonus(int slot) const override;
    // The collected charge over the whirlwind threshold, not limited to 1; 0 without a threshold.
    [[nodiscard]] float get_level_progress() override;
    [[nodiscard]] float get_progress_scale() override { return path_alpha; }
    void debug_hotkey_b() override;
    void debug_hotkey_c() override;
    void debug_hotkey_i() override;
    // which: 0 col_step, 1 row_step, 2 center_sx, 3 center_sy, by 0.1; other values change nothing.
    void debug_tune_up(int which) override;
    void debug_tune_down(int which) override;

    // Greed and meteor keys of the given configuration; nothing for null.
    void load_greed_settings(config_handle* config);
    void load_meteor_settings(config_handle* config);

    // 0 for a kind outside brick_kinds.
    [[nodiscard]] float random_kind_angle(int kind);
    // Every cell's home centre from the geometry.
    void update_cell_positions();
    // One of the walk-step sounds 300..304.
    void chain_play_random_sound();
    [[nodiscard]] float cell_centre_x(int x, int y) const;
    [[nodiscard]] float cell_centre_y(int y) const;

    // Construction steps, in their order (chain_load.cpp, chain_keys.cpp). Each reads its keys whether or not
    // they are there: a missing key is 0.
    void read_board_keys(config_handle& level, config_handle& common);
    void read_brick_kinds(config_handle& common);
    void create_brick_random_program(config_handle& level);
    void build_cells();
    void build_under_mask();
    void read_effect_keys(config_handle& common);
    void read_autohint_keys(config_handle& common);
    void read_long_chain_keys(config_handle& common);
    void read_spec_kinds(config_handle& common);
    // Gives the level's character count, read (and bounded) once for both readers.
    int read_npc_kinds(config_handle& level, config_handle& common);
    void read_npc_speed_keys(config_handle& level, config_handle& common);
    void read_refill_keys(config_handle& common);
    void read_map_images(config_handle& level, config_handle& common);
    void read_level_npcs(config_handle& level, int npc_count);
    void read_spec_effect_keys(config_handle& common);
    void read_establishing_keys(config_handle& level, config_handle& common, bool skip_establishing);
    void create_water(config_handle& level);
    void read_grid_keys(config_handle& common);
    void create_butterflies(config_handle& level, config_handle& common);
    void read_dressing_keys(config_handle& level, config_handle& common);
    // The resource of that name with one reference taken; null (and the message followed by the name, when
    // one is given) when the manager has none.
    [[nodiscard]] res_handle find_image(const char* name, const char* message);
    // The same for a picture of entry `entry` of a list: the message goes to the list's log.
    [[nodiscard]] res_handle find_image(const char* name, const std::string& message, missing_list_log& list,
                                        int entry);
    // The cells' lists and blocks, then the board itself; null is ignored.
    static void free_board(kx::g_array<brick_cm>*& board);

    std::unique_ptr<water_mesh> water;
    std::unique_ptr<butterfly_swarm> butterflies;
    bool chain_constructed = false;

    // Board (columns, half rows) and geometry, pixels.
    int width = 0;
    int height = 0;
    float col_step = 0.0f; // 1.5 * kern_w
    float row_step = 0.0f; // 0.5 * kern_h
    float center_sx = 0.0f;
    float center_sy = 0.0f;
    float neighbour_distance = 0.0f; // between the centres of cells (0, 0) and (0, 1)
    kx::g_array<brick_cm>* cells = nullptr;
    kx::g_array<brick_cm>* solved_cells = nullptr;    // the solved-state picture's board
    kx::g_array<unsigned char>* under_mask = nullptr; // 1 where the under image's alpha is not 0
    int under_mask_w = 0;
    int under_mask_h = 0;
    kx::g_array<brick_info_cm>* brick_kinds = nullptr;
    kx::g_array<spec_info_cm>* spec_kinds = nullptr;
    kx::g_array<npc_info_cm>* npc_kinds = nullptr;
    kx::g_array<npc_cm>* npcs = nullptr;
    kx::g_array<bonus_cm>* bonuses = nullptr;
    int_list* chain = nullptr;       // the chain being dragged, x0, y0, x1, y1, ...
    int_list* spec_counts = nullptr; // per special-object kind
    // The path search's results; each node's list is owned by the field.
    kx::list<int_list*> hint_chains;
    int fall_dir = 0;
    bool autoplay = false;

    // Bricks.
    float fall_speed = 0.0f;
    float fall_shift = 0.0f;
    float brick_match_delay = 0.0f;
    float brick_match_delay_fx_amplitude = 0.0f;
    float brick_match_delay_fx_freq = 0.0f;
    float bouncing_max_amplitude = 0.0f;
    int brick_score = 0; // points per removed brick
    float brick_walk_speed = 1.0f;
    float brick_part_dis_alpha = 0.0f;
    float brick_part_dis_alpha_speed = 1.0f;
    bool chained_bricks_can_walk = true;
    int brick_random_id = -1;
    int bonus_random_id = -1;

    // Pictures of the board and the five cell maps (one 0xAARRGGBB pixel per cell).
    res_handle under_image = nullptr;
    res_handle link_image = nullptr;
    res_handle stone_image = nullptr;
    res_handle chained_image = nullptr; // its cels are the lock frames
    res_handle brick_map = nullptr;
    res_handle stone_map = nullptr;
    res_handle chained_map = nullptr;
    res_handle spec_item_map = nullptr;
    res_handle preset_map = nullptr;
    int exit_spec = -1;
    int exit_x = -1;
    int exit_y = -1;

    // Match, refill and exit effects.
    ParticleQ::ParticleCollection* brick_explode_pscol = nullptr;
    ParticleQ::ParticleCollection* bonus_full_charge_ps = nullptr;
    ParticleQ::ParticleCollection* exit_point_ps = nullptr;
    float exit_point_flash_speed = 0.0f;
    float exit_point_flash_alpha = 0.0f;
    ParticleQ::ParticleCollection* chained_crack_ps = nullptr;
    int refill_brick_time = 0;
    int refill_wave_interval = 0;
    int refill_stage_interval = 0;
    float refill_overbright = 0.0f;
    float refill_overbright_start_perc = 0.0f;
    float refill_overscale = 0.0f;
    float refill_outscale = 0.0f;

    // Hints. The timers run on the game clock, driven by their users through SetNow.
    int nmm_action_activate_delay = 0;
    EngineQ::TimerInterval autohint_show_after_timer;
    EngineQ::TimerInterval autohint_show_timer;
    float autohint_speed = 0.0f;
    float autohint_phase_shift = 0.0f;
    res_handle autohint_image = nullptr;
    float autohint_fade_speed = 1.0f;

    // Long chains.
    float long_chain_alpha_speed = 0.0f;
    int long_chain_r = 0; // 0..255
    int long_chain_g = 0;
    int long_chain_b = 0;
    float long_chain_alpha_max = 0.0f;
    float long_chain_alpha_per_brick = 0.0f;
    res_handle long_chain_lightmap_image = nullptr;
    float long_chain_lightmap_alpha = 0.0f;
    float long_chain_lightmap_rotation_speed = 0.0f;
    int long_chain_treshold = 0;
    int long_chain_sound_loop_id_ref = -1;
    int long_chain_sound_loop_2_id_ref = -1;
    float long_chain_sound_loop_pitch_base = 0.0f;
    float long_chain_sound_loop_pitch_multiply = 0.0f;
    ParticleQ::ParticleCollection* long_chain_ps_0 = nullptr;
    ParticleQ::ParticleCollection* long_chain_ps_1 = nullptr;
    int long_chain_ps_inter_delay = 0;
    int long_chain_sound_instance = -1;
    int long_chain_sound_instance_2 = -1;

    // Whirlwind and level progress.
    ParticleQ::ParticleSystem* spec_fx_whirlwind_ps = nullptr; // the prototype each brick kind copies
    float spec_fx_whirlwind_full_angle = 0.0f;
    ParticleQ::ParticleSystem* spec_fx_whirlwind_flash_ps = nullptr;
    int core_whirlwind_switch_charge = 0;
    ParticleQ::ParticleCollection* core_whirlwind_pscol = nullptr;
    int core_whirlwind_pscol_x = 0;
    int core_whirlwind_pscol_y = 0;
    int core_whirlwind_radius = 0;
    int core_whirlwind_bd_delay = 0;
    int progress_charge = 0;

    // Board dressing.
    bool water_rocking = false;
    float water_rocking_speed = 0.0f;
    int water_rocking_amplitude = 0;
    bool grid_on = false;
    int grid_r = 0;
    int grid_g = 0;
    int grid_b = 0;
    int grid_a = 255;
    bool grid_additive = false;
    res_handle predef_path_image = nullptr;
    float predef_path_alpha_speed = 1.0f;
    bool predef_path_render_on_disabled = false;
    res_handle brick_soul_image = nullptr;
    float brick_soul_fly_time = 0.0f;
    res_handle water_img = nullptr;
    res_handle water_bump_img = nullptr;
    res_handle water_fish_img = nullptr;
    int ambient_sound_instance = -1; // the rocking-water loop

    // Special objects and characters.
    ParticleQ::ParticleCollection* spec_fx_particle = nullptr;
    int spec_fx_activate_delay = 0;
    ParticleQ::ParticleCollection* target_fx_ps = nullptr;
    float target_fx_delay = 0.0f;
    float npc_walk_speed = 1.0f;
    float npc_angle_speed = 1.0f;
    int npc_idle_rand_delay = 0;
    float npc_rotate_to_player_distance = 0.0f;
    bool npc_rotate_to_player_always = false;
    float npc_charming_speed = 0.0f;
    int player_npc_id = -1;

    // Establishing: the board slides in from (establish_x, establish_y) to 0.
    float gui_establish_shift_speed = 0.0f;
    float gui_establish_sx = 0.0f;
    float gui_establish_sy = 0.0f;
    float establish_x = 0.0f;
    float establish_y = 0.0f;
    bool established = false;

    // Greed and meteors.
    float greed_speed = 0.0f;
    float greed_accel = 0.0f;
    float greed_brick_speed = 0.0f;
    float greed_brick_dissappear_distance = 0.0f; // at least 1.0 once read
    float greed_scale_step = 0.0f;
    float greed_scale_start = 0.0f;
    float greed_angle_speed = 0.0f;
    EngineQ::AVector<greed_brick_cm> greed_bricks;
    float meteor_speed = 0.0f;
    float meteor_dev_angle = 0.0f;
    ParticleQ::ParticleCollection* meteor_tail = nullptr;
    ParticleQ::ParticleCollection* meteor_impact = nullptr;
    EngineQ::AVector<meteor_cm> meteors;
    ParticleQ::ParticleCollection* ultimate_fx_ps = nullptr;

    // Play state whose users are the board update, the bonuses and the scripted events.
    bool dialog_activated = false;
    float path_alpha = 0.0f; // 0..1
    int debug_list_index = 0;
    int armed_bonus = -1;
    int pending_hud_slot = -1;
    int no_moves_action_time = -1024;
    int last_score_x = -1;
    int last_score_y = -1;
    int full_bonus_slot = -1;
    bool clock_held = true;

    // 2. hex neighbours, path search, board start (chain_hex.cpp, chain_search.cpp, chain_start.cpp)

    // The neighbour of (x, y) in direction 0..5 (chain_hex.hpp's table). False with the outputs untouched for
    // a bad direction, a cell off the board or a missing output; false with the outputs set back to (x, y)
    // when the neighbour is off the board or, with enabled_only, disabled.
    bool get_neighbour(int direction, int x, int y, int* out_x, int* out_y, bool enabled_only);
    // The direction from cell 1 to cell 2 by coordinates alone; 0 as well for cells that do not touch.
    [[nodiscard]] int get_direction(int x1, int y1, int x2, int y2) const;
    // The first direction 0..5 from cell 1 to cell 2; -1 when either is off the board or they do not touch.
    [[nodiscard]] int find_direction(int x1, int y1, int x2, int y2);
    // On the board with a neighbour off it (holes do not count).
    [[nodiscard]] bool is_edge_cell(int x, int y) const;
    // On the board with its home centre inside the logical screen.
    [[nodiscard]] bool is_cell_on_screen(int x, int y);
    // A chain may start at the cell: a plain brick (no bonus), fully enabled, no stone, on screen, grown to
    // at least half its size.
    [[nodiscard]] bool can_start_chain(int x, int y);
    // The cell may extend a chain of kind: that kind or carrying a bonus other than a bonus brick (type 7) or
    // a click-to-fire one, fully enabled, no stone, on screen, grown past half its size.
    [[nodiscard]] bool can_join_chain(int x, int y, int kind);
    // Depth first from (x, y) through cells that can join, directions 0..5 in turn, appending to hint_chains
    // one path (x0, y0, x1, y1, ...) per step it takes; exhaustive until a path of three cells exists in the
    // list, then it ends at the first dead end. prune keeps only the longest paths of three cells or more:
    // paths of fewer cells go, then each path contained in another at least as long.
    void find_path(int x, int y, bool clear_first, bool prune);
    [[nodiscard]] bool has_long_hint_chain() const;
    // hint_chains becomes empty when no chain of three can be made on the board, otherwise it holds one chain
    // the player could drag (the automatic hint's).
    void find_possible_chains();
    void clear_hint_chains();
    // find_path's pruning over the whole of hint_chains.
    void prune_hint_chains();
    // Goes on from the search's first length cells along the first free direction at every step until stuck,
    // and keeps that path as the only hint chain.
    void extend_and_keep_chain(int length, int kind, unsigned stamp);

    // The board start: a fresh board with the level's maps, characters and targets, brought in by a silent
    // wave.
    void start_level() override;
    // The cell outlines burned into the background once per field (grid_on).
    void build_grid_image();
    // The outlines of every fully enabled cell at its drawn position plus (dx, dy).
    void draw_cell_grid(Kest::Graphics* g, int dx, int dy);
    // The word of map pixel (x, y) as stored (0xAARRGGBB); false outside the map or without one.
    [[nodiscard]] bool read_map_pixel(res_handle map, int x, int y, std::uint32_t& word) const;
    // The steps of start_level (chain_start.cpp), in its order.
    void reset_cells_for_start();
    void apply_brick_and_object_maps();
    void place_characters();
    void apply_stone_and_lock_maps();
    void count_targets();
    // Preset bonuses (before the opening wave) or preset kinds (after it).
    void apply_preset_map(bool kinds);

    bool grid_built = false;
    // The search's work: per depth the direction tried and the cell, and per cell the mark of the path being
    // walked; sized by the board, reused from search to search.
    std::vector<int> search_dir;
    std::vector<int> search_cell;
    std::vector<unsigned> search_mark;
    unsigned search_stamp = 0;
    std::vector<int_list*> search_lists; // per depth, the path of hint_chains ending there

    // 3. selection, update, walk, wave (chain_select.cpp, chain_update.cpp, chain_walk.cpp, chain_wave.cpp)

    // The player's hand (chain_select.cpp). The pointer operations take field space (x -1..1 left to right,
    // y 0.75 top to -0.75 bottom); a drag grows the chain over neighbouring cells and the release accepts it
    // (three cells or more, or a cell already pending) or drops it.
    void mouse_move(float fx, float fy) override;
    void mouse_down(float fx, float fy, int button, int clicks) override;
    void mouse_up(float fx, float fy, int button, int clicks) override;
    // The brick kind the chain demands next; -1 for any.
    [[nodiscard]] int get_chain_kind();
    // Marks a brick for removal: timed at now (it then waits brick_match_delay), else at the next update;
    // delay is its replacement's wait. Holes, characters, stones and pending bricks are left alone.
    void destroy_brick(int x, int y, bool timed, float delay);
    // The release removes only marked chain cells: those before the player's character, and past it too
    // once the chain is long enough to glow.
    void mark_long_chain_cells();
    [[nodiscard]] bool on_board(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Off the board: the spare cell, with the index error logged.
    [[nodiscard]] brick_cm& cell_at(int x, int y) { return (*cells)[on_board(x, y) ? x + width * y : -1]; }
    [[nodiscard]] int cell_count() const { return cells != nullptr ? cells->count : 0; }
    // The first cell under the pointer that can be hit; -1 none.
    [[nodiscard]] int find_cell_under_pointer() const;
    // Sets in_chain and link_dir from the chain.
    void refresh_chain_marks();
    // The chain's growth: whether the cell may join, and joining (step back, neighbour or straight line).
    [[nodiscard]] bool may_join_chain(int x, int y);
    // Past the character: a like chain of three starts at the cell.
    [[nodiscard]] bool starts_like_chain(int x, int y);
    // A path of three joinable like cells starts at the cell (it may start a chain itself).
    [[nodiscard]] bool three_like_from(int x, int y);
    void join_chain(int x, int y);
    void fill_straight_line(int last_x, int last_y, int x, int y);
    [[nodiscard]] int first_hovered_cell() const;
    // A bonus brick that goes when clicked.
    [[nodiscard]] bool is_click_bonus(const brick_cm& cell) const;
    // The type code of the cell's bonus; -1 without a valid bonus.
    [[nodiscard]] int bonus_code(const brick_cm& cell) const;

    // The board's clock (chain_update.cpp): one update of dt clock units, and the small board operations.
    void update(float dt) override;
    // A new brick starts falling into the cell from fall_shift above (overbright: the wave's glowing fall).
    void start_brick_fall(int x, int y, float delay, bool overbright);
    // The brick program's next value, held within 2..kinds - 1 (never an object or character kind).
    [[nodiscard]] int random_brick_kind();
    // The two cells exchange everything but what is bound to the place: centres, partly_disabled and the
    // pending bonus delivery.
    void swap_cells(int x1, int y1, int x2, int y2);
    void start_cell_effect(int index, float value);
    // What a bonus brick does as it goes (codes 7 and 8); its bonus is gone afterwards.
    void realize_bonus_brick(int x, int y);
    [[nodiscard]] bool has_pending_removal() const override;
    [[nodiscard]] bool any_brick_falling() const;
    [[nodiscard]] bool any_cell_flagged() const;
    [[nodiscard]] bool any_cell_effect_running() const;
    [[nodiscard]] static bool is_cell_moving(const brick_cm& cell) { return cell.falling != 0 || cell.moving_b != 0; }
    // One cell's part of the update, and its removal, fall and neighbouring stones.
    void update_cell(int x, int y, float now, float dt);
    void update_removal(int x, int y, float now, float& wobble);
    void update_fall(int x, int y, float dt);
    void break_stones_around(int x, int y);
    // Steps 12 to 14 of the update: possible chains, the dead board and the automatic hint.
    void update_board_checks(float now, float dt);
    // The board slides in; once it is in place the level's play begins.
    void update_establishing(float now, float dt);
    // Water and butterflies follow the board's offset and the time of day.
    void update_board_effects(float now, float dt);
    // Butterflies near the point (screen pixels) take off.
    void scare_butterflies(float x, float y);
    // The player's character turns to others only when one stands near it.
    void update_player_proximity();
    // A chain whose cell starts moving is dropped.
    void cancel_broken_chain();
    // A show level keeps its bricks falling in.
    void update_autoplay();
    // A special object's removal; false when it stays on its cell (activated).
    bool collect_spec_object(int x, int y, float now);
    // The wave's fall: overshoot the cell (overscale), come back, glowing white towards the landing.
    void update_overbright_fall(int x, int y, float dt);
    void land_brick(int x, int y);
    void ring_blast(int x, int y, const bonus_cm& bonus);

    // Gaps close by bricks walking along fall_dir (chain_walk.cpp).
    void plan_brick_walks();
    void walk_brick(float dt, int x, int y);
    [[nodiscard]] bool find_walk_follower(int dir, int x, int y, int* out_x, int* out_y);
    [[nodiscard]] bool is_squeezed(int dir, int x, int y);
    [[nodiscard]] bool npc_steps_into(int x, int y);
    // A gap whose replacement is still high enough to be walked into.
    [[nodiscard]] bool is_open_cell(const brick_cm& cell) const;
    [[nodiscard]] bool is_walkable(const brick_cm& cell) const;
    // One gap's walk: the brick above it, or beside the cell above, is sent down the gap's line.
    void plan_walk_into(int gx, int gy, int up);
    void pull_follower(int walker, int follower);
    void take_walk_step(int x, int y, int lx, int ly);
    void reset_cell_state(int index, bool release);
    void reset_all_cells(bool release);

    // The board wave and the finished look (chain_wave.cpp).
    using game_field::start_board_wave;
    void start_board_wave(bool show_fx, bool forced) override;
    void wave_cell(int x, int y, int delay, bool show_fx, bool forced);
    void apply_solved_state() override;

    struct fall_lightmap_fsi;
    // The sweep's start rows, every second half row from the top or the bottom, ending on the far row.
    [[nodiscard]] std::vector<int> wave_rows(bool from_bottom) const;
    // The old picture of a cell flies out (its lightmap is kept for after the sweep).
    void start_wave_fly_out(const brick_cm& cell, int delay, float start_scale);
    void start_wave_lightmaps();
    void start_wave_sprite(const fall_lightmap_fsi& sprite);
    // A picture the solved state draws in place of an object.
    void add_solved_decoration(res_handle image, float x, float y);
    static void hide_cell(brick_cm& cell);
    // A lightmap flying out with its brick in a wave; started after the sweep so it draws above the bricks.
    struct fall_lightmap_fsi
    {
        res_handle image = nullptr; // the brick kind's lightmap; not a counted reference
        int x = 0;
        int y = 0;
        float start_scale = 1.0f;
        float end_scale = 1.0f;
        float start_alpha = 1.0f;
        float end_alpha = 0.0f;
        int duration = 0;
        int delay = 0;
        float angle = 0.0f;
        bool additive = false;
        bool hide_until_moving = false;
    };

    float mouse_x = 0.0f; // the pointer, screen pixels
    float mouse_y = 0.0f;
    bool dragging = false;
    int input_lock = 0;        // update steps left during which the pointer neither hovers nor chains
    int removal_steps = 0;     // update steps left since a brick went; no brick walks meanwhile
    int walk_active_steps = 0; // update steps left since a brick stepped; new bricks hold their fall meanwhile
    bool walk_hold = false;    // an accepted walk order holds new bricks at their start height
    bool walk_ordered = false;
    bool chains_dirty = false;
    float next_chain_search = 0.0f; // clock time of the next possible-chain search in any case
    bool moves_check_pending = false;
    float next_moves_check = 0.0f; // before it a falling board is not tested for moves
    bool no_moves = false;         // the board has no chain; the wave follows at no_moves_action_time
    bool autohint_on = false;
    bool player_alone = true;
    bool wave_running = false;
    bool board_busy = false;
    EngineQ::AVector<fall_lightmap_fsi> wave_lightmaps;

    // 4. drawing (chain_draw.cpp, chain_draw_npc.cpp)

    // One frame of the board in its fixed layer order: the previous level's picture while the board slides
    // in, water, background, path, hint marks, stones, bricks and objects, characters, the base's effects,
    // lightmaps, chain links and the HUD. Nothing without a context.
    void draw(Kest::Graphics* g) override;
    // The board as the next level's transition picture: from (-1, -1), in white light, without bricks, stones
    // or the player's character. Nothing for a null image.
    void render_snapshot(Kest::Image* image) override;
    // The environment overlays of both layers, for the transition picture's overlay.
    void render_snapshot_overlay(Kest::Image* image) override;
    // Whether (x, y) is one of the shown path's cells.
    [[nodiscard]] bool is_on_path(int x, int y) const;
    // A character cell's charm after frame_time clock units: up by npc_charming_speed a unit while charming
    // (at most 1, and held at 0 until the kind's charmed_delay has passed since charm_time), else down to 0.
    void advance_charm(brick_cm& cell, float frame_time);

    // True only while render_snapshot draws.
    bool snapshot_mode = false;
    // The clock at the previous frame: the frame time of the charm and the Greed vortex is the clock's
    // advance since then (negative: no frame drawn yet).
    float last_draw_time = -1.0f;
    // The path overlay: the shown path's cells (x, y pairs), one predef_path_image cel and one angle
    // (degrees) per cell, and the previous path fading out; the alphas are 0..1 (path_alpha above).
    std::vector<int> path_cells;
    std::vector<int> path_cels;
    std::vector<float> path_angles;
    std::vector<int> old_path_cells;
    std::vector<int> old_path_cels;
    std::vector<float> old_path_angles;
    float old_path_alpha = 0.0f;
    // The hint marks' strength, 0..1, faded in and out by the board update.
    float autohint_alpha = 0.0f;
    // Pictures the solved state leaves where objects were (image_0 at x, y, board pixels).
    EngineQ::AVector<enviro_lm> solved_decorations;
    // The exit object flashes once the victory check has opened it.
    bool exit_open = false;

    // The frame's layers (chain_draw_frame carries the origin, tint and clock of one frame).
    void draw_transition_picture(Kest::Graphics* g, const chain_draw_frame& f, Kest::Image* picture);
    void draw_background(Kest::Graphics* g, const chain_draw_frame& f);
    // Where the background's cel lands in this frame: centred on the screen, shifted with the board.
    [[nodiscard]] int background_left(const Kest::Image* image, const chain_draw_frame& f) const;
    [[nodiscard]] int background_top(const Kest::Image* image, const chain_draw_frame& f) const;
    void draw_path_overlay(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_path_steps(Kest::Graphics* g, const chain_draw_frame& f, const std::vector<int>& steps,
                         const std::vector<int>& cels, const std::vector<float>& angles, float alpha);
    void draw_hint_marks(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_stones(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_cell_pass(Kest::Graphics* g, const chain_draw_frame& f);
    // flash: the open exit's additive flash over the object.
    void draw_special_object(Kest::Graphics* g, const chain_draw_frame& f, const brick_cm& cell,
                             const spec_info_cm& kind, bool flash);
    // The brick through the transform centred on (x, y), with its long-chain glow and its highlight.
    void draw_brick(Kest::Graphics* g, const chain_draw_frame& f, const brick_cm& cell, Kest::Image* image,
                    const Transform2D& transform, float x, float y);
    void draw_solved_decorations(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_npcs(Kest::Graphics* g, const chain_draw_frame& f);
    // The picture of the character's animation state and its cel (in cel); null when it has none.
    [[nodiscard]] res_handle npc_picture(brick_cm& cell, const npc_info_cm& kind, const chain_draw_frame& f, int& cel);
    void draw_player_npc_fx(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_overlay_objects(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_long_chain_lightmaps(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_tod_lightmaps(Kest::Graphics* g, const chain_draw_frame& f);
    void draw_chain_links(Kest::Graphics* g, const chain_draw_frame& f);

    // 5. characters, path overlay, victory (chain_npc.cpp, chain_carry.cpp, chain_path.cpp, chain_victory.cpp)

    // Character movement (chain_npc.cpp). The character on (x, y) turns, walks its walk list cell by cell,
    // idles and acts on the special objects next to it; nothing off the board. probe: only settle facing and
    // walk lists, take no step and act on nothing (the dialog rules look before they test).
    void update_npcs(float dt, int x, int y, bool probe);
    // The first cell, in index order, of the character kind id; false (outputs 0, 0) when none or id is no kind.
    bool find_npc_cell(int id, int* x, int* y) const;
    // Whether the character on the cell may act on special-object kind spec: action mode 1 only on its current
    // stage (skip_disabled: passing over stages whose kind has disable_effect), other modes on its kind's
    // valid_spec_ids.
    [[nodiscard]] bool npc_accepts_spec(int cell, int spec, bool skip_disabled);
    // Both cells on the board and neighbours.
    [[nodiscard]] bool cells_adjacent(int x1, int y1, int x2, int y2) const;
    // The player's character stands where a pending dialog rule waits for it.
    [[nodiscard]] bool player_on_rule_cell();
    // The player's character casts: the walking loop stops, the cast animation starts, the player's effect.
    void player_npc_cast();
    // The facing angle of a move between two cells' home centres, degrees.
    [[nodiscard]] float facing_angle(int from, int to);
    // The character on cell e acts on the special object on (nx, ny): a walk-onto object is entered next.
    void act_on_spec(int e, int nx, int ny);

    // Carry-over, facing and special animations (chain_carry.cpp).
    bool get_npc_position(int id, int* px, int* py) const override;
    bool get_npc_angle(int id, float* angle) const override;
    void carry_over_player_npc(int px, int py, float angle) override;
    void turn_npc_to_exit() override;
    void on_dialog_closed() override;
    void update_npc_actions() override;

    // Path overlay and target hints (chain_path.cpp). The list of x, y pairs becomes the shown path (null:
    // none); the previous one fades out while it fades in.
    void set_path_overlay(const int_list* path);
    // Board update step 9: a pass of path marks and object pulses every spec_fx_activate_delay.
    void update_target_hints();
    // Board update step 18: the overlay fades; the exit effect and sound 114 once the new path is fully shown.
    void update_path_overlay(float dt);
    // One pass of marks along the path ahead of the player; the delay (clock units) before objects pulse, or 0.
    float mark_path_targets();
    // Four additive pulses of the object on the cell after delay, when it lies next to the shown path.
    void show_target_object(int cell, float delay);

    // Victory (chain_victory.cpp): opens the exit, starts the closing once the player stands on it, and after
    // the last flying sprite and message records the win and shows the victory screen.
    void check_victory() override;

    bool victory_started = false;
    bool npc_spec_anim_running = false;
    int path_recheck_steps = 0;
    bool ultimate_chain_active = false;
    int target_hint_time = 0; // clock time of the next pass of path marks

    // 6. (free)

    // 7. bonus file, charging and activation (chain_bonus.cpp)

    // Points scored on the board: the base's score, the whirlwind gauge (points x difficulty) and, unless
    // no_charge, the charge of the selected slot's bonus when it takes brick_kind. With last_score_x/y set the
    // charge flies there as a sprite and arrives through charge_bonus; without a current player only the score.
    void add_score(int points, bool no_charge, int brick_kind) override;
    // amount added to the bonus's charge, held at 1; the full-charge effect when it passes from below 1.
    void charge_bonus(float amount, int bonus) override;
    // A slot button: fires or arms the slot's bonus when it is full, else selects the slot; nothing while a
    // bonus is armed.
    void select_hud_slot(int slot) override;
    // Fires (codes 8, 11, 12, 13) or arms (7, 10, 14, 15) the full bonus shown in the HUD slot; false when the
    // slot shows no bonus, the bonus is not full or there is no current player.
    bool activate_bonus(int slot);
    // The HUD slot that shows the table index; -1 for a hidden bonus or a bad index.
    [[nodiscard]] int get_bonus_hud_slot(int bonus) const;
    // The current player's charge of the table index, 0..1; false (charge untouched) without a player.
    bool get_bonus_charge(int bonus, float& charge);
    void set_bonus_charge(int bonus, float charge);
    [[nodiscard]] bool is_valid_bonus(int bonus) const
    {
        return bonuses != nullptr && bonus >= 0 && bonus < bonuses->count;
    }
    // The centre of the HUD slot, screen pixels, from its empty picture's size and the HUD layout; false, with
    // (0, 0), when the slot shows no bonus. Null outputs are ignored.
    bool hud_slot_centre(int slot, int* x, int* y) const;
    // The first cell in scan order (x outer, y inner) under the pointer that an armed bonus can strike: enabled,
    // fully enabled, a brick, and no stone unless allow_stone; -1 none.
    [[nodiscard]] int find_bonus_target_cell(bool allow_stone) const;
    // The like group a code-15 bonus takes from the start cell, depth first over directions 0..5: same kind,
    // enabled, not moving, no bonus, no stone. group lists cells in the order found (start first), depths the
    // search depth each was found from (the start and its neighbours 0).
    void find_bonus_group(int start, std::vector<int>& group, std::vector<int>& depths);

    // Raised with the selected slot when a bonus becomes full; the tutorials read and lower it.
    bool hud_bonus_full = false;
    // The charging's steps: amount onto the charge old (held at 1; the effect and the advance when it fills),
    // the full-charge effect at the selected slot, and the selection's move to the next visible bonus that
    // is not full (at the next bonus update).
    void add_bonus_charge(int bonus, float old, float amount);
    void show_full_charge();
    void advance_selection(int bonus);
    // The bonus update's steps: bonuses waiting for their brick, and the armed bonus's pointer and targets.
    void install_pending_bonuses();
    void update_armed_bonus();

    // What a bonus does on the board (bodies in chain_bonus_fx.cpp).
    // The activation of codes 8, 11, 12 and 13 (bonus: table index); its charge is already spent.
    void fire_bonus(int bonus);
    // The delivery of an armed code 7, 10, 14 or 15 bonus at the cell index; false when nothing was delivered
    // (Greed already running or without its picture, a group of fewer than three): the charge then stays.
    bool deliver_bonus(int bonus, int cell);
    // The whirlwind around the player's character, released by the full gauge.
    void fire_whirlwind();

    // Reads the bonus file named by the common file into bonuses.
    void load_bonuses(config_handle* level, const char* file_name);
    // Called by the board update and the selection.
    void update_bonuses(float dt);
    void apply_bonus_at_cursor();
    // The custom pointer images again, after an armed bonus is dropped.
    void apply_cursor_set();
    // Out of play no bonus is armed: every bonus's pointer effect and its target loop stop.
    void stop_bonus_cursors();

    // 8. bonus effects on the board, Greed and meteors, long chains (chain_bonus_fx.cpp)

    // The board effects of the bonuses (chain_bonus_fx.cpp; fire_bonus, deliver_bonus and fire_whirlwind
    // are declared with the bonus charging above).
    // The cells' walks and delays are reset, then ring after ring (at most six) around (x, y) every brick is
    // removed, its replacement waiting delay clock units; spare_partly_disabled leaves faded cells alone, by_bonus
    // keeps their points from charging.
    void blast_rings(int x, int y, int rings, float delay, bool spare_partly_disabled, bool by_bonus);
    // The level's hacks take cells off the board: the cell and its six neighbours, or the cell alone.
    void disable_area(int x, int y);
    void disable_cell(int x, int y);
    void take_off_board(int x, int y);
    // The cells the meteor shower aims at: the next cell on character 0's path (first meteor only), else a
    // plain brick from a random place on, looked for once around the board; -1 when there is none.
    [[nodiscard]] int meteor_target(int meteor);
    // Character 0's cell, its current path and the first step of the shown path on that cell; -1 when it has
    // no valid current path or does not stand on the shown path.
    int npc0_path_step(const int_list*& path, int& cx, int& cy);
    // Character 0 jumps up to two cells ahead on the shown path, not past a hole, stopping on a rule cell.
    void jump_along_path(const bonus_cm& bonus);

    // The Greed vortex and the meteors (chain_greed.cpp): records, motion and drawing.
    void start_greed(res_handle image);
    void add_greed_brick(int cell);
    void remove_greed_brick(int index);
    void clear_greed_bricks();
    void spawn_meteor(int x, int y, float distance);
    void remove_meteor(int index);
    void clear_meteors();

    // Long chains (chain_long_chain.cpp): a chain of twenty plain bricks or more clears the path ahead of
    // the player.
    void start_ultimate_chain();

    bool greed_active = false;
    res_handle greed_image = nullptr; // the Greed bonus's picture; not a counted reference
    float greed_x = 0.0f;             // the vortex centre, screen pixels
    float greed_y = 0.0f;
    float greed_scale = 0.0f; // 0..1
    float greed_angle = 0.0f; // direction of travel, degrees
    float greed_current_speed = 0.0f;
    // The chain's counts at the last marking (mark_long_chain_cells): cells before the player's character,
    // cells after it not of the chain's first kind, and whether some after it are of that kind.
    int long_chain_before = 0;
    int long_chain_after = 0;
    bool long_chain_same_after = false;

    void update_meteors(float dt);
    // The whirlwind picture around a cell: type 1 the cell and its ring, 2 two rings.
    void blast_area(int cell, int type, bool with_centre);
    // On the release of an accepted chain: size class, praise message, particles.
    void start_long_chain_effects();
    // The glow and the rising loops of a chain held long enough (the marks are set before it).
    void update_long_chain_glow(float dt);
    // The Greed vortex's bricks advanced by dt clock units; the draw drives them.
    void update_greed_bricks(float dt);
    void draw_greed_bricks(Kest::Graphics* g);
    // Moves the meteors' tails, which the particle manager draws.
    void draw_meteors(Kest::Graphics* g);

    // 9. scripted events, hacks and cheat keys of the chain level (chain_events.cpp)

    // The level's dialog rules, checked once per board update once the board is in place and the HUD has
    // slid in: rules of type 5 (a character reached a cell) fire at once, the others only while every free
    // character rests. A rule fires once: its dialog, its inventory item and its hack.
    void update_dialog_activations(float dt) override;
    // The automatic tutorial events, at most one per update, each waiting for its own board state.
    void update_tutorials() override;
    // A scripted action written for particular levels (1..17); any other value does nothing.
    void activate_hack(int hack) override;
    // Cheat keys: '#' (the End key's code) moves the player's character to the farthest brick of its shown
    // path, '.' (the Delete key's code) starts the ultimate chain.
    void key_down(int key) override;
    // Some rule of type 2, 4 or 5, fired or not, waits on the cell.
    [[nodiscard]] bool is_dialog_rule_cell(int x, int y) const;
    // The centre of the selected HUD slot, screen pixels; (0, 0) when it shows no bonus. Null outputs are
    // left alone.
    void get_selected_slot_centre(int* x, int* y);
    // The current player's charge of the bonus in the selected slot; 0 without a player or a bonus.
    [[nodiscard]] float get_selected_slot_charge();
    // The centre of the first slot showing a bonus of that type code; false (0, 0) when none does.
    bool find_hud_slot_of_type(int type, int* x, int* y);
    // Advances the first-move test (a removal has happened, then no removal is left pending); true from then on.
    bool first_move_done();
    // The hacks of dialogs and unfired dialog rules, applied for the finished look.
    void apply_solved_hacks();
    // The dialog and tutorial state the character update waits for.
    [[nodiscard]] bool dialog_pending() const { return has_next_dialog(); }
    [[nodiscard]] bool tutorial_modal() const { return is_tutorial_modal(); }
    // The first cell, in index order, of character id; null when there is none.
    [[nodiscard]] brick_cm* find_npc(int id);
    // A rule fires: dialog, inventory item, hack; done.
    void fire_dialog_rule(dialog_acti_info& rule);
    // Every free character stands still, facing its target, out of its walk.
    [[nodiscard]] bool characters_at_rest() const;
    // The rule's character stands on its cell and, after the probe of every character, has stopped turning.
    [[nodiscard]] bool rule_character_settled(const dialog_acti_info& rule);
    // The tutorial event's extra condition; the arrow of slot events is placed as a side effect.
    [[nodiscard]] bool tutorial_condition_holds(int event);
    void place_tutorial_arrow(int event, int sx, int sy);
    // Steps shared by the hacks.
    void launch_collection_at(const char* file, float x, float y);
    void launch_collection_at_cell(const char* file, int x, int y);
    void charm_npc(int id, const char* cast_file, int sound);
    void heal_npc(int id);
    void hack_environment_early();
    void hack_ice(int x, int y, float px, float py, int overlay);
    void hack_sand(int x, int y, int overlay);
    void hack_knight_ooze();
    // '#': the player's character jumps ahead along its shown path.
    void jump_player_ahead();

    // The first-move test's stage, 0..2.
    int first_move_stage = 0;
};
