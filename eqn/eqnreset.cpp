// Putting the library's process-wide state back as at program start.
#include "eqn/eqnreset.h"

#include <cstdlib>

#include "eqn/eqnbase.h"
#include "eqn/eqndiff.h"
#include "eqn/eqnexpd.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"
#include "eqn/eqnscan.h"
#include "eqn/eqnsubst.h"
#include "eqn/eqnvrpe.h"

// Resets the shared tables, scanner, error channel and node budgets, and separately frees a
// function list entry by entry. The two operations meet in the standard ln pointer: freeing clears
// it when its entry goes, while resetting clears it without freeing the entry.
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

void eqn_free_functions_for_tests(eqn_funct* list) {
  while (list) {
    eqn_funct* next = list->next;
    // Differentiation must not reach the freed ln entry.
    if (list == eqn_standard_ln()) reset_eqn_standard_ln();
    for (int i = 0; i < list->nargs; i++) {
      if (list->arg_names) free(list->arg_names[i]);
      if (list->derivs && list->derivs[i]) free_eqn_tree(list->derivs[i]);
    }
    delete[] list->arg_names;
    delete[] list->derivs;
    free(list->name);
    if (list->body) free_eqn_tree(list->body);
    if (list->init_body) free_eqn_tree(list->init_body);
    // Programs built by rpe_new_program come from calloc and so go to free, unlike the new[]
    // arrays above; free also accepts the null programs of entries that have none.
    free(list->rpe);
    free(list->init_rpe);
    free(list->vrpe);
    delete list;
    list = next;
  }
}
