// The intersection program: traces the zero set of a function over the face
// sets of a JVX document, or clips the faces by its sign, the function being
// evaluated directly or through a surface, curve or implicit surface given
// as a second definition block, and for tracing also through a field on the
// surface given as a third block. Settings shared by its modules.
#pragma once

namespace crossgeo {

// A function of a mesh point (x, y, z, w); no evaluator reads w.
typedef double (*point_fun)(double x, double y, double z, double w);

// Operator modes (option mode of the main definition).
constexpr int OP_NONE = 0;
constexpr int OP_VELA = 1;
constexpr int OP_VENA = 3;
constexpr int OP_ZUNA = 8;
constexpr int OP_VELA_FILA = -1;
constexpr int OP_VELA_PROJECT = -2;
constexpr int OP_VELA_FILA_PROJ = -3;

// Orientation codes of a field definition.
constexpr int UNORIENTED = 0;
constexpr int ORIENTED = 1;
constexpr int MAJOR_EIGEN = 2;
constexpr int MINOR_EIGEN = 3;

extern double tolerance;       // option tolerance: the band around 0 of the clipper (1e-7)
extern int max_itt;            // option itterations: cap of the zero searches (20)
extern double intersect_sign;  // +1 or -1: every plain evaluator's factor
extern int global_mode;        // the operator mode
extern int global_orient;      // orientation code of the field
extern int global_cols;        // colour number of traced lines, -1 none

}  // namespace crossgeo
