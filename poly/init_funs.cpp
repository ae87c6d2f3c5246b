// Function list and variable names shared by the algebraic programs.
#include "poly/init_funs.h"

eqn_funct* funlist = nullptr;
const char* rpe_names[KORA_MAX_NAMES] = {"x", "y", "z"};

void init_funs() {
  funlist = add_standard_functions(nullptr);
  set_input_functions(funlist);
  rpe_names[0] = "x";
  rpe_names[1] = "y";
  rpe_names[2] = "z";
}
