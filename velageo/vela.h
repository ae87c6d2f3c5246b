// The velageo program: a parametrised surface (or, started as venageo, a
// curve) evaluated on a grid of parameter values and answered as a mesh of
// quadrilaterals or a polyline.
#pragma once
#include <cstdio>

#include "eqn/eqnfunct.h"
#include "multi/Multi.h"

namespace velageo {

// The two forms of the program.
enum { PROG_SURFACE = 0, PROG_CURVE = 1 };

extern int prog_type;       // PROG_SURFACE or PROG_CURVE
extern Multi* main_mul;     // the definition, made by main
extern int vrml_version;    // 0 OOGL, 3 JVX; any other value is refused
extern int edit_time;       // calendar time of a successful read_def, else 0
extern int quiet;           // 1; main goes on after init_funs only while set
extern eqn_funct* funlist;  // the function list of the scanner

// The name a started program goes under ("" when there is none) selects the
// curve form when it holds "venageo"; so does a first argument "venageo".
// Writes "argv0 ..." to standard error, and "vena hello2" for the curve.
void select_program(int argc, char** argv);

// The form intake: the fields of the request into the definition file,
// followed by the statements of the ranges, steps and clipping; sets
// vrml_version. The field VENA selects the curve form. A request without a
// method ends with an error reply and status 1.
void read_cgi();

// The function list, and the variables and options of the current form
// with their defaults.
void init_funs();

// Reads the definition into main_mul and prepares its top equations,
// derivatives and compiled forms; 1 on success. A failure leaves main_mul in
// its error state (the parser's and the option finder's with an error reply).
int read_def(FILE* f);

// Evaluate and answer for a surface and a curve; path is the definition
// file, read again for the echo. A definition in its error state, a file
// that cannot be read again and an output version other than 0 and 3 get
// their error replies, without any evaluation.
void vela(const char* path);
void vena(const char* path);

}  // namespace velageo
