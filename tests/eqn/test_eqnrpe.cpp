// Compiled scalar and vector programs, checked against a plain recursive
// evaluation of the trees they come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "tests/eqn/std_funs.h"
#include "tests/eqn/table_reset.h"
#include "tests/eqn/tree_text.h"

namespace {

// Returned where a helper has already recorded a failure and still owes a number, and used as a
// bad bound in the sum tests. Since NaN equals nothing under ==, results are tested with isnan or
// through close.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Vec = std::vector<double>;
using Env = std::map<std::string, double>;

// ------------------------------------------------------------ reference

// Straightforward evaluation of a tree: vectors as lists of components,
// functions by their own fun / vfun or by evaluating their body trees.
Vec ref(const eqn_node* t, Env& env);

// args is the flat list of components that ref made from the argument tree, so dt((x,y,z),(u,v,w))
// arrives as six numbers and nested commas leave no trace. Scalar functions give a list of one;
// mappings give dim values.
Vec ref_call(const eqn_funct* f, const Vec& args) {
  switch (f->kind) {
    case EXTERN_FUN:
      return {f->fun(args.data())};
    case EXTERN_MAP: {
      Vec r(static_cast<size_t>(f->dim));
      f->vfun(args.data(), r.data());
      return r;
    }
    default: {
      // The body sees its formal arguments and nothing else. A fresh environment keeps names of
      // the caller, such as an x with another meaning, from leaking into the body.
      Env e;
      for (int i = 0; i < f->nargs; ++i) e[f->arg_names[i]] = args[static_cast<size_t>(i)];
      return ref(f->body, e);
    }
  }
}

// Folds the summand over the range in the way an entry of kind SUM_FUN describes it: init_body
// turns the first term into res, then body combines res with each later term. For Sum(i^2,i,1,3,1)
// res goes 1, 1+4=5, 5+9=14.
Vec ref_sum(const eqn_node* t, Env& env) {
  const eqn_funct* f = t->f;
  const eqn_node* a = t->args;
  // The comma tree leans right: the summand is on the left, then the variable's name, then the
  // rest, which ref flattens to l, h and inc. The name must be read as text, not evaluated.
  const eqn_node* s = a->left;
  std::string x = a->right->left->str;
  Vec lhi = ref(a->right->right, env);
  double l = lhi[0], h = lhi[1], inc = lhi[2];
  auto term = [&](double xv) {
    // The variable is written into the caller's environment, so an inner sum can use an outer
    // variable. In Sum(Sum(i*j,j,1,i,1),i,1,3,1) the inner upper bound reads i, giving 1+6+18=25.
    env[x] = xv;
    return ref(s, env)[0];
  };
  // The first term is taken before any test against h, so a range that starts past its end still
  // has one term: Sum(i,i,5,1,1) is 5. The fold variables live in fe, apart from env, and so
  // cannot clash with names in the summand.
  Env fe{{"res", 0}, {"val", term(l)}, {"num", 1}, {"var", l}};
  double res = ref(f->init_body, fe)[0];
  // num counts the term being folded in, and the first term was number 1. Mean depends on it: for
  // 1 to 4 the running value is 1, 1.5, 2, 2.5.
  double num = 2;
  // The 1e-7 slack keeps the last term when repeated addition of inc lands slightly above h. There
  // is no guard for an inc that cannot reach h, so a table case with l at or below h needs a
  // positive increment.
  for (double xv = l + inc; xv < h + 1e-7; xv += inc) {
    fe = Env{{"res", res}, {"val", term(xv)}, {"num", num}, {"var", xv}};
    res = ref(f->body, fe)[0];
    num += 1;
  }
  return {res};
}

// Turns a tree into its list of components, where a plain number is a list of length one. Leaves
// and calls are settled in the first switch, before left and right are read; the operators then
// work on the two evaluated operands.
Vec ref(const eqn_node* t, Env& env) {
  switch (t->op) {
    case NUMBER:
      return {t->num};
    case NAME:
      // at throws on an unknown name, where operator[] would quietly insert a zero and make a
      // wrong reference value.
      return {env.at(t->str)};
    case FUNCTION:
      if (t->f->kind == CONST_FUN) return {t->f->value};
      // A sum must be caught before its arguments are evaluated, because the summand has to be
      // evaluated again for each value of the variable.
      if (t->f->kind == SUM_FUN) return ref_sum(t, env);
      return ref_call(t->f, ref(t->args, env));
    default:
      break;
  }
  Vec a = ref(t->left, env), b = ref(t->right, env);
  size_t na = a.size(), nb = b.size();
  Vec r;
  switch (t->op) {
    case ',':
      r = a;
      r.insert(r.end(), b.begin(), b.end());
      return r;
    case '+':
      // Runs over the left operand's length and indexes the right one with it, so both must have
      // the same number of components. The table holds well-shaped trees; mismatches are tried on
      // the compiler alone in ShapeFailures.
      for (size_t k = 0; k < na; ++k) r.push_back(a[k] + b[k]);
      return r;
    // An equation has the value left minus right, so x=y evaluates like x-y and is zero when the
    // two sides agree.
    case '-': case '=':
      for (size_t k = 0; k < na; ++k) r.push_back(a[k] - b[k]);
      return r;
    case '.': {
      double s = 0;
      for (size_t k = 0; k < na; ++k) s += a[k] * b[k];
      return {s};
    }
    case '*':
      // Two pairs multiply as complex numbers, not component by component. (x,y)*(z,u) with 1.5,
      // -0.75, 2.25, 0.5 gives (3.375+0.375, 0.75-1.6875) = (3.75, -0.9375).
      if (na == 2 && nb == 2) {
        std::complex<double> p = std::complex<double>(a[0], a[1]) * std::complex<double>(b[0], b[1]);
        return {p.real(), p.imag()};
      }
      // Otherwise one side is a single number scaling the other, and it may stand on either side.
      // Two single numbers also take this branch and give a list of one.
      if (na == 1) {
        for (double c : b) r.push_back(a[0] * c);
      } else {
        for (double c : a) r.push_back(c * b[0]);
      }
      return r;
    case '/':
      if (na == 2 && nb == 2) {
        std::complex<double> q = std::complex<double>(a[0], a[1]) / std::complex<double>(b[0], b[1]);
        return {q.real(), q.imag()};
      }
      // Any divisor other than a pair under a pair is taken as a single number, of which only b[0]
      // is read.
      for (double c : a) r.push_back(c / b[0]);
      return r;
    case '^':
      // The meaning of ^ depends on the size: the cross product for triples, a single signed
      // number for pairs, a power for plain numbers. (x,y)^(z,u) with the table's values is
      // 1.5*0.5+0.75*2.25 = 2.4375.
      if (na == 3) return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      if (na == 2) return {a[0] * b[1] - a[1] * b[0]};
      return {std::pow(a[0], b[0])};
    default:
      // ADD_FAILURE marks the test as failed but does not leave the function, so a value is still
      // returned.
      ADD_FAILURE() << "reference: unexpected op " << t->op;
      return {kNaN};
  }
}

// The allowed difference is absolute for values up to 1 and relative above that: about 1e-12 near
// 0.5, about 1e-9 near 1000. Two NaNs agree, while a NaN against a number does not; without the
// first test any NaN would fail the comparison.
bool close(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// ------------------------------------------------------------ function list

char** name_array(const std::vector<const char*>& names) {
  // The array comes from new[] and the strings from strdup, so they are released differently:
  // delete[] for the one and free for the others, as RpeLimits::free_entries does.
  char** a = new char*[names.size()];
  for (size_t i = 0; i < names.size(); ++i) a[i] = strdup(names[i]);
  return a;
}

// Makes list the one the parser looks names up in, for as long as the guard lives. base_funs is
// saved in the initializer, before the body replaces it, so guards can nest and the outer list
// comes back.
struct ScopedFuns {
  eqn_funct* saved;
  explicit ScopedFuns(eqn_funct* list) : saved(base_funs) { set_input_functions(list); }
  ~ScopedFuns() { set_input_functions(saved); }
};

// The guard ends on return, but the tree stays usable: its calls point straight at the entries
// found while parsing. The list therefore has to outlive the trees made from it.
eqn_node* parse_with(eqn_funct* list, const char* text) {
  ScopedFuns g(list);
  return sscan_eqn(text);
}

// Fills in only what the kinds have in common and puts the entry at the head of list, which is
// passed by reference for that reason. The caller must then set what the kind needs: fun, vfun
// with dim, value, or bodies with their programs.
eqn_funct* new_entry(eqn_funct*& list, int16_t kind, const char* name,
                     const std::vector<const char*>& args) {
  auto* f = new eqn_funct;
  f->kind = kind;
  f->name = strdup(name);
  f->nargs = static_cast<int16_t>(args.size());
  f->arg_names = name_array(args);
  f->next = list;
  list = f;
  return f;
}

eqn_funct* add_ext(eqn_funct*& list, const char* name, const std::vector<const char*>& args,
                   eqn_fun_ptr fun) {
  eqn_funct* f = new_entry(list, EXTERN_FUN, name, args);
  f->fun = fun;
  return f;
}

// An internal function or mapping whose body may call the entries before it.
eqn_funct* add_int(eqn_funct*& list, int16_t kind, const char* name,
                   const std::vector<const char*>& args, const char* body) {
  // Parsing comes before new_entry adds the name, so a body can never refer to its own entry.
  eqn_node* b = parse_with(list, body);
  eqn_funct* f = new_entry(list, kind, name, args);
  f->body = b;
  // A function gets a scalar program, a mapping a vector one. A mapping also needs dim, the number
  // of components its body yields, which for cr is three.
  if (kind == INTERN_FUN) {
    f->rpe = make_rpe(b, f->nargs, f->arg_names);
  } else {
    f->dim = static_cast<int16_t>(count_eqn_args(b));
    f->vrpe = make_vrpe(b, f->nargs, f->arg_names);
  }
  return f;
}

// The position of a name here is its variable number in the compiled fold programs: res is 0, val
// 1, num 2, var 3. ref_sum binds the same four names when it evaluates the trees, so both sides
// must be changed together.
const char* const kFoldNames[] = {"res", "val", "num", "var"};

// init handles the first term and update the later ones; each is kept both as a tree, for the
// reference, and as a program. The bodies are parsed against the list so far, so Min and Max need
// mn and mx to be there already.
eqn_funct* add_sum(eqn_funct*& list, const char* name, const char* init, const char* update) {
  eqn_node* u = parse_with(list, update);
  eqn_node* i = parse_with(list, init);
  eqn_funct* f = new_entry(list, SUM_FUN, name, {"f", "x", "l", "h", "inc"});
  f->body = u;
  f->init_body = i;
  f->rpe = make_rpe(u, 4, kFoldNames);
  f->init_rpe = make_rpe(i, 4, kFoldNames);
  return f;
}

// Deliberately not symmetric, so swapped arguments show: f2(5,1) is 3 and f2(1,5) is -9.
double fn_f2(const double* a) { return a[0] - 2 * a[1]; }
double fn_sn(const double* a) { return std::sin(a[0]); }
double fn_ab(const double* a) { return std::fabs(a[0]); }
// Exists for its argument count: the entry made from it declares eleven, which is more than the
// compilers accept.
double fn_big(const double* a) { return a[0]; }
// Writes two values, which must agree with the dim of 2 that make_test_list gives the entry;
// ref_call sizes its buffer from dim.
void fn_polar(const double* a, double* r) {
  r[0] = a[0] * std::cos(a[1]);
  r[1] = a[0] * std::sin(a[1]);
}

// Set by fn_probe during a call to the scalar stack base in force at that moment, so a test can
// see where a nested body was running.
double* probe_base = nullptr;
double fn_probe(const double* a) {
  probe_base = dbl_stack_base;
  return a[0];
}

// The order of the entries matters, since a body is parsed against those already added: sq before
// hyp, ab before mx and mn, cr and mcall before cx1 and cm1. An entry moved above one it calls
// would no longer find it.
eqn_funct* make_test_list() {
  eqn_funct* l = nullptr;
  add_ext(l, "f2", {"a", "b"}, fn_f2);
  add_ext(l, "sn", {"x"}, fn_sn);
  add_ext(l, "ab", {"x"}, fn_ab);
  add_ext(l, "probe", {"x"}, fn_probe);
  add_ext(l, "big", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}, fn_big);
  eqn_funct* polar = new_entry(l, EXTERN_MAP, "polar", {"r", "t"});
  polar->dim = 2;
  polar->vfun = fn_polar;
  eqn_funct* pi = new_entry(l, CONST_FUN, "Pi", {});
  pi->value = 3.141592653589793;
  // Lets the parser accept diff so that the compile tests can check how both compilers refuse it.
  // It has no function or body to run.
  new_entry(l, OPERATOR_FUN, "diff", {"f", "x"});
  add_int(l, INTERN_FUN, "sq", {"x"}, "x*x");
  add_int(l, INTERN_FUN, "hyp", {"x", "y"}, "(sq(x)+sq(y))^0.5");
  // Half of the sum plus or minus the distance: for 1.5 and -0.75, mx is (0.75+2.25)/2 = 1.5 and
  // mn is (0.75-2.25)/2 = -0.75.
  add_int(l, INTERN_FUN, "mx", {"x", "y"}, "(x+y+ab(x-y))/2");
  add_int(l, INTERN_FUN, "mn", {"x", "y"}, "(x+y-ab(x-y))/2");
  add_int(l, INTERN_FUN, "pb2", {"a", "b"}, "probe(a)+b");
  add_int(l, INTERN_FUN, "dt", {"a", "b", "c", "d", "e", "f"}, "a*d+b*e+c*f");
  // Picks the first of three numbers, which brings a mapping's result back to a scalar. A triple
  // such as cr(...) fills the three arguments by itself; a pair needs one more value after it.
  add_int(l, INTERN_FUN, "e1", {"a", "b", "c"}, "a");
  add_int(l, INTERN_MAP, "cr", {"a", "b", "c", "d", "e", "f"}, "(b*f-c*e,c*d-a*f,a*e-b*d)");
  add_int(l, INTERN_MAP, "mcall", {"x", "y"}, "(sq(x),hyp(x,y))");
  // Scalar bodies that call mappings, so that scalar and vector programs nest.
  add_int(l, INTERN_FUN, "cx1", {"a", "b", "c", "d", "e", "f"}, "e1(cr((a,b,c),(d,e,f)))");
  // mcall gives two components and the trailing a makes up the three that e1 wants. The result is
  // a*b-a*a, so cm1(z,u) with 2.25 and 0.5 is 1.125-5.0625 = -3.9375.
  add_int(l, INTERN_FUN, "cm1", {"a", "b"}, "a*b-e1(mcall(a,b),a)");
  add_sum(l, "Sum", "val", "res+val");
  add_sum(l, "Prod", "val", "res*val");
  add_sum(l, "Min", "val", "mn(res,val)");
  add_sum(l, "Max", "val", "mx(res,val)");
  add_sum(l, "Mean", "val", "((num-1)*res+val)/num");
  return l;
}

// The holder is static, so calls share one list as long as current_list keeps it; make_test_list
// is what builds a new one.
eqn_funct* test_list() {
  static shared_list list;
  return current_list(list, make_test_list);
}

// A name's position is its variable number in the compiled programs and its index in kValues, so
// the two arrays must stay in step. i and j start at 0 because the sums give them their values.
const char* const kNames[] = {"x", "y", "z", "u", "v", "w", "i", "j"};
constexpr int kNumNames = 8;
const double kValues[kNumNames] = {1.5, -0.75, 2.25, 0.5, -1.25, 3, 0, 0};

Env value_env() {
  Env e;
  for (int k = 0; k < kNumNames; ++k) e[kNames[k]] = kValues[k];
  return e;
}

// Owns a compiled program.
struct Prog {
  int32_t* p;
  explicit Prog(int32_t* q) : p(q) {}
  // free accepts null, so a Prog can hold the result of a failed compilation. Copying is ruled out
  // below because two owners would free the same program twice.
  ~Prog() { free(p); }
  Prog(const Prog&) = delete;
  Prog& operator=(const Prog&) = delete;
};

eqn_node* parse_test(const char* text) { return parse_with(test_list(), text); }

// Copies a program up to and including its end word, so that tests can compare it whole.
std::vector<int32_t> words(const int32_t* p) {
  std::vector<int32_t> w;
  for (;; ++p) {
    w.push_back(*p);
    if (*p == RPE_END) return w;
    // INT_POW is followed by its exponent, which is data and must be copied without being tested.
    // In x^256 the exponent has the same value as RPE_END, and the copy would otherwise stop in
    // the middle.
    if (*p == INT_POW) w.push_back(*++p);
  }
}

// Messages collected while fn runs.
std::string errors_of(const std::function<void()>& fn) {
  ErrChannel ec;
  // Messages are wanted in eqn_err_string and not on stderr. The returned string is built before
  // ec goes out of scope, so it keeps the text whatever ec does at its end.
  eqn_errs_to_stderr = 0;
  fn();
  return eqn_err_string;
}

// ------------------------------------------------------------ table

struct Case {
  const char* text;
  bool scalar;  // also compiled as a scalar program
};

// googletest finds this by its signature and prints the equation's text for a failing parameter,
// not the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class Compiled : public testing::TestWithParam<Case> {};

// Evaluates one tree with ref, then compiles and runs it as a vector program, and as a scalar one
// where the case allows it. Besides the values it checks the program length, that both stacks are
// back at rest and that no message was written.
TEST_P(Compiled, EvaluatesAsTheTree) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  Tree t(parse_test(GetParam().text));
  ASSERT_NE(t.t, nullptr);
  Env env = value_env();
  Vec want = ref(t, env);
  // Used as the number of words before the end word. For x+y that is two variables and an
  // operator, so RPE_END sits at index 3; x^3 has the same length, since INT_POW and its exponent
  // replace the constant and the operator.
  int size = count_eqn_tree(t);

