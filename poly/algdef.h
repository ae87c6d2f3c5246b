// The definition reader of the algebraic programs.
//
// A definition file holds the leading equations (its first statements) and
// then statements that set the program's settings keys (name = number), name
// the variables and give their ranges (name = [number, number]), define
// macros (name = expression, name(arguments) = expression) and give the
// parameters their values (any other name = number). The program says how
// many variables and leading equations it reads, which keys it has and where
// the ranges go; the reader gives back the equations and the parameters.
// Variable and parameter names are in the process-wide rpe_names.
#pragma once
#include <ctime>
#include <string>

#include "eqn/eqnbase.h"
#include "eqn/eqnscan.h"  // has_unterminated_comment
#include "poly/eqnpoly.h"

constexpr int ALG_MAX_EQNS = 2;                               // leading equations
constexpr int ALG_MAX_VARS = 3;                               // variables
constexpr int ALG_MAX_PARAMS = 49;                            // parameters
constexpr int ALG_MAX_NAMES = ALG_MAX_VARS + ALG_MAX_PARAMS;  // variables and parameters
constexpr int ALG_MAX_PAIRS = 50;  // name = number statements kept for the parameters

// The names of the variables (x, y, z until a reading names them), then of
// the parameters of the last reading.
extern const char* rpe_names[ALG_MAX_NAMES];

// A program's settings keys: sets the setting that name is the key of to
// value and returns 1; returns 0 when name is none of its keys.
typedef int (*alg_setting_fn)(const char* name, double value);

struct alg_def {
  // Given by the program.
  int n_eqns;                       // leading equations, 1 .. ALG_MAX_EQNS
  int n_vars;                       // variables, 1 .. ALG_MAX_VARS
  alg_setting_fn set_setting;       // its keys
  double* range[ALG_MAX_VARS][2];   // min and max of each variable: the i-th interval sets variable i
  // Given by the reading.
  eqn_node* eqn[ALG_MAX_EQNS];      // the leading equations; none when missing
  int n_params;                     // at most ALG_MAX_PARAMS
  double vals[ALG_MAX_VARS + ALG_MAX_PARAMS];  // parameter j's value at n_vars + j, its name in rpe_names there
  time_t edit_time;                 // calendar time of the reading; 0 when the file could not be opened
};

// When the last reading could not give the leading equations (the file
// could not be opened, a statement is missing): the message it wrote on
// standard error, without its line feed. Empty otherwise. Made at its first
// use, so that the programs' definition records need no code at load time.
std::string& alg_read_failure();

// Reads the definition file into d and the program's settings. Messages about
// the file and its statements go to standard error; faulty statements are
// ignored. The equations of an earlier reading are released, its parameter
// values stay the defaults of the parameters of the same name.
void read_alg_def(alg_def* d, const char* path);
// Names the variables x, y, z (as many as d has) and reads the definition file.
void read_alg_file(alg_def* d, const char* path);

// A copy of t with its operators applied, every parameter's value substituted,
// simplified and multiplied out; the caller releases it.
eqn_node* expand_alg_eqn(const alg_def* d, const eqn_node* t);

// The expanded tree in a zeroed array of the variables in rpe_names (an '='
// converts as left - right); 0 when it is no polynomial of them that the
// array holds (add_to_poly3 / add_to_poly2). A polynomial with a coefficient
// that is not a finite number (NaN or infinite) cannot be drawn either: 0,
// and alg_conversion_not_finite says so until the next conversion.
int alg_eqn_to_poly3(const eqn_node* t, poly3 p);
int alg_eqn_to_poly2(const eqn_node* t, poly2 p);
bool alg_conversion_not_finite();
// The error reply to such a definition: "Sorry, the equation has
// coefficients that are not finite numbers." (code 15).
void answer_not_finite();
