// Cell topology of the surface build.
#include "topology_impl.h"

KORA_TOPOLOGY_INSTANTIATE(kora_cells)
