/*
 * Fills the whole logical screen with dark blue. When its font loaded, it also writes the level
 * file's name centred across the screen at mid-height. The font handle is taken from the resource
 * manager in the constructor and given back in the destructor.
 */
#include "game/shell/stand_in_field.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"

namespace
{
const Kest::Color kFill(16, 24, 64, 255);
const Kest::Color kText(230, 230, 240, 255);
} // namespace

stand_in_field::stand_in_field(Kest::app* application, config_handle& level, config_handle& /*common*/,
                               bool skip_establishing)
    : level_field(application), m_skip_establishing(skip_establishing)
{
    if (level.file_name() != nullptr)
        m_level_name = level.file_name();
    m_next_level = level.get_file_name("root/m_next_level");
    m_kind = level.get_int("root/m_class_type");
    // One reference is held for the field's lifetime; a null handle only leaves the name undrawn.
    if (application != nullptr && application->GetResources() != nullptr)
        m_font = application->GetResources()->get(font_name);
}

stand_in_field::~stand_in_field()
{
    // The reference can only go back through the application's resource manager, so both are
    // checked again here.
    if (m_font != nullptr && get_app() != nullptr && get_app()->GetResources() != nullptr)
        get_app()->GetResources()->release(m_font);
}

void stand_in_field::draw(Kest::Graphics* g)
{
    if (g == nullptr)
        return;
    // Without an application, the fill covers 1024 x 768.
    const int w = get_app() != nullptr ? get_app()->GetLogicalWidth() : 1024;
    const int h = get_app() != nullptr ? get_app()->GetLogicalHeight() : 768;
    g->SetColor(kFill);
    g->FillRect(0, 0, w, h);
    Kest::Font* font = m_font != nullptr ? m_font->value.font.get() : nullptr;
    if (font == nullptr)
        return;
    g->SetFont(font);
    g->SetColor(kText);
    g->DrawString(m_level_name, (w - font->StringWidth(m_level_name)) / 2, h / 2);
}
