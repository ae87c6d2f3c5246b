// Function-list entries: lookup and the scanner's current list.
#include "eqn/eqnfunct.h"

#include <cstring>

eqn_funct* base_funs = nullptr;

eqn_funct* set_input_functions(eqn_funct* list) {
  base_funs = list;
  return list;
}

eqn_funct* find_eqn_funct(eqn_funct* list, const char* name) {
  if (!name) return nullptr;
  for (eqn_funct* f = list; f; f = f->next)
    if (f->name && strcmp(f->name, name) == 0) return f;
  return nullptr;
}
