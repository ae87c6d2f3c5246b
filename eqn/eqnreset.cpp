// Putting the library's process-wide state back as at program start.
#include "eqn/eqnreset.h"

#include "eqn/eqnbase.h"
#include "eqn/eqndiff.h"
#include "eqn/eqnexpd.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"
#include "eqn/eqnscan.h"
#include "eqn/eqnsubst.h"
#include "eqn/eqnvrpe.h"

void eqn_reset_tables_for_tests() {
  reset_vrpe_tables();
  reset_rpe_tables();
  set_input_functions(nullptr);
  reset_eqn_standard_ln();
  eqn_scan_restart();
  eqn_errs_to_stderr = 1;
  reset_eqn_errs();
  diff_node_budget = DIFF_NODE_BUDGET;
  expand_node_budget = EXPAND_NODE_BUDGET;
  substitute_node_budget = SUBSTITUTE_NODE_BUDGET;
}
