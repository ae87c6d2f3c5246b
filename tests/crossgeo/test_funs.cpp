// The equation systems: the main definition's variables per operator mode,
// the ingredient readers with their links and refusals, and the plain
// evaluators through each link.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "crossgeo/crossfuns.h"
#include "tests/crossgeo/read_fixture.h"

using namespace crossgeo;

namespace {

class Funs : public ::testing::Test {
 protected:
  void SetUp() override {
    global_mode = OP_NONE;
    intersect_sign = 1.0;
    make_records();
    init_funs();
  }
};

}  // namespace

TEST_F(Funs, PlainFunctionOfTheMeshPoint) {
  ASSERT_EQ(read_main("x^2 + y = z;"), 1);
  EXPECT_EQ(rpe_fun(1, 2, 3, 99), 0);
  EXPECT_EQ(rpe_fun(2, 1, 0, 0), 5);
  intersect_sign = -1.0;
  EXPECT_EQ(rpe_fun(2, 1, 0, 0), -5);
}

// The variables follow the mode the definition ends up with: the request's
// or the one its own option statement sets.
TEST_F(Funs, VariablesPerOperatorMode) {
  struct Case {
    int request_mode;
    std::string text;
    int mode;
    std::vector<std::string> vars;
  } cases[] = {
      {OP_NONE, "x;", OP_NONE, {"x", "y", "z"}},
      {OP_VELA, "?1;", OP_VELA, {"?1", "?2", "?3", "?4", "?5"}},
      {OP_VENA, "?1;", OP_VENA, {"?1", "?2", "?3", "?4", "?5"}},
      {OP_VELA_PROJECT, "?1;", OP_VELA_PROJECT, {"?1", "?2", "?3", "?4", "?5"}},
      {OP_ZUNA, "?1;", OP_ZUNA, {"?1", "?2", "?3", "?4"}},
      {OP_NONE, "_mode = -1; ?9;", OP_VELA_FILA, {"?1", "?2", "?3", "?4", "?5", "?6", "?7", "?8", "?9"}},
      {OP_VELA, "_mode = 0; z;", OP_NONE, {"x", "y", "z"}},
      {OP_NONE, "_mode = 5; z;", 5, {"x", "y", "z"}},
  };
  for (const Case& c : cases) {
    make_records();
    init_funs();
    global_mode = c.request_mode;
    ASSERT_EQ(read_main(c.text), 1) << c.text;
    EXPECT_EQ(global_mode, c.mode) << c.text;
    std::vector<std::string> vars;
    for (int i = 0; i < MgetNvars(main_mul); ++i) vars.push_back(Mget_var_name(main_mul, i));
    EXPECT_EQ(vars, c.vars) << c.text;
  }
}

TEST_F(Funs, SettingsFromTheMainDefinition) {
  ASSERT_EQ(read_main("_colour = 3.7; _tolerance = 0.01; x;"), 1);
  EXPECT_EQ(global_cols, 3);
  EXPECT_EQ(Mget_opt_val_by_name(main_mul, "tolerance"), 0.01);
  EXPECT_EQ(Mget_opt_val_by_name(main_mul, "itterations"), 20);
}

TEST_F(Funs, ThroughASurface) {
  global_mode = OP_VELA;
  ASSERT_EQ(read_main("?1 + 10*?2 + 100*?3 + 1000*?4 + 10000*?5;"), 1);
  ASSERT_EQ(read_text(read_vela_def, vela_mul, "x + y, x*y, 0;"), 1);
  // Surface point (5, 6, 0) at the parameters (2, 3).
  EXPECT_EQ(rpe_fun_vela(2, 3, 7, 0), 5 + 60 + 2000 + 30000);
  intersect_sign = -1.0;
  EXPECT_EQ(rpe_fun_vela(2, 3, 7, 0), -32065);
}

// A derivative of a linked variable is taken from the surface.
TEST_F(Funs, DerivativeOfALinkedVariable) {
  global_mode = OP_VELA;
  ASSERT_EQ(read_main("diff(?3, ?4) + diff(?3, ?5);"), 1);
  ASSERT_EQ(read_text(read_vela_def, vela_mul, "x, y, x*x*y;"), 1);
  EXPECT_DOUBLE_EQ(rpe_fun_vela(2, 3, 0, 0), 2 * 2 * 3 + 2 * 2);
}

