#include "game/chain/game_field_chain.hpp"
#include "game/shell/config_handle.hpp"

game_field_chain::game_field_chain(Kest::app* application, config_handle* level, config_handle* common,
                                   bool skip_establishing, field_host* host)
    : game_field(application, level, common, skip_establishing, host)
{
    m_class_type = chain_class_type;
}
