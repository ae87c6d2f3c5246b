// Function lists: the add operations, binding of trees to a list, and the
// built-in set that every program registers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eqn/eqndiff.h"
#include "eqn/eqnexpd.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"
#include "eqn/eqnscan.h"
#include "eqn/eqnutil.h"
#include "eqn/eqnvrpe.h"

namespace {

// Reads a text of the list itself. The scanner's own list is set aside so
// that the text reads the same whatever list the scanner holds.
eqn_node* parse_text(const char* text) {
  // With no list in force the scanner resolves no identifiers, so a call comes back as '*'(NAME g,
  // args) and use_functions can bind it later. base_funs is process-wide, so the old list has to
  // be put back before returning.
  eqn_funct* saved = base_funs;
  base_funs = nullptr;
  eqn_node* t = sscan_eqn(text);
  base_funs = saved;
  return t;
}

enum ProfileFault { PROFILE_OK, PROFILE_SHAPE, PROFILE_ARG };

// The name and the arguments point into the tree that was read, so a Profile must not be used once
// that tree is freed.
struct Profile {
  const char* name = nullptr;
  std::vector<const char*> args;
};

// Splits the profile f(a,b,..), read as '*'(NAME f, list), into the name and
// the argument names; every argument must be a name.
ProfileFault read_profile(const eqn_node* p, Profile& out) {
  if (!p || p->op != '*' || !p->left || p->left->op != NAME || !p->left->str || !p->right)
    return PROFILE_SHAPE;
  out.name = p->left->str;
  std::vector<eqn_node*> items;
  // The count ends up in the 16-bit nargs, so a longer list is refused here rather than cut down
  // in set_arguments.
  if (!eqn_list_items(p->right, items) || items.size() > INT16_MAX) return PROFILE_ARG;
  for (const eqn_node* a : items) {
    if (a->op != NAME || !a->str) return PROFILE_ARG;
    out.args.push_back(a->str);
  }
  return PROFILE_OK;
}

eqn_funct* new_entry(int kind, const char* name) {
  eqn_funct* e = new eqn_funct();
  e->kind = static_cast<int16_t>(kind);
  e->name = eqn_strdup(name ? name : "");
  return e;
}

void set_arguments(eqn_funct* e, const Profile& p) {
  size_t n = p.args.size();
  e->nargs = static_cast<int16_t>(n);
  // Both arrays have at least one slot and start zeroed. A null derivs[i] means that there is no
  // derivative by argument i, and it stays so unless one is filled in later.
  e->arg_names = new char*[n > 0 ? n : 1]();
  e->derivs = new eqn_node*[n > 0 ? n : 1]();
  for (size_t i = 0; i < n; i++) e->arg_names[i] = eqn_strdup(p.args[i]);
}

bool has_derivatives(const eqn_funct* f) {
  // Constants and operators have no derivs array, and a sum entry has one that add_sum_fun leaves
  // empty, so the kind is tested too.
  return f->derivs && (f->kind == EXTERN_FUN || f->kind == INTERN_FUN || f->kind == EXTERN_MAP ||
                       f->kind == INTERN_MAP);
}

// Links an entry that carries derivatives. Derivative texts of older entries
// that named the new function before it existed now call it; the entry's own
// derivatives may call the entry itself.
eqn_funct* link_with_derivatives(eqn_funct* list, eqn_funct* e) {
  // While next is null, e is a list of one, so older derivatives are bound to the new entry alone.
  // For example, cos is added with the derivative -sin(x) before sin exists; adding sin then turns
  // that sin(x) into a call.
  e->next = nullptr;
  for (eqn_funct* o = list; o; o = o->next) {
    if (!has_derivatives(o)) continue;
    for (int i = 0; i < o->nargs; i++)
      if (o->derivs[i]) use_functions(o->derivs[i], e);
  }
  // The own derivatives are bound only after e heads the whole list: they can then reach e itself,
  // as the derivative exp(x) of exp does, and everything older.
  e->next = list;
  for (int i = 0; i < e->nargs; i++)
    if (e->derivs[i]) use_functions(e->derivs[i], e);
  return e;
}

struct ProfileMessages {
  const char* null_profile;
  const char* bad_profile;
  const char* bad_syntax;
};

// A new entry named and with arguments as a profile text says; NULL, with a
// message, when the text is unusable.
eqn_funct* entry_from_profile(int kind, const char* text, const ProfileMessages& m) {
  eqn_node* tree = parse_text(text);
  if (!tree) {
    eprintf("%s", m.null_profile);
    return nullptr;
  }
  Profile p;
  ProfileFault f = read_profile(tree, p);
  eqn_funct* e = nullptr;
  if (f == PROFILE_OK) {
    e = new_entry(kind, p.name);
    set_arguments(e, p);
  } else {
    eprintf("%s", f == PROFILE_SHAPE ? m.bad_profile : m.bad_syntax);
    eprintf("%s\n", text);
  }
  // The entry holds its own copies of the names by now, so the tree that p points into can go.
  free_eqn_tree(tree);
  return e;
}

// Shared by the external function and mapping: the profile, then one
// derivative text per argument.
eqn_funct* add_external(eqn_funct* list, int kind, const char* profile, const ProfileMessages& m,
                        std::initializer_list<const char*> derivs) {
  eqn_funct* e = entry_from_profile(kind, profile, m);
  // NULL rather than list tells the callers that there is no new entry; otherwise they would write
  // fun or dim into the old head.
  if (!e) return nullptr;
  const char* const* texts = derivs.begin();
  for (int i = 0; i < e->nargs; i++)
    e->derivs[i] = parse_text(static_cast<size_t>(i) < derivs.size() ? texts[i] : nullptr);
  return link_with_derivatives(list, e);
}

// This order fixes the variable words of the compiled expressions: res is 0, val 1, num 2 and var
// 3. Whoever runs rpe or init_rpe must supply the values in the same order.
const char* const sum_names[4] = {"res", "val", "num", "var"};

// A sum-type entry's expression: read, bound and compiled over res, val,
// num and var.
void sum_expression(eqn_funct* list, const char* text, eqn_node** body, rpe_program* prog) {
  *body = parse_text(text);
  if (!*body) {
    eprintf("NULL equation in add_sum_fun\n");
    return;
  }
  // Binding comes before compiling because make_rpe takes only FUNCTION nodes as calls; an unbound
  // g(x) would be compiled as a product and fail on the name g.
  use_functions(*body, list);
  *prog = make_rpe(*body, 4, sum_names);
}

// Shared by internal functions and mappings.
eqn_funct* add_internal(eqn_funct* list, eqn_node* eqn, int kind) {
  bool fun = kind == INTERN_FUN;
  if (!eqn) {
    eprintf(fun ? "Tried to add a NULL internal function\n" : "Tried to add a NULL internal mapping\n");
    return list;
  }
  Profile p;
  if (eqn->op != '=' || !eqn->right || read_profile(eqn->left, p) != PROFILE_OK) {
    eprintf(fun ? "Bad syntax for internal function equation\n"
                : "Bad syntax for internal mapping equation\n");
    eprint_eqn(eqn);
    return list;
  }
  // The new entry is not in list yet, so a body that uses its own name can reach only an older
  // entry of that name.
  use_functions(eqn->right, list);
  // The entry keeps this copy, which leaves the caller free to release its equation afterwards.
  eqn_node* body = duplicate(eqn->right);
  int n = static_cast<int>(p.args.size());
  rpe_program prog = fun ? make_rpe(body, n, p.args.data()) : make_vrpe(body, n, p.args.data());
  if (!prog) {  // reported by the compiler; a function that cannot run is not added
    free_eqn_tree(body);
    return list;
  }
  eqn_funct* e = new_entry(kind, p.name);
  set_arguments(e, p);
  e->body = body;
  if (fun) {
    e->rpe = prog;
  } else {
    e->vrpe = prog;
    e->dim = static_cast<int16_t>(count_eqn_args(body));
  }
  for (int i = 0; i < n; i++) {
    // diff_wrt rewrites the tree it is given, so each argument starts from a fresh copy of the
    // body.
    eqn_node* d = duplicate(body);
    if (!diff_wrt(d, e->arg_names[i])) {  // no derivative rather than a wrong one
      free_eqn_tree(d);
      continue;
    }
    if (fun)
      clean_eqn(d);
    else
      eval_funs(d);
    e->derivs[i] = d;
  }
  return link_with_derivatives(list, e);
}

// A named constant's entry binds a name; the entry of anything else named
// so is reported.
void bind_name(eqn_node* t, eqn_funct* list) {
  if (!t->str) return;
  for (eqn_funct* f = list; f; f = f->next) {
    if (!f->name || strcmp(f->name, t->str) != 0) continue;
    if (f->kind == CONST_FUN) {
      free(t->str);
      t->str = nullptr;
      t->op = FUNCTION;
      // The node only borrows the entry, so the list has to outlive every tree bound to it.
      t->f = f;
      t->args = nullptr;
      return;
    }
    // The search goes on after the message, so a constant further down the list still binds;
    // without one the node stays a NAME.
    eprintf("Function %s found, but not in correct context\n", t->str);
  }
}

eqn_funct* find_callable(eqn_funct* list, const char* name) {
  if (!name) return nullptr;
  // Mappings and operators are passed over: a call of cross stays a product in use_functions, and
  // its NAME then reaches bind_name, which reports it.
  for (eqn_funct* f = list; f; f = f->next)
    if (f->name && strcmp(f->name, name) == 0 &&
        (f->kind == EXTERN_FUN || f->kind == INTERN_FUN || f->kind == SUM_FUN))
      return f;
  return nullptr;
}

// The built-in functions computed in code.
double f_cos(const double* a) { return std::cos(a[0]); }
double f_sin(const double* a) { return std::sin(a[0]); }
double f_tan(const double* a) { return std::tan(a[0]); }
double f_asin(const double* a) { return std::asin(a[0]); }
double f_acos(const double* a) { return std::acos(a[0]); }
double f_atan(const double* a) { return std::atan(a[0]); }
double f_sinh(const double* a) { return std::sinh(a[0]); }
double f_cosh(const double* a) { return std::cosh(a[0]); }
double f_tanh(const double* a) { return std::tanh(a[0]); }
double f_sqrt(const double* a) { return std::sqrt(a[0]); }
double f_exp(const double* a) { return std::exp(a[0]); }
double f_pow(const double* a) { return std::pow(a[0], a[1]); }
double f_ln(const double* a) { return std::log(a[0]); }
double f_abs(const double* a) { return std::fabs(a[0]); }
double f_sgn(const double* a) { return sgn(a[0]); }
double f_if(const double* a) { return If_fun(a[0], a[1], a[2]); }

eqn_funct* add_internal_text(eqn_funct* list, const char* text, int kind) {
  eqn_node* eqn = parse_text(text);
  list = kind == INTERN_FUN ? add_internal_function(list, eqn) : add_internal_mapping(list, eqn);
  if (eqn) free_eqn_tree(eqn);
  return list;
}

}  // namespace

