#pragma once
// Names for DirectX 7 result codes, for error texts and log lines.

#include <cstdint>
#include <string>

// The DirectDraw 7 / Direct3D 7 header name of a result code ("DDERR_SURFACELOST"); any other code as
// lower-case hexadecimal without prefix ("80004005"). Stateless; any thread.
[[nodiscard]] std::string GetDirectXErrorName(std::int32_t result);
