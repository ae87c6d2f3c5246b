// The Multi record's tables, limits and listings.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "tests/multi/multi_support.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A limit of the record: fill up to it (every call accepted), then one call
// more, which is refused with its message, sets the flag and changes nothing.
struct LimitCase {
  const char* label;
  // This must return 1 for the case to go on. The builders combine the results of their calls with
  // &, so one refusal while filling ends the case before the limit is tried.
  std::function<int(Multi*)> fill;
  std::function<int(Multi*)> refuse;
  // This is read after the refused call, so a match with expected_size shows that the refusal left
  // the count, or the stored name's length, as fill made it.
  std::function<int(const Multi*)> size;
  int expected_size;
  const char* message;
};

// "n7" for ("n", 7).
std::string indexed(const char* prefix, int i) {
  char buf[32];
  snprintf(buf, sizeof buf, "%s%d", prefix, i);
  return buf;
}

// The &= keeps calling after a refusal but remembers it: one 0 makes ok 0 for good.
int add_opts(Multi* m, int n) {
  int ok = 1;
  for (int i = 0; i < n; i++) ok &= Madd_opt(m, indexed("o", i).c_str(), i);
  return ok;
}

// Passing the current n_names as the position appends the name. With dimension 1 for each, n names
// also take n value slots.
int add_names(Multi* m, int n) {
  int ok = 1;
  for (int i = 0; i < n; i++) ok &= MaddName(m, m->n_names, indexed("n", i).c_str(), 1);
  return ok;
}

// Equation i carries i in num, so equations can be told apart after they have moved. An accepted
// tree is left to the record.
int add_eqns(Multi* m, int n) {
  int ok = 1;
  for (int i = 0; i < n; i++) ok &= MaddEqn(m, m->n_eqns, make_eqn_num(i));
  return ok;
}

// The name limit counts value slots as well as names: after 290 names of dimension 1, one name of
// dimension 11 would bring the total to 301 and is refused. Variables live in the same table, so
// asking for 10 of them, far below 49, is refused once 290 other names are there. Derivative
// indices start at 0, so 19 is the last one accepted and 20 is refused. The cases with a bad top
// number watch an entry beyond the tops in use, which has to stay 0 or empty.
const LimitCase limit_cases[] = {
    {"options", [](Multi* m) { return add_opts(m, 10); }, [](Multi* m) { return Madd_opt(m, "extra", 1); },
     [](const Multi* m) { return int{m->n_opts}; }, 10, "Sorry too many options max 10\n"},
    {"variables", [](Multi* m) { return MsetNvars(m, 49); }, [](Multi* m) { return MsetNvars(m, 50); },
     [](const Multi* m) { return int{m->n_vars}; }, 49, "MsetNvars too many variables\n"},
    {"variables against the name table",
     [](Multi* m) { return MsetNvars(m, 2) & add_names(m, 290); }, [](Multi* m) { return MsetNvars(m, 10); },
     [](const Multi* m) { return int{m->n_vars}; }, 2, "MsetNvars too many variables\n"},
    {"tops", [](Multi* m) { return MsetNtop(m, 10); }, [](Multi* m) { return MsetNtop(m, 11); },
     [](const Multi* m) { return int{m->n_top}; }, 10, "Too many top equations 11 max 10\n"},
    {"derivatives", [](Multi* m) { return MsetNtop(m, 1) & MsetNtopDerivs(m, 0, 20); },
     [](Multi* m) { return MsetNtopDerivs(m, 0, 21); }, [](const Multi* m) { return int{m->n_top_derivs[0]}; },
     20, "Too many derivatives\n 21 max 20\n"},
    {"derivative names", [](Multi* m) { return MsetNtop(m, 1) & MsetDerivName(m, 0, 19, "x"); },
     [](Multi* m) { return MsetDerivName(m, 0, 20, "y"); },
     [](const Multi* m) { return int(m->deriv_names[0][19].size()); }, 1, "Too many derivatives\n 20 max 20\n"},
    {"derivatives of a top not there", [](Multi* m) { return MsetNtop(m, 1); },
     [](Multi* m) { return MsetNtopDerivs(m, 5, 1); }, [](const Multi* m) { return int{m->n_top_derivs[5]}; }, 0,
     "Bad top equation number  5\n"},
    {"derivative name of a top not there", [](Multi* m) { return MsetNtop(m, 1); },
     [](Multi* m) { return MsetDerivName(m, 1, 0, "x"); }, [](const Multi* m) { return int(m->deriv_names[1][0].size()); },
     0, "Bad top equation number  1\n"},
    {"NULL derivative name", [](Multi* m) { return MsetNtop(m, 1); },
     [](Multi* m) { return MsetDerivName(m, 0, 0, nullptr); },
     [](const Multi* m) { return int(m->deriv_names[0][0].size()); }, 0, "NULL derivative name \n"},
    {"names", [](Multi* m) { return add_names(m, 300); }, [](Multi* m) { return MaddName(m, 0, "extra", 1); },
     [](const Multi* m) { return int{m->n_names}; }, 300, "Error: too many names : max 300\n"},
    {"name slots", [](Multi* m) { return add_names(m, 290); }, [](Multi* m) { return MaddName(m, 0, "v", 11); },
     [](const Multi* m) { return int{m->n_names}; }, 290, "Error: too many names : max 300\n"},
    {"equations", [](Multi* m) { return add_eqns(m, 200); },
     [](Multi* m) {
       // A refused tree stays with the caller and is freed here. Freeing it after an accepted call
       // would leave the record holding a dangling pointer.
       eqn_node* e = make_eqn_num(1);
       const int r = MaddEqn(m, 0, e);
       if (!r) free_eqn_tree(e);
       return r;
     },
     [](const Multi* m) { return int{m->n_eqns}; }, 200, "Sorry too many equations, max 200\n"},
};

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, RefuseBeyondTheLimit) {
  const LimitCase& c = GetParam();
  Rec m;
  ASSERT_EQ(c.fill(m), 1);
  // The flag can be set before the refusal, since Minit leaves it at 1, and then the check for 1
  // below would prove nothing. Capturing starts after the fill for the same reason: the text has
  // to come from the refused call.
  m->error = 0;
  CaptureStderr();
  EXPECT_EQ(c.refuse(m), 0);
  EXPECT_EQ(GetCapturedStderr(), c.message);
  EXPECT_EQ(m->error, 1);
  EXPECT_EQ(c.size(m), c.expected_size);
}

