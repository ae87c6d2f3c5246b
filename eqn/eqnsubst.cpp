// Substitution: a name replaced by an expression, or every call of a function
// defined by an equation replaced by its body with the actual arguments.
#include "eqn/eqnsubst.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "eqn/eqnfunct.h"
#include "eqn/eqnscan.h"
#include "eqn/eqnutil.h"

long substitute_node_budget = SUBSTITUTE_NODE_BUDGET;

// Moves the contents of src into dst and disposes of the src node itself.
static void take_node(eqn_node* dst, eqn_node* src) {
  copy_node(dst, src);
  src->str = nullptr;
  src->op = NUMBER;
  free_eqn_node(src);
}

static bool has_operands(int op) { return op == INTERVAL || is_eqn_operator(op); }

static bool is_constant_node(const eqn_node* t) {
  return t->op == FUNCTION && t->f && t->f->kind == CONST_FUN;
}

// Replaces every NAME n in t by a fresh copy of e.
static void sub_name(eqn_node* t, const char* n, const eqn_node* e) {
  if (!t) return;
  switch (t->op) {
    case NAME:
      if (t->str && strcmp(t->str, n) == 0) {
        free(t->str);
        t->str = nullptr;
        take_node(t, duplicate(e));
      }
      return;
    case NUMBER:
      return;
    case FUNCTION:
      if (!is_constant_node(t)) sub_name(t->args, n, e);
      return;
    default:
      if (has_operands(t->op)) {
        sub_name(t->left, n, e);
        sub_name(t->right, n, e);
      } else {
        eprintf("substitute: bad op ");
        eprint_op(t->op);
        eprintf("\n");
      }
  }
}

// The occurrences of NAME n in t and the depth of the deepest one (t itself at
// depth 1); with n NULL, no occurrences and the depth of t.
struct name_uses {
  long count = 0;
  long depth = 0;
};

static name_uses uses_of(const eqn_node* t, const char* n) {
  name_uses u;
  std::vector<std::pair<const eqn_node*, long>> todo;
  if (t) todo.push_back({t, 1});
  while (!todo.empty()) {
    auto [c, d] = todo.back();
    todo.pop_back();
    if (c->op == NAME && n) {
      if (c->str && strcmp(c->str, n) == 0) {
        u.count++;
        if (d > u.depth) u.depth = d;
      }
      continue;
    }
    if (!n && d > u.depth) u.depth = d;
    if (c->op == FUNCTION) {
      if (!is_constant_node(c) && c->args) todo.push_back({c->args, d + 1});
    } else if (has_operands(c->op)) {
      if (c->left) todo.push_back({c->left, d + 1});
      if (c->right) todo.push_back({c->right, d + 1});
    }
  }
  return u;
}

static long tree_depth(const eqn_node* t) { return uses_of(t, nullptr).depth; }

// The size of the tree being substituted into, kept up to date as
// replacements are made.
struct subst_size {
  long nodes;
  bool refused = false;
};

// Takes a replacement that adds nodes and reaches the given depth into the
// size, unless the tree would pass the node budget or the depth that the
// parser allows. Only the first refusal is reported.
static bool fits(subst_size& size, long added, long depth) {
  const bool too_large = added > substitute_node_budget - size.nodes;
  if (!too_large && depth <= EQN_MAX_PARSE_DEPTH) {
    size.nodes += added;
    return true;
  }
  if (!size.refused) {
    if (too_large)
      eprintf("substitute: equation too large, more than %ld nodes\n", substitute_node_budget);
    else
      eprintf("substitute: equation too deep, more than %d levels\n", EQN_MAX_PARSE_DEPTH);
  }
  size.refused = true;
  return false;
}

static std::string placeholder(int i) {
  std::string p = "@";
  p += static_cast<char>('0' + i);
  return p;
}

static int report_mismatch(const eqn_node* profile, const eqn_node* call) {
  eprintf("Different number of arguments in profile and actual occurance\n");
  eprintf("Profile: ");
  eprint_eqn(profile);
  eprintf("\nActual: ");
  eprint_eqn(call);
  return 0;
}

