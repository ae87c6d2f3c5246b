// Polynomial coefficient arrays and the conversion of expanded equation
// trees into them.
#include "poly/eqnpoly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "eqn/eqnbase.h"

// Stores polynomials as dense coefficient arrays indexed by the power of each variable, and fills
// them from equation trees. In poly_conv, convert walks the sums and differences of a tree and
// passes each product, quotient or power to term, which reduces it to one coefficient and one
// order per variable; convert then adds that to the matching cell. Conversions accumulate into the
// caller's array, so a fresh polynomial needs its init call first. A tree must already be
// multiplied out, because term refuses a sum inside a product. The printers share one layout per
// dimension and differ only in their destination.
void init_poly1(poly1 p) { std::memset(p, 0, sizeof(poly1)); }
// sizeof takes the array type on purpose: the parameter p is a pointer, and its size would clear
// only the first few bytes.
void init_poly2(poly2 p) { std::memset(p, 0, sizeof(poly2)); }
void init_poly3(poly3 p) { std::memset(p, 0, sizeof(poly3)); }
void init_poly4(poly4 p) { std::memset(p, 0, sizeof(poly4)); }

int finite_poly2(const poly2 p) {
  // The nested array is one contiguous block, so a single index visits each cell.
  const double* c = &p[0][0];
  for (size_t i = 0; i < sizeof(poly2) / sizeof(double); ++i)
    if (!std::isfinite(c[i])) return 0;
  return 1;
}

// Needed after a conversion that succeeded: x/0 is accepted as a term and leaves an infinite
// coefficient in its cell.
int finite_poly3(const poly3 p) {
  const double* c = &p[0][0][0];
  for (size_t i = 0; i < sizeof(poly3) / sizeof(double); ++i)
    if (!std::isfinite(c[i])) return 0;
  return 1;
}

// The highest power with a nonzero coefficient. A zero polynomial reports 0, the same as a
// constant.
void order_poly1(const poly1 p, int* xord) {
  *xord = 0;
  for (int i = 0; i <= POLY_MAX_ORD; ++i)
    if (p[i] != 0.0) *xord = i;
}

// Each order is a maximum of its own and may come from a different term: x^3 + x*y^2 gives 3 and
// 2, though no term has both. It is not the total degree.
void order_poly2(const poly2 p, int* xord, int* yord) {
  *xord = *yord = 0;
  for (int i = 0; i <= POLY_MAX_ORD; ++i)
    for (int j = 0; j <= POLY_MAX_ORD; ++j)
      if (p[i][j] != 0.0) {
        *xord = std::max(*xord, i);
        *yord = std::max(*yord, j);
      }
}

void order_poly3(const poly3 p, int* xord, int* yord, int* zord) {
  *xord = *yord = *zord = 0;
  for (int i = 0; i <= POLY_MAX_ORD; ++i)
    for (int j = 0; j <= POLY_MAX_ORD; ++j)
      for (int k = 0; k <= POLY_MAX_ORD; ++k)
        if (p[i][j][k] != 0.0) {
          *xord = std::max(*xord, i);
          *yord = std::max(*yord, j);
          *zord = std::max(*zord, k);
        }
}

void order_poly4(const poly4 p, int* xord, int* yord, int* zord, int* word) {
  *xord = *yord = *zord = *word = 0;
  // Four-variable arrays have their own limit, POLY4_MAX_ORD; the loops must use it to stay inside
  // the array.
  for (int i = 0; i <= POLY4_MAX_ORD; ++i)
    for (int j = 0; j <= POLY4_MAX_ORD; ++j)
      for (int k = 0; k <= POLY4_MAX_ORD; ++k)
        for (int l = 0; l <= POLY4_MAX_ORD; ++l)
          if (p[i][j][k][l] != 0.0) {
            *xord = std::max(*xord, i);
            *yord = std::max(*yord, j);
            *zord = std::max(*zord, k);
            *word = std::max(*word, l);
          }
}

