// Building the gui's framework widgets from their descriptions, and the per-widget operations: showing and
// hiding (buttons and labels fetch their pictures on show and give them back on hide), disabling, label
// texts and removal. A record holds one resource reference per non-null handle; every path that drops a
// record or hides a widget gives its references back exactly once.
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/button_widget.hpp"
#include "framework/widgets/checkbox.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/image_font.hpp"
#include "framework/widgets/label_widget.hpp"
#include "framework/widgets/list_widget.hpp"
#include "framework/widgets/scrollbar_widget.hpp"
#include "framework/widgets/slider.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/gui_services.hpp"

#include <cstdint>
#include <utility>

namespace
{

Kest::Image* image_of(res_handle handle)
{
    // A null handle gives a null picture, so callers can pass an empty slot straight through.
    return handle != nullptr ? handle->value.image.get() : nullptr;
}

Kest::Font* font_of(res_handle handle)
{
    return handle != nullptr ? handle->value.font.get() : nullptr;
}

// The button's pictures in file order: img_0 .. img_7. The last, its disabled face, is what a button the
// menus turn off (while its group stays current) shows instead of its normal face.
std::array<Kest::Image**, gui_image_count> button_faces(Kest::ButtonWidget& button)
{
    return {&button.over_image,   &button.down_image,    &button.button_image,     &button.flash_image,
            &button.tinted_image, &button.overlay_image, &button.overbright_image, &button.disabled_image};
}

// A button or label with a picture and no forced rectangle takes the picture's cel size as its rest size;
// false when the record keeps the file's.
bool take_cel_size(gui_widget& record, const Kest::Image* picture)
{
    if (picture == nullptr || record.force_clip)
        return false;
    record.w = picture->GetCelWidth();
    record.h = picture->GetCelHeight();
    return true;
}

// A button's bounds span its whole face until the next animation step applies the cel size.
void place_button(gui_widget& record, Kest::ButtonWidget& button)
{
    // When the cel size is taken, the record holds one cel's size, but the bounds still get the
    // whole picture's width and height.
    if (take_cel_size(record, button.button_image))
        button.SetBounds(record.x, record.y, button.button_image->GetWidth(), button.button_image->GetHeight());
    else
        button.SetBounds(record.x, record.y, record.w, record.h);
}

} // namespace

// Null when there is no resource manager or the name is empty, so a blank name leaves its slot
// null and holds no reference.
res_handle gui::fetch(const std::string& name) const
{
    res_manager* resources = m_services->resources();
    if (resources == nullptr || name.empty())
        return nullptr;
    return resources->get(name.c_str());
}

// The handle is always nulled, so a second call on the same slot releases nothing; without a
// resource manager the handle is only dropped.
void gui::give_back(res_handle& handle) const
{
    if (handle != nullptr && m_services->resources() != nullptr)
        m_services->resources()->release(handle);
    handle = nullptr;
}

