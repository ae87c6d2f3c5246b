// Differentiation of equation trees. Calls are differentiated by the chain
// rule from the derivative trees that every function-list entry carries.
#include "eqn/eqndiff.h"

#include <cstring>
#include <vector>

#include "eqn/eqnfunct.h"
#include "eqn/eqnsubst.h"
#include "eqn/eqnutil.h"

long diff_node_budget = DIFF_NODE_BUDGET;

namespace {

// Nodes made so far by the differentiation under way.
long nodes_made = 0;

// A copy counted against the budget.
eqn_node* counted_copy(const eqn_node* t) {
  nodes_made += eqn_node_count(t);
  return duplicate(t);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool good_name(const char* s) {
  if (!s || !is_letter(s[0])) return false;
  for (const char* p = s + 1; *p; p++)
    if (!is_letter(*p) && !is_digit(*p) && *p != '_') return false;
  return true;
}

const diff_hooks default_hooks{};

bool check_name(const char* name, const diff_hooks& h) {
  if (h.name_ok ? h.name_ok(name) : good_name(name)) return true;
  eprintf("bad name for differentiation %s\n", name ? name : "(null)");
  return false;
}

// A pending step: differentiate node, or (kept set) finish the chain rule at
// node once its arguments are differentiated; kept is the copy of the
// arguments as they were.
struct Task {
  eqn_node* node;
  eqn_node* kept;
};

// Whether the chain rule can be applied to a call; reports why not.
bool chain_rule_applies(const eqn_node* t) {
  const eqn_funct* f = t->f;
  if (f->kind == OPERATOR_FUN) {
    eprintf("Don't know how to differentiate operator %s\n", f->name);
    return false;
  }
  for (int i = 0; i < f->nargs; i++) {
    if (!f->derivs || !f->derivs[i] || !f->arg_names || !f->arg_names[i]) {
      eprintf("No derivative of %s by argument %d\n", f->name, i + 1);
      return false;
    }
  }
  std::vector<eqn_node*> comp;
  if (f->nargs < 1 || !eqn_scalar_components(t->args, f->nargs, comp)) {
    eprintf("Arguments of %s do not fit its profile for differentiation\n", f->name);
    return false;
  }
  return true;
}

// Puts the actual arguments in place of the formal ones: first each formal
// becomes a placeholder, then each placeholder a copy of its argument, so
// that arguments holding formal names are not replaced again.
void put_actuals(eqn_node* d, const eqn_funct* f, const std::vector<eqn_node*>& actual) {
  int n = f->nargs;
  for (int j = 0; j < n; j++) {
    eqn_node* ph = make_eqn_name(eqn_placeholder(j + 1).c_str());
    eqn_subst_name(d, f->arg_names[j], ph);
    free_eqn_tree(ph);
  }
  for (int j = 0; j < n; j++) eqn_subst_name(d, eqn_placeholder(j + 1).c_str(), actual[j]);
}

// The call becomes sum over i of (partial derivative i at the actual
// arguments) * (derivative of argument i), summed from the left.
int finish_chain_rule(eqn_node* t, eqn_node* kept) {
  const eqn_funct* f = t->f;
  int n = f->nargs;
  std::vector<eqn_node*> actual, dargs;
  if (!eqn_scalar_components(kept, n, actual) || !eqn_scalar_components(t->args, n, dargs)) {
    eprintf("Arguments of %s do not fit its profile for differentiation\n", f->name);
    free_eqn_tree(t->args);
    t->args = kept;
    return 0;
  }
  eqn_node* sum = nullptr;
  for (int i = 0; i < n; i++) {
    eqn_node* d = duplicate(f->derivs[i]);
    put_actuals(d, f, actual);
    nodes_made += eqn_node_count(d);
    eqn_node* term = join_eqns('*', d, counted_copy(dargs[i]));
    sum = sum ? join_eqns('+', sum, term) : term;
  }
  free_eqn_tree(kept);
  eqn_become(t, sum);
  return 1;
}

// u op v becomes (du op v') + (u' op dv); u and v are then differentiated.
void product_rule(eqn_node* t, std::vector<Task>& work) {
  eqn_node* u = t->left;
  eqn_node* v = t->right;
  int op = t->op;
  eqn_node* uc = counted_copy(u);
  eqn_node* vc = counted_copy(v);
  t->op = '+';
  t->left = join_eqns(op, u, vc);
  t->right = join_eqns(op, uc, v);
  work.push_back({v, nullptr});
  work.push_back({u, nullptr});
}

// u / v becomes ((du * v) - (u' * dv)) / (v' * v'').
void quotient_rule(eqn_node* t, std::vector<Task>& work) {
  eqn_node* u = t->left;
  eqn_node* v = t->right;
  eqn_node* uc = counted_copy(u);
  eqn_node* v1 = counted_copy(v);
  eqn_node* v2 = counted_copy(v);
  eqn_node* v3 = counted_copy(v);
  t->left = join_eqns('-', join_eqns('*', u, v1), join_eqns('*', uc, v));
  t->right = join_eqns('*', v2, v3);
  work.push_back({v, nullptr});
  work.push_back({u, nullptr});
}

// The logarithm for the derivative of a power by its exponent: the built-in
// ln of the standard list, or else the scanner's list's ln.
const eqn_funct* log_entry() {
  const eqn_funct* f = eqn_standard_ln();
  if (!f) f = find_eqn_funct(base_funs, "ln");
  if (f && (f->kind == EXTERN_FUN || f->kind == INTERN_FUN) && f->nargs == 1) return f;
  return nullptr;
}

// Scalar u ^ v. An exponent without x counts as constant:
//   (v' * du) * (u' ^ (v - 1)).
// An exponent that holds x adds the term of the exponent, as the derivative
// texts of pow have it (n*pow(x,n-1) by x and ln(x)*pow(x,n) by n):
//   ((v' * du) * (u' ^ (v - 1))) + ((ln(u'') * (u''' ^ v'')) * dv).
// Cross products of 2- and 3-vectors follow the product rule.
int power_rule(eqn_node* t, const char* x, const diff_hooks& h, std::vector<Task>& work) {
  eqn_node* u = t->left;
  eqn_node* v = t->right;
  int du = h.dim ? h.dim(h.ctx, u) : count_eqn_args(u);
  int dv = h.dim ? h.dim(h.ctx, v) : count_eqn_args(v);
  if (du == 1 && dv == 1) {
    if (!eqn_contains_name(v, x)) {
      eqn_node* vc = counted_copy(v);
      eqn_node* uc = counted_copy(u);
      t->op = '*';
      t->left = join_eqns('*', vc, u);
      t->right = join_eqns('^', uc, join_eqns('-', v, make_eqn_num(1)));
      work.push_back({u, nullptr});
      return 1;
    }
    const eqn_funct* ln = log_entry();
    if (!ln) {
      eprintf("No function ln for the derivative of '^' by its exponent\n");
      return 0;  // the node stays as it was
    }
    eqn_node* vc = counted_copy(v);
    eqn_node* uc = counted_copy(u);
    eqn_node* dvn = counted_copy(v);  // differentiated below
    eqn_node* ul = counted_copy(u);
    eqn_node* up = counted_copy(u);
    eqn_node* vp = counted_copy(v);
    nodes_made += 8;
    eqn_node* base_term = join_eqns('*', join_eqns('*', vc, u),
                                    join_eqns('^', uc, join_eqns('-', v, make_eqn_num(1))));
    eqn_node* log_call = make_eqn_funct(const_cast<eqn_funct*>(ln), ul);
    eqn_node* exp_term = join_eqns('*', join_eqns('*', log_call, join_eqns('^', up, vp)), dvn);
    t->op = '+';
    t->left = base_term;
    t->right = exp_term;
    work.push_back({dvn, nullptr});
    work.push_back({u, nullptr});
    return 1;
  }
  if (du == dv && (du == 2 || du == 3)) {
    product_rule(t, work);
    return 1;
  }
  eprintf(h.pow_mismatch, du, dv);
  work.push_back({v, nullptr});
  work.push_back({u, nullptr});
  return 0;
}

// Differentiates a tree by x with a work list instead of recursion, the left
// operand of a node before the right one.
int diff_tree(eqn_node* root, const char* x, const diff_hooks& h) {
  std::vector<Task> work{{root, nullptr}};
  int ok = 1;
  // A name hook may differentiate other trees on the way: each counts its
  // own nodes, which the outer one then adds to its count.
  struct Count {
    long outer = nodes_made;
    Count() { nodes_made = 0; }
    ~Count() { nodes_made += outer; }
  } count;
  while (!work.empty()) {
    if (nodes_made > diff_node_budget) {
      eprintf("diff: equation too large, more than %ld nodes\n", diff_node_budget);
      // Calls still waiting for the chain rule get their arguments back, the
      // innermost first.
      for (size_t i = work.size(); i-- > 0;) {
        if (!work[i].kept) continue;
        free_eqn_tree(work[i].node->args);
        work[i].node->args = work[i].kept;
      }
      return 0;
    }
    Task k = work.back();
    work.pop_back();
    eqn_node* t = k.node;
    if (k.kept) {
      ok &= finish_chain_rule(t, k.kept);
      continue;
    }
    if (!t) {
      eprintf("Tried to differentiate a NULL equation\n");
      ok = 0;
      continue;
    }
    bool operands = has_operands(t) && t->op != INTERVAL;
    if (operands && (!t->left || !t->right)) {
      eprintf("Tried to differentiate a NULL equation\n");
      ok = 0;
      continue;
    }
    switch (t->op) {
      case NAME:
        if (h.name)
          h.name(h.ctx, t, x);
        else
          eqn_become_number(t, t->str && strcmp(t->str, x) == 0 ? 1 : 0);
        break;
      case NUMBER:
        t->num = 0;
        break;
      case FUNCTION:
        if (!t->f) {
          eprintf("%s couldn't handel code %d\n", h.who, t->op);
          ok = 0;
        } else if (is_constant_call(t)) {
          eqn_become_number(t, 0);
        } else if (t->f->kind == SUM_FUN) {
          if (!h.sum_call) {
            eprintf("Don't know how to differentiate a sum type function %s\n", t->f->name);
            ok = 0;
          } else if (!h.sum_call(h.ctx, t, x)) {
            ok = 0;
            work.push_back({t->args, nullptr});
          }
        } else if (!chain_rule_applies(t)) {
          ok = 0;
        } else {
          work.push_back({t, counted_copy(t->args)});
          work.push_back({t->args, nullptr});
        }
        break;
      case '+':
      case '-':
      case '=':
      case ',':
        work.push_back({t->right, nullptr});
        work.push_back({t->left, nullptr});
        break;
      case '*':
      case '.':
        product_rule(t, work);
        break;
      case '/':
        quotient_rule(t, work);
        break;
      case '^':
        ok &= power_rule(t, x, h, work);
        break;
      default:
        eprintf("%s couldn't handel code %d\n", h.who, t->op);
        ok = 0;
        break;
    }
  }
  return ok;
}

}  // namespace

int diff_wrt_hooked(eqn_node* tree, const char* name, const diff_hooks& hooks) {
  if (!tree) {
    eprintf("Tried to differentiate a NULL equation\n");
    return 0;
  }
  if (!check_name(name, hooks)) return 0;
  return diff_tree(tree, name, hooks);
}

int diff_fun_wrt_hooked(eqn_node* node, const char* name, const diff_hooks& hooks) {
  if (!node) {
    eprintf("Tried to differentiate a NULL equation\n");
    return 0;
  }
  if (node->op != FUNCTION) {
    eprintf("%s", hooks.not_a_call);
    return 0;
  }
  return diff_wrt_hooked(node, name, hooks);
}

int diff_wrt(eqn_node* tree, const char* name) { return diff_wrt_hooked(tree, name, default_hooks); }

int diff_fun_wrt(eqn_node* node, const char* name) {
  return diff_fun_wrt_hooked(node, name, default_hooks);
}

eqn_node* diff_wrt_eqn(eqn_node* args) {
  if (!args) {
    eprintf("Tried to differentiate a null equation\n");
    return nullptr;
  }
  if (args->op != ',' || !args->left || !args->right || args->right->op != NAME ||
      !args->right->str) {
    eprintf("Must have 'eqn,name' for differentiation\n");
    eprint_eqn(args);
    eprintf("\n");
    return args;
  }
  // Differentiate a copy, so that a diff that cannot be applied stays as it was.
  eqn_node* f = args->left;
  eqn_node* d = duplicate(f);
  if (!diff_wrt(d, args->right->str)) {
    free_eqn_tree(d);
    return args;
  }
  eqn_become(f, d);
  args->left = nullptr;
  free_eqn_tree(args);
  return f;
}