  if (GetParam().scalar) {
    ASSERT_EQ(want.size(), 1u);
    Prog p(make_rpe(t, kNumNames, kNames));
    ASSERT_NE(p.p, nullptr);
    EXPECT_EQ(p.p[size], RPE_END);
    EXPECT_TRUE(close(eval_rpe(p.p, kValues), want[0])) << eval_rpe(p.p, kValues) << " vs " << want[0];
    EXPECT_EQ(dbl_stack_base, dbl_stack);
  }

  Prog vp(make_vrpe(t, kNumNames, kNames));
  ASSERT_NE(vp.p, nullptr);
  EXPECT_EQ(vp.p[size], RPE_END);
  // A sum writes its variable into the array it is given, so the program runs on a copy and
  // kValues stays as it is for the next case.
  double vars[kNumNames];
  std::copy(kValues, kValues + kNumNames, vars);
  int count = 0;
  double* got = eval_vrpe_n(vp.p, vars, &count);
  ASSERT_EQ(count, static_cast<int>(want.size()));
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_TRUE(close(got[k], want[k])) << "component " << k << ": " << got[k] << " vs " << want[k];
  // The two stacks rest at opposite ends: the scalar base at the start of its array, the vector
  // base at the far end of its own.
  EXPECT_EQ(dbl_vstack_base, vdbl_stack + RPE_STACK_SIZE);
  EXPECT_EQ(eqn_err_string, std::string());
}