// ------------------------------------------------------------------ printers
//
// One walk per dimension writes through a sink, so the three destinations
// (standard output, a stream, the error channel) share the layout.

namespace {

struct poly_sink {
  FILE* fp;  // NULL: the equation library's error channel
  void coeff(double c) const {
    if (fp)
      std::fprintf(fp, "%f\t", c);
    else
      eprintf("%f\t", c);
  }
  void text(const char* s) const {
    if (fp)
      std::fputs(s, fp);
    else
      eprintf("%s", s);
  }
};

// Keeps the printing loops inside the array when a caller's order is too large. A negative order
// becomes -1, and since the loops run up to and including the bound, they then print no
// coefficients.
int bound(int ord, int max) { return std::clamp(ord, -1, max); }

void put_poly1(const poly_sink& out, const poly1 p, int xord) {
  xord = bound(xord, POLY_MAX_ORD);
  for (int i = 0; i <= xord; ++i) out.coeff(p[i]);
  out.text("\n");
}

void put_poly2(const poly_sink& out, const poly2 p, int xord, int yord) {
  xord = bound(xord, POLY_MAX_ORD);
  yord = bound(yord, POLY_MAX_ORD);
  // One line per power of y, with the powers of x across: 1 + 2x + 3y at orders 1, 1 prints 1 2
  // and then 3 0.
  for (int j = 0; j <= yord; ++j) {
    for (int i = 0; i <= xord; ++i) out.coeff(p[i][j]);
    out.text("\n");
  }
  out.text("\n");
}

void put_poly3(const poly_sink& out, const poly3 p, int xord, int yord, int zord) {
  xord = bound(xord, POLY_MAX_ORD);
  yord = bound(yord, POLY_MAX_ORD);
  zord = bound(zord, POLY_MAX_ORD);
  // One block of x and y rows per power of z, each closed by a blank line.
  for (int k = 0; k <= zord; ++k) {
    for (int j = 0; j <= yord; ++j) {
      for (int i = 0; i <= xord; ++i) out.coeff(p[i][j][k]);
      out.text("\n");
    }
    out.text("\n");
  }
}

void put_poly4(const poly_sink& out, const poly4 p, int xord, int yord, int zord, int word) {
  xord = bound(xord, POLY4_MAX_ORD);
  yord = bound(yord, POLY4_MAX_ORD);
  zord = bound(zord, POLY4_MAX_ORD);
  word = bound(word, POLY4_MAX_ORD);
  // The power of z changes faster than that of w, so orders of 1 in both give four blocks: w 0
  // with z 0 and 1, then w 1 with z 0 and 1.
  for (int l = 0; l <= word; ++l)
    for (int k = 0; k <= zord; ++k) {
      for (int j = 0; j <= yord; ++j) {
        for (int i = 0; i <= xord; ++i) out.coeff(p[i][j][k][l]);
        out.text("\n");
      }
      out.text("\n");
    }
}

}  // namespace

void print_poly1(const poly1 p, int xord) { put_poly1({stdout}, p, xord); }
void print_poly2(const poly2 p, int xord, int yord) { put_poly2({stdout}, p, xord, yord); }
void print_poly3(const poly3 p, int xord, int yord, int zord) {
  put_poly3({stdout}, p, xord, yord, zord);
}
// A null fp sends the output to the error channel, as in the eprint forms.
void fprint_poly1(FILE* fp, const poly1 p, int xord) { put_poly1({fp}, p, xord); }
void fprint_poly2(FILE* fp, const poly2 p, int xord, int yord) { put_poly2({fp}, p, xord, yord); }
void fprint_poly3(FILE* fp, const poly3 p, int xord, int yord, int zord) {
  put_poly3({fp}, p, xord, yord, zord);
}
void fprint_poly4(FILE* fp, const poly4 p, int xord, int yord, int zord, int word) {
  put_poly4({fp}, p, xord, yord, zord, word);
}
void eprint_poly1(const poly1 p, int xord) { put_poly1({nullptr}, p, xord); }
void eprint_poly2(const poly2 p, int xord, int yord) { put_poly2({nullptr}, p, xord, yord); }
void eprint_poly3(const poly3 p, int xord, int yord, int zord) {
  put_poly3({nullptr}, p, xord, yord, zord);
}
void eprint_poly4(const poly4 p, int xord, int yord, int zord, int word) {
  put_poly4({nullptr}, p, xord, yord, zord, word);
}

