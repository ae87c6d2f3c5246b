// The curve callback of a system linked with a parametrised curve.
#include "multi/vena_cb.h"

MTrans* vena_trans = nullptr;

int vena_cb(const int16_t* flags, double* vals) { return MTstdCallback(vena_trans, flags, vals); }
