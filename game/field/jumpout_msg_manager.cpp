/*
 * Renders each message of the file into its own picture once at load, then animates shown copies
 * of those pictures on screen. load reads the timings, scales, alphas and font. render_message
 * draws each msg_<i> text part with the font on a scratch image, runs the TextFX passes on it and
 * lays it over the message picture, and append_message keeps message i at index i. show and
 * show_queued add entries to m_shown with a start delay, update moves each entry through states 0
 * to 3 on the host's clock while blending scale and alpha, and draw tints and scales each picture.
 * load must run before show and queue, which refuse indexes beyond the loaded messages.
 */
#include "game/field/jumpout_msg_manager.hpp"

#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/font.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/field/field_host.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/res_manager.hpp"
#include "game/shell/text_fx.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{

// Transparent white: the letters' edges blend towards white, not black, when the picture is filtered.
constexpr std::uint32_t clear_white = 0x00FFFFFF;
// Larger message pictures are refused: the file is data, and a typo there must not allocate gigabytes.
constexpr int max_picture_side = 4096;
// The most messages, text parts of one message and outline passes a file may ask for: a damaged value would
// otherwise stall the game for hours while the pictures are made. The shipped file has 19 messages of one or
// two parts with outlines of 3 or 4 passes.
constexpr int max_messages = 256;
constexpr int max_parts = 16;
constexpr int max_outline_passes = 64;
// The soft dark halo laid under every outline.
constexpr int halo_passes = 6;
constexpr int halo_alpha = 128;
constexpr int dark_alpha = 76;

// Maps an opacity of 0..1 to 0..255 by truncating, so 0.5 gives 127; out-of-range file values are
// clamped, so 1.2 gives 255 and -0.3 gives 0.
int alpha_of(float opacity)
{
    return std::clamp(static_cast<int>(opacity * 255.0f), 0, 255);
}

// Porter-Duff "over" of one premultiplied-free ARGB pixel onto another.
std::uint32_t over(std::uint32_t source, std::uint32_t target)
{
    const std::uint32_t sa = source >> 24;
    if (sa == 0)
        return target;
    const std::uint32_t ta = target >> 24;
    // A fully opaque source or a fully clear target needs no blending: the source replaces the
    // pixel as it is.
    if (sa == 255 || ta == 0)
        return source;
    // rest is the target alpha left visible under the source. For example, a source alpha of 128
    // over an opaque target gives rest 255 x 127 / 255 = 127 and out_a 255, so a source red of 255
    // over a target red of 0 comes out as (255 x 128 + 0) / 255 = 128.
    const std::uint32_t rest = ta * (255 - sa) / 255;
    const std::uint32_t out_a = sa + rest;
    std::uint32_t result = out_a << 24;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const std::uint32_t s = (source >> shift) & 0xFF;
        const std::uint32_t t = (target >> shift) & 0xFF;
        // out_a is at least sa, which is above 0 here, so the division is defined; each colour is
        // the alpha-weighted mean of the two pixels.
        result |= ((s * sa + t * rest) / out_a) << shift;
    }
    return result;
}

// Without a font every text measures 0 wide, so the picture sizes reduce to the margins.
int font_width(Kest::Font* font, const std::string& text)
{
    return font != nullptr ? font->StringWidth(text) : 0;
}

// A margin or shift in pixels: beyond a picture's largest side it means the same as the largest side, and
// the sums made of it stay far inside the int range.
int within_pictures(int value)
{
    // For example, 100000 becomes 4096.
    return std::clamp(value, -max_picture_side, max_picture_side);
}

} // namespace

jumpout_msg_manager::jumpout_msg_manager(Kest::app* application, std::string config, field_host* host)
    : jumpout_messages(application, std::move(config))
{
    // Without a host the manager makes one for the application and owns it, and m_own_host keeps
    // it alive as long as the manager. m_host, which every other method uses, points either at the
    // given host or at this one.
    if (host == nullptr)
    {
        m_own_host = std::make_unique<app_field_host>(application);
        host = m_own_host.get();
    }
    m_host = host;
}

