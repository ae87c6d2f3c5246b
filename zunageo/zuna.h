// The zunageo program: one form request for the implicit surface f = 0 of a
// general function f(x, y, z) in a box, answered as VRML 1.0, VRML 2.0, JVX
// or an OOGL comment block. The program's settings are process-wide.
#pragma once
#include <cstdio>
#include <ctime>
#include <string>

#include "exchange/platform.h"
#include "multi/Multi.h"

namespace zunageo {

Multi*& main_mul();          // the equation system of the definition
extern int timeout;          // time limit in milliseconds of processor time (1000)
extern time_t edit_time;     // when the definition was read, 0 before
time_limit& initial_clock(); // the time limit's clock, started at the first check
std::string& laststring();   // the last progress text given to check_interupt
// The pools may hold this many bytes before the run stops as at a time-out.
extern long long pool_byte_limit;

// The form intake: request checks, fields, the definition file with the
// request's settings appended; sets timeout and vrml_version. Every request
// error is answered and ends the process with status 1.
void read_cgi();
// Registers the built-in functions and declares the variables x, y, z with
// their default ranges and the options.
void init_funs();
// Reads and compiles the definition: f and its three first derivatives. 1
// when that worked, else 0 (the Multi's error flag is then set).
int read_def(FILE* file);

// f, fx, fy, fz of the definition at a point; a point that is the last one
// evaluated reuses its evaluation pass.
double imp_fun(double x, double y, double z);
double imp_df_dx(double x, double y, double z);
double imp_df_dy(double x, double y, double z);
double imp_df_dz(double x, double y, double z);

// Computes the surface and writes the reply; path is the definition file,
// read again for the echo.
void kora(const char* path);

// 1 when the run must stop: the time limit passed (the warning is written
// once) or the pools outgrew pool_byte_limit. text, when given, becomes
// laststring.
int check_interupt(const char* text);
void set_kora_sigs();
void reset_kora_sigs();

// The levels from the options, each clamped in double to 1 .. 16384 before
// it is converted (a line on standard error when it had to be).
int level_option(const char* option);

}  // namespace zunageo