TEST_F(Funs, ThroughAnImplicitSurface) {
  global_mode = OP_ZUNA;
  ASSERT_EQ(read_main("?1 + 10*?2 + 100*?3 + 1000*?4;"), 1);
  ASSERT_EQ(read_text(read_zuna_def, zuna_mul, "x*x = 1;"), 1);
  EXPECT_EQ(rpe_fun_zuna(3, 2, 1, 0), 8 + 30 + 200 + 1000);
}

TEST_F(Funs, ThroughACurve) {
  global_mode = OP_VENA;
  ASSERT_EQ(read_main("?1 + 10*?2 + 100*?3 + 1000*?4 + 10000*?5;"), 1);
  ASSERT_EQ(read_text(read_vena_def, vena_mul, "x*x, x + 1, 0;"), 1);
  // Curve point (4, 3, 0) at the parameter 2; ?5 is the mesh y.
  EXPECT_EQ(rpe_fun_vena(2, 5, 7, 0), 4 + 30 + 2000 + 50000);
}

// A function definition of the main definition reads the curve at another
// parameter through the curve callback.
TEST_F(Funs, FunctionDefinitionsReadTheCurve) {
  global_mode = OP_VENA;
  ASSERT_EQ(read_main("a + b; a(?5) = ?1(?4); b(?5) = ?2(?4);"), 1);
  ASSERT_EQ(read_text(read_vena_def, vena_mul, "x*x, 10*x, 0;"), 1);
  // The curve at the parameter 2 (the mesh y), not at 3 (the mesh x).
  EXPECT_DOUBLE_EQ(rpe_fun_vena(3, 2, 0, 0), 4 + 20);
}

TEST_F(Funs, CurveDefinitionLinksItsParameter) {
  global_mode = OP_VENA;
  // The derivative by ?5 is 0, the curve not depending on it.
  ASSERT_EQ(read_main("?1 + diff(?1, ?5);"), 1);
  ASSERT_EQ(read_text(read_vena_def, vena_mul, "x, 0, 0;"), 1);
  EXPECT_EQ(MTcheck(vena_trans), 1);
}

TEST_F(Funs, IngredientsTheProgramCannotUse) {
  struct Case {
    int (*reader)(FILE*, Multi*);
    Multi** record;
    int mode;
    std::string text;
    std::string message;
  } cases[] = {
      {read_vela_def, &vela_mul, OP_VELA, "_colour = -2; x, y, 0;",
       "Can't perform intersect with operators\n and equations for colours in vela\n"},
      {read_vela_def, &vela_mul, OP_VELA, "_normals = 3; x, y, 0;",
       "Can't perform intersect with operators\n and equations for normals in vela\n"},
      {read_vela_def, &vela_mul, OP_VELA, "_dimension = 4; x, y, 0, 1;", "Vela must be 3D when using operators\n"},
      {read_vena_def, &vena_mul, OP_VENA, "_colour = -2; x, 0, 0;",
       "Can't perform intersect with operators\n and equations for colours in vena\n"},
      {read_vena_def, &vena_mul, OP_VENA, "_dimension = 2; x, 0;", "Vela must be 3D when using operators\n"},
  };
  for (const Case& c : cases) {
    make_records();
    init_funs();
    global_mode = c.mode;
    ASSERT_EQ(read_main("?1;"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_text(c.reader, *c.record, c.text), 0) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

// An empty or faulty ingredient is refused: the library has said why.
TEST_F(Funs, IngredientsThatCannotBeRead) {
  global_mode = OP_ZUNA;
  ASSERT_EQ(read_main("?1;"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text(read_zuna_def, zuna_mul, ""), 0);
  EXPECT_EQ(read_text(read_zuna_def, zuna_mul, "x, y;"), 0);
  EXPECT_EQ(read_text(read_vela_def, vela_mul, "x, y;"), 0);
  testing::internal::GetCapturedStderr();
}
