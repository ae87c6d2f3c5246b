// A whole definition in the equation language: top equations, derivative
// equations, definitions, variables, parameters and options, with the tables
// that evaluation builds on them. Free functions take the record first;
// unless noted they return 1 on success and 0 on failure, and every failure
// sets `error`.
//
// A program constructs one record per definition block (static or new) and
// sets it up once with Minit; it then lives for the process.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnnames.h"

constexpr int MULTI_MAX_EQNS = 200;
constexpr int MULTI_MAX_PARAMS = 50;
constexpr int MULTI_MAX_VARS = 49;
constexpr int MULTI_MAX_OPTS = 10;
constexpr int MULTI_MAX_TOP = 10;
constexpr int MULTI_MAX_NAMES = 300;
constexpr int MULTI_MAX_DERIVS = 20;
constexpr int MULTI_MAX_SUMS = 25;
constexpr int MULTI_MAX_TRANS = 30;

// A sum slot: the summation variable, which sum it is and its entry.
struct multi_sum {
  int16_t vbl = 0;   // name index of the summation variable
  int16_t type = 0;  // 0 own programs, 1 Sum, 2 Prod, 3 Min, 4 Max, 5 Mean
  eqn_funct* entry = nullptr;
};

// A function-definition slot g(x,..) = ?1(?2,..) evaluated through a callback.
struct multi_trans {
  int32_t eqn = 0;              // equation index of the definition
  std::vector<int16_t> map;     // per variable: name index of the bound argument, -1 none
  std::vector<int16_t> flags;   // per variable: 1 passed, -1 expected back, 0 neither
};

// A compiled form owned by the record (malloc'd, freed with free).
struct Mvrpe_free {
  void operator()(int32_t* p) const { free(p); }
};
using Mvrpe_owner = std::unique_ptr<int32_t, Mvrpe_free>;

// The callback that evaluates function definitions: it reads the values
// whose flag is 1 and fills those whose flag is -1 (arrays indexed by the
// record's variables).
typedef int (*Mcallback)(const int16_t* flags, double* vals);

struct Multi {
  int16_t error = 1;
  int16_t n_eqns = 0;
  int16_t n_params = 0;
  int16_t n_vars = 0;
  int16_t n_opts = 0;
  int16_t n_top = 0;
  int16_t n_names = 0;
  int16_t n_derivs = 0;
  int16_t n_sums = 0;
  int16_t n_trans = 0;
  int16_t n_top_vals = 0;
  std::array<int16_t, MULTI_MAX_TOP> top_dims{};
  std::array<int16_t, MULTI_MAX_TOP> n_top_derivs{};
  std::array<std::array<std::string, MULTI_MAX_DERIVS>, MULTI_MAX_TOP> deriv_names{};
  std::vector<double> results;
  std::array<int16_t, MULTI_MAX_TOP> res_pos{};
  std::array<int16_t, MULTI_MAX_TOP> deriv_ref{};
  std::array<eqn_node*, MULTI_MAX_EQNS> eqns{};
  std::array<double, MULTI_MAX_VARS + 1> var_min{};
  std::array<double, MULTI_MAX_VARS + 1> var_max{};
  std::array<std::string, MULTI_MAX_OPTS> opt_names{};
  std::array<double, MULTI_MAX_OPTS> opt_vals{};
  // Names are never empty once set; an empty string is a variable without a name.
  std::array<std::string, MULTI_MAX_NAMES> names{};
  std::array<int16_t, MULTI_MAX_NAMES> dims{};
  std::array<int16_t, MULTI_MAX_NAMES> val_end{};
  std::array<int16_t, MULTI_MAX_EQNS> sum_ref{};
  std::array<multi_sum, MULTI_MAX_SUMS> sums{};
  std::array<int16_t, MULTI_MAX_EQNS> trans_ref{};
  std::array<multi_trans, MULTI_MAX_TRANS> trans{};
  std::array<double, MULTI_MAX_NAMES> vals{};
  std::array<std::bitset<MULTI_MAX_EQNS>, MULTI_MAX_EQNS> dep_eqn{};
  std::array<std::bitset<MULTI_MAX_VARS + 1>, MULTI_MAX_EQNS> dep_var{};
  std::array<std::bitset<MULTI_MAX_SUMS>, MULTI_MAX_EQNS> dep_sum{};
  std::bitset<MULTI_MAX_EQNS> done{};
  // Per equation, the definitions of dep_eqn from the last to the first: the
  // order in which evaluation visits them.
  std::array<std::vector<int16_t>, MULTI_MAX_EQNS> dep_order{};
  // The compiled form of every equation (of a function definition: its head).
  std::array<Mvrpe_owner, MULTI_MAX_EQNS> rpes{};
  // The sum slots whose sums are running in the evaluation under way.
  std::bitset<MULTI_MAX_SUMS> sums_running{};
  // The derivative names f@x whose definitions are being differentiated:
  // one asked for again on the way is a definition that depends on itself.
  std::vector<std::string> requests_running;
  // The parameters of the definition read before, with their values, which
  // a parameter of the same name takes when the next definition is read.
  std::vector<std::pair<std::string, double>> kept_params;
};

