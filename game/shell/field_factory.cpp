#include "game/shell/field_factory.hpp"

#include "game/shell/stand_in_field.hpp"

void field_factory::register_class(int class_type, field_creator creator)
{
    m_classes[class_type] = std::move(creator);
}

void field_factory::register_default(field_creator creator)
{
    m_default = std::move(creator);
}

void field_factory::clear()
{
    m_classes.clear();
    m_default = nullptr;
    m_editor = nullptr;
    m_jumpout = nullptr;
}

std::unique_ptr<level_field> field_factory::create_field(int class_type, Kest::app* application, config_handle& level,
                                                         config_handle& common, bool skip_establishing) const
{
    // An entry holding an empty function counts as missing and falls through to the default,
    // though has_class still reports it.
    if (const auto found = m_classes.find(class_type); found != m_classes.end() && found->second)
        return found->second(application, level, common, skip_establishing);
    if (m_default)
        return m_default(application, level, common, skip_establishing);
    return std::make_unique<stand_in_field>(application, level, common, skip_establishing);
}

std::unique_ptr<level_editor> field_factory::create_editor(Kest::app* application) const
{
    return m_editor ? m_editor(application) : nullptr;
}

std::unique_ptr<jumpout_messages> field_factory::create_jumpout(Kest::app* application, const std::string& config) const
{
    std::unique_ptr<jumpout_messages> made = m_jumpout ? m_jumpout(application, config) : nullptr;
    if (made == nullptr)
        made = std::make_unique<jumpout_messages>(application, config);
    return made;
}

field_factory& GetFieldFactory()
{
    // A function-local static, built on the first call and kept until exit.
    static field_factory factory;
    return factory;
}
