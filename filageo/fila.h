// The filageo program: one section request whose first block defines a
// field and whose JVX document gives seed points; from every seed the field
// is followed with fixed steps and the reply holds the traced points and the
// lines through them. The field is a vector field in space or a 2 x 2 matrix
// field whose major or minor eigenvector is followed; with the operator type
// "vela" the seeds are parameters of the surface of the second block and the
// curves stay in the parameter plane (mode -2 maps them onto the surface).
// The program's settings are process-wide.
#pragma once
#include <cstdio>
#include <vector>

#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "multi/MTrans.h"
#include "multi/Multi.h"

namespace filageo {

// Operator modes.
constexpr int OP_NONE = 0;
constexpr int OP_VELA = 1;
constexpr int OP_VELA_PROJECT = -2;

// Orientation codes (option oriented).
constexpr int UNORIENTED = 0;
constexpr int ORIENTED = 1;
constexpr int MAJOR_EIGEN = 2;
constexpr int MINOR_EIGEN = 3;

// The traced points of one request are at most this many: a larger
// num_steps is cut down so that every line fits, each line keeping its seed.
constexpr long MAX_CURVE_POINTS = 200000;

extern Multi* main_mul;     // the field
extern Multi* vela_mul;     // the surface of the second block
extern MTrans* vela_trans;  // main <- surface
extern int global_mode;
extern int global_oriented;
extern int global_dim;
extern float clipmax;
extern double itt_vec[4];  // direction of the previous step of the line being traced
extern jvx_node* jvx;      // the request's document
extern int quiet;
extern eqn_funct* funlist;

// The traced points, lines one after another, and the points of each line.
std::vector<HPt3>& curve_points();
std::vector<int>& line_lengths();

// The section intake: the definition file with the first block's options
// written as statements, the operator mode, the second block and the JVX
// document. Request errors are answered and end the process with status 1.
void read_vexo_xml();
// Registers the built-in functions; the variables and options of both
// systems.
void init_funs();
// Reads and compiles the field; 1 when that worked, else 0 (silently).
int read_def(FILE* f);
// Reads and compiles the surface and links the field to it; 1 on success.
int read_vela_def(FILE* f, Multi* m);

// Traces from every seed and writes the reply; path is the definition file,
// read again for the echo. A field the program cannot use is answered with
// an error reply naming the reason.
void int_curve(const char* path);
void int_curve_vela(const char* path);

// One step of length h from p; 1 when next was set, 0 when the step failed
// (clipping box left, zero or undefined field, complex eigenvalues).
int itterate(const HPt3* p, HPt3* next, double h);
int itterate_vela(const HPt3* p, HPt3* next, double h);
// Replaces a parameter point by its surface point.
void VelaMap(HPt3* p);

// The lines from the seeds: n points at most per line, step length h,
// step the stepping routine. Fills curve_points and line_lengths. The
// ceilings are polled at every line and step.
void trace_lines(const std::vector<HPt3>& seeds, int n, double h, int (*step)(const HPt3*, HPt3*, double));

void print_fila_jvx_header(const char* path);
void print_lines_as_jvx(const HPt3* pts, int npts, const int* lengths, int nlines, int colour);

}  // namespace filageo
