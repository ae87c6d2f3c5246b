// The function list and variable names of the algebraic programs.
#pragma once
#include "eqn/eqnfunct.h"

constexpr int KORA_MAX_NAMES = 3 + 49;  // three variables and the parameters

extern eqn_funct* funlist;
extern const char* rpe_names[KORA_MAX_NAMES];

// Registers the built-in functions for the scanner and names the variables
// x, y and z.
void init_funs();