// Expressions with a single result. x.y is the one marked false, because make_rpe has no '.'
// operator. The powers mix whole, fractional, zero and computed exponents, and the nested calls
// make scalar programs run vector ones and the other way round.
INSTANTIATE_TEST_SUITE_P(
    Scalar, Compiled,
    testing::Values(
        Case{"x+y", true}, Case{"x-y", true}, Case{"x*y", true}, Case{"x/y", true},
        Case{"x=y", true}, Case{"x^z", true}, Case{"z^u", true}, Case{"x^3", true},
        Case{"y^3", true}, Case{"x^15", true}, Case{"x^2.5", true}, Case{"x^0", true},
        Case{"x^(0-2)", true}, Case{"(x+y)*(z-u)/w-x*y^2", true}, Case{"-x+3*y-0.5", true},
        Case{"f2(x,y)", true}, Case{"f2(y,x)", true}, Case{"sn(x)+ab(y)", true},
        Case{"sq(x+1)", true}, Case{"hyp(x,y)", true}, Case{"mx(x,y)+mn(x,z)", true},
        Case{"mx(mn(x,y),sq(z))", true}, Case{"dt((x,y,z),(u,v,w))", true}, Case{"Pi*x", true},
        Case{"e1(x,y,z)", true}, Case{"x*y+cx1(x,y,z,u,v,w)", true},
        Case{"x*y+cm1(z,u)*w", true}, Case{"hyp(f2(x,y),sn(z))*x", true},
        Case{"x.y", false}, Case{"e1(polar(x,y),z)", true}, Case{"x-pb2(y,z)*u", true}));

// Takes the operators through the sizes they accept. The products and quotients of two pairs are
// complex, scaling appears with the number on either side, and the last cases call scalar entries
// from inside vector programs.
INSTANTIATE_TEST_SUITE_P(
    Vector, Compiled,
    testing::Values(
        Case{"(x,y)+(z,u)", false}, Case{"(x,y,z)+(u,v,w)", false},
        Case{"(x,y,z,u)+(v,w,x,y)", false}, Case{"(x,y)-(z,u)", false},
        Case{"(x,y,z)-(u,v,w)", false}, Case{"(x,y,z,u)-(v,w,x,y)", false},
        Case{"(x,y)=(z,u)", false}, Case{"(x,y).(z,u)", false}, Case{"(x,y,z).(u,v,w)", false},
        Case{"(x,y,z,u).(v,w,x,y)", false}, Case{"x*(y,z)", false}, Case{"(y,z)*x", false},
        Case{"x*(y,z,u)", false}, Case{"(y,z,u)*x", false}, Case{"x*(y,z,u,v)", false},
        Case{"(y,z,u,v)*x", false}, Case{"(x,y)*(z,u)", false}, Case{"(x,y)/(z,u)", false},
        Case{"(x,y)/z", false}, Case{"(x,y,z)/u", false}, Case{"(x,y)^(z,u)", false},
        Case{"(x,y,z)^(u,v,w)", false}, Case{"cr((x,y,z),(u,v,w))", false},
        Case{"cr((x,y,z),(u,v,w)).(x,y,z)", false}, Case{"polar(x,y)", false},
        Case{"polar(x,y)*(z,u)", false}, Case{"mcall(x,y)", false},
        Case{"2*cr((x,y,z),(u,v,w))+(u,v,w)", false}, Case{"((x,y)*(z,u))/((u,v)+(w,x))", false},
        Case{"(x+y,z*u)", false}, Case{"(x,y,z)/sq(u)", false}, Case{"(x,cx1(x,y,z,u,v,w))", false},
        Case{"(y,x)-(z,cm1(x,w))", false}, Case{"(x,y,z)^(w,v,u)-(x,y,z)*hyp(x,y)", false}));

// Marked false throughout because make_rpe refuses sums. Among the cases are a nested sum, a range
// that starts past its end, steps below 1, and Mean(i*x,i,x,w,u), whose bounds are variables: i
// runs 1.5, 2, 2.5, 3 and the mean is 2.25*1.5 = 3.375.
INSTANTIATE_TEST_SUITE_P(
    Sums, Compiled,
    testing::Values(
        Case{"Sum(i^2,i,1,3,1)", false}, Case{"Prod(i,i,1,5,1)", false},
        Case{"Min(sq(i-3),i,1,5,1)", false}, Case{"Max(sn(i),i,0,3,0.5)", false},
        Case{"Mean(i,i,1,4,1)", false}, Case{"Sum(Sum(i*j,j,1,i,1),i,1,3,1)", false},
        Case{"Sum((x,y).(i,i),i,1,3,1)", false}, Case{"x*Sum(i*x,i,0,1,0.25)+1", false},
        Case{"Sum(i,i,5,1,1)", false}, Case{"(Sum(i,i,1,3,1),Prod(i,i,1,3,1))", false},
        Case{"Sum(cx1(i,x,y,z,u,v),i,1,2,1)", false}, Case{"Mean(i*x,i,x,w,u)", false},
        Case{"cr((x,y,z),(Sum(i,i,1,2,1),v,w))", false}));

// ------------------------------------------------------------ scalar words

std::vector<int32_t> scalar_words(const char* text, std::vector<const char*> names) {
  Tree t(parse_test(text));
  Prog p(make_rpe(t, static_cast<int>(names.size()), names.data()));
  // A failed compilation gives an empty list, so the caller's comparison fails instead of words
  // reading a null program.
  if (!p.p) return {};
  return words(p.p);
}

// Finds the word that stands for v by an exact search of the scalar pool, or gives -1 when v is
// not there. The program must have been compiled first, since that is what puts the constant in
// the pool.
int32_t const_word(double v) {
  for (int i = 0; i < rpe_const_ptr; ++i)
    if (rpe_const[i] == v) return RPE_CONST + i;
  return -1;
}

// Fixes which exponents are written into the program. 2 and 3.0000000001 become INT_POW with a
// whole number, while 0, 2.5 and 2.9999999999 stay pooled constants under the general '^'
// operator.
TEST(Rpe, PowerWords) {
  EXPECT_EQ(scalar_words("x^2", {"x"}), (std::vector<int32_t>{0, INT_POW, 2, RPE_END}));
  EXPECT_EQ(scalar_words("x^3.0000000001", {"x"}), (std::vector<int32_t>{0, INT_POW, 3, RPE_END}));
  // Compiled in a statement of its own because const_word(2.5) needs the constant in the pool, and
  // the two arguments of EXPECT_EQ may be evaluated in either order.
  std::vector<int32_t> w = scalar_words("x^2.5", {"x"});
  EXPECT_EQ(w, (std::vector<int32_t>{0, const_word(2.5), RPE_OP + '^', RPE_END}));
  w = scalar_words("x^0", {"x"});
  EXPECT_EQ(w, (std::vector<int32_t>{0, const_word(0), RPE_OP + '^', RPE_END}));
  w = scalar_words("x^2.9999999999", {"x"});
  EXPECT_EQ(w, (std::vector<int32_t>{0, const_word(2.9999999999), RPE_OP + '^', RPE_END}));
  // A whole power of 256 holds the end word as its exponent.
  Tree t(parse_test("x^256+y"));
  const char* names[] = {"x", "y"};
  Prog p(make_rpe(t, 2, names));
  ASSERT_NE(p.p, nullptr);
  EXPECT_EQ(words(p.p), (std::vector<int32_t>{0, INT_POW, 256, 1, RPE_OP + '+', RPE_END}));
  double v[] = {1.0009765625, 2};  // 1 + 2^-10, exact in double
  double want = 1;
  // The comparison below is exact, so eval_rpe has to arrive at the same double as these 256
  // single multiplications, not merely at a close one.
  for (int k = 0; k < 256; ++k) want *= v[0];
  EXPECT_EQ(eval_rpe(p.p, v), want + 2);
}