INSTANTIATE_TEST_SUITE_P(Table, Limits, testing::ValuesIn(limit_cases),
                         case_name<LimitCase>);

// Variables x, y and parameters a, b with values, as MfindNames leaves them.
void vars_and_params(Multi* m) {
  // Parameters follow the variables in the name table, so with two variables parameter j is name 2
  // + j. The same index serves for vals because these names have one value each. n_params is set
  // by hand to match the two names added.
  MsetNvars(m, 2);
  Mset_var_name(m, 0, "x");
  Mset_var_name(m, 1, "y");
  MaddName(m, 2, "a", 1);
  MaddName(m, 3, "b", 1);
  m->n_params = 2;
  m->vals[2] = 5;
  m->vals[3] = 6;
}

// val_end[i] is one past the last value slot of name i, and components are stored backwards from
// it, the first at val_end[i] - 1. Inserting b with dimension 3 between a (slot 0) and c (slots 1
// and 2) gives ends 1, 4 and 6, so c's values 3 and 2 move to slots 4 and 5. Removing a shifts
// everything down by one slot, giving c the end 5.
TEST(Names, InsertAndRemoveMoveDimensionsAndValues) {
  Rec m;
  MaddName(m, 0, "a", 1);
  MaddName(m, 1, "c", 2);
  m->vals = {};
  m->vals[0] = 1;  // a
  m->vals[1] = 3;  // c, second component
  m->vals[2] = 2;  // c, first component
  ASSERT_EQ(MaddName(m, 1, "b", 3), 1);
  EXPECT_EQ(m->names[1], "b");
  EXPECT_EQ(m->names[2], "c");
  EXPECT_EQ(m->dims[2], 2);
  EXPECT_EQ(m->val_end[0], 1);
  EXPECT_EQ(m->val_end[1], 4);
  EXPECT_EQ(m->val_end[2], 6);
  EXPECT_EQ(m->vals[4], 3);
  EXPECT_EQ(m->vals[5], 2);
  // The three slots opened for b are cleared and don't keep c's old values.
  EXPECT_EQ(m->vals[1] + m->vals[2] + m->vals[3], 0);
  ASSERT_EQ(MrmName(m, 0), 1);
  EXPECT_EQ(m->n_names, 2);
  EXPECT_EQ(m->names[0], "b");
  EXPECT_EQ(m->val_end[1], 5);
  EXPECT_EQ(m->vals[3], 3);
  EXPECT_EQ(m->vals[4], 2);
  CaptureStderr();
  // Two names are left, so index 2 is already too high for removal. Insertion accepts the count
  // itself as a position, which is why it takes 3 to be refused.
  EXPECT_EQ(MrmName(m, 2), 0);
  EXPECT_EQ(MaddName(m, 3, "d", 1), 0);
  EXPECT_EQ(GetCapturedStderr(), "MrmName bad index 2\nMaddName bad arguments 3 1\n");
}

