/*
 * Checks the table of built-in functions, the calls that extend a function list, and the binding
 * of scanned trees to such a list. Lists are linked through next with the newest entry first, so a
 * successful add returns a new head and a refused one returns the head it was given. Trees are
 * compared as prefix text: sin{x} is a call bound to an entry, while *(g,x) is a name still read
 * as a factor. Numeric checks run the compiled programs or put numbers into derivative trees and
 * fold them. Messages collect in eqn_err_string, which is global, so tests that compare it set up
 * an ErrChannel first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "tests/eqn/std_funs.h"
#include "tests/eqn/tree_text.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::vector<eqn_funct*> entries(eqn_funct* l) {
  std::vector<eqn_funct*> v;
  for (; l; l = l->next) v.push_back(l);
  return v;
}

// Compares addresses, not names, so a call bound to an entry of the same name in another list
// counts as foreign.
bool in_list(const eqn_funct* f, eqn_funct* l) {
  for (; l; l = l->next)
    if (l == f) return true;
  return false;
}

// Every call in t is a FUNCTION node bound to an entry of list, and no
// product '*'(NAME g, ..) with g a function of the list is left unbound.
bool all_bound(const eqn_node* t, eqn_funct* list) {
  // A missing operand passes as bound, so a caller that needs a tree has to rule out null itself.
  if (!t) return true;
  switch (t->op) {
    case NUMBER:
    case NAME:
      return true;
    case FUNCTION:
      return in_list(t->f, list) && all_bound(t->args, list);
    default:
      // The test looks just at the direct left operand. *(sin,x) fails if sin is in the list, but
      // a name on the right, such as Pi in *(2,Pi), passes as a plain NAME.
      if (t->op == '*' && t->left && t->left->op == NAME && find_eqn_funct(list, t->left->str))
        return false;
      return all_bound(t->left, list) && all_bound(t->right, list);
  }
}

// Entries made by tests stay reachable to the end, as lists do in the
// programs (the vector itself is never destroyed).
eqn_funct* keep(eqn_funct* l) {
  static auto* kept = new std::vector<eqn_funct*>;
  kept->push_back(l);
  return l;
}

// Reads a[0] and nothing else, so it can be registered under profiles with more arguments, such as
// f(x,y).
double twice(const double* a) { return 2 * a[0]; }
// The two arrays must not overlap: with r equal to a, the first line would overwrite a[0] before
// the second reads it.
void swap2(const double* a, double* r) {
  r[0] = a[1];
  r[1] = a[0];
}

struct Row {
  const char* name;
  int kind;
  int nargs;
  std::vector<const char*> derivs;  // tree_text of each stated derivative; empty: derived
};

inline void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// Rows follow the list from head to tail, which is the reverse of the order of adding: cos, added
// before sin, comes last. A function added in front therefore needs its row at the top. In the
// texts a comma is a binary node nested to the right, so if{,(a,,(1,0))} stands for if(a,1,0).
const std::vector<Row> standard_rows = {
    {"ele3", INTERN_FUN, 3, {}},
    {"ele2", INTERN_FUN, 3, {}},
    {"ele1", INTERN_FUN, 3, {}},
    {"cross", INTERN_MAP, 6, {}},
    {"dot", INTERN_FUN, 6, {}},
    {"if", EXTERN_FUN, 3, {"0", "if{,(a,,(1,0))}", "if{,(a,,(0,1))}"}},
    {"Mean", SUM_FUN, 5, {}},
    {"Max", SUM_FUN, 5, {}},
    {"Min", SUM_FUN, 5, {}},
    {"Prod", SUM_FUN, 5, {}},
    {"Sum", SUM_FUN, 5, {}},
    {"diff", OPERATOR_FUN, 0, {}},
    {"Pi", CONST_FUN, 0, {}},
    {"min", INTERN_FUN, 2, {}},
    {"max", INTERN_FUN, 2, {}},
    {"sgn", EXTERN_FUN, 1, {"0"}},
    {"abs", EXTERN_FUN, 1, {"sgn{x}"}},
    {"cot", INTERN_FUN, 1, {}},
    {"cosec", INTERN_FUN, 1, {}},
    {"sec", INTERN_FUN, 1, {}},
    {"ln", EXTERN_FUN, 1, {"/(1,x)"}},
    {"pow", EXTERN_FUN, 2, {"*(n,pow{,(x,-(n,1))})", "*(ln{x},pow{,(x,n)})"}},
    {"exp", EXTERN_FUN, 1, {"exp{x}"}},
    {"sqrt", EXTERN_FUN, 1, {"/(1,*(2,sqrt{x}))"}},
    {"tanh", EXTERN_FUN, 1, {"-(1,^(tanh{x},2))"}},
    {"cosh", EXTERN_FUN, 1, {"sinh{x}"}},
    {"sinh", EXTERN_FUN, 1, {"cosh{x}"}},
    {"atan", EXTERN_FUN, 1, {"/(1,+(1,^(x,2)))"}},
    {"acos", EXTERN_FUN, 1, {"*(-1,/(1,sqrt{-(1,^(x,2))}))"}},
    {"asin", EXTERN_FUN, 1, {"/(1,sqrt{-(1,^(x,2))})"}},
    {"tan", EXTERN_FUN, 1, {"/(1,^(cos{x},2))"}},
    {"sin", EXTERN_FUN, 1, {"cos{x}"}},
    {"cos", EXTERN_FUN, 1, {"*(-1,sin{x})"}},
};

TEST(StandardFunctions, ThirtyThreeEntriesInOrder) {
  std::vector<eqn_funct*> e = entries(standard_list());
  // Has to stop the test on a mismatch, because the loop indexes standard_rows by positions of e.
  ASSERT_EQ(e.size(), standard_rows.size());
  ASSERT_EQ(e.size(), 33u);
  for (size_t i = 0; i < e.size(); i++) {
    const Row& r = standard_rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(e[i]->name, r.name);
    EXPECT_EQ(e[i]->kind, r.kind);
    // The 0 in the rows of constants and operators is a filler and is not compared.
    if (r.kind != CONST_FUN && r.kind != OPERATOR_FUN) {
      EXPECT_EQ(e[i]->nargs, r.nargs);
    }
    // Runs over the stated texts, so a row with an empty list checks no derivative here; the
    // internal functions get a numeric check further down.
    for (size_t k = 0; k < r.derivs.size(); k++) EXPECT_EQ(tree_text(e[i]->derivs[k]), r.derivs[k]);
  }
}

TEST(StandardFunctions, DerivativeTreesCallEntriesOfTheList) {
  eqn_funct* l = standard_list();
  for (eqn_funct* f = l; f; f = f->next) {
    // The loop below reads nargs, arg_names and derivs, which are examined here just for the kinds
    // that are left after this line.
    if (f->kind == CONST_FUN || f->kind == OPERATOR_FUN || f->kind == SUM_FUN) continue;
    for (int i = 0; i < f->nargs; i++) {
      SCOPED_TRACE(std::string(f->name) + " by " + f->arg_names[i]);
      // all_bound accepts null, so a missing derivative would pass the next check without this
      // one.
      ASSERT_NE(f->derivs[i], nullptr);
      EXPECT_TRUE(all_bound(f->derivs[i], l)) << tree_text(f->derivs[i]);
    }
  }
  // cos was added before sin; its derivative calls the sin of the list.
  eqn_funct* cos = find_eqn_funct(l, "cos");
  // The tree is *(-1,sin{x}), so the call is the right operand of the root. Comparing pointers
  // shows that it is this list's sin and not one of the same name elsewhere.
  EXPECT_EQ(cos->derivs[0]->right->f, find_eqn_funct(l, "sin"));
  EXPECT_STREQ(cos->arg_names[0], "x");
}

TEST(StandardFunctions, ProfilesAndPrograms) {
  eqn_funct* l = standard_list();
  eqn_funct* dot = find_eqn_funct(l, "dot");
  const char* six[] = {"a", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(dot->arg_names[i], six[i]);
  // dot by a is d, by d is a, and so on.
  for (int i = 0; i < 6; i++) EXPECT_EQ(tree_text(dot->derivs[i]), six[(i + 3) % 6]);
  // Two vectors of three are passed as six scalars, hence nargs 6 beside dim 3, the length of the
  // result.
  eqn_funct* cross = find_eqn_funct(l, "cross");
  EXPECT_EQ(cross->dim, 3);
  EXPECT_NE(cross->vrpe, nullptr);
  EXPECT_EQ(cross->nargs, 6);
  for (const char* n : {"sec", "cosec", "cot", "max", "min", "dot", "ele1", "ele2", "ele3"})
    EXPECT_NE(find_eqn_funct(l, n)->rpe, nullptr) << n;
  EXPECT_EQ(find_eqn_funct(l, "Pi")->value, 3.141592653589793);
  EXPECT_EQ(find_eqn_funct(l, "diff")->op_fun, &diff_wrt_eqn);
  EXPECT_EQ(tree_text(find_eqn_funct(l, "ele2")->derivs[1]), "1");
}

TEST(StandardFunctions, SumTypeEntries) {
  struct S {
    const char* name;
    const char* update;
    double res_after;  // update on res 3, val 5, num 2
  };
  // With num 2 the running mean gives ((2-1)*3+5)/2 = 4, so num already counts the value being
  // added.
  const S sums[] = {{"Sum", "+(res,val)", 8},
                    {"Prod", "*(res,val)", 15},
                    {"Min", "min{,(res,val)}", 3},
                    {"Max", "max{,(res,val)}", 5},
                    {"Mean", "/(+(*(-(num,1),res),val),num)", 4}};
  eqn_funct* l = standard_list();
  for (const S& s : sums) {
    SCOPED_TRACE(s.name);
    eqn_funct* f = find_eqn_funct(l, s.name);
    ASSERT_EQ(f->nargs, 5);
    // These name the arguments of a call; the update and start expressions are written in res, val
    // and num instead.
    const char* names[] = {"f", "x", "l", "h", "inc"};
    for (int i = 0; i < 5; i++) EXPECT_STREQ(f->arg_names[i], names[i]);
    // The first value becomes the starting result, so Min and Max need no infinite start and Prod
    // needs no 1.
    EXPECT_EQ(tree_text(f->init_body), "val");
    EXPECT_EQ(tree_text(f->body), s.update);
    EXPECT_TRUE(all_bound(f->body, l));
    // The slots are res, val and num in that order, then a fourth value that none of the five
    // updates mentions. The start program returns slot 1, hence 5.
    double v[4] = {3, 5, 2, 7};
    ASSERT_NE(f->rpe, nullptr);
    ASSERT_NE(f->init_rpe, nullptr);
    EXPECT_EQ(eval_rpe(f->rpe, v), s.res_after);
    EXPECT_EQ(eval_rpe(f->init_rpe, v), 5);
  }
}

TEST(StandardFunctions, DerivedDerivativesMatchDifferenceQuotients) {
  // Each derivative tree of an internal function, at a sample point, against
  // the central difference of the function itself.
  struct P {
    const char* name;
    std::vector<double> at;
  };
  // max and min are sampled with either argument the larger, so both branches of their derivatives
  // are reached. The arguments lie at least 0.9 apart, far more than the step, so the difference
  // quotient does not straddle the kink where they are equal.
  const P points[] = {{"sec", {0.4}},           {"cosec", {0.7}},          {"cot", {1.1}},
                      {"max", {0.3, 1.2}},      {"max", {2.0, -1.0}},      {"min", {0.3, 1.2}},
                      {"min", {2.0, -1.0}},     {"dot", {1, 2, 3, 4, 5, 6}}, {"ele1", {1, 2, 3}},
                      {"ele2", {1, 2, 3}},      {"ele3", {1, 2, 3}}};
  eqn_funct* l = standard_list();
  for (const P& p : points) {
    eqn_funct* f = find_eqn_funct(l, p.name);
    for (int i = 0; i < f->nargs; i++) {
      SCOPED_TRACE(std::string(p.name) + " by " + f->arg_names[i]);
      std::vector<double> lo = p.at, hi = p.at;
      const double h = 1e-5;
      lo[i] -= h;
      hi[i] += h;
      // The error of a central difference falls with h squared, here 1e-10 times a factor from the
      // third derivative, which leaves room below the tolerance of 1e-6.
      double numeric = (eval_rpe(f->rpe, hi.data()) - eval_rpe(f->rpe, lo.data())) / (2 * h);
      // Substitution and folding change the tree in place. The entry's own tree must survive, as
      // max and min are visited again at their second point.
      eqn_node* d = duplicate(f->derivs[i]);
      for (int j = 0; j < f->nargs; j++) {
        // Every argument gets a number, even one that this derivative lacks, so that folding can
        // reach a single NUMBER. The assignment tree is not taken over by substitute and is freed
        // here.
        eqn_node* a = assign(f->arg_names[j], p.at[j]);
        substitute(d, a);
        free_eqn_tree(a);
      }
      eval_funs(d);
      // The num field holds the value just when the root has folded to a NUMBER, so the comparison
      // must not run otherwise.
      ASSERT_EQ(d->op, NUMBER) << tree_text(d);
      EXPECT_NEAR(d->num, numeric, 1e-6);
      free_eqn_tree(d);
    }
  }
}

TEST(StandardFunctions, CrossDerivativesAreVectors) {
  eqn_funct* cross = find_eqn_funct(standard_list(), "cross");
  // by a: (0, -f, e) after simplification
  EXPECT_EQ(count_eqn_args(cross->derivs[0]), 3);
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  double at[6] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(names[i]);
    // Compiled with the same names in the same order as the profile, so at[k] feeds the k-th
    // argument both here and in cross itself.
    vrpe_program p = make_vrpe(cross->derivs[i], 6, names);
    ASSERT_NE(p, nullptr);
    double got[3];
    double* r = eval_vrpe(p, at);
    // The values are copied out before the next eval_vrpe call, so the comparison does not depend
    // on how long the returned storage keeps them.
    for (int k = 0; k < 3; k++) got[k] = r[k];
    double lo[6], hi[6];
    for (int j = 0; j < 6; j++) lo[j] = hi[j] = at[j];
    lo[i] -= 1;
    hi[i] += 1;  // the body is bilinear, so a wide step is exact
    double rl[3], rh[3];
    r = eval_vrpe(cross->vrpe, lo);
    for (int k = 0; k < 3; k++) rl[k] = r[k];
    r = eval_vrpe(cross->vrpe, hi);
    for (int k = 0; k < 3; k++) rh[k] = r[k];
    // The two runs lie 2 apart, hence the division. For a, which goes from 0 to 2, the expected
    // vector is (0,-f,e) = (0,-6,5).
    for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(got[k], (rh[k] - rl[k]) / 2) << k;
    // The program was made in this loop and is released with free; the one in cross->vrpe belongs
    // to the entry and stays.
    free(p);
  }
}

TEST(StandardFunctions, PowDerivativeByExponent) {
  eqn_funct* pow = find_eqn_funct(standard_list(), "pow");
  // Index 0 is the base and index 1 the exponent. At x = 2, n = 3 the derivative by n is 2^3*ln 2,
  // and by x it is 3*2^2 = 12.
  EXPECT_NEAR(value_at(pow->derivs[1], {{"x", 2}, {"n", 3}}), 8 * std::log(2.0), 1e-12);
  EXPECT_NEAR(value_at(pow->derivs[0], {{"x", 2}, {"n", 3}}), 12, 1e-12);
}

TEST(StandardFunctions, SgnAndIf) {
  EXPECT_EQ(sgn(-3), -1);
  EXPECT_EQ(sgn(0), 0);
  EXPECT_EQ(sgn(2.5), 1);
  // Comparisons with NaN are false, so a plain chain of them would end in one of the ordinary
  // results; NaN has to come back as NaN.
  EXPECT_TRUE(std::isnan(sgn(std::nan(""))));
  EXPECT_EQ(If_fun(-0.5, 1, 2), 2);
  // Zero takes the first branch: the condition holds for values >= 0, not just for nonzero ones as
  // in C.
  EXPECT_EQ(If_fun(0, 1, 2), 1);
  EXPECT_EQ(If_fun(3, 1, 2), 1);
  EXPECT_TRUE(std::isnan(If_fun(std::nan(""), 1, 2)));
  // The same through the list.
  StdFuns sf;
  for (auto [text, v] : std::vector<std::pair<const char*, double>>{
           {"if(-0.5,1,2)", 2}, {"if(0,1,2)", 1}, {"sgn(-3)", -1}, {"sgn(0)", 0}}) {
    Tree t(sscan_eqn(text));
    EXPECT_EQ(eval_funs(t), 1) << text;
    // The expected number goes through tree_text as well, so the check does not depend on how
    // numbers are written.
    EXPECT_EQ(tree_text(t), tree_text(Tree(make_eqn_num(v)))) << text;
  }
  // A NaN argument, which no text can write, comes back through the list too.
  eqn_funct* l = standard_list();
  const double nan = std::nan("");
  // The three arguments are nested to the right, nan,(1,2), the shape that argument lists have in
  // the derivative texts of the table.
  Tree cond(make_eqn_funct(find_eqn_funct(l, "if"),
                           join_eqns(',', make_eqn_num(nan),
                                     join_eqns(',', make_eqn_num(1), make_eqn_num(2)))));
  Tree sign(make_eqn_funct(find_eqn_funct(l, "sgn"), make_eqn_num(nan)));
  for (eqn_node* t : {cond.t, sign.t}) {
    EXPECT_EQ(eval_funs(t), 1);
    ASSERT_EQ(t->op, NUMBER);
    EXPECT_TRUE(std::isnan(t->num));
  }
}

TEST(StandardFunctions, ReadsTheSameWhateverListTheScannerHolds) {
  StdFuns sf;  // the scanner already knows every built-in name
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  // A second table is built from an empty list while the scanner holds another one. Its derivative
  // texts must bind to the new entries, which the address comparison in all_bound checks for max.
  eqn_funct* l = keep(add_standard_functions(nullptr));
  EXPECT_STREQ(eqn_err_string, "");
  EXPECT_EQ(entries(l).size(), 33u);
  EXPECT_EQ(tree_text(find_eqn_funct(l, "cos")->derivs[0]), "*(-1,sin{x})");
  EXPECT_TRUE(all_bound(find_eqn_funct(l, "max")->derivs[0], l));
}

// ------------------------------------------------------------ add operations

struct Refusal {
  // Serves as test label and as the key for try_add. For the equation cases, the part after the
  // first space is the text to scan.
  const char* what;
  const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of the
// bytes of the struct.
inline void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

// One shared entry serves all cases. Adding in front of it creates a new head and leaves its next
// null, so a successful add in another test does not disturb the refusals.
eqn_funct* sentinel() {
  static eqn_funct* s = keep(add_constant(nullptr, "sentinel", 1));
  return s;
}

eqn_funct* try_add(const std::string& what) {
  eqn_funct* l = sentinel();
  if (what == "external f(x,2)") return add_external_function(l, "f(x,2)", twice, {"1", "0"});
  if (what == "external f") return add_external_function(l, "f", twice, {});
  if (what == "external f(x)=1") return add_external_function(l, "f(x)=1", twice, {"0"});
  if (what == "external empty") return add_external_function(l, "", twice, {});
  if (what == "external NULL") return add_external_function(l, nullptr, twice, {});
  if (what == "mapping m(u,1)") return add_external_mapping(l, "m(u,1)", 2, swap2, {});
  if (what == "mapping m") return add_external_mapping(l, "m", 2, swap2, {});
  if (what == "mapping empty") return add_external_mapping(l, "", 2, swap2, {});
  if (what == "mapping dim 0") return add_external_mapping(l, "m(u,v)", 0, swap2, {});
  if (what == "sum S(f,1)") return add_sum_fun(l, "S(f,1)", "val", "res");
  if (what == "sum S") return add_sum_fun(l, "S", "val", "res");
  if (what == "sum empty") return add_sum_fun(l, "", "val", "res");
  if (what == "internal NULL") return add_internal_function(l, nullptr);
  if (what == "mapping NULL") return add_internal_mapping(l, nullptr);
  // "internal g(x)" scans as "g(x)". The Tree frees the equation on return, so an entry could not
  // go on using it.
  Tree eqn(sscan_eqn(what.c_str() + what.find(' ') + 1));
  // A prefix test: labels starting with "internal" go to the function call, and the remaining
  // "imapping" ones to the mapping call.
  if (what.rfind("internal", 0) == 0) return add_internal_function(l, eqn);
  return add_internal_mapping(l, eqn);
}

class AddRefused : public testing::TestWithParam<Refusal> {};

TEST_P(AddRefused, ReportsAndLeavesTheListUnchanged) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  CaptureStderr();  // the scanner's own notice for an empty text
  eqn_funct* l = try_add(GetParam().what);
  GetCapturedStderr();
  // The same head with a null next rules out an insertion both in front of the entry and behind
  // it.
  EXPECT_EQ(l, sentinel());
  EXPECT_EQ(l->next, nullptr);
  EXPECT_STREQ(eqn_err_string, GetParam().message);
}

// Equations are quoted as printed back from the tree: g is no known function, so g(x,2)=x has
// become a product and reads g*(x,2)=x. Profiles given as text are quoted unchanged. Among those,
// a number in place of an argument name gives "Bad syntax", while a missing argument list gives
// "Bad profile".
INSTANTIATE_TEST_SUITE_P(
    Profiles, AddRefused,
    testing::Values(
        Refusal{"external f(x,2)", "Bad syntax for external function profile\nf(x,2)\n"},
        Refusal{"external f", "Bad profile for external function\nf\n"},
        Refusal{"external f(x)=1", "Bad profile for external function\nf(x)=1\n"},
        Refusal{"external empty", "NULL profile for external function\n"},
        Refusal{"external NULL", "NULL profile for external function\n"},
        Refusal{"mapping m(u,1)", "Bad syntax for external mapping profile\nm(u,1)\n"},
        Refusal{"mapping m", "Bad profile for external mapping\nm\n"},
        Refusal{"mapping empty", "NULL profile for external mapping\n"},
        Refusal{"mapping dim 0", "Bad profile for external mapping\nm(u,v)\n"},
        Refusal{"sum S(f,1)", "Bad syntax for external function profile\nS(f,1)\n"},
        Refusal{"sum S", "Bad profile for external function\nS\n"},
        Refusal{"sum empty", "NULL profile for sum function\n"},
        Refusal{"internal NULL", "Tried to add a NULL internal function\n"},
        Refusal{"mapping NULL", "Tried to add a NULL internal mapping\n"},
        Refusal{"internal g(x,2)=x", "Bad syntax for internal function equation\ng*(x,2)=x"},
        Refusal{"internal g(x)", "Bad syntax for internal function equation\ng*x"},
        Refusal{"internal h=x", "Bad syntax for internal function equation\nh=x"},
        Refusal{"imapping m(1)=(1,2)", "Bad syntax for internal mapping equation\nm*1=1,2"},
        // a body that cannot be compiled gives no entry
        Refusal{"internal g(x)=x+q", "make_rpe2: name not found q\n"}));

TEST(AddOperations, ExternalFunctionWithDerivatives) {
  ErrChannel ec;
  eqn_funct* l = keep(add_external_function(sentinel(), "twice(u)", twice, {"2"}));
  EXPECT_EQ(l->next, sentinel());
  EXPECT_STREQ(l->name, "twice");
  EXPECT_EQ(l->kind, EXTERN_FUN);
  EXPECT_EQ(l->nargs, 1);
  EXPECT_EQ(l->fun, &twice);
  EXPECT_EQ(tree_text(l->derivs[0]), "2");
  // A vector profile counts its scalar arguments.
  eqn_funct* v = keep(add_external_function(nullptr, "g((a,b),c)", twice, {"1", "2", "3"}));
  EXPECT_EQ(v->nargs, 3);
  EXPECT_STREQ(v->arg_names[2], "c");
}

// Adding a function also rebinds the derivative trees of entries already in the list, so functions
// may refer to each other whatever the order of adding.
TEST(AddOperations, LaterFunctionBindsEarlierDerivativeTexts) {
  ErrChannel ec;
  eqn_funct* l = add_external_function(nullptr, "f(x)", twice, {"g(x)+1"});
  EXPECT_EQ(tree_text(l->derivs[0]), "+(*(g,x),1)");
  // Keeps hold of the first entry, since l moves on to the new head.
  eqn_funct* f = l;
  l = keep(add_external_function(l, "g(x)", twice, {"g(x)"}));
  EXPECT_EQ(tree_text(f->derivs[0]), "+(g{x},1)");
  EXPECT_EQ(f->derivs[0]->left->f, l);
  // This needs the new entry to be in reach when its own texts are bound.
  EXPECT_EQ(l->derivs[0]->f, l);  // its own derivative calls itself
}

TEST(AddOperations, UnreadableDerivativeTextLeavesNone) {
  ErrChannel ec;
  CaptureStderr();
  // "1/" lacks its right operand. The function is still added, with nargs taken from the profile
  // and not from the number of texts, so code that reads derivs must expect null.
  eqn_funct* l = keep(add_external_function(nullptr, "f(x,y)", twice, {"1/"}));
  std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("Null equ_base\n"), std::string::npos) << err;
  ASSERT_EQ(l->nargs, 2);
  EXPECT_EQ(l->derivs[0], nullptr);
  EXPECT_EQ(l->derivs[1], nullptr);  // no text given
}

TEST(AddOperations, ExternalMapping) {
  // swap2 maps (u,v) to (v,u), so the derivative by u is (0,1) and by v (1,0), one component for
  // each result.
  eqn_funct* l = keep(add_external_mapping(nullptr, "m(u,v)", 2, swap2, {"(0,1)", "(1,0)"}));
  EXPECT_EQ(l->kind, EXTERN_MAP);
  EXPECT_EQ(l->dim, 2);
  EXPECT_EQ(l->vfun, &swap2);
  EXPECT_EQ(tree_text(l->derivs[1]), ",(1,0)");
  Tree call(make_eqn_funct(l, join_eqns(',', make_eqn_name("x"), make_eqn_name("y"))));
  EXPECT_EQ(count_eqn_args(call), 2);
}

TEST(AddOperations, InternalFunctionBindsTheCallersBody) {
  ErrChannel ec;
  StdFuns sf;
  eqn_funct* std = standard_list();
  // Must come after StdFuns and before the scan; otherwise the scanner would bind cos itself and
  // the add call would have nothing to do.
  set_input_functions(nullptr);  // the text reads cos(x) as a product
  Tree eqn(sscan_eqn("g(x,y) = cos(x)*y + Pi"));
  eqn_funct* l = keep(add_internal_function(std, eqn));
  EXPECT_EQ(tree_text(eqn->right), "+(*(cos{x},y),Pi)");  // bound in place
  EXPECT_EQ(l->next, std);
  EXPECT_EQ(l->nargs, 2);
  // The entry outlives eqn, which is freed at the end of the test, so it needs a body of its own.
  EXPECT_NE(l->body, eqn->right);
  EXPECT_EQ(tree_text(l->body), "+(*(cos{x},y),Pi)");
  double v[2] = {0, 2};
  // With x = 0 and y = 2 the body is cos(0)*2 + Pi.
  EXPECT_DOUBLE_EQ(eval_rpe(l->rpe, v), 2 + 3.141592653589793);
  EXPECT_NEAR(value_at(l->derivs[0], {{"x", 0.5}, {"y", 2}}), -2 * std::sin(0.5), 1e-12);
  EXPECT_EQ(tree_text(l->derivs[1]), "cos{x}");
}

TEST(AddOperations, ConstantsOperatorsAndSums) {
  ErrChannel ec;
  eqn_funct* l = add_constant(nullptr, "E", 2.5);
  l = add_operator(l, "op", diff_wrt_eqn);
  l = keep(add_sum_fun(l, "Twice(f,x,l,h,inc)", "2*val", "res+2*val"));
  EXPECT_EQ(l->kind, SUM_FUN);
  EXPECT_EQ(tree_text(l->init_body), "*(2,val)");
  // res is 1 and val is 3, so the update res+2*val gives 7.
  double v[4] = {1, 3, 2, 0};
  EXPECT_EQ(eval_rpe(l->rpe, v), 7);
  EXPECT_EQ(l->next->kind, OPERATOR_FUN);
  EXPECT_EQ(l->next->next->value, 2.5);
  // An expression that does not read leaves the entry without it.
  CaptureStderr();
  eqn_errs_to_stderr = 0;
  // Unlike a bad profile, a bad update expression does not refuse the entry: it is added with body
  // and rpe null, and the start expression is still compiled.
  eqn_funct* s = keep(add_sum_fun(nullptr, "S(f,x,l,h,inc)", "val", "res+"));
  GetCapturedStderr();
  EXPECT_STREQ(eqn_err_string, "syntax error: \nNULL equation in add_sum_fun\n");
  EXPECT_EQ(s->body, nullptr);
  EXPECT_EQ(s->rpe, nullptr);
  EXPECT_NE(s->init_rpe, nullptr);
}

// ------------------------------------------------------------ binding

TEST(UseFunctions, BindsCallsAndConstants) {
  ErrChannel ec;
  eqn_funct* l = standard_list();
  Tree t(sscan_eqn("sin(cos(x)) + 2 Pi - max(x, y) + g(x)"));  // no list yet
  EXPECT_EQ(use_functions(t, l), 1);
  // g is not in the list, so its product stays as scanned and all_bound accepts it.
  EXPECT_EQ(tree_text(t), "+(-(+(sin{cos{x}},*(2,Pi)),max{,(x,y)}),*(g,x))");
  EXPECT_TRUE(all_bound(t, l));
  EXPECT_EQ(find_eqn_funct(l, "Pi"), t->left->left->right->right->f);
}

TEST(UseFunctions, NameOfAFunctionOutOfCallIsReported) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  Tree t(sscan_eqn("cos + cross"));
  // A misplaced name is reported but does not count as failure: the result is 1 and the names stay
  // as they were.
  EXPECT_EQ(use_functions(t, standard_list()), 1);
  EXPECT_STREQ(eqn_err_string,
               "Function cos found, but not in correct context\n"
               "Function cross found, but not in correct context\n");
  EXPECT_EQ(tree_text(t), "+(cos,cross)");
}

TEST(UseFunctions, NullTreeOrOperand) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  EXPECT_EQ(use_functions(nullptr, standard_list()), 0);
  EXPECT_STREQ(eqn_err_string, "NULL equation in use_functions\n");
  reset_eqn_errs();
  // Built by hand to get a sum without a right operand. The left one is bound before the gap is
  // noticed, so a result of 0 can leave a tree partly bound.
  eqn_node* half = alloc_eqn_node();
  half->op = '+';
  half->left = make_eqn_name("Pi");
  Tree t(half);
  EXPECT_EQ(use_functions(t, standard_list()), 0);
  EXPECT_STREQ(eqn_err_string, "NULL equation in use_functions\n");
  EXPECT_EQ(t->left->op, FUNCTION);
}

}  // namespace
