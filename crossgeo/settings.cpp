/*
 * Gives the shared settings their starting values.
 */
#include "crossgeo/settings.h"

namespace crossgeo {

double tolerance = 1e-7;
// At 20, the 21st midpoint ends a search.
int max_itt = 20;
double intersect_sign = 1.0;
int global_mode = OP_NONE;
int global_orient = UNORIENTED;
int global_cols = 0;

}  // namespace crossgeo