TEST(Rpe, ArgumentsFirstOnTop) {
  // Building the list compiles its bodies, which adds functions to the table. Doing it here keeps
  // those out of the count taken next.
  test_list();
  int before = rpe_fun_ptr;
  Tree t(parse_test("f2(a,b)+f2(b,a)"));
  const char* names[] = {"a", "b"};
  Prog p(make_rpe(t, 2, names));
  ASSERT_NE(p.p, nullptr);
  std::vector<int32_t> w = words(p.p);
  ASSERT_EQ(w.size(), 8u);
  // Arguments are pushed last one first, so f2(a,b) is 1, 0, call and a ends on top, where the
  // function finds it as a[0]. The second call has them the other way round: 0, 1, call.
  EXPECT_EQ((std::vector<int32_t>{w[0], w[1], w[3], w[4]}), (std::vector<int32_t>{1, 0, 0, 1}));
  EXPECT_EQ(w[2], w[5]);  // one table entry for both calls
  EXPECT_LE(rpe_fun_ptr, before + 1);
  EXPECT_EQ(rpe_funs[w[2] - RPE_FUN]->name, std::string("f2"));
  double v[] = {5, 1};
  // The two calls give 3 and -9, so the sum is -6; with the arguments swapped in both calls it
  // would still be -6, which is why the words are checked as well.
  EXPECT_EQ(eval_rpe(p.p, v), (5 - 2 * 1) + (1 - 2 * 5));
}

TEST(Rpe, ConstantsShared) {
  const char* names[] = {"x"};
  Tree a(parse_test("x+7.125+7.125"));
  Prog pa(make_rpe(a, 1, names));
  ASSERT_NE(pa.p, nullptr);
  int after_first = rpe_const_ptr;
  Tree b(parse_test("7.125*x"));
  Prog pb(make_rpe(b, 1, names));
  ASSERT_NE(pb.p, nullptr);
  EXPECT_EQ(rpe_const_ptr, after_first);
  // x+7.125+7.125 compiles to x, constant, +, constant, +, so the constants are words 1 and 3. In
  // 7.125*x the constant comes first, as word 0.
  EXPECT_EQ(words(pa.p)[1], words(pa.p)[3]);
  EXPECT_EQ(words(pa.p)[1], words(pb.p)[0]);
  // A failing compilation keeps the constant it appended.
  Tree c(parse_test("x+9.375+q"));
  // The left part x+9.375 is compiled before q is looked up, so the constant is already in the
  // pool when the failure is noticed.
  std::string err = errors_of([&] { EXPECT_EQ(make_rpe(c, 1, names), nullptr); });
  EXPECT_EQ(err, "make_rpe2: name not found q\n");
  EXPECT_EQ(rpe_const_ptr, after_first + 1);
  EXPECT_EQ(rpe_const[rpe_const_ptr - 1], 9.375);
}

// Each tree parses but has no scalar program. Both x and i are in the names list, so the sum is
// refused for being a sum and not for an unknown variable. The interval gives two messages, one
// from counting the tree and one from compiling it.
TEST(Rpe, CompileFailures) {
  const char* names[] = {"x", "i"};
  struct Bad {
    const char* text;
    const char* err;
  } cases[] = {
      {"x+q", "make_rpe2: name not found q\n"},
      {"diff(x,x)", "Can't convert equation involving operator diff into a reverse polish string\n"},
      {"f2(x)", "Actual argument count different to profile for function f2\n"},
      {"big(x,x,x,x,x,x,x,x,x,x,x)",
       "Sorry function big has too many arguments to convert to reverse polish string\n"},
      {"Sum(i,i,1,2,1)", "make_rpe2: bad op FUNCTION\n"},
      {"x.x", "make_rpe2: bad op '.'\n"},
      {"x*[0,1]", "count_eqn_tree: bad op INTERVAL\nmake_rpe2: bad op INTERVAL\n"},
  };
  for (const Bad& b : cases) {
    Tree t(parse_test(b.text));
    ASSERT_NE(t.t, nullptr) << b.text;
    std::string err = errors_of([&] { EXPECT_EQ(make_rpe(t, 2, names), nullptr) << b.text; });
    EXPECT_EQ(err, b.err) << b.text;
  }
}

TEST(Rpe, NullArgumentsAndBadKinds) {
  // The second name is null on purpose. A count of 1 stays clear of it, while a count of 2 reaches
  // it and is reported as number 1, counting from zero.
  const char* names[] = {"x", nullptr};
  Tree t(parse_test("x+1"));
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_rpe(nullptr, 1, names), nullptr); }),
            "make_rpe: NULL eqnation\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_rpe(t, 1, nullptr), nullptr); }),
            "make_rpe: NULL names list\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_rpe(t, 2, names), nullptr); }),
            "make_rpe: NULL name number 1\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_vrpe(nullptr, 1, names), nullptr); }),
            "make_vrpe: NULL eqnation\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_vrpe(t, 1, nullptr), nullptr); }),
            "make_vrpe: NULL names list\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_vrpe(t, 2, names), nullptr); }),
            "make_vrpe: NULL name number 1\n");
  EXPECT_EQ(errors_of([] { EXPECT_TRUE(std::isnan(eval_rpe(nullptr, nullptr))); }),
            "eval_rpe: NULL reverse polish string\n");
  EXPECT_EQ(errors_of([] {
              int count = 0;
              double* r = eval_vrpe_n(nullptr, nullptr, &count);
              // The caller is told of one component, yet the whole result buffer is NaN, so code
              // that reads a fixed number of components cannot pick up stale numbers.
              EXPECT_EQ(count, 1);
              for (int k = 0; k < VRPE_MAX_DIM; ++k) EXPECT_TRUE(std::isnan(r[k]));
            }),
            "eval_vrpe: NULL reverse polish string\n");
  EXPECT_EQ(errors_of([] { EXPECT_EQ(check_rpe(nullptr, 0, nullptr), 0); }),
            "NULL reverse polish string\n");
  EXPECT_EQ(errors_of([] { EXPECT_EQ(check_vrpe(nullptr, 0, nullptr, 1), 0); }),
            "NULL reverse polish string\n");
  EXPECT_EQ(errors_of([] { eprint_rpe(nullptr, nullptr); }), "NULL reverse polish string\n");
  EXPECT_EQ(errors_of([] { eprint_vrpe(nullptr, nullptr); }), "NULL reverse polish string\n");

  // An entry of a kind the compilers do not know, called by a hand-made tree.
  static eqn_funct* odd = nullptr;  // lists live as long as the process
  new_entry(odd, 42, "odd", {"a"});
  // Built by hand, as the parser is not involved here and the entry's kind is only looked at when
  // the call is compiled.
  Tree call(make_eqn_funct(odd, make_eqn_name("x")));
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_rpe(call, 1, names), nullptr); }),
            "Bad function type 42 in make_rpe\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_vrpe(call, 1, names), nullptr); }),
            "Bad function type 42 in make_vrpe\n");
  // A call without its argument tree.
  static eqn_funct* f1 = nullptr;
  add_ext(f1, "g1", {"a"}, fn_sn);
  Tree bare(make_eqn_funct(f1, nullptr));
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_rpe(bare, 1, names), nullptr); }),
            "Actual argument count different to profile for function g1\n");
}

// Variable, constant and function words carry an index above a base value. Each program here names
// an index that does not exist, and the check must refuse it with 0 and leave its nesting counter
// at zero.
TEST(Rpe, CheckFindsBadReferences) {
  const char* names[] = {"x", "y"};
  int32_t bad_var[] = {3, RPE_END};
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_rpe(bad_var, 2, names), 0); }),
            "check_rpe: bad variable referance var[3]\n");
  // The first index past the pool: its size is 10000, so the last valid one is 9999.
  int32_t bad_const[] = {RPE_CONST + RPE_MAX_CONSTS, RPE_END};
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_rpe(bad_const, 2, names), 0); }),
            "check_rpe: bad constant ref, const[10000]\n");
  int32_t bad_fun[] = {0, RPE_FUN + 255, RPE_END};
  // Index 255 is a bad reference only while the table holds fewer than 256 functions.
  if (rpe_fun_ptr < 256) {
    EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_rpe(bad_fun, 2, names), 0); }),
              "check_rpe: bad function ref, fun[255]\n");
  }
  EXPECT_EQ(rpe_check_depth, 0);
  // The same for vector programs.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_vrpe(bad_var, 2, names, 1), 0); }),
            "check_vrpe: bad variable referance var[3]\n");
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_vrpe(bad_const, 2, names, 1), 0); }),
            "check_vrpe: bad constant ref, const[10000]\n");
  EXPECT_EQ(vrpe_check_depth, 0);
}

TEST(Rpe, TwoValuesLeftPassWithListing) {
  const char* names[] = {"x", "y"};
  int32_t prog[] = {0, 1, RPE_END};
  std::string err = errors_of([&] { EXPECT_EQ(check_rpe(prog, 2, names), 1); });
  // The scalar check counts from -1 for an empty stack, so a proper program ends at 0. Two pushes
  // end at 1, which is reported together with a listing, but the program still passes and its
  // value is the top one, y.
  EXPECT_EQ(err, "check_rpe: stack corupted on exit: initial 0 final 1\n\tvar\tx\n\tvar\ty\n");
  EXPECT_EQ(rpe_check_depth, 0);
  double v[] = {4, 5};
  EXPECT_EQ(eval_rpe(prog, v), 5);
}