// The kinds depend on where a name comes from and on a leading '?': variables give 1 or 4,
// parameters 2 or 5, left sides of substitutions 3 and summation indices 6. The table keeps them
// in the order variables, parameters, substitutions, summation indices, which puts r at 4.
TEST(Names, LookupAndKinds) {
  StdFuns funs;
  Rec m;
  const Declare d{{"x", "?1"}, {}, {1}};
  declare(m, d);
  ASSERT_EQ(read_definition(m, d, "r + a + s + Sum(i, i, 1, 2, 1); r = ?1*x; s = ?c;"), 1);
  EXPECT_EQ(Mget_type(m, "x"), 1);
  EXPECT_EQ(Mget_type(m, "?1"), 4);
  EXPECT_EQ(Mget_type(m, "a"), 2);
  EXPECT_EQ(Mget_type(m, "?c"), 5);
  EXPECT_EQ(Mget_type(m, "r"), 3);
  EXPECT_EQ(Mget_type(m, "s"), 3);
  EXPECT_EQ(Mget_type(m, "i"), 6);
  EXPECT_EQ(MgetNameIndex(m, "r"), 4);
  CaptureStderr();
  EXPECT_EQ(MgetNameIndex(m, "q"), -1);
  EXPECT_EQ(Mget_type(m, "q"), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Error\a: name not found in MgetNameIndex q\nNames are\nx\n?1\n?c\na\nr\ns\ni\n"
            "Error\a: name not found in Mget_type q\nNames are\nx\n?1\n?c\na\nr\ns\ni\n");
  // A failed lookup prints the name list and returns -1 or 0, but leaves the error flag alone.
  EXPECT_EQ(m->error, 0);
}

// The numbers run 0, 1, 2, 3, then 0, 5, 1, 2, 3 after the insertion at 1, and 1, 2, 3 after two
// equations are removed from the front.
TEST(Equations, InsertAndRemove) {
  Rec m;
  for (int i = 0; i < 4; i++) MaddEqn(m, m->n_eqns, make_eqn_num(i));
  eqn_node* five = make_eqn_num(5);
  ASSERT_EQ(MaddEqn(m, 1, five), 1);
  EXPECT_EQ(m->eqns[1], five);
  EXPECT_EQ(m->eqns[2]->num, 1);
  // MrmEqns takes trees out of the record without freeing them. The pointer has to be saved before
  // the call, as nothing in the record leads to the tree afterwards.
  eqn_node* first = m->eqns[0];
  ASSERT_EQ(MrmEqns(m, 0, 2), 1);
  free_eqn_tree(first);
  free_eqn_tree(five);
  EXPECT_EQ(m->n_eqns, 3);
  EXPECT_EQ(m->eqns[0]->num, 1);
  EXPECT_EQ(m->eqns[2]->num, 3);
  // The slots given up at the end are set to null, so no stale pointer to a moved tree remains
  // there.
  EXPECT_EQ(m->eqns[3], nullptr);
  EXPECT_EQ(m->eqns[4], nullptr);
  m->error = 0;
  CaptureStderr();
  EXPECT_EQ(MrmEqns(m, -1, 1), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "MrmEqns bad arguments -1 1\nTOP\nDERIVS\nSUBSTITUTIONS\n = 1;\n = 2;\n = 3;\n"
            "FREE VARIABLES\nVARIABLES\nPARAMETERS\nOPTIONS\n");
  EXPECT_EQ(m->error, 1);
  EXPECT_EQ(m->n_eqns, 3);
  CaptureStderr();
  // Index 2 is valid, but two equations from there would end at 4 with 3 present. The whole
  // request is refused; the one equation that exists is not removed. The rfind call from position
  // 0 tests for a prefix, since the record's listing follows the message.
  EXPECT_EQ(MrmEqns(m, 2, 2), 0);
  EXPECT_EQ(GetCapturedStderr().rfind("MrmEqns bad arguments 2 2\n", 0), 0u);
  EXPECT_EQ(m->n_eqns, 3);
}

