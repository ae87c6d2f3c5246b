// Coefficient arrays on the heap for tests (a poly3 is 125 kB).
#pragma once
#include "poly/eqnpoly.h"

struct poly3_holder {
  poly3 c;
};
struct poly2_holder {
  poly2 c;
};
