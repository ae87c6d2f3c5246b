// Links between an op and its ingredient: translation of the op's
// derivative variables, per-point evaluation, the standard callback and
// the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multi/MTrans.h"
#include "tests/multi/meval_support.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Joins an op, whose variables are special names such as ?3@?4, to an ingredient that supplies
// their values, and checks the link from set-up to evaluated numbers. A test reads both
// definitions, says what the basic op variables stand for, and lets the translation work out the
// derivative variables, which may add derivatives to the ingredient. At each point the ingredient
// is evaluated first, its results are copied into the op's variables, and only then is the op
// evaluated. The later tests cover bad links, the callback, parameters and the setters.
const std::vector<std::string> specials{"?1", "?2", "?3", "?4", "?5"};
// The three top components become ?1, ?2 and ?3 of an op, which is why both ingredients have a top
// of dimension 3.
const Declare surface{{"u", "v"}, {}, {3}};
const Declare curve{{"t"}, {}, {3}};

// Op variables ?1..?3 are the ingredient's point (top 0); ?4, ?5 its
// variables u, v, or for a curve ?4 its variable and ?5 not translated.
void link_point(MTrans* t, Multi* op, Multi* ingr) {
  MTdefine(t, op, ingr);
  for (int c = 0; c < 3; c++) MTsetVarTop(t, c, 0, c);
  MTsetVarVar(t, 3, 0);
  if (ingr->n_vars > 1)
    MTsetVarVar(t, 4, 1);
  else
    MTsetVarIgnore(t, 4);
}

// The rest of the set-up order once the link's known variables are set.
int complete(MTrans* t, Multi* ingr) {
  return MTcalcVarTrans(t) && MTcheck(t) && McalcDerivs(ingr) && McalcRPEs(ingr);
}

// The op's top 0 and each of its derivatives at a point: the op's ?4, ?5
// and the ingredient's variables take it.
std::vector<double> op_values_at(MTrans* t, const std::vector<double>& point) {
  Multi* op = t->op;
  Multi* ingr = t->ingr;
  MstartEval(op);
  MstartEval(ingr);
  for (size_t i = 0; i < point.size(); i++) {
    Mset_var_val(op, 3 + static_cast<int>(i), point[i]);
    // The point may have more coordinates than the ingredient has variables: for a curve and {2,
    // 7} the 7 reaches only ?5 of the op.
    if (static_cast<int>(i) < ingr->n_vars) Mset_var_val(ingr, static_cast<int>(i), point[i]);
  }
  EXPECT_EQ(MTevalForTop(t, 0), 1);
  // The top and each derivative are prepared separately, since each may need other ingredient
  // values. All of this must precede MTcopyVars, which moves the results into the op's variables.
  for (int k = 0; k < op->n_top_derivs[0]; k++) EXPECT_EQ(MTevalForTopDeriv(t, 0, k), 1);
  EXPECT_EQ(MTcopyVars(t), 1);
  // top_dims is negative for an implicit top, so the sign is dropped before it is used as a
  // length.
  const int dim = std::abs(op->top_dims[0]);
  std::vector<double> out;
  // Index -1 stands for the top itself, so one loop covers the top and its derivatives.
  for (int k = -1; k < op->n_top_derivs[0]; k++) {
    const double* r = k < 0 ? MevalTop2(op, 0) : MevalTopDeriv(op, 0, k);
    out.insert(out.end(), r, r + dim);
  }
  return out;
}

// Only the first n_top_derivs entries are in use; the rest of the array is left out of the
// comparison.
std::vector<std::string> deriv_names(const Multi* m, int t) {
  return {m->deriv_names[t].begin(), m->deriv_names[t].begin() + m->n_top_derivs[t]};
}

// ---------------------------------------------------------------- composing

struct ComposeCase {
  const char* label;
  std::vector<std::string> ingr_requests;  // the ingredient's own, before the link
  const char* dump;
  std::vector<std::string> ingr_derivs;  // after the translation
};