// Growing from 2 to 3 variables opens an unnamed one with range [0,0] at index 2 and moves a and b
// up with their values. Shrinking to 1 drops y and the unnamed one, and the parameters move down
// to follow x. MaddVar then inserts t behind x, ahead of the parameters.
TEST(Variables, ResizeMovesTheLaterNames) {
  Rec m;
  vars_and_params(m);
  Mset_var_minmax(m, 1, -2, 2);
  Mset_var_val(m, 1, 9);
  ASSERT_EQ(MsetNvars(m, 3), 1);
  EXPECT_EQ(m->n_names, 5);
  EXPECT_EQ(Mget_var_name(m, 2), std::string());
  EXPECT_EQ(Mget_var_min(m, 2), 0.0);
  EXPECT_EQ(Mget_var_max(m, 2), 0.0);
  EXPECT_EQ(m->names[3], "a");
  EXPECT_EQ(Mget_param_val(m, 0), 5);
  EXPECT_EQ(Mget_param_val(m, 1), 6);
  EXPECT_EQ(Mget_var_val(m, 1), 9);
  ASSERT_EQ(MsetNvars(m, 1), 1);
  EXPECT_EQ(m->n_names, 3);
  EXPECT_EQ(m->names[1], "a");
  EXPECT_EQ(Mget_param_name(m, 1), std::string("b"));
  EXPECT_EQ(Mget_param_val(m, 1), 6);
  ASSERT_EQ(MaddVar(m, "t"), 1);
  EXPECT_EQ(Mwhich_var(m, "t"), 1);
  // Both searches are confined to their own kind and return an index counted within it: b is
  // parameter 1, although it is name 3 by now.
  EXPECT_EQ(Mwhich_var(m, "a"), -1);
  EXPECT_EQ(Mwhich_param(m, "b"), 1);
  EXPECT_EQ(Mwhich_param(m, "t"), -1);
}

// Name 2 exists, but it is parameter a. The variable calls have to check against n_vars and not
// against the size of the table, or they would overwrite a's name and its value 5.
TEST(Variables, IndexOutsideTheRecordIsRefused) {
  Rec m;
  vars_and_params(m);
  m->error = 0;
  CaptureStderr();
  EXPECT_EQ(Mset_var_val(m, 2, 1.0), 0);
  EXPECT_EQ(Mset_var_minmax(m, -1, 1.0, 2.0), 0);
  EXPECT_EQ(Mset_var_name(m, 2, "w"), 0);
  EXPECT_EQ(Mget_var_name(m, 2), nullptr);
  EXPECT_EQ(Mget_var_val(m, 5), 0.0);
  EXPECT_EQ(Mset_param_val(m, 2, 1.0), 0);
  EXPECT_EQ(MsetTopDim(m, 10, 1), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Bad variable number 2\nBad variable number -1\nBad variable number 2\nBad variable number 2\n"
            "Bad variable number 5\nBad parameter number 2\nBad top equation number  10\n");
  EXPECT_EQ(m->error, 1);
  EXPECT_EQ(m->vals[2], 5);
  EXPECT_EQ(m->names[2], "a");
}

TEST(Parameters, ByName) {
  Rec m;
  vars_and_params(m);
  EXPECT_EQ(Mset_param_val_by_name(m, "b", 2.5), 1);
  EXPECT_EQ(Mget_param_val(m, 1), 2.5);
  m->error = 0;
  CaptureStderr();
  // x is in the name table, but as a variable, so the search for a parameter doesn't find it.
  EXPECT_EQ(Mset_param_val_by_name(m, "x", 1), 0);
  EXPECT_EQ(GetCapturedStderr(), "Parameter not found x\n");
  EXPECT_EQ(m->error, 1);
}

TEST(Options, SetGetMatch) {
  Rec m;
  vars_and_params(m);
  Madd_opt(m, "coarse", 8);
  Madd_opt(m, "colour", -1);
  m->error = 0;
  EXPECT_EQ(Mset_opt_val_by_name(m, "colour", 3), 1);
  EXPECT_EQ(Mget_opt_val_by_name(m, "colour"), 3);
  EXPECT_EQ(Mget_opt_val_by_name(m, "coarse"), 8);
  EXPECT_EQ(m->error, 0);
  // A name matches when it is a variable or parameter, or when the text after its first underscore
  // is an option. So a_b_coarse fails, because b_coarse is no option, and plain coarse fails for
  // want of an underscore.
  for (const char* yes : {"kora_coarse", "_coarse", "b_coarse", "x", "a"})
    EXPECT_EQ(Mmatch_opt(m, yes), 1) << yes;
  for (const char* no : {"r", "kora_foo", "coarse", "a_b_coarse", "kora_"}) EXPECT_EQ(Mmatch_opt(m, no), 0) << no;
  CaptureStderr();
  EXPECT_EQ(Mset_opt_val_by_name(m, "fine", 1), 0);
  EXPECT_EQ(Mget_opt_val_by_name(m, "fine"), 0.0);
  EXPECT_EQ(GetCapturedStderr(), "Could not find option fine\nCould not find option name fine\n");
  EXPECT_EQ(m->error, 1);
}