jumpout_msg_manager::~jumpout_msg_manager()
{
    clear();
}

void jumpout_msg_manager::load()
{
    // A second load replaces the messages instead of adding copies.
    clear();
    config_handle config;
    config.open(get_config_name().c_str());
    // An unreadable file returns after the clear with no messages, so show and queue refuse every
    // index; the timings of an earlier load are kept.
    if (!config.is_valid())
        return;
    m_time_delay = config.get_int("root/time_delay");
    m_time_income = config.get_int("root/time_income");
    m_time_show = config.get_int("root/time_show");
    m_time_outcome = config.get_int("root/time_outcome");
    m_scale_start = config.get_float("root/scale_start");
    m_scale_start_show = config.get_float("root/scale_start_show");
    m_scale_start_outcome = config.get_float("root/scale_start_outcome");
    m_scale_end = config.get_float("root/scale_end");
    m_alpha_start = config.get_float("root/alpha_start");
    m_alpha_start_show = config.get_float("root/alpha_start_show");
    m_alpha_start_outcome = config.get_float("root/alpha_start_outcome");
    m_alpha_end = config.get_float("root/alpha_end");

    // The font resource is held until every message has been rendered with it and is released at
    // the end. Without resources or a font, the texts get zero width and m_line_step is 0, which
    // puts every slot on the centre line.
    res_manager* resources = m_host->resources();
    res_handle font_entry = resources != nullptr ? resources->get(config.get_string("root/main_font")) : nullptr;
    Kest::Font* font = font_entry != nullptr ? font_entry->value.font.get() : nullptr;
    m_line_step = font != nullptr ? font->GetHeight() : 0;
    // At most max_messages are rendered, one picture for each msg_<i> in index order.
    const int count = config.get_count("root/qty", max_messages);
    for (int i = 0; i < count; ++i)
        render_message(config, i, font);
    if (font_entry != nullptr)
        resources->release(font_entry);
}