eqn_funct* add_external_function(eqn_funct* list, const char* profile, eqn_fun_ptr fun,
                                 std::initializer_list<const char*> derivs) {
  static const ProfileMessages m = {"NULL profile for external function\n",
                                    "Bad profile for external function\n",
                                    "Bad syntax for external function profile\n"};
  eqn_funct* e = add_external(list, EXTERN_FUN, profile, m, derivs);
  if (!e) return list;
  e->fun = fun;
  return e;
}

eqn_funct* add_external_mapping(eqn_funct* list, const char* profile, int dim, eqn_vfun_ptr vfun,
                                std::initializer_list<const char*> derivs) {
  static const ProfileMessages m = {"NULL profile for external mapping\n",
                                    "Bad profile for external mapping\n",
                                    "Bad syntax for external mapping profile\n"};
  // Tested before the profile is parsed, so a refused dimension leaves nothing to free. The upper
  // bound is what the dim field can hold.
  if (dim < 1 || dim > INT16_MAX) {
    eprintf("%s", m.bad_profile);
    eprintf("%s\n", profile ? profile : "");
    return list;
  }
  eqn_funct* e = add_external(list, EXTERN_MAP, profile, m, derivs);
  if (!e) return list;
  e->dim = static_cast<int16_t>(dim);
  e->vfun = vfun;
  return e;
}

