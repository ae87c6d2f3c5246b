// The equation library.
#pragma once
#include "eqnbase.h"
#include "eqnfunct.h"
#include "eqnscan.h"
#include "eqnnames.h"
#include "eqnsubst.h"
#include "eqnexpd.h"
#include "eqndiff.h"
#include "eqnrpe.h"
#include "eqnvrpe.h"