void jumpout_msg_manager::render_message(config_handle& config, int index, Kest::Font* font)
{
    const std::string key = "root/msg_" + std::to_string(index) + "/";
    const auto int_key = [&config, &key](const std::string& name) { return config.get_int((key + name).c_str()); };
    JumpoutMsgInfo info;
    info.appear_sound_id = int_key("appear_sound_id");
    info.time_show = int_key("time_show");
    // A time_show below 1 in the message falls back to the file's root time_show.
    if (info.time_show < 1)
        info.time_show = m_time_show;

    // All the part texts are looked up first so the whole line can be measured before any drawing;
    // a part with no text id gets an empty string and still keeps its place in texts.
    const int parts = config.get_count((key + "sub_qty").c_str(), max_parts);
    std::vector<std::string> texts;
    std::string whole;
    for (int j = 0; j < parts; ++j)
    {
        const char* id = config.get_string((key + "sub_" + std::to_string(j) + "/text").c_str());
        texts.push_back(id != nullptr ? m_host->text(id) : "");
        whole += texts.back();
    }
    const int bw = within_pictures(config.get_int("root/border_width"));
    const int bh = within_pictures(config.get_int("root/border_height"));
    // The picture is one font height plus the vertical margins tall, and the whole line plus the
    // horizontal margins wide. For example, font height 20, descent 4, bw 4, bh 3 and parts 30 and
    // 20 pixels wide give a 58 x 26 picture with its baseline at 26 - 3 - 4 = 19.
    const int height = (font != nullptr ? font->GetHeight() : 0) + 2 * bh;
    const int width = font_width(font, whole) + 2 * bw;
    // A message that cannot get a picture is still appended, with a null image, so that index i
    // keeps matching msg_<i>; draw skips it.
    if (width <= 0 || height <= 0 || width > max_picture_side || height > max_picture_side)
    {
        append_message(std::move(info));
        return;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), clear_white);
    const int baseline = height - bh - (font != nullptr ? font->GetDescent() : 0);
    int x_off = 0;
    for (int j = 0; j < parts; ++j)
    {
        const std::string part_key = key + "sub_" + std::to_string(j) + "/";
        const auto part_int = [&config, &part_key](const char* name)
        { return config.get_int((part_key + name).c_str()); };
        const auto part_shift = [&part_int](const char* name) { return within_pictures(part_int(name)); };
        const int part_width = font_width(font, texts[static_cast<std::size_t>(j)]) + 2 * bw;
        // A part that would reach past the largest picture side is dropped, and x_off does not
        // advance for it.
        if (part_width <= 0 || x_off + part_width > max_picture_side)
            continue;
        Kest::MemoryImage part;
        // Each part is drawn on its own clear scratch image, as wide as its text plus both
        // margins, so the effects can spread into the margins.
        const std::vector<std::uint32_t> blank(static_cast<std::size_t>(part_width) * static_cast<std::size_t>(height),
                                               clear_white);
        part.SetBits(blank.data(), part_width, height, true);
        if (font != nullptr)
        {
            Kest::Graphics g(&part);
            g.SetFont(font);
            // The letters are drawn in opaque white; the colours come from the effect passes that
            // follow.
            g.SetColor(Kest::Color(255, 255, 255, 255));
            g.DrawString(texts[static_cast<std::size_t>(j)], bw, baseline);
        }

        TextFX fx(part.GetBits(), part_width, height);
        const int r = part_int("outline_r");
        const int gr = part_int("outline_g");
        const int b = part_int("outline_b");
        fx.Fill(r, gr, b, 0);
        fx.Glow(halo_passes, 0, 0, 0, halo_alpha, 0, 0);
        fx.SetDarkAlpha(dark_alpha);
        // The number of outline passes is bounded by max_outline_passes, and its shift is limited
        // by within_pictures.
        const int passes = config.get_count((part_key + "outline_size").c_str(), max_outline_passes);
        fx.Glow(passes, r, gr, b, part_int("outline_a"), part_shift("outline_dx"), part_shift("outline_dy"));
        const char* mask_name = config.get_string((part_key + "mask_tex").c_str());
        res_manager* resources = m_host->resources();
        // An empty or missing mask name, or no resource manager, takes the tint path instead.
        res_handle mask =
            resources != nullptr && mask_name != nullptr && mask_name[0] != '\0' ? resources->get(mask_name) : nullptr;
        if (mask != nullptr)
        {
            Kest::DDImage* tile = mask->value.image.get();
            const std::uint32_t* tile_bits = tile != nullptr ? tile->GetBits() : nullptr;
            if (tile_bits != nullptr)
                fx.BlendTiled(tile_bits, tile->GetWidth(), tile->GetHeight(), part_int("final_r"), part_int("final_g"),
                              part_int("final_b"), 255);
            // The mask is released as soon as it has been blended, balancing the get above.
            resources->release(mask);
        }
        else
            fx.Tint(part_int("final_r"), part_int("final_g"), part_int("final_b"), 255, part_shift("final_dx"),
                    part_shift("final_dy"));

        // The part lands at x_off; the next part's text follows this one's directly, margins overlapping.
        const std::vector<std::uint32_t>& result = fx.GetResult();
        // Rows run over the part's height, which equals the picture's height. The x bound keeps
        // writes inside the picture when the whole line measured narrower than its parts placed
        // side by side.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < part_width && x_off + x < width; ++x)
            {
                std::uint32_t& target = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                               static_cast<std::size_t>(x_off + x)];
                target = over(result[static_cast<std::size_t>(y) * static_cast<std::size_t>(part_width) +
                                     static_cast<std::size_t>(x)],
                              target);
            }
        // Advances by the text width alone. With bw 4, a first part 38 wide lands at 0 and the
        // next at 30, so the second part's left margin lies over the first part's right margin,
        // and the last part ends exactly at the width of 58.
        x_off += part_width - 2 * bw;
    }
    auto image = std::make_unique<Kest::DDImage>();
    image->SetBits(pixels.data(), width, height, true);
    info.image = std::move(image);
    append_message(std::move(info));
}