eqn_funct* add_internal_function(eqn_funct* list, eqn_node* eqn) {
  return add_internal(list, eqn, INTERN_FUN);
}

eqn_funct* add_internal_mapping(eqn_funct* list, eqn_node* eqn) {
  return add_internal(list, eqn, INTERN_MAP);
}

eqn_funct* add_constant(eqn_funct* list, const char* name, double value) {
  eqn_funct* e = new_entry(CONST_FUN, name);
  e->value = value;
  e->next = list;
  return e;
}

eqn_funct* add_operator(eqn_funct* list, const char* name, eqn_op_fun_ptr op_fun) {
  eqn_funct* e = new_entry(OPERATOR_FUN, name);
  e->op_fun = op_fun;
  e->next = list;
  return e;
}

eqn_funct* add_sum_fun(eqn_funct* list, const char* profile, const char* init_text,
                       const char* update_text) {
  static const ProfileMessages m = {"NULL profile for sum function\n",
                                    "Bad profile for external function\n",
                                    "Bad syntax for external function profile\n"};
  eqn_funct* e = entry_from_profile(SUM_FUN, profile, m);
  if (!e) return list;
  // The update expression goes to body and rpe, the initial one to init_body and init_rpe. Both
  // are bound before this entry joins the list, so the functions they call must already be in it.
  sum_expression(list, update_text, &e->body, &e->rpe);
  sum_expression(list, init_text, &e->init_body, &e->init_rpe);
  e->next = list;
  return e;
}