// An invalid group or a missing container builds nothing and fetches nothing. On success the
// record is moved out of desc into its group's list, so desc.record must not be relied on
// afterwards.
void gui::build_widget(gui_widget_desc& desc)
{
    if (!valid_group(desc.record.group) || desc.container == nullptr)
        return;
    gui_widget& r = desc.record;
    r.alpha_scale = 1.0f;
    r.fadeout_active = false;
    const auto color = [&](int k) -> const Kest::Color& { return desc.colors[static_cast<std::size_t>(k)]; };
    // Edit boxes, check boxes, sliders and lists hold img_0 .. img_2 without drawing them.
    const auto hold_three_images = [&]
    {
        r.font_res = fetch(desc.font);
        for (std::size_t k = 0; k < 3; ++k)
            r.image_res[k] = fetch(desc.images[k]);
    };
    // Used on each failure path below, which returns before the record is stored, so no reference
    // fetched for a widget that is never built stays held.
    const auto give_back_all = [&]
    {
        give_back(r.font_res);
        for (res_handle& handle : r.image_res)
            give_back(handle);
    };

    switch (r.type)
    {
    case gui_button:
    {
        r.font_res = fetch(desc.font);
        for (std::size_t k = 0; k < gui_image_count; ++k)
            r.image_res[k] = fetch(desc.images[k]);
        // The names are kept so that show_button_images can fetch the pictures again after a hide
        // has given them back.
        r.image_names = desc.images;
        auto button = std::make_unique<Kest::ButtonWidget>(r.id, m_game);
        if (r.font_res != nullptr)
            button->SetFont(font_of(r.font_res));
        const auto faces = button_faces(*button);
        // Only slots with a fetched picture replace the button's own face pointer; empty slots
        // keep whatever the widget already holds.
        for (std::size_t k = 0; k < gui_image_count; ++k)
            if (r.image_res[k] != nullptr)
                *faces[k] = image_of(r.image_res[k]);
        button->label = desc.text;
        button->wants_hand_cursor = desc.do_finger;
        button->no_draw = desc.btn_no_draw;
        button->SetColorAt(Kest::ButtonWidget::kColorLabel, color(0));
        button->SetColorAt(Kest::ButtonWidget::kColorLabelHot, color(1));
        button->SetColorAt(Kest::ButtonWidget::kColorLabelShadow, color(2));
        button->label_single_line = desc.no_clip_text;
        button->overbright = r.overbright;
        button->label_shadow = desc.text_shadowed;
        button->pressed_label_offset = desc.text_press_shift;
        place_button(r, *button);
        // The off-screen picture is sized to r.w by r.h after place_button, which is the cel size
        // when the face supplies it. The button gets both pointers even when no picture could be
        // made; the graphics pointer is then null too.
        if (button->button_image != nullptr && !r.force_clip && (r.button_rotate || r.button_scale))
        {
            r.transform_image = m_services->make_transform_image(r.w, r.h);
            if (r.transform_image != nullptr)
                r.transform_graphics = std::make_unique<Kest::Graphics>(r.transform_image.get());
            button->transform_image = r.transform_image.get();
            button->transform_graphics = r.transform_graphics.get();
        }
        r.widget = std::move(button);
        break;
    }
    case gui_edit:
    {
        hold_three_images();
        auto edit = std::make_unique<Kest::EditWidget>(r.id, m_game);
        if (r.font_res != nullptr)
            edit->SetFont(font_of(r.font_res));
        edit->max_chars = desc.max_chars;
        edit->blink_period = desc.blink_delay;
        // The description's colours 0 to 4 go to edit colour slots 0, 2, 4, 1, 3; for example desc
        // colour 1 lands in slot 2.
        const int slots[] = {0, 2, 4, 1, 3};
        for (int k = 0; k < 5; ++k)
            edit->SetColorAt(slots[k], color(k));
        edit->SetText(desc.text, true);
        // With a font, r.h is ignored: for a font 20 high the box starts 5 above r.y and is 30
        // tall.
        if (edit->GetFont() != nullptr)
            edit->SetBounds(r.x, r.y - 5, r.w, edit->GetFont()->GetHeight() + 10);
        else
            edit->SetBounds(r.x, r.y, r.w, r.h);
        r.widget = std::move(edit);
        break;
    }
    case gui_checkbox:
    {
        hold_three_images();
        Kest::Image* look = image_of(r.image_res[0]);
        // One picture holds both states side by side, left half unchecked and right half checked:
        // a 64-wide picture gives two 32-wide rects, the checked one starting at x 32. The
        // record's size is overwritten with one half.
        if (r.image_res[0] == nullptr || look == nullptr)
        {
            give_back_all();
            return;
        }
        auto box = std::make_unique<Kest::Checkbox>(look, look, r.id, m_game);
        const int half = look->GetWidth() / 2;
        box->checked_rect = Kest::Rect(half, 0, half, look->GetHeight());
        box->unchecked_rect = Kest::Rect(0, 0, half, look->GetHeight());
        box->SetBounds(r.x, r.y, half, look->GetHeight());
        r.w = half;
        r.h = look->GetHeight();
        r.widget = std::move(box);
        break;
    }
    case gui_slider:
    {
        hold_three_images();
        Kest::Image* track = image_of(r.image_res[0]);
        Kest::Image* thumb = image_of(r.image_res[1]);
        // Track and thumb are required, the fill picture is optional; the bounds take the thumb's
        // height, and the value starts in the middle.
        if (track == nullptr || thumb == nullptr)
        {
            give_back_all();
            return;
        }
        auto slider = std::make_unique<Kest::Slider>(track, thumb, r.id, m_game);
        if (r.image_res[2] != nullptr)
            slider->fill_image = image_of(r.image_res[2]);
        slider->SetValue(0.5);
        slider->SetBounds(r.x, r.y, r.w, thumb->GetHeight());
        r.widget = std::move(slider);
        break;
    }
    case gui_list:
    {
        hold_three_images();
        // A list cannot be built without a font; its colours are the description's 0 to 5, and the
        // scroll bar's are 6 to 10.
        if (font_of(r.font_res) == nullptr)
        {
            give_back_all();
            return;
        }
        auto list = std::make_unique<Kest::ListWidget>(r.id, font_of(r.font_res), m_game);
        for (int k = 0; k <= 5; ++k)
            list->SetColorAt(k, color(k));
        // The scroll bar's id is the list's id plus 4096. The bar joins the container here, ahead
        // of the list, which is added after the switch.
        auto bar = std::make_unique<Kest::ScrollbarWidget>(r.id + 4096, list.get());
        bar->SetAutoHide(r.hide_slider);
        for (int k = 0; k <= 4; ++k)
            bar->SetColorAt(k, color(6 + k));
        desc.container->AddChild(bar.get());
        list->scroll_bar = bar.get();
        list->SetBounds(r.x, r.y, r.w, r.h);
        // Placed after the list's bounds are set, so it sits flush against the list's right edge
        // with the same top and height and sb_width wide.
        bar->SetBoundsWithButtons(list->x + list->width, list->y, desc.sb_width, list->height);
        r.scroll_bar = std::move(bar);
        r.widget = std::move(list);
        break;
    }
    case gui_label:
    {
        r.font_res = fetch(desc.font);
        // Only the picture names are stored here; a label fetches its pictures when it is shown.
        r.image_names[0] = desc.images[0];
        r.image_names[1] = desc.images[1];
        auto label = std::make_unique<Kest::LabelWidget>(r.id);
        if (r.font_res != nullptr)
            label->SetFont(font_of(r.font_res));
        label->label = desc.text;
        label->SetColorAt(0, color(0));
        label->SetColorAt(1, color(1));
        label->text_align = desc.text_align;
        label->text_wrapped = desc.text_wrap;
        label->text_center_vertically = desc.text_wrap_hcentered;
        label->wrap_justify = desc.text_wrap_justify;
        label->image_tiled = desc.overdraw;
        label->image_additive = desc.additive;
        label->dim_screen = desc.fill;
        label->dim_custom_color = desc.fill_colorize;
        // Each channel is narrowed to 8 bits, so an out-of-range value wraps: 300 becomes 44.
        label->dim_red = static_cast<std::uint8_t>(desc.fill_rgba[0]);
        label->dim_green = static_cast<std::uint8_t>(desc.fill_rgba[1]);
        label->dim_blue = static_cast<std::uint8_t>(desc.fill_rgba[2]);
        label->dim_alpha = static_cast<std::uint8_t>(desc.fill_rgba[3]);
        label->screen_width = m_services->screen_width();
        label->screen_height = m_services->screen_height();
        label->text_unclipped = desc.no_clip_text;
        label->text_shadow = desc.text_shadowed;
        label->text_x = desc.text_sx;
        label->text_y = desc.text_sy;
        label->image_nine_slice = desc.complex_background;
        label->top_image_x = desc.callout_x;
        label->top_image_y = desc.callout_y;
        label->rotate_about_middle = desc.m_center_rotated;
        // Without the flag the label keeps its own colorize settings.
        if (desc.m_colorize_label)
        {
            label->image_colorize = true;
            label->image_red = desc.m_colorize_rgb[0];
            label->image_green = desc.m_colorize_rgb[1];
            label->image_blue = desc.m_colorize_rgb[2];
        }
        label->SetBounds(r.x, r.y, r.w, r.h);
        r.widget = std::move(label);
        break;
    }
    default:
        return;
    }

    // The id is read before the record is moved into the list.
    const int id = r.id;
    r.skips_mouse = desc.m_skip_mouse_grab_on_move;
    r.widget->hit_excluded = r.skips_mouse;
    desc.container->AddChild(r.widget.get());
    kx::list<gui_widget>& widgets = m_groups[static_cast<std::size_t>(r.group)]->widgets;
    widgets.push_back(std::move(r));
    // The index points at the node just appended; remove_widget later drops this entry by id.
    m_widgets_by_id[id] = widgets.tail;
    // Every new widget starts hidden and disabled. Hiding a button gives back all eight pictures
    // fetched above, keeping only their names until it is shown.
    set_widget_visible(id, false);
    set_widget_disabled(id, true);
}

