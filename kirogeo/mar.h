// The plane-curve quadtree and its output. The polynomial goes to Bernstein
// form on the rectangle; the rectangle is split as a quadtree until f is
// monotone in x and in y in a cell (or the cell is at the finest level),
// monotone cells are cut further to the coarse level, and in each final cell
// the zeros on its four sides are joined by a segment (two zeros) or kept
// as a single point (one zero). Segments and points go to temporary files
// and are written at the end as an OOGL VECT object, a VRML line set or JVX
// geometries.
#pragma once
#include <cstdio>

#include "exchange/platform.h"
#include "poly/eqnpoly.h"

namespace kirogeo {

// Bernstein coefficients on the unit square mapped onto a cell: [i][j]
// belongs to degree xord in u (index i) and yord in v (index j).
typedef double bern2[POLY_MAX_ORD + 1][POLY_MAX_ORD + 1];

extern int xord, yord;  // orders of the polynomial in x and y, fixed for a run

// Output state.
extern int global_colour;
extern FILE* ooglfile;  // where the body goes: standard output
extern int total_point_count;
extern int total_line_count;
// Version 3: per point two float32 (x, y); per segment two int32 point
// numbers. Other versions: text records "1 x y" and "2 x1 y1 x2 y2". The
// records are made at their first use.
temp_file& ifs_coords_file();
temp_file& ifs_index_file();
temp_file& vect_file();

// Sets the orders, forms the Bernstein array on the rectangle and draws the
// curve. A constant, a rectangle without area or one whose Bernstein form
// does not fit in doubles draws nothing, with a line on standard error.
// Returns non-zero.
int marmain(const poly2 P, double xmin, double xmax, double ymin, double ymax);

// The Bernstein form of degrees xord, yord of P on the rectangle.
void formbernstein(const poly2 P, bern2 B, double xmin, double xmax, double ymin, double ymax);
// The binomial coefficient n over k.
int comb(int n, int k);
// 1 when every coefficient up to the orders is non-zero and of the sign of
// the first, else 0; an empty array (an order below 0) is one-signed.
int allonesign(const bern2 B, int xo, int yo);
int onedallonesign(const double* c, int n);
// Forward differences in x (orders xord - 1, yord) and in y (xord, yord - 1).
void difx(const bern2 B, bern2 out);
void dify(const bern2 B, bern2 out);
// The split at the middle in both directions: the quarters (low x, low y),
// (low x, high y), (high x, low y), (high x, high y).
void reduce(const bern2 B, bern2 ll, bern2 lh, bern2 hl, bern2 hh);
// Value at t in [0, 1] of the Bernstein coefficients c of order n.
double bernstein(const double* c, int n, double t);
// The zero of a side with coefficients c of order n that runs from a to b:
// a zero at the start counts (out = a, 1); one at the end does not (out = b,
// 0); else the zero found by bisection when the coefficients change sign
// (1), or none (0).
int solve(const double* c, int n, double a, double b, double* out);

// Quadtree descent of a cell whose width is the rectangle's over denom.
void generatecurve(const bern2 B, double x0, double x1, double y0, double y1, int denom = 1);
// Coarse cutting and drawing of a cell whose width is the rectangle's over
// denom.
void rmardraw(const bern2 B, double x0, double x1, double y0, double y1, int denom = 1);

void rmar_point(double x, double y);
void rmar_line(double x1, double x2, double y1, double y2);

// Opens the temporary files of the output version, counts 0, the colour;
// 0 when a file could not be created (a line on standard error; none of
// them is then open).
int initoogl(int colour);
// Writes the body: version 3 the JVX geometries, versions 1 and 2 a VRML
// line set (and a point set for the points), any other the VECT object.
// Each writes what is drawn: a segment of no length is a point, and
// repeated segments, repeated points and points at segment ends are left
// out.
void finiflush();
void finiflushoogl();
void finiflushvrml();
void finiflushjvx();
// finiflush, then removes the temporary files.
void finioogl();

}  // namespace kirogeo