TEST(Rpe, ProgramsThatUnderflowAreCaught) {
  // Such programs pass the check (with its message) but would read below the
  // stack: evaluation stops with NaN instead.
  int32_t prog[] = {RPE_OP + '+', RPE_OP + '*', RPE_END};
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_rpe(prog, 0, nullptr), 1); }),
            "check_rpe: stack corupted on exit: initial 0 final -3\n\top\t+\n\top\t*\n");
  std::string err = errors_of([&] { EXPECT_TRUE(std::isnan(eval_rpe(prog, nullptr))); });
  EXPECT_EQ(err, "eval_rpe: stack fault\n");
  // SUM3 adds two triples, but only one value has been pushed before it.
  int32_t vprog[] = {0, SUM3, RPE_END};
  double v[] = {1};
  err = errors_of([&] { eval_vrpe(vprog, v); });
  EXPECT_EQ(err, "eval_vrpe: stack fault\n");
  // A fault must leave both base pointers at rest, or the next evaluation would start in the wrong
  // place.
  EXPECT_EQ(dbl_stack_base, dbl_stack);
  EXPECT_EQ(dbl_vstack_base, vdbl_stack + RPE_STACK_SIZE);
}

TEST(Rpe, InternalBodyRunsAboveCaller) {
  Tree t(parse_test("x+y*pb2(z,u)"));
  const char* names[] = {"x", "y", "z", "u"};
  Prog p(make_rpe(t, 4, names));
  ASSERT_NE(p.p, nullptr);
  double v[] = {1, 2, 3, 4};
  // Cleared first so that an address left by an earlier call cannot satisfy the check below.
  probe_base = nullptr;
  EXPECT_EQ(eval_rpe(p.p, v), 1 + 2 * (3 + 4));
  // dummy, x and y lie in the stack while the body runs.
  ASSERT_NE(probe_base, nullptr);
  EXPECT_GE(probe_base, dbl_stack + 2);
  EXPECT_EQ(dbl_stack_base, dbl_stack);
}

// eprint_rpe and print_rpe must give the same text, one through the error channel and the other on
// stdout. A whole power takes one line although it is two words, and constants appear with six
// decimals.
TEST(Rpe, Listing) {
  Tree t(parse_test("x^2+sn(y)*1.5-x/y"));
  const char* names[] = {"x", "y"};
  Prog p(make_rpe(t, 2, names));
  ASSERT_NE(p.p, nullptr);
  std::string want =
      "\tvar\tx\n\top\t^ 2\n\tvar\ty\n\tfun\tsn\n\tconst\t1.500000\n\top\t*\n\top\t+\n"
      "\tvar\tx\n\tvar\ty\n\top\t/\n\top\t-\n";
  EXPECT_EQ(errors_of([&] { eprint_rpe(p.p, names); }), want);
  testing::internal::CaptureStdout();
  print_rpe(p.p, names);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
  // An equation ends its listing at the '=' word.
  Tree e(parse_test("x=y"));
  Prog pe(make_rpe(e, 2, names));
  ASSERT_NE(pe.p, nullptr);
  EXPECT_EQ(words(pe.p), (std::vector<int32_t>{0, 1, RPE_OP + '=', RPE_END}));
  EXPECT_EQ(errors_of([&] { eprint_rpe(pe.p, names); }), "\tvar\tx\n\tvar\ty\n");
}

// ------------------------------------------------------------ vector words

TEST(Vrpe, CrossProductWords) {
  Tree t(parse_test("(x,y,z)^(u,v,w)"));
  Prog p(make_vrpe(t, 6, kNames));
  ASSERT_NE(p.p, nullptr);
  // The right operand comes first and each operand's last component before its first: w, v, u,
  // then z, y, x. So the left operand's first component ends on top, and the result reads upward
  // from r[0]; here it is (-3, 6, -3).
  EXPECT_EQ(words(p.p), (std::vector<int32_t>{5, 4, 3, 2, 1, 0, CROSS3, RPE_END}));
  double v[] = {1, 2, 3, 4, 5, 6};
  double* r = eval_vrpe(p.p, v);
  EXPECT_EQ(r[0], 2 * 6 - 3 * 5);
  EXPECT_EQ(r[1], 3 * 4 - 1 * 6);
  EXPECT_EQ(r[2], 1 * 5 - 2 * 4);
}

TEST(Vrpe, ScalingPutsScalarOnTop) {
  const char* names[] = {"x", "y"};
  Tree a(parse_test("2*(x,y)"));
  Tree b(parse_test("(x,y)*2"));
  Prog pa(make_vrpe(a, 2, names));
  Prog pb(make_vrpe(b, 2, names));
  ASSERT_NE(pa.p, nullptr);
  ASSERT_NE(pb.p, nullptr);
  // Vector programs have a constant pool of their own, so 2 is searched for in vrpe_const and not
  // in rpe_const.
  int32_t two = -1;
  for (int i = 0; i < vrpe_const_ptr; ++i)
    if (vrpe_const[i] == 2) two = RPE_CONST + i;
  // Both spellings must give the same program: the pair with its second component first, then the
  // scalar on top for SCALE2.
  std::vector<int32_t> want{1, 0, two, SCALE2, RPE_END};
  EXPECT_EQ(words(pa.p), want);
  EXPECT_EQ(words(pb.p), want);
}

TEST(Vrpe, WholeAndGeneralPowers) {
  const char* names[] = {"x", "y"};
  Tree a(parse_test("x^3"));
  Prog pa(make_vrpe(a, 2, names));
  ASSERT_NE(pa.p, nullptr);
  EXPECT_EQ(words(pa.p), (std::vector<int32_t>{0, INT_POW, 3, RPE_END}));
  Tree b(parse_test("x^y"));
  Prog pb(make_vrpe(b, 2, names));
  ASSERT_NE(pb.p, nullptr);
  // Vector programs push the exponent before the base, the reverse of the scalar order that
  // PowerWords shows.
  EXPECT_EQ(words(pb.p), (std::vector<int32_t>{1, 0, VRPE_POW, RPE_END}));  // base on top
}

// The numbers in the messages are the component counts of the left and right operands.
// Sum((i,i),i,1,3) has five components in total, the number Sum declares, and is refused all the
// same, because a two-component summand must not make up for a missing increment.
TEST(Vrpe, ShapeFailures) {
  struct Bad {
    const char* text;
    const char* err;
  } cases[] = {
      {"(x,y)+z", "make_vrpe: different counts for + 2 1\n"},
      {"(x,y)-(z,u,v)", "make_vrpe: different counts for - 2 3\n"},
      {"(x,y)=(z,u,v)", "make_vrpe: different counts for = 2 3\n"},
      {"(x,y).(z,u,v)", "make_vrpe: different counts for '.' 2 3\n"},
      {"(x,y,z,u)/2", "make_vrpe: bad counts for / 4 1\n"},
      {"(x,y,z)/(u,v)", "make_vrpe: bad counts for / 3 2\n"},
      {"(x,y,z)*(u,v)", "make_vrpe: bad counts for '*' 3 2\n"},
      {"(x,y,z)^(u,v)", "make_vrpe: bad counts for ^ 3 2\n"},
      {"(x,y,z,u)^(v,w,x,y)", "make_vrpe: bad counts for ^ 4 4\n"},
      {"(x,y,z,u,v)+(x,y,z,u,v)", "make_vrpe: bad count 5\n"},
      {"x*(x,y,z,u,v)", "make_vrpe: bad count 5\n"},
      {"(x,y,z,u,v)*x", "make_vrpe: bad count 5\n"},
      {"x+q", "make_vrpe2: name not found q\n"},
      {"diff(x,x)", "Can't convert equation involving operator diff into a reverse polish string\n"},
      {"f2(x)", "Actual argument count different to profile for function f2\n"},
      {"big(x,x,x,x,x,x,x,x,x,x,x)",
       "Sorry function big has too many arguments to convert to reverse polish string\n"},
      {"[x,y]", "count_eqn_tree: bad op INTERVAL\nmake_vrpe2: bad op INTERVAL\n"},
      {"Sum(i,2,1,3,1)", "second opperand of Sum must be a name\n"},
      {"Sum(i,q,1,3,1)", "Second operator (q) of Sum not found in list of names\n"},
      {"Sum((i,i),i,1,3)", "Actual argument count different to profile for function Sum\n"},
      {"Sum(i,i,1,3)", "Actual argument count different to profile for function Sum\n"},
      {"Sum(q,i,1,3,1)", "make_vrpe2: name not found q\nError making sum equation\nq\n"},
  };
  for (const Bad& b : cases) {
    Tree t(parse_test(b.text));
    ASSERT_NE(t.t, nullptr) << b.text;
    std::string err = errors_of([&] { EXPECT_EQ(make_vrpe(t, kNumNames, kNames), nullptr) << b.text; });
    EXPECT_EQ(err, b.err) << b.text;
    // A refused program must leave the nesting counter at zero, or the refusals would add up over
    // the cases.
    EXPECT_EQ(vrpe_check_depth, 0);
  }
}

