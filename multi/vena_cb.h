// The curve callback: evaluates the function definitions of a system
// through its link with a parametrised curve. Shared by the programs that
// compose a function with a curve; each sets vena_trans before evaluating.
#pragma once
#include <cstdint>

#include "multi/MTrans.h"

// The link main <- curve that vena_cb evaluates through; NULL until a
// program makes it.
extern MTrans* vena_trans;

// The Mcallback for MevalTopCB and MevalTopDerivCB of the mapping.
int vena_cb(const int16_t* flags, double* vals);
