#pragma once
// The short names of tunable values (see tuning.hpp). Include this header after every other header of a
// file: the reload finds tunables in the source text by these names, and a macro named M would also
// rewrite any later use of M as a name (template parameters in library headers).

#include "framework/devtools/tuning.hpp"

// The names the reload looks for in the source text.
#define M(value) KEST_TUNABLE(value)
#define M1(value) KEST_TUNABLE(value)
#define M2(value) KEST_TUNABLE(value)
#define M3(value) KEST_TUNABLE(value)
#define M4(value) KEST_TUNABLE(value)
#define M5(value) KEST_TUNABLE(value)
#define M6(value) KEST_TUNABLE(value)
#define M7(value) KEST_TUNABLE(value)
#define M8(value) KEST_TUNABLE(value)
#define M9(value) KEST_TUNABLE(value)