int use_functions(eqn_node* tree, eqn_funct* list) {
  int ok = 1;
  // A work list replaces recursion, so a very deep tree cannot exhaust the call stack. A null
  // subtree only clears ok; the rest of the tree is still bound.
  std::vector<eqn_node*> todo{tree};
  while (!todo.empty()) {
    eqn_node* t = todo.back();
    todo.pop_back();
    if (!t) {
      eprintf("NULL equation in use_functions\n");
      ok = 0;
      continue;
    }
    if (t->op == NAME) {
      bind_name(t, list);
    } else if (t->op == FUNCTION) {
      // bind_name leaves args null on a constant. Pushing them would report a NULL equation and
      // turn the result into 0.
      if (!is_constant_call(t)) todo.push_back(t->args);
    } else if (has_operands(t)) {
      eqn_funct* f = nullptr;
      // x*(y+1) and g(y+1) have the same shape, so the list alone decides: if it holds a callable
      // entry named x, the product becomes a call.
      if (t->op == '*' && t->left && t->left->op == NAME) f = find_callable(list, t->left->str);
      if (f) {  // the call g(args)
        free_eqn_tree(t->left);
        t->left = nullptr;
        t->op = FUNCTION;
        t->f = f;
        t->args = t->right;
        t->right = nullptr;
        todo.push_back(t->args);
      } else {
        todo.push_back(t->right);
        todo.push_back(t->left);
      }
    }
  }
  return ok;
}

double sgn(double x) {
  // A NaN fails both comparisons below and would otherwise come out as 0.
  if (std::isnan(x)) return x;
  if (x > 0) return 1;
  if (x < 0) return -1;
  return 0;
}

double If_fun(double a, double b, double c) {
  // A NaN would fail a >= 0 and select c. A condition of exactly 0 selects b.
  if (std::isnan(a)) return a;
  return a >= 0 ? b : c;
}

namespace {
eqn_funct* standard_ln = nullptr;
}  // namespace

eqn_funct* eqn_standard_ln() { return standard_ln; }

void reset_eqn_standard_ln() { standard_ln = nullptr; }