// Values are cut towards zero, so -2.9 gives -2, and those outside the int range go to the nearer
// end. NaN gives INT_MIN. Converting such values with a plain cast would be undefined behaviour in
// C++.
TEST(Options, AsInt) {
  Rec m;
  const double inf = HUGE_VAL;
  const std::pair<double, int> cases[] = {
      {15, 15},          {2.9, 2},          {-2.9, -2},        {std::nan(""), INT_MIN},
      {inf, INT_MAX},    {-inf, INT_MIN},   {3e9, INT_MAX},    {-3e9, INT_MIN},
      {2147483647.5, INT_MAX}, {-2147483648.0, INT_MIN},
  };
  Madd_opt(m, "level", 0);
  for (const auto& [v, want] : cases) {
    Mset_opt_val_by_name(m, "level", v);
    EXPECT_EQ(Mget_opt_int(m, "level"), want) << v;
  }
  m->error = 0;
  CaptureStderr();
  EXPECT_EQ(Mget_opt_int(m, "steps"), 0);
  EXPECT_EQ(GetCapturedStderr(), "Could not find option name steps\n");
  EXPECT_EQ(m->error, 1);
}

// The result is the name's index within its top, whether found or newly appended, so a repeated x
// gives 0 again. Failure has to be -1 because 0 is a valid index.
TEST(Tops, DerivativeNamesAreFoundOrAppended) {
  Rec m;
  MsetNtop(m, 2);
  EXPECT_EQ(MaddDerivName(m, 1, "x"), 0);
  EXPECT_EQ(MaddDerivName(m, 1, "y"), 1);
  EXPECT_EQ(MaddDerivName(m, 1, "x"), 0);
  EXPECT_EQ(MaddDerivName(m, 1, "x@y"), 2);
  EXPECT_EQ(m->n_top_derivs[1], 3);
  EXPECT_EQ(m->n_top_derivs[0], 0);
  EXPECT_EQ(m->deriv_names[1][2], "x@y");
  ASSERT_EQ(MsetDerivName(m, 1, 0, "z"), 1);
  EXPECT_EQ(MaddDerivName(m, 1, "z"), 0);
  // Raising the count alone uses up the 20 places of top 0 without naming them, so w would be
  // number 21.
  MsetNtopDerivs(m, 0, 20);
  CaptureStderr();
  EXPECT_EQ(MaddDerivName(m, 0, "w"), -1);
  EXPECT_EQ(MaddDerivName(m, 2, "w"), -1);
  EXPECT_EQ(GetCapturedStderr(), "Too many derivatives\n 21 max 20\nBad top equation number  2\n");
}

TEST(Life, MinitClearsTheWholeRecord) {
  Rec m;
  MsetNvars(m, 1);
  Madd_opt(m, "o", 1);
  MsetNtop(m, 1);
  MsetTopDim(m, 0, 3);
  MsetDerivName(m, 0, 0, "x");
  MaddEqn(m, 0, make_eqn_num(1));
  Mclear(m);
  Minit(m);
  EXPECT_EQ(m->error, 1);
  // Counts can't be negative, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(m->n_vars + m->n_opts + m->n_top + m->n_names + m->n_eqns, 0);
  EXPECT_EQ(m->top_dims[0], 0);
  EXPECT_EQ(m->deriv_names[0][0], "");
  // References start at -1 because 0 is a valid equation index.
  EXPECT_EQ(m->sum_ref[0], -1);
  EXPECT_EQ(m->trans_ref[199], -1);
  EXPECT_TRUE(m->results.empty());
}

