// Cell topology of the space-curve build.
#include "subdiv/topology_impl.h"
#include "kiro3geo/kiro3_cells.h"

TOPOLOGY_INSTANTIATE(kiro3geo::kiro3_cells)