eqn_funct* add_standard_functions(eqn_funct* l) {
  // The order matters for internal entries, which are bound and compiled at once: sec needs cos,
  // max needs abs, and the sum entry Min needs min. Derivative texts of external entries may look
  // ahead, as pow does to ln.
  l = add_external_function(l, "cos(x)", f_cos, {"-sin(x)"});
  l = add_external_function(l, "sin(x)", f_sin, {"cos(x)"});
  l = add_external_function(l, "tan(x)", f_tan, {"1/((cos(x))^2)"});
  l = add_external_function(l, "asin(x)", f_asin, {"1/(sqrt(1-x^2))"});
  l = add_external_function(l, "acos(x)", f_acos, {"-1/(sqrt(1-x^2))"});
  l = add_external_function(l, "atan(x)", f_atan, {"1/(1+x^2)"});
  l = add_external_function(l, "sinh(x)", f_sinh, {"cosh(x)"});
  l = add_external_function(l, "cosh(x)", f_cosh, {"sinh(x)"});
  l = add_external_function(l, "tanh(x)", f_tanh, {"1-(tanh(x))^2"});
  l = add_external_function(l, "sqrt(x)", f_sqrt, {"1/(2 (sqrt(x)))"});
  l = add_external_function(l, "exp(x)", f_exp, {"exp(x)"});
  l = add_external_function(l, "pow(x,n)", f_pow, {"n*(pow(x,n-1))", "(ln(x)) (pow(x,n))"});
  l = add_external_function(l, "ln(x)", f_ln, {"1/x"});
  // The name test makes sure that ln was really added, since a failed add leaves pow at the head.
  // Later calls keep the first entry.
  if (!standard_ln && l && l->name && strcmp(l->name, "ln") == 0) standard_ln = l;
  l = add_internal_text(l, "sec(x)=1/(cos(x))", INTERN_FUN);
  l = add_internal_text(l, "cosec(x)=1/(sin(x))", INTERN_FUN);
  l = add_internal_text(l, "cot(x)=1/(tan(x))", INTERN_FUN);
  l = add_external_function(l, "abs(x)", f_abs, {"sgn(x)"});
  l = add_external_function(l, "sgn(x)", f_sgn, {"0"});
  // For 3 and 5 this gives (3+5+2)/2 = 5, and the min form below gives (3+5-2)/2 = 3.
  l = add_internal_text(l, "max(x,y)=(x+y+abs(x-y))/2", INTERN_FUN);
  l = add_internal_text(l, "min(x,y)=(x+y-abs(x-y))/2", INTERN_FUN);
  l = add_constant(l, "Pi", 3.141592653589793);
  l = add_operator(l, "diff", diff_wrt_eqn);
  l = add_sum_fun(l, "Sum(f,x,l,h,inc)", "val", "res+val");
  l = add_sum_fun(l, "Prod(f,x,l,h,inc)", "val", "res*val");
  l = add_sum_fun(l, "Min(f,x,l,h,inc)", "val", "min(res,val)");
  l = add_sum_fun(l, "Max(f,x,l,h,inc)", "val", "max(res,val)");
  // With num counting the terms including val, this keeps a running mean: res 2 after one term,
  // then val 4 with num 2, gives (1*2+4)/2 = 3.
  l = add_sum_fun(l, "Mean(f,x,l,h,inc)", "val", "((num-1)*res+val)/num");
  // The derivatives by b and c are 1 on the branch taken and 0 on the other. They call if itself,
  // which link_with_derivatives makes possible.
  l = add_external_function(l, "if(a,b,c)", f_if, {"0", "if(a,1,0)", "if(a,0,1)"});
  l = add_internal_text(l, "dot((a,b,c),(d,e,f))=a d+b e+c f", INTERN_FUN);
  l = add_internal_text(l, "cross((a,b,c),(d,e,f))=(b f-c e,c d-a f,a e-b d)", INTERN_MAP);
  l = add_internal_text(l, "ele1(a,b,c)=a", INTERN_FUN);
  l = add_internal_text(l, "ele2(a,b,c)=b", INTERN_FUN);
  l = add_internal_text(l, "ele3(a,b,c)=c", INTERN_FUN);
  return l;
}
