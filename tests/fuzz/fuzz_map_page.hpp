#pragma once
// The level editor's map page on one input of a level target: the page the developer opens on the input's
// level (by its class type), built from the same level file, common file, cell maps and layout files the
// field was built from, with its pictures taken from the input's resource manager. The page is edited by
// the pointer and the keys, refilled and drawn, and closed; it is never saved.

#include "tests/fuzz/fuzz_field_play.hpp"

#include <cstdint>

namespace Fuzz
{

// The level and the common file are written where the editor reads them (content/level/level_000.xml and
// content/level/common.xml, replacing any part of that name); a page that changed either file fails the run.
void PlayMapPage(FieldInput& input, std::int32_t seed);

} // namespace Fuzz
