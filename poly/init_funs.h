// The function list of the algebraic programs.
#pragma once
#include "eqn/eqnfunct.h"

extern eqn_funct* funlist;

// Registers the built-in functions for the scanner and names the variables
// x, y and z (in rpe_names, poly/algdef.h).
void init_funs();