// "ele" counts components from 0, so ?3 is element 2 of (u, v, u*v). In the second case the
// ingredient already has v and u: ?3@?4 finds u at index 1 and adds nothing, while ?3@?4@?5 needs
// the new name u@v, which goes behind them at index 2.
const ComposeCase compose_cases[] = {
    {"the ingredient gains the derivatives",
     {},
     "TRANSLATION VARIABLES\n?1 -> TOP num 0 ele 0\n?2 -> TOP num 0 ele 1\n?3 -> TOP num 0 ele 2\n"
     "?4 -> VAR num 0 = u\n?5 -> VAR num 1 = v\n?3@?4 -> DERIV top 0 deriv 0 ele 2\n"
     "?3@?4@?5 -> DERIV top 0 deriv 1 ele 2\nPARAMETERS\n",
     {"u", "u@v"}},
    {"a derivative the ingredient has is shared",
     {"v", "u"},
     "TRANSLATION VARIABLES\n?1 -> TOP num 0 ele 0\n?2 -> TOP num 0 ele 1\n?3 -> TOP num 0 ele 2\n"
     "?4 -> VAR num 0 = u\n?5 -> VAR num 1 = v\n?3@?4 -> DERIV top 0 deriv 1 ele 2\n"
     "?3@?4@?5 -> DERIV top 0 deriv 2 ele 2\nPARAMETERS\n",
     {"v", "u", "u@v"}},
};

class Compose : public testing::TestWithParam<ComposeCase> {};

TEST_P(Compose, AnOpOverASurface) {
  const ComposeCase& c = GetParam();
  EvalFuns funs;
  Rec op, ingr;
  const Declare d{specials, {}, {1}};
  declare(op, d);
  // Asking for the derivatives of ?3 by ?4 and by ?4@?5 is what creates the op variables ?3@?4 and
  // ?3@?4@?5. They must exist before the link is translated.
  ASSERT_EQ(set_up(op, d, "?3;", {{"?4", "?4@?5"}}), 1);
  declare(ingr, surface);
  ASSERT_EQ(read_definition(ingr, surface, "(u, v, u*v);"), 1);
  // These requests are made before the link, so the translation has to search the existing names
  // before it adds one.
  for (const std::string& r : c.ingr_requests) MaddDerivName(ingr, 0, r.c_str());
  MTrans t;
  link_point(&t, op, ingr);
  ASSERT_EQ(complete(&t, ingr), 1);

  EXPECT_EQ(written([&](FILE* fp) { dumpMTrans(fp, &t); }), c.dump);
  EXPECT_EQ(deriv_names(ingr, 0), c.ingr_derivs);
  // ?3 = u v, ?3@?4 = v, ?3@?4@?5 = 1.
  EXPECT_EQ(op_values_at(&t, {2, 3}), (std::vector<double>{6, 3, 1}));
  // A second point shows that the new pass drops the old values: u v is 5 * -1 = -5, its
  // derivative by u is -1, and the mixed derivative stays 1.
  EXPECT_EQ(op_values_at(&t, {5, -1}), (std::vector<double>{-5, -1, 1}));
  // The echo of the op leaves its derivative variables out.
  EXPECT_EQ(written([&](FILE* fp) { fprint_Mopts(fp, op); }),
            "?1 = [0,0];\n?2 = [0,0];\n?3 = [0,0];\n?4 = [0,0];\n?5 = [0,0];\n");
}

INSTANTIATE_TEST_SUITE_P(MTrans, Compose, testing::ValuesIn(compose_cases), case_name<ComposeCase>);

