// The kiro3geo program: form intake, definition reader, the tangent field,
// conversion, subdivision and reply.
#pragma once
#include <ctime>
#include <string>

#include "eqn/eqnbase.h"
#include "poly/algdef.h"

namespace kiro3geo {

// The definition as the reader gives it; the names below are its fields.
extern alg_def kiro3_def;
extern eqn_node*& main_eqn1;
extern eqn_node*& main_eqn2;
extern int& n_vars;
extern int& n_params;
extern double (&rpe_vals)[ALG_MAX_VARS + ALG_MAX_PARAMS];
extern time_t& edit_time;

// Reads the form request and writes the definition file.
void read_cgi();
// Names the variables x, y, z and reads the definition file.
void read_file(const char* path);
// Reads the definition file into the definition state and the settings.
void read_def(const char* path);
// Conversion, subdivision and reply.
void kiro3();

// The definition echo of the replies: f and g, the parameters, the ranges and
// the levels, each line as the JVX detail writes it.
std::string kiro3_echo();
// The text of the OOGL comment block.
std::string kiro3_oogl_text();

}  // namespace kiro3geo
