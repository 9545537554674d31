// The map pages not built yet: each kind's maker gives no page, so opening its level shows the "no page"
// message. A page's owner deletes its own lines here when the page's file arrives.

#include "game/editor/editor_map.hpp"

// jam page
std::unique_ptr<map_page_kind> make_jam_map_page()
{
    return nullptr;
}
