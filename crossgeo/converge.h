// The root finder of the clipper.
#pragma once

#include "crossgeo/settings.h"
#include "exchange/GWcommon.h"

namespace crossgeo {

// The zero of f between a (value fa) and b (value fb), which lie on
// opposite sides: false position combined with bisection. Writes the point
// into out and its share t of a (out = t a + (1 - t) b).
void converge(const HPt3* a, double fa, const HPt3* b, double fb, HPt3* out, double* t, point_fun f);

}  // namespace crossgeo