// ------------------------------------------------- conversion of trees

namespace {

// One conversion in N variables with the highest power MAX per variable.
template <int N, int MAX>
struct poly_conv {
  const char* const* names;
  double* cells;  // row-major, the first variable slowest

  // Turns one order per variable into a flat index. With MAX 4, orders 2 and 3 give 2*5+3 = 13.
  // Nothing is checked here: the orders must already lie in 0..MAX, which convert ensures before
  // it calls.
  double& cell(const int* ord) const {
    long idx = 0;
    for (int i = 0; i < N; i++) idx = idx * (MAX + 1) + ord[i];
    return cells[idx];
  }

  // The position in names is also the variable's array dimension. Null names never match, and of
  // two equal names the first wins.
  int var_index(const char* s) const {
    for (int i = 0; i < N; i++)
      if (names[i] && s && strcmp(names[i], s) == 0) return i;
    return -1;
  }

  static const char* conv_name(bool add) {
    static const char* const adds[] = {"add_to_poly1", "add_to_poly2", "add_to_poly3", "add_to_poly4"};
    static const char* const subs[] = {"sub_from_poly1", "sub_from_poly2", "sub_from_poly3",
                                       "sub_from_poly4"};
    return add ? adds[N - 1] : subs[N - 1];
  }

  static void print_orders(const char* prefix, const int* ord) {
    eprintf("%s", prefix);
    for (int i = 0; i < N; i++) eprintf(i ? " %d" : "%d", ord[i]);
    eprintf("\n");
  }

  // An order held to a range that no order of the array reaches, so that a
  // huge exponent, or quotients of such powers, are refused instead of
  // overflowing.
  static int held_order(double v) {
    // Written as a negated comparison so that NaN is caught too and becomes -1e9; converting NaN
    // to int would be undefined. NaN can arise from order 0 times an infinite exponent.
    if (!(v > -1e9)) v = -1e9;
    if (v > 1e9) v = 1e9;
    return static_cast<int>(v);
  }