TEST(Vrpe, SumEdgeCases) {
  const char* names[] = {"i"};
  // Compiles and runs one sum on the given array. The value is copied out before p frees the
  // program, and a failed compilation yields NaN after the recorded failure.
  auto sum = [&](const char* text, double* vars) {
    Tree t(parse_test(text));
    Prog p(make_vrpe(t, 1, names));
    EXPECT_NE(p.p, nullptr) << text;
    return p.p ? eval_vrpe(p.p, vars)[0] : kNaN;
  };
  double v[] = {0};
  EXPECT_EQ(sum("Sum(i^2,i,1,3,1)", v), 14);
  EXPECT_EQ(v[0], 3);  // the variable keeps its last value
  EXPECT_EQ(sum("Sum(i,i,5,1,1)", v), 5);
  EXPECT_EQ(sum("Mean(i,i,1,4,1)", v), 2.5);
  // For i from 0 to 4 the terms i*(4-i) are 0, 3, 4, 3, 0, so the minimum is 0 and the maximum 4.
  EXPECT_EQ(sum("Min(i*(4-i),i,0,4,1)", v), 0);
  EXPECT_EQ(sum("Max(i*(4-i),i,0,4,1)", v), 4);
  EXPECT_EQ(sum("Prod(i,i,1,6,1)", v), 720);
}

// Sums whose increment can never carry the variable past the upper bound,
// or whose bounds are not numbers, are NaN and end.
TEST(Vrpe, SumsThatCannotEndAreNaN) {
  // The bounds are variables, so one compiled program serves the whole table: i is variable 0 and
  // a, b, c take the lower bound, upper bound and increment.
  const char* names[] = {"i", "a", "b", "c"};
  Tree t(parse_test("Sum(i,i,a,b,c)"));
  Prog p(make_vrpe(t, 4, names));
  ASSERT_NE(p.p, nullptr);
  struct Bounds {
    double l, h, inc;
    bool nan;
  } cases[] = {
      {1, 3, 0, true},          {1, 3, -1, true},        {3, 3, 0, true},
      {1, 3, -0.0, true},       {kNaN, 3, 1, true},      {1, kNaN, 1, true},
      {1, 3, kNaN, true},       {1, HUGE_VAL, 1, true},  {1, 1e300, 1, true},
      {1e16, 1e16 + 1e3, 1, true},  // the increment is lost against x
      {5, 1, -1, false},        {1, 3, 1, false},        {1, 3, HUGE_VAL, false},
  };
  for (const Bounds& b : cases) {
    double v[] = {0, b.l, b.h, b.inc};
    double r = eval_vrpe(p.p, v)[0];
    EXPECT_EQ(std::isnan(r), b.nan) << b.l << " " << b.h << " " << b.inc << " -> " << r;
  }
  double v[] = {0, 1, 1e5, 1};
  // A long sum that does end must not be mistaken for one that cannot: 100000 terms add up to
  // 5000050000, which a double holds exactly.
  EXPECT_EQ(eval_vrpe(p.p, v)[0], 1e5 * (1e5 + 1) / 2);
  EXPECT_EQ(dbl_vstack_base, vdbl_stack + RPE_STACK_SIZE);
}

TEST(Vrpe, Listing) {
  Tree t(parse_test("(x,y)*2+Sum(i,i,1,3,1)*(z,x^2)"));
  Prog p(make_vrpe(t, kNumNames, kNames));
  ASSERT_NE(p.p, nullptr);
  // The right operand is listed first, and within it the pair (z,x^2) with its second component
  // ahead. The sum's constants appear as increment, upper bound, lower bound, so the lower bound
  // ends on top. Unlike the scalar listing, this one shows the end word, as unknown 0.
  std::string want =
      "\tvar\tx\n\top\tINT_POW 2\n\tvar\tz\n\tconst\t1.000000\n\tconst\t3.000000\n"
      "\tconst\t1.000000\n\tsum\tSum\n\top\tSCALE2\n\tvar\ty\n\tvar\tx\n\tconst\t2.000000\n"
      "\top\tSCALE2\n\top\tSUM2\n\top\tunknown 0\n";
  EXPECT_EQ(errors_of([&] { eprint_vrpe(p.p, kNames); }), want);
  testing::internal::CaptureStdout();
  print_vrpe(p.p, kNames);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

TEST(Vrpe, CheckReportsOddWords) {
  const char* names[] = {"x"};
  int32_t prog[] = {0, RPE_OP + 1, RPE_END};
  // An unknown operator is reported but does not fail the check, and it leaves the count alone:
  // one variable pushed and one result expected, so no stack message follows.
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_vrpe(prog, 1, names, 1), 1); }),
            "Bad op unknown 1 in check_vrpe\n");
  int32_t two[] = {0, 0, RPE_END};
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_vrpe(two, 1, names, 1), 1); }),
            "check_vrpe: stack corupted on exit: initial 0 final 2 args 1\n"
            "\tvar\tx\n\tvar\tx\n\top\tunknown 0\n");
  EXPECT_EQ(vrpe_check_depth, 0);
}

// ------------------------------------------------------------ limits
// Each of these fills a process-wide table or puts hand-made entries in one;
// like every test it starts from the tables of a fresh process.

class RpeLimits : public testing::Test {
 protected:
  // The tables hold pointers to the test's entries, so they are emptied before the entries are
  // freed; in the other order they would point at released memory for a while.
  void TearDown() override {
    reset_eqn_tables();
    free_entries(made);
  }
  // Entries the test makes with new_entry, freed after the reset.
  eqn_funct* made = nullptr;

  // Undoes new_entry piece by piece, each with the release that matches its allocation, and reads
  // next before the entry goes. Programs are left alone, because SelfCallingEntriesStayInTheStack
  // points them at local arrays.
  static void free_entries(eqn_funct* list) {
    while (list) {
      eqn_funct* next = list->next;
      free(list->name);
      for (int i = 0; i < list->nargs; ++i) free(list->arg_names[i]);
      delete[] list->arg_names;
      delete list;
      list = next;
    }
  }
};

TEST_F(RpeLimits, ConstantPoolStopsAtItsSize) {
  const char* names[] = {"x"};
  int made_progs = 0, first_fail = -1;
  std::string err;
  for (int k = 0; k < RPE_MAX_CONSTS + 5; ++k) {
    // Joined by hand, so no function list is built and compiled here; its constants would take up
    // slots and upset the counts. Each k brings a new constant.
    Tree t(join_eqns('+', make_eqn_name("x"), make_eqn_num(0.5 + k)));
    bool ok = false;
    std::string e = errors_of([&] {
      Prog p(make_rpe(t, 1, names));
      ok = p.p != nullptr;
    });
    if (ok) {
      ++made_progs;
    } else if (first_fail < 0) {
      first_fail = k;
      err = e;
    }
    ASSERT_LE(rpe_const_ptr, RPE_MAX_CONSTS);
  }
  // The constant that takes the last slot is appended but its program is refused, so one program
  // fewer than the pool's size succeeds while the pool still ends up full.
  EXPECT_EQ(first_fail, RPE_MAX_CONSTS - 1);
  EXPECT_EQ(made_progs, first_fail);
  EXPECT_EQ(err, "make_rpe2: too many constants\n");
  EXPECT_EQ(rpe_const_ptr, RPE_MAX_CONSTS);
  // Constants already in the pool are still found.
  Tree t(join_eqns('+', make_eqn_name("x"), make_eqn_num(0.5)));
  Prog p(make_rpe(t, 1, names));
  ASSERT_NE(p.p, nullptr);
  double v[] = {1};
  EXPECT_EQ(eval_rpe(p.p, v), 1.5);
}

TEST_F(RpeLimits, FunctionTableStopsAtItsSize) {
  const char* names[] = {"x"};
  std::vector<eqn_funct*> fs;
  for (int k = 0; k < RPE_MAX_FUNS + 10; ++k) {
    char name[16];
    snprintf(name, sizeof name, "g%d", k);
    fs.push_back(add_ext(made, name, {"a"}, fn_sn));
  }
  std::string err, verr;
  for (eqn_funct* f : fs) {
    Tree t(make_eqn_funct(f, make_eqn_name("x")));
    errors_of([&] {
      Prog p(make_rpe(t, 1, names));
      if (!p.p && err.empty()) err = eqn_err_string;
      // Clears the scalar compiler's message so that verr holds only what make_vrpe writes.
      reset_eqn_errs();
      Prog vp(make_vrpe(t, 1, names));
      if (!vp.p && verr.empty()) verr = eqn_err_string;
    });
    ASSERT_LE(rpe_fun_ptr, RPE_MAX_FUNS);
    ASSERT_LE(vrpe_fun_ptr, RPE_MAX_FUNS);
  }
  EXPECT_EQ(err, "make_rpe2: too many functions\n");
  EXPECT_EQ(verr, "make_vrpe2: too many functions\n");
  EXPECT_EQ(rpe_fun_ptr, RPE_MAX_FUNS);
  EXPECT_EQ(vrpe_fun_ptr, RPE_MAX_FUNS);
  // Entries in the table, the last one included, are still found.
  for (eqn_funct* f : {fs[0], rpe_funs[RPE_MAX_FUNS - 1]}) {
    Tree t(make_eqn_funct(f, make_eqn_name("x")));
    Prog p(make_rpe(t, 1, names));
    ASSERT_NE(p.p, nullptr) << f->name;
    double v[] = {0.5};
    EXPECT_EQ(eval_rpe(p.p, v), std::sin(0.5)) << f->name;
  }
}

