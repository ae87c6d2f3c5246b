// The known singular points of the known-singularity mode: points the
// request names, matched instead of converged.
#pragma once
#include <vector>

#include "korageo/kora_cells.h"

namespace korageo {

struct known_sing_point {
  double x, y, z;  // region coordinates
};

// BOX sols over LINK_SING_LEVEL, one per point (made at its first use).
std::vector<sol_rec*>& known_sings();
extern int num_known_sings;

void calc_known_sings(const known_sing_point* points, int count);
// 1 when a known point lies in the sol's cell (its roots are copied into the sol).
int find_known_sing(sol_rec* s);

}  // namespace korageo
