// Polynomials in Bernstein form on the unit interval, square and cube.
//
// The value of a bern3D_rec at (s, t, u) is the sum over i, j, k of
// coeffs[i][j][k] B(xord,i,s) B(yord,j,t) B(zord,k,u), B(n,i,s) =
// C(n,i) s^i (1-s)^(n-i); the first variable's index varies slowest.
// Six sentinel records stand for polynomials known to be positive or negative
// everywhere; they are recognised by identity and carry no coefficients.
// Every operation returns records that the caller owns and releases with the
// matching free operation; coefficient arrays are recycled per order class.
#pragma once
#include <cstdint>

#include "poly/eqnpoly.h"
#include "subdiv/soltype.h"

// Highest order per variable of the polynomials that the subdivision makes:
// 24 from the coefficient arrays, 48 for products of two face polynomials.
constexpr int BERN_MAX_ORD = 2 * POLY_MAX_ORD;

// Cached sign test: not yet known, or the result of allonesign.
constexpr int32_t BERN_SIGN_UNKNOWN = -2;

struct bern1D_rec {
  int32_t ord;
  int32_t sign;
  double* coeffs;  // ord+1
};

struct bern2D_rec {
  int32_t xord, yord;
  int32_t sign;
  double* coeffs;  // [i][j] at i*(yord+1)+j
};

struct bern3D_rec {
  int32_t xord, yord, zord;
  int32_t sign;
  double* coeffs;  // [i][j][k] at (i*(yord+1)+j)*(zord+1)+k
};

// Parts of a split at 1/2 in every variable. l/r: low/high half of the first
// variable, f/b of the second, d/u of the third (2D: b/t of the second).
struct octbern3D {
  bern3D_rec *lfd, *lfu, *lbd, *lbu, *rfd, *rfu, *rbd, *rbu;
};
struct quadbern2D {
  bern2D_rec *lb, *rb, *lt, *rt;
};
struct binbern1D {
  bern1D_rec *l, *r;  // low and high half
};

extern bern3D_rec* const posbern3D;
extern bern3D_rec* const negbern3D;
extern bern2D_rec* const posbern2D;
extern bern2D_rec* const negbern2D;
extern bern1D_rec* const posbern1D;
extern bern1D_rec* const negbern1D;

// Whether sign tests store their result in the record (1, the default) or
// test the coefficients on every call (0).
extern int bern_cache_signs;

// ------------------------------------------------------- set-up and pools

// Per-run set-up: builds the binomial table up to the largest order of f and
// keeps only the array classes that the four polynomials and their faces and
// edges use.
void init_berns(bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy, bern3D_rec* fz);
// The same for any number of polynomials; build_table 0 builds no binomial
// table (comb then computes every coefficient directly, with the same values).
void init_berns_list(bern3D_rec* const* polys, int count, int build_table);
void fini_berns();

bern3D_rec* alloc_bern3D(int xord, int yord, int zord);
bern2D_rec* alloc_bern2D(int xord, int yord);
bern1D_rec* alloc_bern1D(int ord);
// Sentinels and NULL are ignored.
void free_bern3D(bern3D_rec* b);
void free_bern2D(bern2D_rec* b);
void free_bern1D(bern1D_rec* b);
void free_octbern3D(octbern3D parts);
void free_quadbern2D(quadbern2D parts);
void free_binbern1D(binbern1D parts);

// Order classes of the coefficient-array pools (-1: class free) and the heads
// of their free lists, which link arrays through their first 8 bytes.
constexpr int BERN_3D_CLASSES = 5;
constexpr int BERN_2D_CLASSES = 15;
constexpr int BERN_1D_CLASSES = 15;
extern int mat3Dords[BERN_3D_CLASSES][3];
extern int mat2Dords[BERN_2D_CLASSES][2];
extern int mat1Dords[BERN_1D_CLASSES];
extern double* list3Dmats[BERN_3D_CLASSES];
extern double* list2Dmats[BERN_2D_CLASSES];
extern double* list1Dmats[BERN_1D_CLASSES];

// ------------------------------------------------------ binomial numbers

// C(n, m), exact for every order the subdivision meets (up to 48 and beyond);
// 0 when m is outside 0..n.
int64_t comb(int n, int m);
// Builds the table of C(n, m) for n = 0..max.
void build_combVals(int max);
extern int combMaxSize;  // -1 while there is no table

// --------------------------------------------------------- conversion