void gui::set_widget_visible(int id, bool show)
{
    gui_widget* record = get_widget_info(id);
    // Unknown ids, and records without a widget, are ignored.
    if (record == nullptr || record->widget == nullptr)
        return;
    record->widget->SetVisible(show);
    switch (record->type)
    {
    case gui_button:
        show_button_images(*record, show);
        break;
    case gui_label:
        show_label_images(*record, show);
        break;
    case gui_list:
        if (record->scroll_bar != nullptr)
        {
            record->scroll_bar->SetVisible(show);
            // Auto-hide is set again on every show and hide.
            record->scroll_bar->SetAutoHide(record->hide_slider);
        }
        break;
    default:
        break;
    }
}

void gui::show_button_images(gui_widget& record, bool show)
{
    auto& button = static_cast<Kest::ButtonWidget&>(*record.widget);
    const auto faces = button_faces(button);
    for (std::size_t k = 0; k < gui_image_count; ++k)
    {
        if (show)
        {
            // Only empty slots are fetched, so showing an already shown button takes no second
            // reference.
            if (record.image_res[k] == nullptr)
                record.image_res[k] = fetch(record.image_names[k]);
            if (record.image_res[k] != nullptr)
                *faces[k] = image_of(record.image_res[k]);
        }
        else
        {
            *faces[k] = nullptr;
            give_back(record.image_res[k]);
        }
    }
    if (show)
        place_button(record, button);
}

