#pragma once
// Jump-out messages: short decorated texts that pop up in the middle of the screen, grow and fade in, stay,
// then shrink or fade out. Their pictures are rendered once at load from the message file (root/... keys, one
// msg_<i> element a message, each of text parts with an outline glow and a colour or a tiled mask), with the
// font the file names. The game screen owns one manager, loads it when attached, updates and draws it every
// frame above the field and clears it when detached; the chain field queues messages by chain length and
// shows the queue as one batch.
//
// A shown message walks through four states on the game clock (units of 10 ms): 0 waiting for its turn in a
// batch, 1 appearing, 2 shown, 3 going; then it is removed. Positions are screen pixels of the message's
// centre. While the dialog window (gui group 25) fades in, the messages fade out but keep running. Main
// thread only.

#include "engine/avector.hpp"
#include "engine/timer.hpp"
#include "game/shell/jumpout_messages.hpp"

#include <list>
#include <memory>
#include <vector>

class field_host;
class config_handle;

namespace Kest
{
class Font;
class Image;
} // namespace Kest

struct JumpoutMsgInfo
{
    std::unique_ptr<Kest::Image> image; // the rendered message; null when nothing could be made
    int appear_sound_id = 0;
    int time_show = 0; // units
};

class jumpout_msg_manager : public jumpout_messages
{
public:
    static constexpr int dialog_group = 25;

    // One message on screen.
    struct shown_message
    {
        int index = 0;
        int x = 0; // centre, pixels
        int y = 0;
        float scale = 0.0f;
        int alpha = 0; // 0..255 before the dialog window's fade
        EngineQ::TimerInterval timer;
        int state = 0; // 0 waiting, 1 appearing, 2 shown, 3 going
    };

    // host: where the clock, screen, resources, texts, gui fade and sounds come from (null: the application's;
    // not owned).
    jumpout_msg_manager(Kest::app* application, std::string config, field_host* host = nullptr);
    ~jumpout_msg_manager() override;

    // Reads the file and renders every message; a file that does not load leaves no messages.
    void load() override;
    // Nothing for an index outside the messages. replace: the shown ones go, this one takes the centre at once.
    bool show(int index, bool replace) override;
    void queue(int index) override;
    void clear_queue() override { m_queue.clear(); }
    // The shown messages go; the queued ones appear centred one line apart, one time_delay after another.
    void show_queued() override;
    void update(float dt) override;
    void draw(Kest::Graphics* g) override;
    void clear() override;
    void clear_shown() override { m_shown.clear(); }
    [[nodiscard]] int get_shown_count() const override { return static_cast<int>(m_shown.size()); }

    [[nodiscard]] int get_message_count() const { return static_cast<int>(m_messages.size()); }
    [[nodiscard]] const JumpoutMsgInfo& get_message(int index) const { return m_messages[index]; }
    [[nodiscard]] const std::list<shown_message>& get_shown() const { return m_shown; }
    [[nodiscard]] const std::vector<int>& get_queue() const { return m_queue; }
    [[nodiscard]] int get_line_step() const { return m_line_step; }
    [[nodiscard]] int get_time_delay() const { return m_time_delay; }

private:
    void render_message(config_handle& config, int index, Kest::Font* font);
    void append_message(JumpoutMsgInfo info);
    // The free place for the n-th shown message: the centre line, then alternately below and above it.
    [[nodiscard]] int slot(int n) const;
    void start(shown_message& entry, float interval);
    void send_out_all();

    std::unique_ptr<field_host> m_own_host;
    field_host* m_host = nullptr;
    EngineQ::AVector<JumpoutMsgInfo> m_messages;
    std::list<shown_message> m_shown; // in the order they were started
    std::vector<int> m_queue;
    int m_time_delay = 0;
    int m_time_income = 0;
    int m_time_show = 0;
    int m_time_outcome = 0;
    float m_scale_start = 0.0f;
    float m_scale_start_show = 0.0f;
    float m_scale_start_outcome = 0.0f;
    float m_scale_end = 0.0f;
    float m_alpha_start = 0.0f;
    float m_alpha_start_show = 0.0f;
    float m_alpha_start_outcome = 0.0f;
    float m_alpha_end = 0.0f;
    int m_line_step = 0; // the main font's height
};