void jumpout_msg_manager::append_message(JumpoutMsgInfo info)
{
    // The engine's vector copies on push_back; a message owns its picture, so it is moved into a new element.
    const std::int64_t index = m_messages.size();
    m_messages.resize(static_cast<std::size_t>(index + 1));
    m_messages[index] = std::move(info);
}

int jumpout_msg_manager::slot(int n) const
{
    // With a screen 600 high and an m_line_step of 20, slots 0 to 4 are 300, 320, 280, 340 and
    // 260: odd n go below the centre and even n above it.
    const int middle = m_host->screen_height() / 2;
    if (n <= 0)
        return middle;
    if (n % 2 == 1)
        return middle + ((n + 1) / 2) * m_line_step;
    return middle - (n / 2) * m_line_step;
}

void jumpout_msg_manager::start(shown_message& entry, float interval)
{
    // The timer gets the host's current time before Init, and update sets it again every frame, so
    // its progress and its elapse are measured on the host's clock in the file's units.
    entry.timer.SetNow(m_host->now());
    entry.timer.Init(nullptr, interval);
}

void jumpout_msg_manager::send_out_all()
{
    for (shown_message& entry : m_shown)
    {
        // Every shown entry, waiting or not, jumps to state 3 and starts its going time from now,
        // blending from the outcome start values.
        entry.state = 3;
        start(entry, static_cast<float>(m_time_outcome));
    }
}

bool jumpout_msg_manager::show(int index, bool replace)
{
    if (index < 0 || index >= get_message_count())
        return false;
    const int width = m_host->screen_width();
    const int height = m_host->screen_height();
    const int x = width / 2;
    const int n = get_shown_count();
    // A y counts as taken when a shown entry lies less than 10 pixels from it.
    const auto taken = [this](int y)
    {
        return std::any_of(m_shown.begin(), m_shown.end(),
                           [y](const shown_message& entry) { return std::abs(y - entry.y) < 10; });
    };
    int y = slot(n);
    // Slot n is tried first. If it is taken, the first free slot among 0..n-1 is used; if there is
    // none, slot n-1 is used and overlaps an entry.
    if (taken(y))
    {
        y = slot(n - 1);
        for (int i = 0; i < n; ++i)
            if (!taken(slot(i)))
            {
                y = slot(i);
                break;
            }
    }
    if (replace)
    {
        send_out_all();
        // With replace, the earlier entries leave and the new one takes the screen centre,
        // whatever slot was found.
        y = height / 2;
    }
    // A slot off the screen, as can happen with many messages and a tall font, refuses the
    // message.
    if (x < 0 || x > width || y < 0 || y > height)
        return false;
    // The entry starts in state 0 with scale and alpha 0, so it is invisible until its delay runs
    // out. Without replace it waits n time_delays, for example 2 x 50 = 100 units when two
    // messages are already shown.
    shown_message entry;
    entry.index = index;
    entry.x = x;
    entry.y = y;
    // In float: the file's delay may be as large as an int holds.
    start(entry, replace ? 0.0f : static_cast<float>(n) * static_cast<float>(m_time_delay));
    m_shown.push_back(entry);
    return true;
}

void jumpout_msg_manager::queue(int index)
{
    // Out-of-range indexes are dropped without notice; duplicates are kept and are shown twice.
    if (index >= 0 && index < get_message_count())
        m_queue.push_back(index);
}

void jumpout_msg_manager::show_queued()
{
    send_out_all();
    const int count = static_cast<int>(m_queue.size());
    const int x = m_host->screen_width() / 2;
    // The batch is centred vertically: 3 entries with a step of 20 on a screen 600 high start at
    // 300 - 20 = 280, then go on to 300 and 320.
    const int first = m_host->screen_height() / 2 - (count - 1) * m_line_step / 2;
    for (int k = 0; k < count; ++k)
    {
        shown_message entry;
        entry.index = m_queue[static_cast<std::size_t>(k)];
        entry.x = x;
        entry.y = first + k * m_line_step;
        start(entry, static_cast<float>(k) * static_cast<float>(m_time_delay));
        m_shown.push_back(entry);
    }
    // The queue empties, so a second call shows nothing new but still sends out the entries
    // already shown.
    m_queue.clear();
}

