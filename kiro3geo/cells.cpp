// Cell records of the space-curve build.
#include "subdiv/cells_impl.h"
#include "kiro3geo/kiro3_cells.h"

CELLS_INSTANTIATE(kiro3geo::kiro3_cells)
