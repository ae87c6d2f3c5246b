// Simplification, evaluation and expansion of equation trees in place.
//
// Trees can be very deep (an expanded polynomial is a long chain of sums), so
// the walks keep their own stacks instead of recursing over the tree.
#include "eqn/eqnexpd.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"
#include "eqn/eqnutil.h"

long expand_node_budget = EXPAND_NODE_BUDGET;

namespace {

// ---------------------------------------------------------------- folding

bool is_sum_node(const eqn_node* t) {
  return t && (t->op == '+' || t->op == '-') && t->left && t->right;
}
bool is_product_node(const eqn_node* t) { return t && t->op == '*' && t->left && t->right; }

double add_or_sub(int op, double a, double b) { return op == '+' ? a + b : a - b; }

// '+' and '-'. Rules that leave a foldable node behind run again. dl and dr
// are the vector dimensions of the operands (0: not known to be sound): a
// neutral 0 is dropped only next to a scalar, so that a fault such as
// 0 + (a,b) is not turned into a vector.
void fold_sum(eqn_node* t, int dl, int dr) {
  for (;;) {
    int p = t->op;
    eqn_node* L = t->left;
    eqn_node* R = t->right;
    if (is_num(L) && is_num(R)) {
      eqn_become_number(t, add_or_sub(p, L->num, R->num));
      return;
    }
    if (p == '+' && is_num(L, 0) && dr == 1) {
      eqn_become_right(t);
      return;
    }
    if (is_num(R, 0) && dl == 1) {
      eqn_become_left(t);
      return;
    }
    if (is_num(R) && R->num < 0) {  // X + -3 is X - 3, X - -3 is X + 3
      t->op = p == '+' ? '-' : '+';
      R->num = -R->num;
      return;
    }
    if (is_num(L) && is_sum_node(R) && is_num(R->left)) {  // c1 p (c2 q Y)
      int q = R->op;
      L->num = add_or_sub(p, L->num, R->left->num);
      t->op = q == p ? '+' : '-';
      t->right = R->right;
      R->right = nullptr;
      free_eqn_tree(R);
      continue;  // the right operand is still of dimension dr
    }
    if (is_num(L) && is_sum_node(R) && is_num(R->right)) {  // c1 p (Y q c2)
      int q = R->op;
      L->num = add_or_sub(q == p ? '+' : '-', L->num, R->right->num);
      t->right = R->left;
      R->left = nullptr;
      free_eqn_tree(R);
      continue;
    }
    if (is_sum_node(L) && is_num(L->left) && is_num(R)) {  // (c1 q Y) p c2
      int q = L->op;
      R->num = add_or_sub(p, L->left->num, R->num);
      t->op = static_cast<int16_t>(q);
      t->left = R;
      t->right = L->right;
      L->right = nullptr;
      free_eqn_tree(L);
      dr = dl;  // Y moves to the right, a number to the left
      dl = 1;
      continue;
    }
    if (is_sum_node(L) && is_num(L->right) && is_num(R)) {  // (Y q c1) p c2
      int q = L->op;
      R->num = add_or_sub(q == p ? '+' : '-', L->right->num, R->num);
      t->op = static_cast<int16_t>(q);
      t->left = L->left;
      L->left = nullptr;
      free_eqn_tree(L);
      continue;
    }
    return;
  }
}

// The node becomes the list of n zeros (n >= 2).
void become_zeros(eqn_node* t, int n) {
  std::vector<eqn_node*> z;
  for (int i = 0; i < n; i++) z.push_back(make_eqn_num(0));
  eqn_become(t, eqn_make_list(z));
}

// '*'; false when no rule applied. dl and dr are the vector dimensions of
// the operands (0: not known to be sound). 0 * X and X * 0 give the number 0
// for a scalar X and n zeros for X of dimension n, so that the product keeps
// its dimension; next to a fault they stay.
bool fold_product(eqn_node* t, int dl, int dr) {
  eqn_node* L = t->left;
  eqn_node* R = t->right;
  if (is_num(L) && is_num(R)) {
    eqn_become_number(t, L->num * R->num);
  } else if (is_num(L, 1)) {
    eqn_become_right(t);
  } else if (is_num(R, 1)) {
    eqn_become_left(t);
  } else if (is_num(L, 0) || is_num(R, 0)) {
    int n = is_num(L, 0) ? dr : dl;
    if (n == 1)
      eqn_become_number(t, 0);
    else if (n > 1)
      become_zeros(t, n);
    else
      return false;
  } else if (is_num(L) && is_product_node(R) && is_num(R->left)) {  // c1 * (c2 * Y)
    L->num *= R->left->num;
    t->right = R->right;
    R->right = nullptr;
    free_eqn_tree(R);
  } else if (is_num(L) && is_product_node(R) && is_num(R->right)) {  // c1 * (Y * c2)
    L->num *= R->right->num;
    t->right = R->left;
    R->left = nullptr;
    free_eqn_tree(R);
  } else if (is_product_node(L) && is_num(L->left) && is_num(R)) {  // (c1 * Y) * c2
    R->num = L->left->num * R->num;
    t->left = L->right;
    L->right = nullptr;
    free_eqn_tree(L);
  } else if (is_product_node(L) && is_num(L->right) && is_num(R)) {  // (Y * c1) * c2
    R->num = L->right->num * R->num;
    t->left = L->left;
    L->left = nullptr;
    free_eqn_tree(L);
  } else {
    return false;
  }
  return true;
}

// '/'; 0 / X gives the number 0 only for a scalar X (0 divided by a vector
// is a fault that stays).
void fold_quotient(eqn_node* t, int dr) {
  eqn_node* L = t->left;
  eqn_node* R = t->right;
  if (is_num(L) && is_num(R))
    eqn_become_number(t, L->num / R->num);
  else if (is_num(R, 1))
    eqn_become_left(t);
  else if (is_num(L, 0) && dr == 1)
    eqn_become_number(t, 0);
}

// '^'; with all_rules false only two numbers are folded. X ^ 1, 0 ^ X and
// X ^ 0 are folded only between scalars (dl, dr the operands' dimensions):
// between vectors '^' is a cross product, and a vector and a number are a
// fault that stays.
void fold_power(eqn_node* t, bool all_rules, int dl, int dr) {
  eqn_node* L = t->left;
  eqn_node* R = t->right;
  if (is_num(L) && is_num(R)) {
    eqn_become_number(t, std::pow(L->num, R->num));
  } else if (!all_rules || dl != 1 || dr != 1) {
    return;
  } else if (is_num(R, 1)) {
    eqn_become_left(t);
  } else if (is_num(L, 0)) {
    eqn_become_number(t, 0);
  } else if (is_num(R, 0)) {
    eqn_become_number(t, 1);
  }
}

// if(a,1,0) * X becomes if(a,X,0) and if(a,0,1) * X becomes if(a,0,X): the
// chain rule puts the partial derivative of if on the left of each product.
// Only for a scalar X (dr its dimension): if takes scalar arguments, and
// if(a,1,0) * (u,v,0) is a vector.
void fold_if_factor(eqn_node* t, int dr) {
  if (dr != 1) return;
  eqn_node* call = t->left;
  if (call->op != FUNCTION || !call->f || !call->f->name || strcmp(call->f->name, "if") != 0)
    return;
  eqn_node* a = call->args;
  if (!a || a->op != ',' || !a->right || a->right->op != ',') return;
  eqn_node* bc = a->right;
  eqn_node** slot;
  if (is_num(bc->left, 1) && is_num(bc->right, 0))
    slot = &bc->left;
  else if (is_num(bc->left, 0) && is_num(bc->right, 1))
    slot = &bc->right;
  else
    return;
  free_eqn_tree(*slot);
  *slot = t->right;
  t->right = nullptr;
  eqn_become_left(t);
}

// A call whose arguments are all numbers becomes its value; 1 when it did.
// A lone number stands for every further argument.
int evaluate_call(eqn_node* t) {
  eqn_funct* f = t->f;
  int n = f->nargs;
  std::vector<double> v(n > 0 ? n : 1, 0.0);
  const eqn_node* cur = t->args;
  for (int i = 0; i < n; i++) {
    if (!cur) return 0;
    const eqn_node* el = cur->op == ',' ? cur->left : cur;
    if (!is_num(el)) return 0;
    v[i] = el->num;
    if (cur->op == ',') cur = cur->right;
  }
  double r;
  switch (f->kind) {
    case EXTERN_FUN:
      if (!f->fun) return 0;
      r = f->fun(v.data());
      break;
    case INTERN_FUN:
      if (!f->rpe) return 0;
      r = eval_rpe(f->rpe, v.data());
      break;
    default:
      eprintf("Bad type of function %d\n", f->kind);
      return 0;
  }
  eqn_become_number(t, r);
  return 1;
}

// ---------------------------------------------------------------- clean / evaluate

enum Mode { CLEAN, EVAL_FUNS, EVAL_OPS };

const char* null_message(Mode m) {
  return m == CLEAN ? "Tried to clean a null equation\n" : "Tried to evaluate a null equation\n";
}

// Applies the operator of a call; true when the node now holds the result.
// An operator that cannot be applied hands its arguments back unchanged, and
// the call then stays.
bool apply_operator(eqn_node* t) {
  eqn_node* args = t->args;
  if (!t->f->op_fun || !args) return false;
  eqn_node* r = t->f->op_fun(args);
  if (!r || r == args) return false;
  t->args = nullptr;
  eqn_become(t, r);
  return true;
}

int simplify_call(eqn_node* t, Mode mode, int res, bool& again) {
  eqn_funct* f = t->f;
  if (!f) return 0;
  if (f->kind == CONST_FUN) {
    if (mode != CLEAN) eqn_become_number(t, f->value);
    return res;
  }
  if (mode == CLEAN || f->kind == SUM_FUN) return res;
  if (f->kind == OPERATOR_FUN) {
    if (mode == EVAL_FUNS) return res;
    if (!apply_operator(t)) return 0;
    again = true;
    return 1;
  }
  return evaluate_call(t) ? res : 0;
}

// The work at one node once its operands are done; res is theirs, dl and dr
// their vector dimensions.
int simplify_node(eqn_node* t, Mode mode, int res, int dl, int dr, bool& again) {
  switch (t->op) {
    case NUMBER:
    case NAME:
      return res;
    case FUNCTION:
      return simplify_call(t, mode, res, again);
    case INTERVAL:
    case ',':
    case '.':
    case '=':
      return res;
    default:
      break;
  }
  if (!is_eqn_operator(t->op)) {
    eprintf(mode == CLEAN ? "clean_eqn: bad op " : mode == EVAL_FUNS ? "eval_funs: bad op "
                                                                      : "eval_ops: bad op ");
    eprint_op(t->op);
    eprintf("\n");
    return 0;
  }
  if (!t->left || !t->right) return 0;
  switch (t->op) {
    case '+':
    case '-':
      fold_sum(t, dl, dr);
      break;
    case '*':
      if (!fold_product(t, dl, dr) && mode == EVAL_FUNS) fold_if_factor(t, dr);
      break;
    case '/':
      fold_quotient(t, dr);
      break;
    case '^':
      if (mode == CLEAN) {
        int l = count_eqn_args(t->left);
        int r = count_eqn_args(t->right);
        if (l != r) {
          eprintf("Different counts for '^' while cleaning up equation %d %d\n", l, r);
          return 0;
        }
        if (l == 3) return res;  // cross product
      }
      fold_power(t, mode != EVAL_OPS, dl, dr);
      break;
  }
  return res;
}

struct Frame {
  eqn_node* node;
  int stage;  // operands visited so far
  int res;
  int dl, dr;  // vector dimensions of the operands once visited
};

int operand_count(const eqn_node* t) {
  if (t->op == FUNCTION) return t->f && !is_constant_call(t) ? 1 : 0;
  return has_operands(t) ? 2 : 0;
}

eqn_node* operand(const eqn_node* t, int i) {
  if (t->op == FUNCTION) return t->args;
  return i == 0 ? t->left : t->right;
}

// Post-order walk: both operands of a node before the node itself. A node
// that must be processed again (an operator applied) starts over.
int simplify(eqn_node* root, Mode mode) {
  if (!root) {
    eprintf("%s", null_message(mode));
    return 0;
  }
  std::vector<Frame> st;
  st.push_back({root, 0, 1, 1, 1});
  int result = 1;
  while (!st.empty()) {
    Frame& fr = st.back();
    if (fr.stage < operand_count(fr.node)) {
      eqn_node* c = operand(fr.node, fr.stage);
      fr.stage++;
      if (!c) {
        eprintf("%s", null_message(mode));
        fr.res = 0;
        (fr.stage == 1 ? fr.dl : fr.dr) = 0;
      } else {
        st.push_back({c, 0, 1, 1, 1});
      }
      continue;
    }
    bool again = false;
    // The node's dimension, as count_eqn_args gives it, taken before the
    // folds, which keep it.
    int dim = eqn_dim_combine(fr.node, fr.dl, fr.dr);
    int r = simplify_node(fr.node, mode, fr.res, fr.dl, fr.dr, again);
    if (again) {
      fr.stage = 0;
      fr.res = 1;
      fr.dl = fr.dr = 1;
      continue;
    }
    st.pop_back();
    if (st.empty()) {
      result = r;
    } else {
      Frame& p = st.back();
      p.res &= r;
      if (p.node->op != FUNCTION) (p.stage == 1 ? p.dl : p.dr) = dim;
    }
  }
  return result;
}

// ---------------------------------------------------------------- expansion budget

long budget_used = 0;
int budget_depth = 0;
bool budget_spent = false;

// Opened by each public entry point; the outermost one starts the count.
struct BudgetScope {
  BudgetScope() {
    if (budget_depth++ == 0) {
      budget_used = 0;
      budget_spent = false;
    }
  }
  ~BudgetScope() { --budget_depth; }
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;
};

bool charge(long n) {
  if (budget_spent) return false;
  if (n > expand_node_budget - budget_used) {
    budget_spent = true;
    eprintf("expand: equation too large, more than %ld nodes\n", expand_node_budget);
    return false;
  }
  budget_used += n;
  return true;
}

// A copy counted against the budget, or NULL once the budget is spent.
eqn_node* counted_copy(const eqn_node* t) {
  if (!charge(eqn_node_count(t))) return nullptr;
  return duplicate(t);
}

// Copies of several trees; false (nothing kept) when the budget runs out.
bool counted_copies(const std::vector<const eqn_node*>& src, std::vector<eqn_node*>& out) {
  out.clear();
  for (const eqn_node* s : src) {
    eqn_node* c = counted_copy(s);
    if (!c) {
      for (eqn_node* o : out) free_eqn_tree(o);
      out.clear();
      return false;
    }
    out.push_back(c);
  }
  return true;
}

eqn_node* join(int op, eqn_node* l, eqn_node* r) {
  budget_used++;
  return join_eqns(op, l, r);
}

// ---------------------------------------------------------------- expansion steps

bool multipliable(const eqn_node* t) { return t->op == NUMBER || t->op == NAME || t->op == '*'; }

// Multiplies out L * R. Sums are split on the left operand first; the
// products that continue a chain are taken in the loop, so a long sum costs
// no stack.
int multiply_out_step(eqn_node* t) {
  int res = 1;
  for (;;) {
    if (budget_spent) return 0;
    eqn_node* L = t->left;
    eqn_node* R = t->right;
    if (!L || !R) return 0;
    if (is_sum_node(L)) {  // (L1 * R) +- (L2 * R')
      eqn_node* rc = counted_copy(R);
      if (!rc) return 0;
      eqn_node* p1 = join('*', L->left, R);
      eqn_node* p2 = join('*', L->right, rc);
      t->op = L->op;
      t->left = p1;
      t->right = p2;
      eqn_free_shell(L);
      res &= multiply_out_step(p2);
      t = p1;
      continue;
    }
    if (is_sum_node(R)) {  // (L' * R1) +- (L * R2)
      eqn_node* lc = counted_copy(L);
      if (!lc) return 0;
      eqn_node* p1 = join('*', lc, R->left);
      eqn_node* p2 = join('*', L, R->right);
      t->op = R->op;
      t->left = p1;
      t->right = p2;
      eqn_free_shell(R);
      res &= multiply_out_step(p2);
      t = p1;
      continue;
    }
    if (is_num(L) && is_num(R)) {
      eqn_become_number(t, L->num * R->num);
      return res;
    }
    // 0 * X is the number 0 only for a scalar X (the walk of expand scales
    // vectors before it gets here; a vector divided by an infinite number or
    // a product handed to multiply_out may still come).
    if ((is_num(L, 0) && eqn_dim_quiet(R) == 1) || (is_num(R, 0) && eqn_dim_quiet(L) == 1)) {
      eqn_become_number(t, 0);
      return res;
    }
    if (is_num(L, 1)) {
      eqn_become_right(t);
      return res;
    }
    if (is_num(R, 1)) {
      eqn_become_left(t);
      return res;
    }
    std::vector<eqn_node*> l, r;
    if (L->op == ',' && R->op == ',' && eqn_scalar_components(L, 2, l) &&
        eqn_scalar_components(R, 2, r)) {  // complex product
      std::vector<eqn_node*> c;
      if (!counted_copies({l[0], r[0], l[1], r[1], l[0], r[1], l[1], r[0]}, c)) return 0;
      eqn_node* re = join('-', join('*', c[0], c[1]), join('*', c[2], c[3]));
      eqn_node* im = join('+', join('*', c[4], c[5]), join('*', c[6], c[7]));
      eqn_become(t, join(',', re, im));
      return res;
    }
    return res && multipliable(L) && multipliable(R);
  }
}

int devide_out_step(eqn_node* t) {
  eqn_node* L = t->left;
  eqn_node* R = t->right;
  if (!L || !is_num(R)) return 0;
  if (is_num(L)) {
    eqn_become_number(t, L->num / R->num);
    return 1;
  }
  R->num = 1.0 / R->num;
  t->op = '*';
  return multiply_out_step(t);
}

// Raises out a scalar L ^ R. Sets again when the node has become a product
// that must be expanded.
int raise_out_step(eqn_node* t, bool& again) {
  eqn_node* L = t->left;
  eqn_node* R = t->right;
  if (!L || !R) return 0;
  if (is_sum_node(R)) {  // L'^R1 * L^R2, or L'^R1 * L^((-1)*R2)
    eqn_node* lc = counted_copy(L);
    if (!lc) return 0;
    eqn_node* e2 = R->op == '+' ? R->right : join('*', make_eqn_num(-1), R->right);
    eqn_node* p1 = join('^', lc, R->left);
    eqn_node* p2 = join('^', L, e2);
    t->op = '*';
    t->left = p1;
    t->right = p2;
    eqn_free_shell(R);
    again = true;
    return 1;
  }
  if (!is_num(R)) return 0;
  double c = R->num;
  if (is_num(L)) {
    double v = std::pow(L->num, c);
    eqn_become_number(t, v);
    return std::isnan(v) ? 0 : 1;
  }
  double n = std::floor(c);
  // Not a whole exponent, negative, or too high to multiply out: the power stays.
  if (!(c - n <= 1e-9) || !(n >= 0) || n > EXPAND_MAX_POWER) return 0;
  if (n == 0) {
    eqn_become_number(t, 1);
    return 1;
  }
  if (n == 1) {
    eqn_become_left(t);
    return 1;
  }
  std::vector<const eqn_node*> src(static_cast<size_t>(n) - 1, L);
  std::vector<eqn_node*> c2;
  if (!counted_copies(src, c2)) return 0;
  eqn_node* prod = c2.back();
  for (size_t i = c2.size() - 1; i-- > 0;) prod = join('*', c2[i], prod);
  free_eqn_tree(R);
  t->op = '*';
  t->right = prod;
  again = true;
  return 1;
}

// ---------------------------------------------------------------- expansion walk

struct XFrame {
  eqn_node* node;
  int stage;
  int a, b;    // results of the operands
  int dl, dr;  // vector dimensions of the operands (0: a fault)
};

struct XResult {
  int res;
  int dim;
};

// An operand whose dimension is a fault is counted again so that the fault
// is reported as count_eqn_args reports it.
void report_faults(const eqn_node* t, int dl, int dr) {
  if (dl == 0 && t->left) count_eqn_args(t->left);
  if (dr == 0 && t->right) count_eqn_args(t->right);
}

int product_dim(int l, int r) {
  if (l == 0 || r == 0) return 0;
  if (l == 2 && r == 2) return 2;
  if (l == 1) return r;
  if (r == 1) return l;
  return 0;
}

int quotient_dim(int l, int r) {
  if (l == 0 || r == 0) return 0;
  if (l == 2 && r == 2) return 2;
  return r == 1 ? l : 0;
}

void no_components(int op) {
  eprintf("Vector without components while expanding '%c'\n", op);
}

// Takes the n scalar components of both operands, or reports the operator.
bool components(const eqn_node* t, int n, std::vector<eqn_node*>& l, std::vector<eqn_node*>& r) {
  if (eqn_scalar_components(t->left, n, l) && eqn_scalar_components(t->right, n, r)) return true;
  no_components(t->op);
  return false;
}

// The product of copies of l and r; NULL when the budget is spent.
eqn_node* product_of(const eqn_node* l, const eqn_node* r) {
  eqn_node* lc = counted_copy(l);
  if (!lc) return nullptr;
  eqn_node* rc = counted_copy(r);
  if (!rc) {
    free_eqn_tree(lc);
    return nullptr;
  }
  return join('*', lc, rc);
}

// The node becomes a tree built from its operands; false (node unchanged)
// when the budget runs out.
template <class Build>
bool rebuild(eqn_node* t, Build build) {
  std::vector<eqn_node*> parts;
  eqn_node* repl = build(parts);
  if (!repl) {
    for (eqn_node* p : parts) free_eqn_tree(p);
    return false;
  }
  eqn_become(t, repl);
  return true;
}

XResult expand_sum(eqn_node* t, int a, int b, int dl, int dr, bool& again) {
  report_faults(t, dl, dr);
  if (dl != dr) {
    eprintf("Different counts for '+' while expanding equation %d %d\n", dl, dr);
    return {0, 0};
  }
  if (dl == 0) return {0, 0};
  if (dl > 1) {  // componentwise
    std::vector<eqn_node*> l, r;
    if (!components(t, dl, l, r)) return {0, dl};
    int op = t->op;
    bool ok = rebuild(t, [&](std::vector<eqn_node*>& parts) -> eqn_node* {
      for (int i = 0; i < dl; i++) {
        eqn_node* lc = counted_copy(l[i]);
        if (!lc) return nullptr;
        parts.push_back(lc);
        eqn_node* rc = counted_copy(r[i]);
        if (!rc) return nullptr;
        parts.back() = join(op, lc, rc);
      }
      eqn_node* list = eqn_make_list(parts);
      parts.clear();
      return list;
    });
    if (!ok) return {0, dl};
    again = true;
    return {1, dl};
  }
  eqn_node* L = t->left;
  eqn_node* R = t->right;
  if (is_num(L) && is_num(R)) {
    eqn_become_number(t, add_or_sub(t->op, L->num, R->num));
    return {1, 1};
  }
  if (t->op == '+' && is_num(L, 0))
    eqn_become_right(t);
  else if (is_num(R, 0))
    eqn_become_left(t);
  return {a && b, 1};
}

XResult expand_product(eqn_node* t, int a, int b, int dl, int dr, bool& again) {
  report_faults(t, dl, dr);
  if ((dl > 1 && dr == 1) || (dl == 1 && dr > 1)) {  // scaling a vector
    int n = dl > 1 ? dl : dr;
    std::vector<eqn_node*> comp;
    const eqn_node* vec = dl > 1 ? t->left : t->right;
    const eqn_node* scal = dl > 1 ? t->right : t->left;
    if (!eqn_scalar_components(vec, n, comp)) {
      no_components('*');
      return {0, n};
    }
    bool ok = rebuild(t, [&](std::vector<eqn_node*>& parts) -> eqn_node* {
      for (int i = 0; i < n; i++) {
        eqn_node* p = dl > 1 ? product_of(comp[i], scal) : product_of(scal, comp[i]);
        if (!p) return nullptr;
        parts.push_back(p);
      }
      eqn_node* list = eqn_make_list(parts);
      parts.clear();
      return list;
    });
    if (!ok) return {0, n};
    again = true;
    return {1, n};
  }
  int r = multiply_out_step(t);
  return {r && a && b, product_dim(dl, dr)};
}

XResult expand_dot(eqn_node* t, int a, int b, int dl, int dr, bool& again) {
  if (!a || !b) {
    eprintf("Failed to expand lhs/rhs while expanding '.' %d %d\n", a, b);
    return {0, dl == dr && dl ? 1 : 0};
  }
  report_faults(t, dl, dr);
  if (dl != dr) {
    eprintf("Bad argument counts while expanding '.' %d %d\n", dl, dr);
    return {0, 0};
  }
  if (dl == 0) {
    eprintf("Trying to expand a . with zero args on each side!");
    return {0, 0};
  }
  std::vector<eqn_node*> l, r;
  if (!components(t, dl, l, r)) return {0, 1};
  bool ok = rebuild(t, [&](std::vector<eqn_node*>& parts) -> eqn_node* {
    for (int i = 0; i < dl; i++) {
      eqn_node* p = product_of(l[i], r[i]);
      if (!p) return nullptr;
      parts.push_back(p);
    }
    // L1*R1 + (L2*R2 + (.. + Ln*Rn))
    eqn_node* sum = parts.back();
    for (size_t i = parts.size() - 1; i-- > 0;) sum = join('+', parts[i], sum);
    parts.clear();
    return sum;
  });
  if (!ok) return {0, 1};
  again = true;
  return {1, 1};
}

XResult expand_power(eqn_node* t, int a, int b, int dl, int dr, bool& again) {
  report_faults(t, dl, dr);
  if (dl != dr) {
    eprintf("Different counts for '^' while expanding equation %d %d\n", dl, dr);
    return {0, 0};
  }
  if (dl == 2 || dl == 3) {  // cross products
    std::vector<eqn_node*> l, r;
    if (!components(t, dl, l, r)) return {0, dl == 3 ? 3 : 1};
    // component k is l[i] r[j] - l[j] r[i]
    static const int ij3[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    static const int ij2[1][2] = {{0, 1}};
    const int(*ij)[2] = dl == 3 ? ij3 : ij2;
    int n = dl == 3 ? 3 : 1;
    bool ok = rebuild(t, [&](std::vector<eqn_node*>& parts) -> eqn_node* {
      for (int k = 0; k < n; k++) {
        int i = ij[k][0], j = ij[k][1];
        eqn_node* p = product_of(l[i], r[j]);
        if (!p) return nullptr;
        parts.push_back(p);
        eqn_node* q = product_of(l[j], r[i]);
        if (!q) return nullptr;
        parts.back() = join('-', p, q);
      }
      eqn_node* res = eqn_make_list(parts);
      parts.clear();
      return res;
    });
    if (!ok) return {0, n};
    again = true;
    return {1, n};
  }
  if (dl == 1) {
    int r = raise_out_step(t, again);
    return {r && a && b, 1};
  }
  eprintf("Bad number of arguments for '^' while trying to expand the equation %d\n", dl);
  return {0, 0};
}

XResult expand_node(eqn_node* t, const XFrame& fr, bool& again) {
  switch (t->op) {
    case NUMBER:
    case NAME:
      return {1, 1};
    case FUNCTION:
      if (is_constant_call(t)) return {1, 1};
      return {fr.a, t->f && (t->f->kind == EXTERN_MAP || t->f->kind == INTERN_MAP) ? t->f->dim : 1};
    case INTERVAL:
      return {fr.a && fr.b, 0};
    case ',':
      return {fr.a && fr.b, fr.dl && fr.dr ? fr.dl + fr.dr : 0};
    case '=':
      return {fr.a && fr.b, fr.dl == fr.dr ? fr.dl : 0};
    default:
      break;
  }
  if (!is_eqn_operator(t->op)) {
    eprintf("Bad op ");
    eprint_op(t->op);
    eprintf(" while trying to expand equation\n");
    return {0, 0};
  }
  if (!t->left || !t->right) return {0, 0};
  switch (t->op) {
    case '+':
    case '-':
      return expand_sum(t, fr.a, fr.b, fr.dl, fr.dr, again);
    case '*':
      return expand_product(t, fr.a, fr.b, fr.dl, fr.dr, again);
    case '.':
      return expand_dot(t, fr.a, fr.b, fr.dl, fr.dr, again);
    case '/':
      return {devide_out_step(t) && fr.a && fr.b, quotient_dim(fr.dl, fr.dr)};
    default:  // '^'
      return expand_power(t, fr.a, fr.b, fr.dl, fr.dr, again);
  }
}

// Post-order walk that also passes each subtree's vector dimension up, so
// that no node has to count its operands again. A node that was rewritten
// into something that needs expanding starts over.
int expand_tree(eqn_node* root) {
  std::vector<XFrame> st;
  st.push_back({root, 0, 1, 1, 1, 1});
  XResult last{1, 1};
  while (!st.empty()) {
    if (budget_spent) return 0;
    XFrame& fr = st.back();
    if (fr.stage < operand_count(fr.node)) {
      eqn_node* c = operand(fr.node, fr.stage);
      fr.stage++;
      if (!c) {
        eprintf("Tried to expand null equation\n");
        (fr.stage == 1 ? fr.a : fr.b) = 0;
        (fr.stage == 1 ? fr.dl : fr.dr) = 0;
      } else {
        st.push_back({c, 0, 1, 1, 1, 1});
      }
      continue;
    }
    bool again = false;
    XResult r = expand_node(fr.node, fr, again);
    if (again) {
      fr = XFrame{fr.node, 0, 1, 1, 1, 1};
      continue;
    }
    st.pop_back();
    if (st.empty()) {
      last = r;
    } else {
      XFrame& p = st.back();
      (p.stage == 1 ? p.a : p.b) = r.res;
      (p.stage == 1 ? p.dl : p.dr) = r.dim;
    }
  }
  return last.res;
}

}  // namespace

// ---------------------------------------------------------------- interface

int clean_eqn(eqn_node* tree) { return simplify(tree, CLEAN); }

int eval_funs(eqn_node* tree) { return simplify(tree, EVAL_FUNS); }

int eval_ops(eqn_node* tree) { return simplify(tree, EVAL_OPS); }

int expand(eqn_node* tree) {
  if (!tree) {
    eprintf("Tried to expand null equation\n");
    return 0;
  }
  BudgetScope scope;
  return expand_tree(tree);
}

int multiply_out(eqn_node* node) {
  if (!node) {
    eprintf("Tried to multiply out a null equation\n");
    return 0;
  }
  if (node->op != '*') return 0;
  BudgetScope scope;
  return multiply_out_step(node);
}

int devide_out(eqn_node* node) {
  if (!node) {
    eprintf("Tried to devide out a null equation\n");
    return 0;
  }
  if (node->op != '/') return 0;
  BudgetScope scope;
  return devide_out_step(node);
}

int raise_out(eqn_node* node) {
  if (!node) {
    eprintf("Tried to raise out a null equation\n");
    return 0;
  }
  if (node->op != '^') return 0;
  BudgetScope scope;
  bool again = false;
  int r = raise_out_step(node, again);
  if (again) r = expand_tree(node);
  return r;
}