void jumpout_msg_manager::update(float /*dt*/)
{
    const float now = m_host->now();
    for (auto it = m_shown.begin(); it != m_shown.end();)
    {
        shown_message& entry = *it;
        entry.timer.SetNow(now);
        const auto blend = [&entry](float scale_from, float scale_to, float alpha_from, float alpha_to)
        {
            // p is the timer's progress through its interval. For example, scale 0.5 to 1.0 at p
            // 0.4 gives 0.7, and alpha 0 to 1 at p 0.5 gives 127.
            const float p = entry.timer.GetProgress();
            entry.scale = scale_from + p * (scale_to - scale_from);
            entry.alpha = alpha_of(alpha_from + p * (alpha_to - alpha_from));
        };
        bool done = false;
        switch (entry.state)
        {
        case 0:
            // State 0 only waits; the appear sound plays when the message starts appearing, not
            // when it was shown.
            if (entry.timer.IsElapsed())
            {
                entry.state = 1;
                start(entry, static_cast<float>(m_time_income));
                // entry.index was checked against the messages when the entry was shown, and clear
                // drops the shown entries together with the messages.
                m_host->play_sound(m_messages[entry.index].appear_sound_id, false);
            }
            break;
        case 1:
            blend(m_scale_start, m_scale_start_show, m_alpha_start, m_alpha_start_show);
            if (entry.timer.IsElapsed())
            {
                entry.state = 2;
                start(entry, static_cast<float>(m_messages[entry.index].time_show));
            }
            break;
        case 2:
            blend(m_scale_start_show, m_scale_start_outcome, m_alpha_start_show, m_alpha_start_outcome);
            if (entry.timer.IsElapsed())
            {
                entry.state = 3;
                start(entry, static_cast<float>(m_time_outcome));
            }
            break;
        // State 3, and any other value, blends towards the end values; the entry is removed once
        // its going time has run out.
        default:
            blend(m_scale_start_outcome, m_scale_end, m_alpha_start_outcome, m_alpha_end);
            done = entry.timer.IsElapsed();
            break;
        }
        // erase returns the next iterator, so a removal does not skip an entry.
        it = done ? m_shown.erase(it) : std::next(it);
    }
}

void jumpout_msg_manager::draw(Kest::Graphics* g)
{
    if (g == nullptr)
        return;
    // The dialog window hides the messages while it shows; they go on running underneath.
    const float hidden = m_host->group_fade(dialog_group);
    // Image tinting is turned on so the colour's alpha fades each picture, and it is turned off
    // again after the loop.
    g->SetTintImages(true);
    for (const shown_message& entry : m_shown)
    {
        Kest::Image* image = m_messages[entry.index].image.get();
        if (image == nullptr)
            continue;
        // The dialog fade scales the entry's alpha down: an alpha of 200 with a fade of 0.25 draws
        // at 150.
        const int alpha = std::clamp(static_cast<int>(static_cast<float>(entry.alpha) * (1.0f - hidden)), 0, 255);
        g->SetColor(Kest::Color(255, 255, 255, alpha));
        Transform2D transform;
        transform.Scale(entry.scale, entry.scale);
        transform.Translate(static_cast<float>(entry.x), static_cast<float>(entry.y));
        g->DrawImageTransformFloat(image, transform, 0.0f, 0.0f);
    }
    g->SetTintImages(false);
}

void jumpout_msg_manager::clear()
{
    // Shown entries hold indexes into m_messages that update and draw read without a check, so the
    // entries go together with the messages.
    m_shown.clear();
    m_messages.clear();
}