TEST_F(RpeLimits, SumTableStopsAtItsSize) {
  const char* names[] = {"i"};
  Tree t(parse_test("Sum(i,i,1,3,1)"));
  std::vector<int32_t*> progs;
  std::string err;
  // The same tree takes a new sum record each time it is compiled; records are not shared as
  // constants and functions are. That is why one text is enough to fill the table.
  for (int k = 0; k < VRPE_MAX_SUMS + 5; ++k) {
    errors_of([&] {
      if (int32_t* p = make_vrpe(t, 1, names))
        progs.push_back(p);
      else if (err.empty())
        err = eqn_err_string;
    });
    ASSERT_LE(vrpe_sum_ptr, VRPE_MAX_SUMS);
  }
  EXPECT_EQ(err, "Too many sum-type expressions max 31\n");
  EXPECT_EQ(vrpe_sum_ptr, VRPE_MAX_SUMS);
  ASSERT_FALSE(progs.empty());
  double v[] = {0};
  // Each program refers to its own record, so running them shows that the refused compilations
  // damaged none of the earlier ones.
  for (int32_t* p : progs) {
    EXPECT_EQ(eval_vrpe(p, v)[0], 6);
    free(p);
  }
}

// A program that fills the stack exactly compiles and runs; one value more is
// refused by the check.
TEST_F(RpeLimits, StackDepth) {
  // x+(x+(..)) keeps every x of a scalar program on the stack; a vector
  // program emits the right operand of '+' first, so ((..)+x)+x does.
  auto chain = [](int n, bool right_nested) {
    // Builds a sum of n copies of x, nested on the side asked for: three copies give x+(x+x) or
    // (x+x)+x.
    eqn_node* t = make_eqn_name("x");
    for (int k = 1; k < n; ++k)
      t = right_nested ? join_eqns('+', make_eqn_name("x"), t) : join_eqns('+', t, make_eqn_name("x"));
    return t;
  };
  const char* names[] = {"x"};
  double v[] = {0.5};
  Tree full(chain(RPE_STACK_SIZE, true));
  Prog p(make_rpe(full, 1, names));
  ASSERT_NE(p.p, nullptr);
  // 500 copies of 0.5.
  EXPECT_EQ(eval_rpe(p.p, v), 250);
  Tree vfull(chain(RPE_STACK_SIZE, false));
  Prog vp(make_vrpe(vfull, 1, names));
  ASSERT_NE(vp.p, nullptr);
  EXPECT_EQ(eval_vrpe(vp.p, v)[0], 250);

  Tree over(chain(RPE_STACK_SIZE + 1, true));
  Tree vover(chain(RPE_STACK_SIZE + 1, false));
  std::string stack_msg = "           please recompile with 'cc -Dstack_size=999 ...\n";
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_rpe(over, 1, names), nullptr); }),
            "check_rpe: stack full, require 500\n" + stack_msg);
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_vrpe(vover, 1, names), nullptr); }),
            "check_vrpe: stack full, require 500\n" + stack_msg);
  EXPECT_EQ(rpe_check_depth, 0);
  EXPECT_EQ(vrpe_check_depth, 0);
}

// An internal entry whose program calls itself (only a hand-made table can
// hold one) is refused by the check and stops at the stack's end when run.
TEST_F(RpeLimits, SelfCallingEntriesStayInTheStack) {
  eqn_funct* f = new_entry(made, INTERN_FUN, "self", {"a"});
  // Takes the next table slot by hand, so that the body can name its own index before any compiler
  // has seen the entry.
  int k = rpe_fun_ptr++;
  rpe_funs[k] = f;
  // Pushes the argument and calls itself, with nothing to end the recursion but the limits of the
  // check and of the evaluator.
  int32_t body[] = {0, RPE_FUN + k, RPE_END};
  f->rpe = body;
  double v[] = {1};
  // The collected text is not compared; errors_of is used here to keep the messages off stderr.
  errors_of([&] {
    EXPECT_EQ(check_rpe(body, 1, f->arg_names), 0);
    EXPECT_EQ(rpe_check_depth, 0);
    EXPECT_TRUE(std::isnan(eval_rpe(body, v)));
    EXPECT_EQ(dbl_stack_base, dbl_stack);
  });

  eqn_funct* m = new_entry(made, INTERN_MAP, "vself", {"a"});
  // One component in and one out, to match the single value the body below works on.
  m->dim = 1;
  int km = vrpe_fun_ptr++;
  vrpe_funs[km] = m;
  int32_t vbody[] = {0, RPE_FUN + km, RPE_END};
  m->vrpe = vbody;
  errors_of([&] {
    EXPECT_EQ(check_vrpe(vbody, 1, m->arg_names, 1), 0);
    EXPECT_EQ(vrpe_check_depth, 0);
    EXPECT_TRUE(std::isnan(eval_vrpe(vbody, v)[0]));
    EXPECT_EQ(dbl_vstack_base, vdbl_stack + RPE_STACK_SIZE);
  });
}

TEST_F(RpeLimits, ClearedPoolIsOverwritten) {
  const char* names[] = {"x"};
  Tree a(join_eqns('+', make_eqn_name("x"), make_eqn_num(1e-3)));
  Tree b(join_eqns('+', make_eqn_name("x"), make_eqn_num(2e-3)));
  // Emptied first so that a's constant lands in the first slot, the one b's constant will take
  // later.
  clear_rpe_const();
  Prog pa(make_rpe(a, 1, names));
  double v[] = {1};
  EXPECT_EQ(eval_rpe(pa.p, v), 1 + 1e-3);
  clear_rpe_const();
  EXPECT_EQ(rpe_const_ptr, 0);
  // Clearing resets the count and leaves the stored values, so an older program still reads its
  // constant.
  EXPECT_EQ(eval_rpe(pa.p, v), 1 + 1e-3);
  Prog pb(make_rpe(b, 1, names));
  EXPECT_EQ(eval_rpe(pb.p, v), 1 + 2e-3);
  // pa holds a slot number and not a value. Once pb has put 2e-3 in that slot, pa gives 1.002 as
  // well, so the pool may only be cleared when programs compiled before are no longer needed.
  EXPECT_EQ(eval_rpe(pa.p, v), 1 + 2e-3);
}

TEST_F(RpeLimits, SumRecordOfWrongKindFailsTheCheck) {
  const char* names[] = {"x"};
  eqn_funct* f = add_ext(made, "notsum", {"a"}, fn_sn);
  int k = vrpe_sum_ptr++;
  // The record points to an ordinary function and has no summand program, so the check has to
  // refuse it by kind, the 4 in the message, before it looks at the summand.
  vrpe_sums[k] = vrpe_sum{nullptr, f, 0};
  // Three variable words stand in for the lower bound, upper bound and increment that a sum word
  // takes from the stack.
  int32_t prog[] = {0, 0, 0, RPE_SUM + k, RPE_END};
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(check_vrpe(prog, 1, names, 1), 0); }),
            "Function should be a sum function but its a 4\n");
}

// ------------------------------------------------------------ reset

// What compiling a few programs over the built-in list leaves in the tables:
// the programs' words, then every table's count and entries.
std::vector<double> compile_and_record() {
  eqn_node* parsed[2];
  {
    // The built-in functions are needed only while parsing, since the trees keep pointers to the
    // entries they use.
    StdFuns std_funs;
    parsed[0] = sscan_eqn("sec(x)+3.25*max(x,y)");
    parsed[1] = sscan_eqn("Mean(i*x,i,1,3,1)+(x,2.5,y).(cross((x,y,1),(y,x,2)))");
  }
  Tree scalar(parsed[0]), vector(parsed[1]);
  const char* names[] = {"x", "y", "i"};
  Prog p(make_rpe(scalar, 3, names));
  Prog vp(make_vrpe(vector, 3, names));
  std::vector<double> r;
  if (!p.p || !vp.p) return r;
  for (int32_t w : words(p.p)) r.push_back(w);
  for (int32_t w : words(vp.p)) r.push_back(w);
  r.insert(r.end(), {double(rpe_const_ptr), double(rpe_fun_ptr), double(vrpe_const_ptr),
                     double(vrpe_fun_ptr), double(vrpe_sum_ptr)});
  r.insert(r.end(), rpe_const, rpe_const + rpe_const_ptr);
  r.insert(r.end(), vrpe_const, vrpe_const + vrpe_const_ptr);
  // Records whether each slot holds the entry of that name in the current built-in list. The
  // addresses themselves change when the list is made again, and would make two equal runs look
  // different.
  for (int k = 0; k < rpe_fun_ptr; ++k) r.push_back(rpe_funs[k] == find_eqn_funct(standard_list(), rpe_funs[k]->name));
  double v[] = {0.3, -0.4, 0};
  r.push_back(eval_rpe(p.p, v));
  r.push_back(eval_vrpe(vp.p, v)[0]);
  return r;
}

