// Substitution of names and of function definitions into trees.
#pragma once
#include "eqnbase.h"

int substitute(eqn_node* base, const eqn_node* sub);
eqn_node* assign(const char* name, double value);
