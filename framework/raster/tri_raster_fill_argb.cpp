// Fill routines 0x00 to 0x1f: 32-bit ARGB destinations, untextured then textured.
#include "framework/raster/tri_raster_fill_local.hpp"

namespace TriRasterDetail
{

const std::array<TriRasterFillFn, 32>& MembersArgb()
{
    static constexpr std::array<TriRasterFillFn, 32> members = MemberRange<0x00>(std::make_index_sequence<32>{});
    return members;
}

} // namespace TriRasterDetail