// Bernstein coefficients on [0,1] of p(lo + (hi-lo)t), p(x) = sum a[k] x^k;
// out must hold n+1 coefficients; out->ord becomes n.
void formbernstein1D(const double* a, bern1D_rec* out, int n, double lo, double hi);
// The polynomial over the box, re-parametrised to the unit cube.
bern3D_rec* formbernstein3D(const poly3 p, double xmin, double xmax, double ymin, double ymax,
                            double zmin, double zmax);

// ------------------------------------------------------------ sign tests

// 1 all coefficients > 0, -1 all < 0, else 0; sentinels by identity, NULL 0.
int allonesign3D(bern3D_rec* b);
int allonesign2D(bern2D_rec* b);
int allonesign1D(bern1D_rec* b);
// 1 coefficients strictly increasing, -1 strictly decreasing, else 0.
int allonesignderiv1D(const bern1D_rec* b);
// Whether the zero set can cross the cell when an exact zero counts as
// non-negative: 1 all coefficients >= 0 (f is nowhere negative), -1 all < 0
// (f is negative everywhere), else 0. A polynomial that vanishes on the whole
// cell is 1: it has no sign change to find.
int nocrossing3D(bern3D_rec* b);
int nocrossing2D(bern2D_rec* b);
int nocrossing1D(bern1D_rec* b);

// ----------------------------------------------------------- derivatives

bern3D_rec* diffx3D(bern3D_rec* b);
bern3D_rec* diffy3D(bern3D_rec* b);
bern3D_rec* diffz3D(bern3D_rec* b);
bern2D_rec* diffx2D(bern2D_rec* b);
bern2D_rec* diffy2D(bern2D_rec* b);
bern1D_rec* diff1D(bern1D_rec* b);
quadbern2D quadDiff2Dx(quadbern2D parts);
quadbern2D quadDiff2Dy(quadbern2D parts);
binbern1D binDiff1D(binbern1D parts);

// --------------------------------------------------------------- splits

// De Casteljau at 1/2 in every variable; every part keeps the source's
// orders; a sentinel comes back as every part.
octbern3D reduce3D(bern3D_rec* b);
quadbern2D reduce2D(bern2D_rec* b);
binbern1D reduce1D(bern1D_rec* b);

// ----------------------------------------------------------- evaluation

double evalbern1D(const bern1D_rec* b, double t);
// The values of b (not a sentinel) at count <= 8 places t, each taken as
// evalbern1D takes it (the places side by side, for wide registers).
void bern1D_values(const bern1D_rec* b, const double* t, int count, double* out);
double evalbern2D(const bern2D_rec* b, const double point[2]);
double evalbern3D(const bern3D_rec* b, const double point[3]);
// b is to be evaluated many times while it lives, its coefficients as they
// are: evalbern3D then keeps them laid out as it works on them. Released
// with b (free_bern3D).
void hold_for_evaluation(const bern3D_rec* b);

// --------------------------------------------------------- restrictions

// The restriction to the face of the cube of that soltype (FACE_LL..FACE_UU);
// another type ends the process with status 1.
bern2D_rec* make_bern2D_of_box(bern3D_rec* b, int type);
// The derivative of b across the face of that type, on the face: the same
// coefficients as make_bern2D_of_box of diffx3D, diffy3D or diffz3D of b,
// from the two layers of b next to the face alone.
bern2D_rec* make_bern2D_of_box_across(bern3D_rec* b, int type);
// The restriction to a side of the square: 1 low / 2 high end of the first
// variable, 3 low / 4 high end of the second; another code gives NULL.
bern1D_rec* make_bern1D_of_face(bern2D_rec* b, int code);

// ------------------------------------------------------ products and sums

// NULL when either operand is NULL or a sentinel.
bern2D_rec* multiplyBern2D(const bern2D_rec* a, const bern2D_rec* b);
bern2D_rec* identityBern2D(int xord, int yord);
bern2D_rec* addBern2D(const bern2D_rec* a, const bern2D_rec* b);
bern2D_rec* subtractBern2D(const bern2D_rec* a, const bern2D_rec* b);
// a*c - b*b
bern2D_rec* symetricDet2D(const bern2D_rec* a, const bern2D_rec* b, const bern2D_rec* c);

// ------------------------------------------------- diagnostics (stderr)

void printzero(double c);
void printbern1D(const bern1D_rec* b);
void printbern2D(const bern2D_rec* b);
void printbern3D(const bern3D_rec* b);
void printbern1D_normal(const bern1D_rec* b);