// After the reset every table is as in a fresh process: the same programs
// compile to the same words and table entries, over a built-in list made
// afresh.
TEST(TableReset, GivesTheTablesOfAFreshProcess) {
  std::vector<double> first = compile_and_record();
  ASSERT_FALSE(first.empty());
  eqn_funct* old_list = standard_list();
  // Leave something in every other piece of process-wide state.
  FILE* in = tmpfile();
  ASSERT_NE(in, nullptr);
  fputs("x; y;", in);
  rewind(in);
  EXPECT_EQ(tree_text(Tree(fscan_eqn(in))), "x");  // y waits in the read-ahead
  set_input_functions(old_list);
  eqn_errs_to_stderr = 0;
  eprintf("noise\n");
  diff_node_budget = expand_node_budget = substitute_node_budget = 5;
  dbl_stack_base = dbl_stack + 7;
  dbl_vstack_base = vdbl_stack + 7;
  rpe_check_depth = vrpe_check_depth = 3;

  reset_eqn_tables();
  EXPECT_EQ(rpe_const_ptr + rpe_fun_ptr + vrpe_const_ptr + vrpe_fun_ptr + vrpe_sum_ptr, 0);
  // Looks at whole arrays, not only at the entries below the counts, which are already zero.
  EXPECT_TRUE(std::all_of(std::begin(rpe_funs), std::end(rpe_funs), [](eqn_funct* e) { return !e; }));
  EXPECT_TRUE(std::all_of(std::begin(vrpe_sums), std::end(vrpe_sums),
                          [](const vrpe_sum& s) { return !s.summand && !s.fun && !s.var; }));
  EXPECT_EQ(dbl_stack_base, dbl_stack);
  EXPECT_EQ(dbl_vstack_base, vdbl_stack + RPE_STACK_SIZE);
  EXPECT_EQ(rpe_check_depth + vrpe_check_depth, 0);
  EXPECT_EQ(base_funs, nullptr);
  EXPECT_EQ(eqn_standard_ln(), nullptr);
  EXPECT_EQ(eqn_errs_to_stderr, 1);
  EXPECT_EQ(eqn_err_flag, 0);
  EXPECT_STREQ(eqn_err_string, "");
  EXPECT_EQ(diff_node_budget, DIFF_NODE_BUDGET);
  EXPECT_EQ(expand_node_budget, EXPAND_NODE_BUDGET);
  EXPECT_EQ(substitute_node_budget, SUBSTITUTE_NODE_BUDGET);
  // The read-ahead is dropped: the stream, read to its end, gives no more.
  testing::internal::CaptureStderr();
  EXPECT_EQ(tree_text(Tree(fscan_eqn(in))), "NULL");
  testing::internal::GetCapturedStderr();
  fclose(in);
  eqn_scan_restart();

  EXPECT_EQ(compile_and_record(), first);
  // The second run must have built a new list, and the remembered ln entry, null after the reset,
  // must belong to that new one.
  EXPECT_NE(standard_list(), old_list);
  EXPECT_EQ(eqn_standard_ln(), find_eqn_funct(standard_list(), "ln"));
}

// ------------------------------------------------------------ built-in set

const Case kStdCases[] = {
    {"cos(x)+sin(y)*tan(z)", true},
    {"asin(x)-acos(y)+atan(z)", true},
    {"sinh(x)*cosh(y)-tanh(z)", true},
    {"sqrt(z)+exp(x)-ln(z)", true},
    {"pow(z,x)+pow(x,3)", true},
    {"sec(x)+cosec(y)-cot(z)", true},
    {"abs(y)+sgn(y)+sgn(x)+sgn(x-x)", true},
    {"max(x,y)*min(y,z)-max(min(x,z),y)", true},
    {"Pi*x", true},
    {"if(y,x,z)+if(x,y,z)+if(x-x,1,2)", true},
    {"dot((x,y,z),(u,v,w))", true},
    {"ele1(x,y,z)+ele2(x,y,z)*ele3(x,y,z)", true},
    {"ele2(cross((x,y,z),(u,v,w)))", true},
    {"cross((x,y,z),(u,v,w))", false},
    {"cross(cross((x,y,z),(u,v,w)),(z,y,x)).(u,v,w)", false},
    {"cross((x,y,z),(u,v,w))*sec(x)-(u,v,w)", false},
    {"Sum(cos(i*x),i,1,4,1)", false},
    {"Prod(1+i*x,i,0,3,1)", false},
    {"Min(sin(i),i,0,6,1)", false},
    {"Max(sin(i),i,0,6,1)", false},
    {"Mean(exp(i*y),i,1,5,1)", false},
    {"max(Sum(i,i,1,3,1),x)*(x,y)", false},
};

const char* const kStdNames[] = {"x", "y", "z", "u", "v", "w", "i"};
constexpr int kStdNumNames = 7;
// Chosen to lie where the functions are defined: 0.3 for asin, -0.45 for acos and 1.7 for ln and
// sqrt. The negative y makes abs, sgn and if take their other side.
const double kStdValues[kStdNumNames] = {0.3, -0.45, 1.7, 0.8, -1.1, 0.25, 0};

class Builtin : public testing::TestWithParam<Case> {};

TEST_P(Builtin, EvaluatesAsTheTree) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  // Called for its effect: the list is built now and any messages cleared after it, so the
  // empty-string check at the end concerns this case alone.
  standard_list();
  reset_eqn_errs();
  eqn_node* parsed;
  {
    StdFuns std_funs;
    parsed = sscan_eqn(GetParam().text);
  }
  Tree t(parsed);
  ASSERT_NE(t.t, nullptr);
  Env env;
  for (int k = 0; k < kStdNumNames; ++k) env[kStdNames[k]] = kStdValues[k];
  Vec want = ref(t, env);
  if (GetParam().scalar) {
    ASSERT_EQ(want.size(), 1u);
    Prog p(make_rpe(t, kStdNumNames, kStdNames));
    ASSERT_NE(p.p, nullptr);
    EXPECT_TRUE(close(eval_rpe(p.p, kStdValues), want[0])) << eval_rpe(p.p, kStdValues) << " vs " << want[0];
  }
  Prog vp(make_vrpe(t, kStdNumNames, kStdNames));
  ASSERT_NE(vp.p, nullptr);
  double vars[kStdNumNames];
  std::copy(kStdValues, kStdValues + kStdNumNames, vars);
  int count = 0;
  double* got = eval_vrpe_n(vp.p, vars, &count);
  ASSERT_EQ(count, static_cast<int>(want.size()));
  for (size_t k = 0; k < want.size(); ++k)
    EXPECT_TRUE(close(got[k], want[k])) << "component " << k << ": " << got[k] << " vs " << want[k];
  EXPECT_EQ(eqn_err_string, std::string());
}

INSTANTIATE_TEST_SUITE_P(Table, Builtin, testing::ValuesIn(kStdCases));

// Gathers the names of the functions called anywhere in a tree, including inside arguments. Null
// is allowed, which covers a call without an argument tree; names and numbers have nothing below
// them to visit.
void collect_calls(const eqn_node* t, std::set<std::string>& seen) {
  if (!t) return;
  if (t->op == FUNCTION) {
    seen.insert(t->f->name);
    collect_calls(t->args, seen);
  } else if (t->op != NAME && t->op != NUMBER) {
    collect_calls(t->left, seen);
    collect_calls(t->right, seen);
  }
}

// The table calls every entry of the built-in set but diff, which no program
// can hold.
TEST(Builtin, TableCoversEveryEntry) {
  std::set<std::string> seen;
  {
    StdFuns std_funs;
    for (const Case& c : kStdCases) {
      Tree t(sscan_eqn(c.text));
      collect_calls(t, seen);
    }
  }
  int entries = 0;
  // The count is raised in the loop header, so it includes the operator that the name test skips.
  for (eqn_funct* f = standard_list(); f; f = f->next, ++entries)
    if (f->kind != OPERATOR_FUN) {
      EXPECT_TRUE(seen.count(f->name)) << f->name;
    }
  // Changes when an entry is added to or taken from the built-in set; a new one that is not an
  // operator also needs a case in kStdCases that calls it.
  EXPECT_EQ(entries, 33);
}

TEST(Builtin, OperatorIsRefused) {
  eqn_node* parsed;
  {
    StdFuns std_funs;
    parsed = sscan_eqn("diff(x^2,x)");
  }
  Tree t(parsed);
  ASSERT_NE(t.t, nullptr);
  const char* msg = "Can't convert equation involving operator diff into a reverse polish string\n";
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_rpe(t, kStdNumNames, kStdNames), nullptr); }), msg);
  EXPECT_EQ(errors_of([&] { EXPECT_EQ(make_vrpe(t, kStdNumNames, kStdNames), nullptr); }), msg);
}

}  // namespace
