#pragma once
// Where the layers above the shell plug their classes into the game screen: the play field built for each
// level class type (root/m_class_type of the level file), the level editor of developer mode and the
// jump-out messages. The program's entry registers them before the application starts; the shell itself
// knows only the interfaces.
//
// With nothing registered for a class type the default creator builds the field; with no default either,
// the shell's stand-in field does (a plain screen naming its level). With no editor creator there is no
// editor; with no jump-out creator the game screen keeps the shell's empty jump-out manager.
//
// Main thread only; registration happens before the first level loads.

#include "game/shell/jumpout_messages.hpp"
#include "game/shell/level_editor.hpp"
#include "game/shell/level_field.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

class config_handle;

namespace Kest
{
class app;
}

class field_factory
{
public:
    // (application, level configuration, common configuration, skip establishing). The configurations are
    // open and valid for the call only; a creator may return null when it runs out of memory.
    using field_creator = std::function<std::unique_ptr<level_field>(Kest::app*, config_handle&, config_handle&, bool)>;
    using editor_creator = std::function<std::unique_ptr<level_editor>(Kest::app*)>;
    // (application, configuration file name of the messages).
    using jumpout_creator = std::function<std::unique_ptr<jumpout_messages>(Kest::app*, const std::string&)>;

    // Replaces the creator of that class type.
    void register_class(int class_type, field_creator creator);
    // The creator of every class type without its own.
    void register_default(field_creator creator);
    void set_editor_creator(editor_creator creator) { m_editor = std::move(creator); }
    void set_jumpout_creator(jumpout_creator creator) { m_jumpout = std::move(creator); }
    // Forgets every creator (tests).
    void clear();

    [[nodiscard]] bool has_class(int class_type) const { return m_classes.count(class_type) != 0; }
    [[nodiscard]] std::unique_ptr<level_field> create_field(int class_type, Kest::app* application,
                                                            config_handle& level, config_handle& common,
                                                            bool skip_establishing) const;
    // Null without an editor creator.
    [[nodiscard]] std::unique_ptr<level_editor> create_editor(Kest::app* application) const;
    // The shell's empty manager without a jump-out creator (or when the creator gives null).
    [[nodiscard]] std::unique_ptr<jumpout_messages> create_jumpout(Kest::app* application,
                                                                   const std::string& config) const;

private:
    std::map<int, field_creator> m_classes;
    field_creator m_default;
    editor_creator m_editor;
    jumpout_creator m_jumpout;
};

// The program's factory, filled by its entry.
[[nodiscard]] field_factory& GetFieldFactory();
