// The whole set-up order of a Multi, through the derivatives and the
// compiled forms, for the derivative and evaluation tests.
#pragma once
#include <string>
#include <vector>

#include "multi/Mvrpe.h"
#include "tests/multi/multi_support.h"

// Reads text as read_definition does, requests the derivatives of each top
// (requests[t] for top t) and runs McalcDerivs; then McalcRPEs when compile.
// The result of the last step run.
inline int set_up(Multi* m, const Declare& d, const std::string& text,
                  const std::vector<std::vector<std::string>>& requests, bool compile = true) {
  if (!read_definition(m, d, text)) return 0;
  for (size_t t = 0; t < requests.size(); t++)
    for (const std::string& r : requests[t]) MaddDerivName(m, static_cast<int>(t), r.c_str());
  if (!McalcDerivs(m)) return 0;
  return compile ? McalcRPEs(m) : 1;
}

// The derivative equations of top t, as "name: equation" items.
inline std::string derivs_of(const Multi* m, int t) {
  std::string s;
  for (int k = 0; k < m->n_top_derivs[t]; k++) {
    if (!s.empty()) s += " ";
    s += m->deriv_names[t][k] + ": " + eqn_to_string(m->eqns[m->n_top + m->deriv_ref[t] + k]);
  }
  return s;
}

// The definitions in equation order, as "name:right side" items.
inline std::string defs_of(const Multi* m) {
  std::string s;
  for (int i = m->n_top + m->n_derivs; i < m->n_eqns; i++) {
    if (!s.empty()) s += " ";
    const int k = Mname_of_eqn(m, i);
    const eqn_node* e = m->eqns[i];
    s += (k >= 0 ? m->names[k] : std::string("?")) + ":" + eqn_to_string(e && e->op == '=' ? e->right : e);
  }
  return s;
}
