// Fill routines 0x60 to 0x7f: RGB555 destinations, untextured then textured. Bit 15 carries no colour:
// every write leaves it 0, and a pixel that is skipped keeps it.
#include "framework/raster/tri_raster_fill_local.hpp"

namespace TriRasterDetail
{

const std::array<TriRasterFillFn, 32>& MembersRgb555()
{
    static constexpr std::array<TriRasterFillFn, 32> members = MemberRange<0x60>(std::make_index_sequence<32>{});
    return members;
}

} // namespace TriRasterDetail
