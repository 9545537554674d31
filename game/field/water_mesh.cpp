#include "game/field/water_mesh.hpp"

water_mesh::water_mesh() = default;

water_mesh::~water_mesh() = default;

bool water_mesh::init(field_host*, res_handle, int, int, int, int, int, int, int, int, float, res_handle, float,
                      res_handle, float, res_handle, int)
{
    return false;
}

void water_mesh::set_offset(int x, int y)
{
    m_offset_x = x;
    m_offset_y = y;
}

void water_mesh::set_color(int red, int green, int blue, int alpha)
{
    m_tint = Kest::Color(red, green, blue, alpha);
}

void water_mesh::set_fish_suppressed(bool suppressed)
{
    m_fish_suppressed = suppressed;
}

void water_mesh::set_clock(effect_clock clock)
{
    m_clock = std::move(clock);
}

void water_mesh::update(float, float) {}

void water_mesh::draw(Kest::Graphics*, bool) {}

void water_mesh::destroy() {}
