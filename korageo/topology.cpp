// Cell topology of the surface build.
#include "subdiv/topology_impl.h"
#include "korageo/kora_cells.h"

TOPOLOGY_INSTANTIATE(korageo::kora_cells)