// ?5 appears in the op's own top although the ingredient knows nothing of it. The derivative by ?5
// is therefore 0 through ?3 and 1 through the op's own term, and no derivative is added to the
// curve for it.
TEST(MTrans, AnOpOverACurve) {
  // A mapping's point and its normals' derivatives, by ?4 (the curve's
  // parameter) and by ?5, which the curve does not use.
  EvalFuns funs;
  Rec op, ingr;
  const Declare d{specials, {}, {3}};
  declare(op, d);
  ASSERT_EQ(set_up(op, d, "(?1, ?2, ?3 + ?5);", {{"?4", "?5", "?4@?4"}}), 1);
  declare(ingr, curve);
  ASSERT_EQ(read_definition(ingr, curve, "(t, t*t, t*t*t);"), 1);
  MTrans t;
  link_point(&t, op, ingr);
  ASSERT_EQ(complete(&t, ingr), 1);

  EXPECT_EQ(deriv_names(ingr, 0), (std::vector<std::string>{"t", "t@t"}));
  const std::string dump = written([&](FILE* fp) { dumpMTrans(fp, &t); });
  EXPECT_NE(dump.find("?4 -> VAR num 0 = t\n?5 -> IGNORE\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("?3@?4 -> DERIV top 0 deriv 0 ele 2\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("?3@?5 -> CONST 0.000000\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("?3@?4@?4 -> DERIV top 0 deriv 1 ele 2\n"), std::string::npos) << dump;
  // At t = 2 (?5 = 7): the point (2, 4, 8 + 7), by t (1, 4, 12), by ?5
  // (0, 0, 1), by t twice (0, 2, 12).
  EXPECT_EQ(op_values_at(&t, {2, 7}), (std::vector<double>{2, 4, 15, 1, 4, 12, 0, 0, 1, 0, 2, 12}));
}

// ---------------------------------------------------------------- translation of single names

struct TransCase {
  const char* label;
  const char* name;  // an op variable after ?1..?7
  int result;        // of MTcalcVarTrans
  const char* line;  // the variable's line of dumpMTrans
  const char* err;   // written to standard error
  std::vector<std::string> ingr_derivs;
};

// ?1..?3 the surface point, ?4, ?5 its u and v, ?6 an input, ?7 ignored.
const TransCase trans_cases[] = {
    {"derivative by a variable", "?3@?4", 1, "DERIV top 0 deriv 0 ele 2", "", {"u"}},
    {"second derivative", "?1@?4@?5", 1, "DERIV top 0 deriv 0 ele 0", "", {"u@v"}},
    {"a variable by itself", "?4@?4", 1, "CONST 1.000000", "", {}},
    {"a variable by another", "?4@?5", 1, "CONST 0.000000", "", {}},
    {"a variable's second derivative", "?4@?4@?4", 1, "CONST 0.000000", "", {}},
    {"an input by itself", "?6@?6", 1, "CONST 1.000000", "", {}},
    {"an input by a variable", "?6@?4", 1, "CONST 0.000000", "", {}},
    {"an ignored variable by a variable", "?7@?5", 1, "CONST 0.000000", "", {}},
    {"a point by an input", "?2@?6", 1, "CONST 0.000000", "", {}},
    {"a point by an ignored variable", "?2@?4@?7", 1, "CONST 0.000000", "", {}},
    {"no '@'", "?8", 0, "BAD code 0", "Whoopse! can't translate ?8\nit should contain an '@'\n", {}},
    {"a tail that is no special name", "?3@s", 0, "BAD code 0",
     "Whoopse! can't translate ?3@s\nthe tail does not corespond to a variable\n", {}},
    {"a tail beyond the op's variables", "?3@?77", 0, "BAD code 0",
     "Whoopse! can't translate ?3@?77\nthe tail does not corespond to a variable\n", {}},
    {"a tail ?0", "?3@?0", 0, "BAD code 0",
     "Whoopse! can't translate ?3@?0\nthe tail does not corespond to a variable\n", {}},
    {"an empty tail entry", "?3@?4@", 0, "BAD code 0",
     "Whoopse! can't translate ?3@?4@\nthe tail does not corespond to a variable\n", {}},
    {"a tail with more than digits", "?3@?4x", 0, "BAD code 0",
     "Whoopse! can't translate ?3@?4x\nthe tail does not corespond to a variable\n", {}},
    {"a tail that is a point", "?3@?1", 0, "BAD code 0",
     "Whoopse! can't translate ?3@?1\nthe tail does not corespond to a variable\n", {}},
    {"a head that is no special name", "s@?4", 0, "BAD code 0",
     "Whoopse! can't translate s@?4\nthe head does not corespond to an equation\nheadNum 7 type 0\n", {}},
    {"a head beyond the op's variables", "?99@?4", 0, "BAD code 0",
     "Whoopse! can't translate ?99@?4\nthe head does not corespond to an equation\nheadNum 7 type 0\n", {}},
    {"a head that is not yet set", "?8@?4", 0, "BAD code 0",
     "Whoopse! can't translate ?8@?4\nthe head does not corespond to an equation\nheadNum 7 type 0\n", {}},
};

class Translate : public testing::TestWithParam<TransCase> {};

// The names are declared as plain variables and not made by derivative requests, so malformed ones
// can be tried as well.
TEST_P(Translate, OneName) {
  const TransCase& c = GetParam();
  EvalFuns funs;
  Rec op, ingr;
  Declare d{specials, {}, {1}};
  for (const char* v : {"?6", "?7", c.name}) d.vars.push_back(v);
  declare(op, d);
  declare(ingr, surface);
  ASSERT_EQ(read_definition(ingr, surface, "(u, v, u*v);"), 1);
  MTrans t;
  link_point(&t, op, ingr);
  MTsetVarInput(&t, 5);
  MTsetVarIgnore(&t, 6);

  // No definition was read into the op, so its flag is compared with its earlier value and not
  // with 0.
  const int op_error = op->error;
  CaptureStderr();
  EXPECT_EQ(MTcalcVarTrans(&t), c.result);
  EXPECT_EQ(GetCapturedStderr(), c.err);
  const std::string dump = written([&](FILE* fp) { dumpMTrans(fp, &t); });
  const std::string line = std::string(c.name) + " -> " + c.line + "\n";
  EXPECT_NE(dump.find(line), std::string::npos) << dump;
  EXPECT_EQ(deriv_names(ingr, 0), c.ingr_derivs);
  // A failed translation leaves the error flags alone.
  EXPECT_EQ(op->error, op_error);
  EXPECT_EQ(ingr->error, 0);
  CaptureStderr();
  // MTcheck must give the same verdict as the translation, with its own message when a variable is
  // left without a code.
  EXPECT_EQ(MTcheck(&t), c.result);
  EXPECT_EQ(GetCapturedStderr(), c.result ? "" : "Miss match between definitions\n");
}

INSTANTIATE_TEST_SUITE_P(MTrans, Translate, testing::ValuesIn(trans_cases), case_name<TransCase>);

// Variables are translated in index order, so the unset ?5 at index 4 is met before ?3@?4 at index
// 5. The ingredient gains no derivative either.
TEST(MTrans, TranslationStopsAtTheFirstFailure) {
  // ?5 left unset comes before ?3@?4, which then stays unset too.
  EvalFuns funs;
  Rec op, ingr;
  const Declare d{specials, {}, {1}};
  declare(op, d);
  ASSERT_EQ(set_up(op, d, "?3;", {{"?4"}}), 1);
  declare(ingr, surface);
  ASSERT_EQ(read_definition(ingr, surface, "(u, v, u*v);"), 1);
  MTrans t;
  MTdefine(&t, op, ingr);
  for (int c = 0; c < 3; c++) MTsetVarTop(&t, c, 0, c);
  MTsetVarVar(&t, 3, 0);
  CaptureStderr();
  EXPECT_EQ(MTcalcVarTrans(&t), 0);
  EXPECT_EQ(MTcheck(&t), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Whoopse! can't translate ?5\nit should contain an '@'\nMiss match between definitions\n");
  EXPECT_EQ(t.code[5], 0);
  EXPECT_EQ(ingr->n_top_derivs[0], 0);
}

TEST(MTrans, ADerivativeTheIngredientCannotTakeFailsTheTranslation) {
  EvalFuns funs;
  Rec op, ingr;
  const Declare d{{"?1", "?2", "?3", "?4", "?5", "?3@?4"}, {}, {1}};
  declare(op, d);
  declare(ingr, surface);
  ASSERT_EQ(read_definition(ingr, surface, "(u, v, u*v);"), 1);
  // Fills every derivative place with a different name: v, v@v, v@v@v and so on. They have to
  // differ, because a name already present would be shared and use no place. None of them is u,
  // which ?3@?4 needs.
  std::string full = "v";
  for (int k = 0; k < MULTI_MAX_DERIVS; k++) {
    MaddDerivName(ingr, 0, full.c_str());
    full += "@v";
  }
  MTrans t;
  link_point(&t, op, ingr);
  CaptureStderr();
  EXPECT_EQ(MTcalcVarTrans(&t), 0);
  EXPECT_EQ(MTcheck(&t), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("Whoopse! can't translate ?3@?4\n"), std::string::npos) << err;
  EXPECT_EQ(t.code[5], 0);
}

// The tail ?4@?5@?4 becomes u@v@u in the same order. With names of 200 and 300 characters that
// makes 200 + 1 + 300 + 1 + 200 = 702, so a buffer of modest fixed size would not hold it.
TEST(MTrans, DerivativeNamesOfAnyLength) {
  EvalFuns funs;
  Rec op, ingr;
  const Declare d{{"?1", "?2", "?3", "?4", "?5", "?3@?4@?5@?4"}, {}, {1}};
  declare(op, d);
  const std::string u(200, 'u'), v(300, 'v');
  const Declare long_names{{u, v}, {}, {3}};
  declare(ingr, long_names);
  ASSERT_EQ(read_definition(ingr, long_names, "(1, 2, 3);"), 1);
  MTrans t;
  link_point(&t, op, ingr);
  ASSERT_EQ(MTcalcVarTrans(&t), 1);
  EXPECT_EQ(deriv_names(ingr, 0), (std::vector<std::string>{u + "@" + v + "@" + u}));
}

// ---------------------------------------------------------------- evaluation

TEST(MTrans, BadCodesAreReportedPerVariable) {
  // ?3 is left unset; ?1 is a point component that is not copied.
  EvalFuns funs;
  Rec op, ingr;
  const Declare d{specials, {}, {1}};
  declare(op, d);
  ASSERT_EQ(set_up(op, d, "?1 + ?2 + ?3;", {{"?4"}}), 1);
  declare(ingr, surface);
  ASSERT_EQ(read_definition(ingr, surface, "(u, v, u*v);"), 1);
  MTrans t;
  MTdefine(&t, op, ingr);
  // Element -1 marks a point component that the copy skips, so ?1 keeps whatever the program put
  // there.
  MTsetVarTop(&t, 0, 0, -1);
  MTsetVarTop(&t, 1, 0, 1);
  MTsetVarVar(&t, 3, 0);
  MTsetVarVar(&t, 4, 1);
  // MTcalcVarTrans is left out on purpose and the derivative variables are set by hand, which
  // leaves ?3 (index 2) and ?3@?4 (index 7) as the two bad ones.
  MTsetVarConst(&t, 5, 2.5);  // ?1@?4
  MTsetVarConst(&t, 6, 0.0);  // ?2@?4
  ASSERT_EQ(op->n_vars, 8);   // and ?3@?4, unset
  ASSERT_EQ(McalcDerivs(ingr) && McalcRPEs(ingr), 1);

  MstartEval(op);
  MstartEval(ingr);
  Mset_var_val(op, 0, 42);
  Mset_var_val(ingr, 0, 2);
  Mset_var_val(ingr, 1, 3);
  CaptureStderr();
  EXPECT_EQ(MTevalForTop(&t, 0), 0);
  EXPECT_EQ(MTevalForTopDeriv(&t, 0, 0), 1);
  EXPECT_EQ(MTcopyVars(&t), 0);
  EXPECT_EQ(MTevalForVar(&t, 2), 0.0);
  // The lines follow the order of the calls: one for the top, one for its derivative, two for the
  // copy, which goes through all variables, and one for the single lookup.
  EXPECT_EQ(GetCapturedStderr(),
            "MTEvalForTop: Bad trans #2 = 0\nMTEvalForTopDeriv: Bad trans #7 = 0\nBad trans #2 = 0\n"
            "Bad trans #7 = 0\nMTevalForVar: Bad trans #2 = 0\n");
  // Evaluation went on: ?2 and the constants were copied, ?1 kept its value.
  EXPECT_EQ(Mget_var_val(op, 0), 42);
  EXPECT_EQ(Mget_var_val(op, 1), 3);
  // The constant at index 5 lies after the bad variable 2, so the copy did not stop there.
  EXPECT_EQ(Mget_var_val(op, 5), 2.5);
}

// The link the program's callback passes on.
MTrans* cb_link = nullptr;
int link_cb(const int16_t* flags, double* vals) { return MTstdCallback(cb_link, flags, vals); }

// An op over a curve whose function definitions a, b read the curve's
// point at the parameter ?5.
struct CurveOp {
  EvalFuns funs;
  Rec op, ingr;
  MTrans t;
  CurveOp() {
    const Declare d{specials, {}, {1}};
    declare(op, d);
    EXPECT_EQ(set_up(op, d, "a + b; a(?5) = ?1(?4); b(?5) = ?2(?4);", {}), 1);
    declare(ingr, curve);
    EXPECT_EQ(read_definition(ingr, curve, "(cnt(t), 2*t, 0);"), 1);
    link_point(&t, op, ingr);
    EXPECT_EQ(complete(&t, ingr), 1);
    cb_link = &t;
  }
  // The top at curve parameter t (?4) with ?5 = s.
  double top_at(double t_val, double s) {
    MstartEval(op);
    MstartEval(ingr);
    Mset_var_val(op, 3, t_val);
    Mset_var_val(op, 4, s);
    Mset_var_val(ingr, 0, t_val);
    MTevalForTop(&t, 0);
    MTcopyVars(&t);
    return *MevalTopCB(op, 0, link_cb);
  }
};

TEST(MTrans, TheCallbackRestartsTheIngredientOnlyWhenAValueChanged) {
  CurveOp c;
  // There is one flag per op variable: -1 asks for a value, 1 says that vals holds one, and 0
  // takes no part. Here ?4 is given as 3 and ?1 and ?2 are wanted.
  int16_t flags[5] = {-1, -1, 0, 1, 0};
  double vals[5] = {0, 0, 0, 3, 0};
  MstartEval(c.ingr);
  Mset_var_val(c.ingr, 0, 1);
  cnt_calls = 0;
  ASSERT_EQ(MTstdCallback(&c.t, flags, vals), 1);
  EXPECT_EQ(vals[0], 9);
  EXPECT_EQ(vals[1], 6);
  EXPECT_EQ(Mget_var_val(c.ingr, 0), 3);
  EXPECT_EQ(cnt_calls, 1);
  // The same values again: the pass goes on and its values are reused.
  vals[0] = vals[1] = 0;
  MTstdCallback(&c.t, flags, vals);
  EXPECT_EQ(vals[0], 9);
  EXPECT_EQ(cnt_calls, 1);
  // Another value starts a new pass.
  vals[3] = 4;
  MTstdCallback(&c.t, flags, vals);
  EXPECT_EQ(vals[0], 16);
  EXPECT_EQ(cnt_calls, 2);
}

TEST(MTrans, FunctionDefinitionsOfTheOpReadTheIngredientThroughTheCallback) {
  CurveOp c;
  // a = cnt(s), b = 2 s: the first callback moves the curve to s, the
  // second finds it there.
  cnt_calls = 0;
  // One cnt call comes from the evaluation at t = 1 and one from the callback at s = 3. In the
  // second case t and s are both 2, so the callback reuses the first evaluation.
  EXPECT_EQ(c.top_at(1, 3), 9 + 6);
  EXPECT_EQ(cnt_calls, 2);
  cnt_calls = 0;
  EXPECT_EQ(c.top_at(2, 2), 4 + 4);
  EXPECT_EQ(cnt_calls, 1);
}

// ---------------------------------------------------------------- parameters and set-up

TEST(MTrans, ParametersMapByTheNameWithoutItsFirstCharacter) {
  EvalFuns funs;
  Rec op, ingr;
  const Declare d{specials, {}, {1}};
  declare(op, d);
  ASSERT_EQ(read_definition(op, d, "?1 + pa + pb + pc; pb = 1; pa = 1; pc = 1;"), 1);
  declare(ingr, surface);
  ASSERT_EQ(read_definition(ingr, surface, "(u*a, v*b, 0); a = 10; b = 20;"), 1);
  const int pa = Mwhich_param(op, "pa"), pb = Mwhich_param(op, "pb"), pc = Mwhich_param(op, "pc");
  const int a = Mwhich_param(ingr, "a"), b = Mwhich_param(ingr, "b");
  // b must not be the ingredient's first parameter, or the listing checked below would leave it
  // out as well.
  ASSERT_TRUE(pa >= 0 && pb >= 0 && pc >= 0 && b > 0);
  MTrans t;
  link_point(&t, op, ingr);
  ASSERT_EQ(MTcalcParamTrans(&t), 1);
  EXPECT_EQ((std::vector<int>{t.param_map[pa], t.param_map[pb], t.param_map[pc]}), (std::vector<int>{a, b, -1}));
  ASSERT_EQ(MTcopyParam(&t), 1);
  EXPECT_EQ(Mget_param_val(op, pa), 10);
  EXPECT_EQ(Mget_param_val(op, pb), 20);
  EXPECT_EQ(Mget_param_val(op, pc), 1);
  // The listing leaves out a mapping to the ingredient's first parameter.
  const std::string dump = written([&](FILE* fp) { dumpMTrans(fp, &t); });
  EXPECT_EQ(dump.substr(dump.find("PARAMETERS")), "PARAMETERS\npb -> b\n");
}

TEST(MTrans, SettersAndInputs) {
  Rec op, ingr;
  declare(op, Declare{specials, {}, {}});
  MTrans t;
  // Leftover values are planted first, so the two checks after MTdefine show that it resets them:
  // code 0 means not set, and -1 means no parameter.
  t.code[0] = 7;
  t.param_map[0] = 3;
  ASSERT_EQ(MTdefine(&t, op, ingr), 1);
  EXPECT_EQ(t.code[0], 0);
  EXPECT_EQ(t.param_map[0], -1);
  CaptureStderr();
  // Valid numbers run from 0 to MTRANS_MAX - 1, so both calls step just outside the range and must
  // return 0.
  EXPECT_EQ(MTsetVarTop(&t, MTRANS_MAX, 0, 0), 0);
  EXPECT_EQ(MTsetVarVar(&t, -1, 0), 0);
  EXPECT_EQ(GetCapturedStderr(), "Bad translation variable number 50\nBad translation variable number -1\n");
  // Only an input is set by the program.
  EXPECT_EQ(MTsetOpVar(&t, 2, 5.0), 0);
  MTsetVarInput(&t, 2);
  EXPECT_EQ(MTsetOpVar(&t, 2, 5.0), 1);
  EXPECT_EQ(Mget_var_val(op, 2), 5.0);
  // An unknown code is printed as its raw number, just as the unset ?4 shows 0, so the listing can
  // be used on a faulty link.
  t.code[4] = 9;
  const std::string dump = written([&](FILE* fp) { dumpMTrans(fp, &t); });
  EXPECT_NE(dump.find("?3 -> INPUT\n?4 -> BAD code 0\n?5 -> BAD code 9\n"), std::string::npos) << dump;
}

}  // namespace
