// The equation library.
#pragma once
#include "eqnbase.h"
#include "eqnfunct.h"
#include "eqnscan.h"
#include "eqnnames.h"
#include "eqnsubst.h"
