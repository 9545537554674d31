#include "game/field/butterfly_swarm.hpp"

butterfly_swarm::~butterfly_swarm() = default;

bool butterfly_swarm::is_wanted(int butterfly_on, int current_time_of_day, bool rich_graphics)
{
    return butterfly_on != 0 && current_time_of_day != 1 && rich_graphics;
}

std::unique_ptr<butterfly_swarm> butterfly_swarm::create(field_host*, config_handle*, config_handle*, int, bool)
{
    return nullptr;
}

void butterfly_swarm::init(field_host*, float, float, float, float, float, int, int, int, int, float) {}

void butterfly_swarm::add_image(res_handle) {}

void butterfly_swarm::set_mask(res_handle) {}

void butterfly_swarm::set_draw_offset(int x, int y)
{
    m_draw_offset_x = x;
    m_draw_offset_y = y;
}

void butterfly_swarm::set_clock(effect_clock clock)
{
    m_clock = std::move(clock);
}

void butterfly_swarm::update(float, float) {}

void butterfly_swarm::draw(Kest::Graphics*) {}

void butterfly_swarm::scare(int, int, int) {}

void butterfly_swarm::fly_out() {}

void butterfly_swarm::destroy() {}

bool butterfly_swarm::spawn(float, float)
{
    return false;
}

void butterfly_swarm::set_target(butterfly_info&, float, float) {}

int butterfly_swarm::flyout_alpha(float) const
{
    return 255;
}

bool butterfly_swarm::is_off_screen(const butterfly_info&) const
{
    return false;
}

bool butterfly_swarm::hits_mask_edge(float, float, int) const
{
    return false;
}
