// The warpgeo program: maps every point of a JVX geometry through a
// function of its coordinates (and of its old colour and normal), or takes
// the points as parameters of a surface or curve and maps that point; the
// changed document is the reply.
#pragma once
#include <cstdio>

#include "eqn/eqnfunct.h"
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "multi/MTrans.h"
#include "multi/Multi.h"
#include "multi/vena_cb.h"

namespace warpgeo {

// Operator modes: the points taken as they are, as surface parameters, as
// curve parameters. Any other mode value behaves as OP_NONE.
enum { OP_NONE = 0, OP_VELA = 1, OP_VENA = 3 };

extern Multi* main_mul;     // the mapping
extern Multi* vela_mul;     // the surface of OP_VELA
extern Multi* vena_mul;     // the curve of OP_VENA
extern MTrans* vela_trans;  // main <- surface (main <- curve is vena_trans)
extern int global_mode;     // operator mode
extern int global_cols;     // colour option: -2 colour equations, -1 none
extern int global_normals;  // normals option: 0 none, 1 and 2 Jacobian, 3 equations
extern int global_dim;      // dimension code: 3, -3 (3 -> 4), -4 (4 -> 3), 4
extern double clipmax;      // coordinates are held to [-clipmax, clipmax] unless negative
extern jvx_node* jvx;       // the request's document
extern int vrml_version;    // 3: a JVX reply; any other value is refused
extern int quiet;
extern eqn_funct* funlist;

// The section intake: the first block into the definition file with the
// statements of its options, the second block's text, the document.
void read_vexo_xml();

// Allocates the three records and the two links (main's part of the
// set-up, before the intake's records are read).
void make_records();

// The function list, and the variables and options of the three records
// with their defaults.
void init_funs();

// Reads the mapping into main_mul and prepares its tops, variables,
// derivatives and compiled forms; 1 on success. A failure leaves main_mul
// in its error state.
int read_def(FILE* f);

// Read the surface or curve of an operator mode into m and link main_mul
// to it; 1 on success.
int read_vela_def(FILE* f, Multi* m);
int read_vena_def(FILE* f, Multi* m);

// 1 when the request asks for the output version the program writes (3);
// else the version is answered as one the program does not write, and 0.
int version_written();

// Maps the document and writes the reply; path is the definition file,
// read again for the echo. Operator modes go to transform_vela. A request
// they cannot serve (a mapping or ingredient that cannot be used, another
// output version) is answered with an error reply naming the reason.
void transform(const char* path);
void transform_vela(const char* path);

// Prunes and maps the subtree of node (see jvxmap.cpp).
void JvxMap(jvx_node* node);

// Maps one point with its normal and colour (components in [0, 1]) in
// place, by the operator mode.
void PointMap(HPt3* point, Pt3* normal, double colour[4]);
void PointMap_vela(HPt3* point, Pt3* normal, double colour[4]);
void PointMap_vena(HPt3* point, Pt3* normal);

}  // namespace warpgeo
