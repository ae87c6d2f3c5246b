// The korageo program: request intake, definition reader, conversion,
// subdivision and reply.
#pragma once
#include <ctime>
#include <string>

#include "eqn/eqnbase.h"
#include "poly/algdef.h"

namespace korageo {

// The definition as the reader gives it; the names below are its fields.
extern alg_def kora_def;
extern eqn_node*& main_eqn;
extern int& n_vars;
extern int& n_params;
extern double (&rpe_vals)[ALG_MAX_VARS + ALG_MAX_PARAMS];
extern time_t& edit_time;

// Reads the section request and writes the definition file.
void read_vexo_xml();
// A finite double as positional decimal digits (no exponent: the scanner
// reads none) that read back as the same double; 0, inf and NaN as "%f".
std::string exact_decimal(double value);
// Names the variables x, y, z and reads the definition file.
void read_file(const char* path);
// Reads the definition file into the definition state and the settings.
void read_def(const char* path);
// Conversion, subdivision and reply.
void kora();

// The echo of the definition as the reply heads write it.
std::string kora_echo();

}  // namespace korageo
