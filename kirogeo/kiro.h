// The kirogeo program: form intake, definition reader, conversion,
// quadtree and reply.
#pragma once
#include <ctime>
#include <string>

#include "eqn/eqnbase.h"
#include "poly/algdef.h"

namespace kirogeo {

// The definition as the reader gives it; the names below are its fields.
extern alg_def kiro_def;
extern eqn_node*& main_eqn;
extern int& n_vars;
extern int& n_params;
extern double (&rpe_vals)[ALG_MAX_VARS + ALG_MAX_PARAMS];
extern time_t& edit_time;

// Reads the form request and writes the definition file.
void read_cgi();
// Names the variables x and y and reads the definition file.
void read_file(const char* path);
// Reads the definition file into the definition state and the settings.
void read_def(const char* path);
// Conversion, quadtree and reply.
void kiro();

// The definition as the VRML and JVX heads echo it (f, the parameters, the
// ranges and the levels), and as the OOGL head does.
std::string kiro_echo();
std::string kiro_oogl_echo();

}  // namespace kirogeo
