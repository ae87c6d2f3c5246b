// Links between two definitions: the results of one Multi, the ingredient,
// feed the variables of another, the op. Every op variable says where its
// value comes from; the special derivative variables that differentiation
// creates in the op (?N@?M..) are translated into derivatives the
// ingredient derives. Unless noted the functions return 1 on success and 0
// on failure.
//
// Set-up: MTdefine once both records have their names (the op completely,
// the ingredient up to McheckDims), the MTsetVar* calls for the variables
// the program knows, MTcalcVarTrans, MTcheck, then the ingredient's
// McalcDerivs and McalcRPEs. Per point: MstartEval and Mset_var_val on both
// records, MTevalForTop, MTcopyVars, then the op's evaluation (through a
// callback that calls MTstdCallback when the op has function definitions).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>

#include "multi/Multi.h"

constexpr int MTRANS_MAX = 50;

// What an op variable is.
constexpr int32_t TOP = 1;     // component ele of ingredient top num
constexpr int32_t VAR = 2;     // ingredient variable num
constexpr int32_t DERIV = 3;   // component ele of derivative deriv of ingredient top num
constexpr int32_t IGNORE = 4;  // not translated
constexpr int32_t CONST = 5;   // the constant cval
constexpr int32_t INPUT = 6;   // set by the program

// One entry per op variable (parameter, for param_map).
struct MTrans {
  Multi* op = nullptr;
  Multi* ingr = nullptr;
  std::array<int32_t, MTRANS_MAX> code{};  // 0: not yet set
  std::array<int32_t, MTRANS_MAX> num{};
  std::array<int32_t, MTRANS_MAX> ele{};   // -1: not copied
  std::array<int32_t, MTRANS_MAX> deriv{};
  std::array<double, MTRANS_MAX> cval{};
  std::array<int32_t, MTRANS_MAX> param_map{};  // ingredient parameter, -1 none
};

int MTdefine(MTrans* t, Multi* op, Multi* ingr);
int MTsetVarTop(MTrans* t, int i, int top, int ele);
int MTsetVarVar(MTrans* t, int i, int var);
int MTsetVarIgnore(MTrans* t, int i);
int MTsetVarInput(MTrans* t, int i);
int MTsetVarConst(MTrans* t, int i, double value);
// Maps each op parameter to the ingredient parameter named as it is
// without its first character (?a to a).
int MTcalcParamTrans(MTrans* t);
// Copies the mapped ingredient parameters' values into the op.
int MTcopyParam(MTrans* t);
// Sets op variable i, which must be INPUT.
int MTsetOpVar(MTrans* t, int i, double value);

// Translates the op variables still unset; stops at the first it cannot
// translate (with a message), leaving it and the rest unset.
int MTcalcVarTrans(MTrans* t);
// Whether every op variable is set.
int MTcheck(MTrans* t);

// Evaluates in the ingredient what the op's top equation top (or its
// derivative k) needs; 0 when an op variable it uses has a bad code.
int MTevalForTop(MTrans* t, int top);
int MTevalForTopDeriv(MTrans* t, int top, int k);
// Copies the ingredient's values of this pass into the op's variables.
int MTcopyVars(MTrans* t);

// The body of a program's callback for the op's MevalTopCB and
// MevalTopDerivCB: the passed values set the ingredient's variables
// (starting a new pass of the ingredient only when one changed), the
// expected ones are read from the ingredient.
int MTstdCallback(MTrans* t, const int16_t* flags, double* vals);
int MTsetIngrVar(MTrans* t, int i, double value);
double MTevalForVar(MTrans* t, int i);

void dumpMTrans(FILE* fp, const MTrans* t);
