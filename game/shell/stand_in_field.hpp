#pragma once
// The field the shell builds when no class is registered for a level's type: a plain dark blue screen that
// names its level file. It never finishes and answers every other operation with the defaults, so menus,
// the level switch and the frame update run on it as on a real field.

#include "game/shell/level_field.hpp"
#include "game/shell/res_manager.hpp"

#include <string>

class stand_in_field : public level_field
{
public:
    static constexpr const char* font_name = "content/font/ComicSansMS14.txt";

    stand_in_field(Kest::app* application, config_handle& level, config_handle& common, bool skip_establishing);
    ~stand_in_field() override;
    stand_in_field(const stand_in_field&) = delete;
    stand_in_field& operator=(const stand_in_field&) = delete;

    void draw(Kest::Graphics* g) override;
    [[nodiscard]] const char* get_level_name() const override { return m_level_name.c_str(); }
    [[nodiscard]] const char* get_next_level_name() const override
    {
        return m_next_level.empty() ? nullptr : m_next_level.c_str();
    }
    [[nodiscard]] int get_field_kind() const override { return m_kind; }
    [[nodiscard]] bool is_establishing_skipped() const { return m_skip_establishing; }

private:
    std::string m_level_name;
    std::string m_next_level;
    int m_kind = 0;
    bool m_skip_establishing = false;
    res_handle m_font = nullptr;
};
