// Function list shared by the algebraic programs.
#include "poly/init_funs.h"

#include "poly/algdef.h"

eqn_funct* funlist = nullptr;

void init_funs() {
  funlist = add_standard_functions(nullptr);
  set_input_functions(funlist);
  rpe_names[0] = "x";
  rpe_names[1] = "y";
  rpe_names[2] = "z";
}