  // Term evaluation into a running coefficient and orders.
  int term(const eqn_node* t, double* coeff, int* ord) const {
    // Works on running values: coeff is multiplied or divided and ord is added to, neither is set.
    // A caller that wants the term alone starts with 1 and zeros.
    if (!t) return 0;
    switch (t->op) {
      case '*': {
        // Both factors are evaluated even if the first fails, so bad names on either side are
        // reported.
        int l = term(t->left, coeff, ord);
        int r = term(t->right, coeff, ord);
        return l && r;
      }
      case '/': {
        int l = term(t->left, coeff, ord);
        // The divisor needs its own coefficient and orders, as they are divided out and
        // subtracted: 6*x^3/(2*x) has 6 and 3 on the left, 2 and 1 on the right, and ends as 3 and
        // 2.
        double c = 1.0;
        int o[N] = {};
        int r = term(t->right, &c, o);
        if (!l || !r) return 0;
        *coeff /= c;
        // An order may go below zero for a while: x/x^2*x^3 passes through -1 and ends at 2. Only
        // the final orders are tested, in convert.
        for (int i = 0; i < N; i++) ord[i] = held_order(static_cast<double>(ord[i]) - o[i]);
        return 1;
      }
      case '^': {
        // The base is gathered separately so that the power applies to it alone and not to factors
        // already collected: (2*x)^3 yields 8 and order 3.
        double c = 1.0;
        int o[N] = {};
        int b = term(t->left, &c, o);
        // The exponent must be a plain number node; an unevaluated sum such as x^(1+1) is refused.
        if (!t->right || t->right->op != NUMBER) {
          eprintf("eval_term: bad power op ");
          eprint_op(t->right ? t->right->op : 0);
          eprintf("\n");
          return 0;
        }
        if (!b) return 0;
        // A fractional power of a pure constant is accepted: 4^0.5 multiplies the coefficient by
        // 2.
        double n = t->right->num;
        // A power of the variables must be whole: x^2.5 is no polynomial,
        // and its truncated order would draw another surface.
        if (n != std::trunc(n))
          for (int i = 0; i < N; i++)
            if (o[i] != 0) return 0;
        *coeff *= pow(c, n);
        for (int i = 0; i < N; i++) ord[i] = held_order(std::trunc(ord[i] + o[i] * n));
        return 1;
      }
      case NUMBER:
        *coeff *= t->num;
        return 1;
      case NAME: {
        int i = var_index(t->str);
        if (i >= 0) {
          ord[i]++;
          return 1;
        }
        eprintf("eval_term%d: bad name %s\n", N, t->str ? t->str : "");
        if (N >= 3) {
          eprintf("names are");
          for (int k = 0; k < N; k++) eprintf(" %s", names[k] ? names[k] : "");
          eprintf("\n");
        }
        return 0;
      }
      // A sum cannot be held in one coefficient and one set of orders, so (x+1)*y has to be
      // expanded to x*y + y beforehand.
      case '+':
      case '-':
      case '=':
        eprintf("eval_term%d: cant cope with op ", N);
        eprint_op(t->op);
        eprintf("\n");
        return 0;
      default:
        return 0;
    }
  }

  // Adds the tree to the array, or subtracts it when add is false. On a 0 result the terms
  // converted before or after the failing one remain in the array, so its contents should not be
  // used.
  int convert(const eqn_node* t, bool add) const {
    if (!t) return 0;
    double sign = add ? 1.0 : -1.0;
    switch (t->op) {
      case '+': {
        int l = convert(t->left, add);
        int r = convert(t->right, add);
        return l && r;
      }
      case '-':
      case '=': {
        // Flipping add for the right side carries the sign down through nested differences: in
        // a-(b-c), b is subtracted and c is added again. An equation x=1 is stored as x - 1.
        int l = convert(t->left, add);
        int r = convert(t->right, !add);
        return l && r;
      }
      case NUMBER: {
        // All orders zero address the constant term.
        int o[N] = {};
        cell(o) += sign * t->num;
        return 1;
      }
      case NAME: {
        int i = var_index(t->str);
        if (i < 0) {
          eprintf("%s: bad name %s\n", conv_name(add), t->str ? t->str : "");
          return 0;
        }
        int o[N] = {};
        o[i] = 1;
        // Like terms collect in one cell: x + x leaves 2 at order 1.
        cell(o) += sign;
        return 1;
      }
      case '*':
      case '/':
      case '^': {
        double c = 1.0;
        int o[N] = {};
        int ok = term(t, &c, o);
        // The one place where orders are held to the array's limits; without it cell would index
        // outside the array. It also refuses a negative power such as 1/x.
        for (int i = 0; i < N; i++)
          if (o[i] < 0 || o[i] > MAX) ok = 0;
        if (!ok) {
          // This message follows a term refused for another reason as well, so a bad name prints
          // its own line first; the orders shown are then those gathered so far.
          char prefix[64];
          snprintf(prefix, sizeof prefix, "%s: orders to big ", conv_name(add));
          print_orders(prefix, o);
          return 0;
        }
        cell(o) += sign * c;
        return 1;
      }
      default:
        return 0;
    }
  }
};

template <int N, int MAX>
int run_conv(const eqn_node* t, double* cells, const char* const* names, bool add) {
  poly_conv<N, MAX> c{names, cells};
  return c.convert(t, add);
}

template <int N, int MAX>
int run_term(const eqn_node* t, const char* const* names, double* coeff, int* const* ords) {
  // No array is needed, since term never calls cell.
  poly_conv<N, MAX> c{names, nullptr};
  int o[N];
  // Starts from the caller's orders and coefficient, so both must be initialised. From 1 and 0,
  // the term 3*x^2 leaves 3 and 2; a second call without a reset leaves 9 and 4.
  for (int i = 0; i < N; i++) o[i] = *ords[i];
  int r = c.term(t, coeff, o);
  // Written back on failure too, so the orders mean something only when the result is nonzero.
  for (int i = 0; i < N; i++) *ords[i] = o[i];
  return r;
}

}  // namespace

