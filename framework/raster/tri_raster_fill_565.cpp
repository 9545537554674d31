// Fill routines 0x40 to 0x5f: RGB565 destinations, untextured then textured.
#include "framework/raster/tri_raster_fill_local.hpp"

namespace TriRasterDetail
{

const std::array<TriRasterFillFn, 32>& MembersRgb565()
{
    static constexpr std::array<TriRasterFillFn, 32> members = MemberRange<0x40>(std::make_index_sequence<32>{});
    return members;
}

} // namespace TriRasterDetail
