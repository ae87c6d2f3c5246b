// The equation library.
#pragma once
#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnscan.h"
#include "eqn/eqnnames.h"
#include "eqn/eqnsubst.h"
#include "eqn/eqnexpd.h"
#include "eqn/eqndiff.h"
#include "eqn/eqnrpe.h"
#include "eqn/eqnvrpe.h"