// ---------------------------------------------------------------- life cycle
int Minit(Multi* m);
int Mclear(Multi* m);

// ---------------------------------------------------------------- equations
int MaddEqn(Multi* m, int i, eqn_node* tree);
int MrmEqns(Multi* m, int i, int n);

// ---------------------------------------------------------------- names
int MaddName(Multi* m, int i, const char* name, int dim);
int MrmName(Multi* m, int i);
int MgetNameIndex(const Multi* m, const char* name);
int Mget_type(const Multi* m, const char* name);

// ---------------------------------------------------------------- variables
int MgetNvars(const Multi* m);
int MsetNvars(Multi* m, int n);
int Mset_var_name(Multi* m, int i, const char* name);
// The variable's name ("" when it has none); NULL for an index outside the record.
const char* Mget_var_name(Multi* m, int i);
double Mget_var_min(Multi* m, int i);
double Mget_var_max(Multi* m, int i);
int Mset_var_minmax(Multi* m, int i, double min, double max);
int Mset_var_val(Multi* m, int i, double v);
double Mget_var_val(Multi* m, int i);
int MaddVar(Multi* m, const char* name);
int Mwhich_var(const Multi* m, const char* name);

// ---------------------------------------------------------------- parameters
int Mget_n_params(const Multi* m);
const char* Mget_param_name(Multi* m, int i);
double Mget_param_val(Multi* m, int i);
int Mset_param_val(Multi* m, int i, double v);
int Mwhich_param(const Multi* m, const char* name);
int Mset_param_val_by_name(Multi* m, const char* name, double v);

// ---------------------------------------------------------------- options
int Madd_opt(Multi* m, const char* name, double def);
int Mset_opt_val_by_name(Multi* m, const char* name, double v);
double Mget_opt_val_by_name(Multi* m, const char* name);
int Mmatch_opt(const Multi* m, const char* name);
// The option's value as an int for the settings that count (levels, steps,
// modes): truncated toward zero, saturated at INT_MIN / INT_MAX, NaN gives
// INT_MIN. An unknown name is reported as by Mget_opt_val_by_name.
int Mget_opt_int(Multi* m, const char* name);

// ---------------------------------------------------------------- tops and derivative requests
int MsetNtop(Multi* m, int n);
int MsetTopDim(Multi* m, int t, int dim);
int MsetNtopDerivs(Multi* m, int t, int n);
int MsetDerivName(Multi* m, int t, int k, const char* name);
int MaddDerivName(Multi* m, int t, const char* name);

