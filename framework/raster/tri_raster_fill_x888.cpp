// Fill routines 0x20 to 0x3f: x888 destinations, untextured then textured.
#include "framework/raster/tri_raster_fill_local.hpp"

namespace TriRasterDetail
{

const std::array<TriRasterFillFn, 32>& MembersX888()
{
    static constexpr std::array<TriRasterFillFn, 32> members = MemberRange<0x20>(std::make_index_sequence<32>{});
    return members;
}

} // namespace TriRasterDetail
