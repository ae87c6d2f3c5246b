// Cell records of the surface build.
#include "subdiv/cells_impl.h"
#include "korageo/kora_cells.h"

CELLS_INSTANTIATE(korageo::kora_cells)