// ---------------------------------------------------------------- listings
void fprint_Mopts(FILE* fp, const Multi* m);
void dump_multi(FILE* fp, const Multi* m);
// Listings for finding what a definition became, in the form of dump_multi:
// headed sections of one line per item, equations through fprint_eqn and
// numbers through fprint_num.
// The equations in order, numbered ("%d: " equation ";"), the requested
// dimension and derivative names of each top, the names with their
// dimensions, then the variables, parameters and options.
void fprint_multi(FILE* fp, const Multi* m);
// The value slots of every name: "name = " its components, first first,
// separated by ",", and ";".
void fprintMvals(FILE* fp, const Multi* m);
// Per equation the definitions (by equation number), variables (by name) and
// sum slots it depends on: "Eqn %d eqns .. vars .. sums ..".
void fprintMdep(FILE* fp, const Multi* m);
// The result buffer: per top "Top num %d = " its values, then per derivative
// "#%d@%s = " its values.
void fprintMres(FILE* fp, const Multi* m);

// ---------------------------------------------------------------- reading a definition
int fscanMulti(FILE* fp, Multi* m);
// Reads name = number statements (the right side a number once simplified)
// from a stream into the values of the parameters so named. Any other
// statement, a name that is no parameter, or a comment left open refuses
// the whole stream with a message: no value is then changed.
int fscanMultiParams(FILE* fp, Multi* m);
int MfindOpts(Multi* m);
int McombineTop(Multi* m);
int MfindNames(Multi* m);
int McheckDims(Multi* m);
int Mget_dim(const Multi* m, const eqn_node* tree);
int MmakeSumVbls(Multi* m, eqn_names* names, const eqn_node* tree);
int MaddSumVbls(Multi* m, const eqn_node* tree);

// ---------------------------------------------------------------- derivatives
int McalcDerivs(Multi* m);
int Mdiff_wrt(Multi* m, eqn_node* tree, const char* x);
int Mdiff_fun_wrt(Multi* m, eqn_node* call, const char* x);
int Mconvert_diff(Multi* m, eqn_node* tree);
int MconvertSum(Multi* m, eqn_node* tree, int pos);
int MaddRequest(Multi* m, const char* name);
int do_trans_diff(Multi* m, eqn_node* eqn, const char* name);

// ---------------------------------------------------------------- compiling and evaluating
int McalcRPEs(Multi* m);
int McalcSumRPE(Multi* m, int i);
int McalcTransRPE(Multi* m, int i);
int MstartEval(Multi* m);
// Pointers into results (or, while it is empty, to a buffer of NaNs).
double* MevalTop2(Multi* m, int t);
double* MevalTopDeriv(Multi* m, int t, int k);
double* MevalTopCB(Multi* m, int t, Mcallback fn);
double* MevalTopDerivCB(Multi* m, int t, int k, Mcallback fn);
// Pointers to the value slot of the sum or function definition.
double* MevalSum(Multi* m, int i);
double* MevalSumCB(Multi* m, int i, Mcallback fn);
double* MevalTransCB(Multi* m, int i, Mcallback fn);
// The older evaluation: the first min(dimension, 4) values of the equation
// in results[0..3], the equation itself evaluated at every call.
double* MevalTop(Multi* m, int t);
double* MevalDeriv(Multi* m, int k);

// ---------------------------------------------------------------- shared helpers
// Recomputes val_end as the running sum of dims.
void Mrecalc_val_end(Multi* m);
// The first index of name in the name table, or -1 (no message).
int Mfind_name(const Multi* m, const char* name);
// The option whose name is the text after the first '_' of name, or -1.
int Mopt_index_after_underscore(const Multi* m, const char* name);
// The name a definition gives: n of n = e, g of g(x,..) = e; NULL for other shapes.
const char* Mdef_name(const eqn_node* eqn);
// Whether eqn is a function definition g(x,..) = e.
bool Mis_fun_def(const eqn_node* eqn);
// The name index that belongs to equation i (a definition), or -1.
int Mname_of_eqn(const Multi* m, int i);
// The equation index of the definition named name, or -1.
int Mdef_index(const Multi* m, const char* name);
// Whether name is that of a sum equation: "!!" and digits.
bool Mis_sum_name(const char* name);
// Keeps the current parameters with their values for the next definition
// (when there are any).
void Mkeep_params(Multi* m);