void gui::show_label_images(gui_widget& record, bool show)
{
    auto& label = static_cast<Kest::LabelWidget&>(*record.widget);
    if (!show)
    {
        // Each picture pointer is cleared before its reference goes back, so the label holds no
        // released picture.
        label.image = nullptr;
        give_back(record.image_res[0]);
        label.top_image = nullptr;
        give_back(record.image_res[1]);
        return;
    }
    if (record.image_res[0] == nullptr)
        record.image_res[0] = fetch(record.image_names[0]);
    if (record.image_res[0] != nullptr)
    {
        label.image = image_of(record.image_res[0]);
        // With a forced rectangle or a null picture the bounds are not reset here.
        if (take_cel_size(record, label.image))
            label.SetBounds(record.x, record.y, record.w, record.h);
    }
    else
        label.SetBounds(record.x, record.y, record.w, record.h);
    if (record.image_res[1] == nullptr)
        record.image_res[1] = fetch(record.image_names[1]);
    if (record.image_res[1] != nullptr)
        label.top_image = image_of(record.image_res[1]);
}

void gui::set_widget_disabled(int id, bool disable)
{
    gui_widget* record = get_widget_info(id);
    if (record == nullptr || record->widget == nullptr)
        return;
    record->widget->SetDisabled(disable);
    // A list's scroll bar is disabled and enabled along with it.
    if (record->scroll_bar != nullptr)
        record->scroll_bar->SetDisabled(disable);
}

void gui::set_label_text(int id, const char* text)
{
    if (text == nullptr)
        return;
    // The cast quietly skips ids that are unknown or belong to anything other than a label.
    if (auto* label = dynamic_cast<Kest::LabelWidget*>(get_widget(id)))
        label->SetText(text);
}

void gui::remove_widget(gui_widget_node* node, Kest::WidgetContainer* container)
{
    if (node == nullptr)
        return;
    gui_widget& record = node->value;
    // Only lists get a scroll bar in build_widget, which is why the widget can be treated as a
    // list here. The list's pointer to the bar is cleared before the bar is destroyed.
    if (record.scroll_bar != nullptr)
    {
        if (container != nullptr)
            container->RemoveChild(record.scroll_bar.get());
        static_cast<Kest::ListWidget&>(*record.widget).scroll_bar = nullptr;
        record.scroll_bar.reset();
    }
    if (record.type == gui_button && record.widget != nullptr)
    {
        auto& button = static_cast<Kest::ButtonWidget&>(*record.widget);
        // The button's pointers are cleared before the record's owned picture and graphics are
        // destroyed, so it never points at freed objects.
        button.transform_graphics = nullptr;
        button.transform_image = nullptr;
        record.transform_graphics.reset();
        record.transform_image.reset();
    }
    // The id entry goes first, so no lookup reaches the record while it is being taken apart.
    m_widgets_by_id.erase(record.id);
    // With a null container, the widget and scroll bar are destroyed without being detached from
    // any container.
    if (container != nullptr && record.widget != nullptr)
        container->RemoveChild(record.widget.get());
    record.widget.reset();
    give_back(record.font_res);
    for (res_handle& handle : record.image_res)
        give_back(handle);
    // The node is erased last, because the record being cleared lives inside it.
    node->owner->erase(node);
}