// Numbers such as 15 print short, 0.1 and -1.13 take eight decimals, and 1e-7 takes nine so that
// its digits survive. Options get a leading underscore, the form in which a definition sets them.
// The variable x@y is left out of the echo.
TEST(Listings, OptionEcho) {
  Rec m;
  vars_and_params(m);
  m->names[2] = "B";
  m->names[3] = "a";
  Mset_var_minmax(m, 0, -1, 1);
  Mset_var_minmax(m, 1, -1.13, 1.04);
  MaddVar(m, "x@y");
  Madd_opt(m, "step_len", 0.1);
  Madd_opt(m, "tolerance", 1e-7);
  Madd_opt(m, "steps", 15);
  // While the error flag is set the echo writes nothing at all; dump_multi, by contrast, still
  // lists the record.
  EXPECT_EQ(written([&](FILE* fp) { fprint_Mopts(fp, m); }), "");
  m->error = 0;
  EXPECT_EQ(written([&](FILE* fp) { fprint_Mopts(fp, m); }),
            "x = [-1,1];\ny = [-1.13000000,1.04000000];\nB = 5;\na = 6;\n_step_len = 0.10000000;\n"
            "_tolerance = 0.000000100;\n_steps = 15;\n");
}

// These values come from divisions in the definition itself. The sign in -nan is the one x86
// hardware gives to 0/0, as printf shows it.
TEST(Listings, NonFiniteValuesInTheEcho) {
  StdFuns funs;
  Rec m;
  const Declare d{{"x"}, {}, {1}};
  declare(m, d);
  ASSERT_EQ(read_definition(m, d, "a*x + b + c; a = 0/0; b = 1/0; c = -1/0;"), 1);
  EXPECT_EQ(written([&](FILE* fp) { fprint_Mopts(fp, m); }), "x = [0,0];\na = -nan;\nb = inf;\nc = -inf;\n");
}

TEST(Listings, NewVariablesEchoAnEmptyRange) {
  Rec m;
  MsetNvars(m, 1);
  Mset_var_name(m, 0, "x");
  m->error = 0;
  EXPECT_EQ(written([&](FILE* fp) { fprint_Mopts(fp, m); }), "x = [0,0];\n");
}

// A is never assigned and gets 0, and it is listed before b although b comes first in the text.
// The option starts at 8 and the definition's _coarse = 4 replaces it. The summation index i
// appears as a free variable, not as a parameter.
TEST(Listings, DumpAfterReading) {
  StdFuns funs;
  Rec m;
  const Declare d{{"x", "y"}, {{"coarse", 8}}, {1}};
  declare(m, d);
  ASSERT_EQ(read_definition(m, d, "r + b*A + Sum(i*x, i, 1, 3, 1); r = x*y; x = [-1,1]; b = 0.5; _coarse = 4;"), 1);
  MsetNtopDerivs(m, 0, 0);
  EXPECT_EQ(written([&](FILE* fp) { dump_multi(fp, m); }),
            "TOP\nTop num 0 res pos 0\nr+b*A+Sum(i*x,i,1,3,1);\nDERIVS\nTop No 0 deriv_ref 0 \n"
            "SUBSTITUTIONS\nr = x*y;\nFREE VARIABLES\ni\nVARIABLES\nx = [-1,1];\ny = [0,0];\n"
            "PARAMETERS\nA = 0;\nb = 0.5;\nOPTIONS\n_coarse = 4;\n");
  EXPECT_EQ(written([&](FILE* fp) { fprint_Mopts(fp, m); }),
            "x = [-1,1];\ny = [0,0];\nA = 0;\nb = 0.5;\n_coarse = 4;\n");
}

TEST(Listings, DumpShowsDerivativeRequests) {
  StdFuns funs;
  Rec m;
  const Declare d{{"u", "v"}, {}, {1}};
  declare(m, d);
  ASSERT_EQ(read_definition(m, d, "u*v;"), 1);
  MaddDerivName(m, 0, "u");
  // A derivative equation as differentiation would insert it.
  MaddEqn(m, 1, parse("v"));
  // This count makes the dump list equation 1 under DERIVS, labelled with its top number and
  // derivative name, and not among the substitutions.
  m->n_derivs = 1;
  m->error = 1;
  EXPECT_EQ(written([&](FILE* fp) { dump_multi(fp, m); }),
            "Error in Multi:\nTOP\nTop num 0 res pos 0\nu*v;\nDERIVS\nTop No 0 deriv_ref 0 \n#0@u = v;\n"
            "SUBSTITUTIONS\nFREE VARIABLES\nVARIABLES\nu = [0,0];\nv = [0,0];\nPARAMETERS\nOPTIONS\n");
}

}  // namespace
