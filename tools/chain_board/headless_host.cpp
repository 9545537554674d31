/*
 * Builds the resource manager over content/resources.xml with the host as its res_host, registers
 * the root/on_demand entries, and loads pictures with a null first argument and a false flag.
 */
#include "tools/chain_board/headless_host.hpp"

#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"

namespace chain_board
{

headless_host::headless_host() : app_field_host(nullptr)
{
    m_resources = std::make_unique<res_manager>(static_cast<res_host*>(this), "content/resources.xml");
    m_resources->register_on_demand("root/on_demand");
}

headless_host::~headless_host()
{
    // The manager holds this host as its res_host, so it goes first.
    m_resources.reset();
}

std::unique_ptr<Kest::DDImage> headless_host::load_display_image(const std::string& name, bool look_for_companion)
{
    return Kest::LoadDDImageFile(nullptr, name, false, look_for_companion);
}

std::unique_ptr<ImageLib::Image> headless_host::load_picture(const std::string& name)
{
    return ImageLib::LoadImage(name, false);
}

} // namespace chain_board
