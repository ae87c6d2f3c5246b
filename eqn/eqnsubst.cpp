// Substitution: a name replaced by an expression, or every call of a function
// defined by an equation replaced by its body with the actual arguments.
#include "eqnsubst.h"

#include <cstring>
#include <string>

#include "eqnfunct.h"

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

// Applies g(formals) = body at t and below; returns 0 when the call at t
// itself could not be replaced.
static int sub_fun(eqn_node* t, const eqn_node* sub) {
  if (!t) return 1;
  const eqn_node* profile = sub->left;
  const char* g = profile->left->str;
  const eqn_node* formals = profile->right;
  if (t->op == '*' && t->left && t->left->op == NAME && t->left->str &&
      strcmp(t->left->str, g) == 0) {
    sub_fun(t->right, sub);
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
      if (!is_constant_node(t)) sub_fun(t->args, sub);
      return 1;
    default:
      if (has_operands(t->op)) {
        sub_fun(t->left, sub);
        sub_fun(t->right, sub);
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
  if (lhs->op == NAME && lhs->str) {
    sub_name(base, lhs->str, sub->right);
    return 1;
  }
  if (lhs->op == '*' && lhs->left && lhs->left->op == NAME && lhs->left->str && lhs->right) {
    return sub_fun(base, sub);
  }
  eprintf("substitute: bad substitution equation:\n");
  eprint_eqn(sub);
  eprintf("\n");
  return 0;
}

eqn_node* assign(const char* name, double value) {
  return join_eqns('=', make_eqn_name(name ? name : ""), make_eqn_num(value));
}