// Applies g(formals) = body at t and below, t lying at the given depth of the
// whole tree; returns 0 when the call at t itself could not be replaced.
static int sub_fun(eqn_node* t, const eqn_node* sub, subst_size& size, long depth) {
  if (!t) return 1;
  const eqn_node* profile = sub->left;
  const char* g = profile->left->str;
  const eqn_node* formals = profile->right;
  if (t->op == '*' && t->left && t->left->op == NAME && t->left->str &&
      strcmp(t->left->str, g) == 0) {
    sub_fun(t->right, sub, size, depth + 1);
    int nf = count_eqn_args(formals);
    int na = t->right ? count_eqn_args(t->right) : 0;
    if (nf != na || nf == 0) return report_mismatch(profile, t);
    // Every actual argument must be a whole list element.
    for (int i = 1; i <= na; i++) {
      if (!get_eqn_arg(t->right, i)) return report_mismatch(profile, t);
    }
    eqn_node* body = duplicate(sub->right);
    for (int i = 1; i <= nf; i++) {
      const eqn_node* f = get_eqn_arg(const_cast<eqn_node*>(formals), i);
      if (!f || f->op != NAME || !f->str) continue;
      eqn_node* ph = make_eqn_name(placeholder(i).c_str());
      sub_name(body, f->str, ph);
      free_eqn_tree(ph);
    }
    // The call's nodes give way to the body with the actual arguments in it.
    long added = eqn_node_count(body) - eqn_node_count(t);
    long reach = tree_depth(body);
    for (int i = 1; i <= nf; i++) {
      const eqn_node* actual = get_eqn_arg(t->right, i);
      name_uses u = uses_of(body, placeholder(i).c_str());
      added += u.count * (eqn_node_count(actual) - 1);
      if (u.count && u.depth + tree_depth(actual) - 1 > reach) reach = u.depth + tree_depth(actual) - 1;
    }
    if (!fits(size, added, depth + reach - 1)) {
      free_eqn_tree(body);
      return 0;
    }
    for (int i = 1; i <= nf; i++)
      sub_name(body, placeholder(i).c_str(), get_eqn_arg(t->right, i));
    free_eqn_tree(t->left);
    free_eqn_tree(t->right);
    t->left = t->right = nullptr;
    take_node(t, body);
    return 1;
  }
  switch (t->op) {
    case NAME:
    case NUMBER:
      return 1;
    case FUNCTION:
      if (!is_constant_node(t)) sub_fun(t->args, sub, size, depth + 1);
      return 1;
    default:
      if (has_operands(t->op)) {
        sub_fun(t->left, sub, size, depth + 1);
        sub_fun(t->right, sub, size, depth + 1);
      } else {
        eprintf("substitute: bad op ");
        eprint_op(t->op);
        eprintf("\n");
      }
      return 1;
  }
}

int substitute(eqn_node* base, const eqn_node* sub) {
  if (!sub) {
    eprintf("substitute: sub eqn is NULL\n");
    return 0;
  }
  if (!base) {
    eprintf("substitute: base eqn is NULL\n");
    return 0;
  }
  if (sub->op != '=') {
    eprintf("substitute: sub not an assignment\n");
    eprint_eqn(sub);
    eprintf("\n");
    return 0;
  }
  if (!sub->left || !sub->right) {
    eprintf("Bad substitution equation\n");
    eprint_eqn(sub);
    eprintf("\n");
    return 0;
  }
  const eqn_node* lhs = sub->left;
  subst_size size{eqn_node_count(base)};
  if (lhs->op == NAME && lhs->str) {
    name_uses u = uses_of(base, lhs->str);
    if (u.count && !fits(size, u.count * (eqn_node_count(sub->right) - 1), u.depth + tree_depth(sub->right) - 1))
      return 0;
    sub_name(base, lhs->str, sub->right);
    return 1;
  }
  if (lhs->op == '*' && lhs->left && lhs->left->op == NAME && lhs->left->str && lhs->right) {
    int r = sub_fun(base, sub, size, 1);
    return size.refused ? 0 : r;
  }
  eprintf("substitute: bad substitution equation:\n");
  eprint_eqn(sub);
  eprintf("\n");
  return 0;
}

eqn_node* assign(const char* name, double value) {
  return join_eqns('=', make_eqn_name(name ? name : ""), make_eqn_num(value));
}

void eqn_subst_name(eqn_node* t, const char* from, const eqn_node* to) {
  eqn_node* sub = join_eqns('=', make_eqn_name(from), duplicate(to));
  substitute(t, sub);
  free_eqn_tree(sub);
}
