#pragma once
// The screen shake: the play field trembles for a few short passes, each a triangle bump 0 -> 1 -> 0 of
// its own random peak displacement. The game screen owns one and advances it once a cycle with the game
// clock; the fields add its current offsets to where they draw the board and its effects (the gui and the
// overlay stay put). Times are game-clock units (10 ms); offsets are pixels, truncated toward zero.

class shake_effect
{
public:
    // passes: passes after the first one; period: game-clock units of one pass; amplitude: the largest
    // displacement either way on each axis (the peak spread is twice it).
    shake_effect(int passes, float period, float amplitude);

    // Begins again from the first pass with new offsets; nothing while blocked.
    void start(float now);
    // Once a cycle. Between calls the current offsets keep their values.
    void update(float now);
    [[nodiscard]] int get_dx() const { return m_current_x; }
    [[nodiscard]] int get_dy() const { return m_current_y; }
    [[nodiscard]] int get_dz() const { return m_current_z; }
    [[nodiscard]] bool is_running() const { return m_running; }
    // The level switch blocks starts while it builds a field that is not shown.
    void set_blocked(bool blocked) { m_blocked = blocked; }

private:
    void new_offsets();

    bool m_blocked = false;
    bool m_running = false;
    float m_phase_start = 0;
    int m_passes_done = 0;
    float m_offset_x = 0;
    float m_offset_y = 0;
    float m_offset_z = 0;
    float m_amplitude = 0; // peak-to-peak
    float m_period = 0;
    int m_passes = 0;
    int m_current_x = 0;
    int m_current_y = 0;
    int m_current_z = 0;
};
