// The built-in function list for tests: made once per process (as the
// programs do), again after the tables are reset, and installed for the
// scanner while a test runs.
#pragma once
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "eqn/eqn.h"
#include "tests/eqn/table_reset.h"

inline eqn_funct* standard_list() {
  static shared_list list;
  return current_list(list, [] {
    eqn_funct* saved = base_funs;
    set_input_functions(nullptr);
    eqn_funct* l = add_standard_functions(nullptr);
    set_input_functions(saved);
    return l;
  });
}

struct StdFuns {
  eqn_funct* saved;
  StdFuns() : saved(base_funs) { set_input_functions(standard_list()); }
  ~StdFuns() { set_input_functions(saved); }
  StdFuns(const StdFuns&) = delete;
  StdFuns& operator=(const StdFuns&) = delete;
};

using Bindings = std::initializer_list<std::pair<const char*, double>>;

// The value of a scalar tree with numbers put in for names, by the
// library's own substitution and evaluation; NaN when it does not fold to a
// number.
inline double value_at(const eqn_node* t, Bindings vals) {
  eqn_node* c = duplicate(t);
  for (const auto& [name, v] : vals) {
    eqn_node* a = assign(name, v);
    substitute(c, a);
    free_eqn_tree(a);
  }
  eval_funs(c);
  double r = c->op == NUMBER ? c->num : std::nan("");
  free_eqn_tree(c);
  return r;
}
