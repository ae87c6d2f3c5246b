// The conversion of a definition's first statement to a polynomial in x, y
// and z, as korageo does it: operators, evaluation of functions, expansion,
// operators again, and the coefficient array.
#include <string>

#include "eqn/eqn.h"
#include "poly/eqnpoly.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_support.h"

namespace {

poly3 poly;

}  // namespace

int fuzz_poly(const uint8_t* data, size_t size) {
  fuzz_start_eqn_run();

  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string text = fuzz_close_comments(std::string(raw.c_str()));
  eqn_node* t = sscan_eqn(text.c_str());
  if (!t) return 0;

  // No parameters are substituted: every name but x, y and z is refused.
  eval_ops(t);
  eval_funs(t);
  expand(t);
  eval_ops(t);

  init_poly3(poly);
  int ok = add_to_poly3(t, poly, "x", "y", "z");
  int xo, yo, zo;
  order_poly3(poly, &xo, &yo, &zo);
  fuzz_require(xo >= 0 && xo <= POLY_MAX_ORD && yo >= 0 && yo <= POLY_MAX_ORD && zo >= 0 && zo <= POLY_MAX_ORD,
               "orders outside the array");
  if (ok) eprint_poly3(poly, xo, yo, zo);
  free_eqn_tree(t);
  reset_eqn_errs();
  return 0;
}