int add_to_poly1(const eqn_node* t, poly1 p, const char* x) {
  const char* n[] = {x};
  return run_conv<1, POLY_MAX_ORD>(t, p, n, true);
}
// Subtraction applies to an equation as a whole: x=1 adds 1 - x to the array.
int sub_from_poly1(const eqn_node* t, poly1 p, const char* x) {
  const char* n[] = {x};
  return run_conv<1, POLY_MAX_ORD>(t, p, n, false);
}
int add_to_poly2(const eqn_node* t, poly2 p, const char* x, const char* y) {
  const char* n[] = {x, y};
  // Passes the first cell as a flat array; its row-major layout matches the index that cell
  // computes.
  return run_conv<2, POLY_MAX_ORD>(t, &p[0][0], n, true);
}
int sub_from_poly2(const eqn_node* t, poly2 p, const char* x, const char* y) {
  const char* n[] = {x, y};
  return run_conv<2, POLY_MAX_ORD>(t, &p[0][0], n, false);
}
int add_to_poly3(const eqn_node* t, poly3 p, const char* x, const char* y, const char* z) {
  const char* n[] = {x, y, z};
  return run_conv<3, POLY_MAX_ORD>(t, &p[0][0][0], n, true);
}
int sub_from_poly3(const eqn_node* t, poly3 p, const char* x, const char* y, const char* z) {
  const char* n[] = {x, y, z};
  return run_conv<3, POLY_MAX_ORD>(t, &p[0][0][0], n, false);
}
int add_to_poly4(const eqn_node* t, poly4 p, const char* x, const char* y, const char* z,
                 const char* w) {
  const char* n[] = {x, y, z, w};
  // The template's limit must be the one poly4 is dimensioned with, because cell derives its
  // strides from it.
  return run_conv<4, POLY4_MAX_ORD>(t, &p[0][0][0][0], n, true);
}
int sub_from_poly4(const eqn_node* t, poly4 p, const char* x, const char* y, const char* z,
                   const char* w) {
  const char* n[] = {x, y, z, w};
  return run_conv<4, POLY4_MAX_ORD>(t, &p[0][0][0][0], n, false);
}

// Unlike the conversions, the eval_term functions do not test the orders against the array limits:
// 1/x returns 1 with an order of -1 when started from 0.
int eval_term1(const eqn_node* t, const char* x, double* coeff, int* xord) {
  const char* n[] = {x};
  int* o[] = {xord};
  return run_term<1, POLY_MAX_ORD>(t, n, coeff, o);
}
int eval_term2(const eqn_node* t, const char* x, const char* y, double* coeff, int* xord,
               int* yord) {
  const char* n[] = {x, y};
  int* o[] = {xord, yord};
  return run_term<2, POLY_MAX_ORD>(t, n, coeff, o);
}
int eval_term3(const eqn_node* t, const char* x, const char* y, const char* z, double* coeff,
               int* xord, int* yord, int* zord) {
  const char* n[] = {x, y, z};
  int* o[] = {xord, yord, zord};
  return run_term<3, POLY_MAX_ORD>(t, n, coeff, o);
}
int eval_term4(const eqn_node* t, const char* x, const char* y, const char* z, const char* w,
               double* coeff, int* xord, int* yord, int* zord, int* word) {
  const char* n[] = {x, y, z, w};
  int* o[] = {xord, yord, zord, word};
  return run_term<4, POLY4_MAX_ORD>(t, n, coeff, o);
}
