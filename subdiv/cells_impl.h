// Definitions of the cell templates. Included only by the translation units
// that instantiate them for a policy (CELLS_INSTANTIATE at the end).
//
// One header per concern. The shared helpers come first: the sections call
// them by qualified name (cells_detail::...), which must be declared where a
// template is defined, and each section includes them. The sections reach
// one another only through the declarations in cells.h, so their order among
// themselves is free. CELLS_INSTANTIATE needs every definition, hence it is
// expanded only after all of them.
#pragma once
#include "subdiv/cells_shared_impl.h"
#include "subdiv/cells_alloc_impl.h"
#include "subdiv/cells_make_impl.h"
#include "subdiv/cells_pos_impl.h"
#include "subdiv/cells_lists_impl.h"
#include "subdiv/cells_print_impl.h"
#include "subdiv/cells_instantiate.h"
