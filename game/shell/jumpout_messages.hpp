#pragma once
// The jump-out messages (short texts that pop up over the field) as the game screen and the fields drive
// them. This class is the empty manager: it shows nothing and counts no message. The real one
// (jumpout_msg_manager) lives above the shell, derives from it and is made through the field factory's
// jump-out creator. The game screen always owns one, so the fields may use it without testing. Main thread
// only.

#include <string>

namespace Kest
{
class app;
class Graphics;
} // namespace Kest

class jumpout_messages
{
public:
    // config: the file name of the messages' configuration, read by load.
    jumpout_messages(Kest::app* application, std::string config) : m_app(application), m_config(std::move(config)) {}
    virtual ~jumpout_messages() = default;
    jumpout_messages(const jumpout_messages&) = delete;
    jumpout_messages& operator=(const jumpout_messages&) = delete;

    // Reads the configuration; called once the resources are loaded.
    virtual void load() {}
    virtual void update(float /*dt*/) {}
    virtual void draw(Kest::Graphics* /*g*/) {}
    // Shows message index at once (replace: drop the shown ones first); callers ignore the result.
    virtual bool show(int /*index*/, bool /*replace*/) { return false; }
    // Empties the shown messages and forgets the loaded ones (load reads them again).
    virtual void clear() {}
    // Empties only the shown messages.
    virtual void clear_shown() {}
    // A batch: indexes collected by queue, shown together by show_queued (which empties the queue).
    virtual void queue(int /*index*/) {}
    virtual void clear_queue() {}
    virtual void show_queued() {}
    [[nodiscard]] virtual int get_shown_count() const { return 0; }

    [[nodiscard]] const std::string& get_config_name() const { return m_config; }

protected:
    [[nodiscard]] Kest::app* get_app() const { return m_app; }

private:
    Kest::app* m_app; // not owned
    std::string m_config;
};
