// The curve callback, in a unit of its own so that it links without the
// program that defines the rest of the mapping.
#include "warpgeo/vena_cb.h"

MTrans* vena_trans = nullptr;

int vena_cb(const int16_t* flags, double* vals) { return MTstdCallback(vena_trans, flags, vals); }
