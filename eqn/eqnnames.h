// Sorted lists of the names in equation trees.
#pragma once
#include "eqn/eqnbase.h"

enum { EQN_VARIABLE = 1, EQN_PARAMETER = 2 };

struct eqn_names {
  int kind = EQN_PARAMETER;
  char* name = nullptr;
  eqn_names* next = nullptr;
};

eqn_names* add_eqn_names(eqn_names* list, const eqn_node* tree);
// Releases a whole list and its names.
void free_eqn_names(eqn_names* list);
int make_variable(eqn_names* list, const char* name);
int num_parameters(const eqn_names* list);
const char* get_parameter(const eqn_names* list, int n);
