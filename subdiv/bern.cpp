// Bernstein polynomials: pools, conversion, sign tests, derivatives,
// de Casteljau splits, evaluation, restrictions, products.
#include "subdiv/bern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// ----------------------------------------------------------------- sentinels

namespace {
bern3D_rec pb3{}, nb3{};
bern2D_rec pb2{}, nb2{};
bern1D_rec pb1{}, nb1{};
}  // namespace

bern3D_rec* const posbern3D = &pb3;
bern3D_rec* const negbern3D = &nb3;
bern2D_rec* const posbern2D = &pb2;
bern2D_rec* const negbern2D = &nb2;
bern1D_rec* const posbern1D = &pb1;
bern1D_rec* const negbern1D = &nb1;

int bern_cache_signs = 1;

namespace {
bool is_sentinel(const bern3D_rec* b) { return b == posbern3D || b == negbern3D; }
bool is_sentinel(const bern2D_rec* b) { return b == posbern2D || b == negbern2D; }
bool is_sentinel(const bern1D_rec* b) { return b == posbern1D || b == negbern1D; }
}  // namespace

// --------------------------------------------------------------------- pools

// Every class starts free (orders -1) with an empty list; one initialiser
// per class.
static_assert(BERN_3D_CLASSES == 5 && BERN_2D_CLASSES == 15 && BERN_1D_CLASSES == 15);
int mat3Dords[BERN_3D_CLASSES][3] = {
    {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
};
int mat2Dords[BERN_2D_CLASSES][2] = {
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
    {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
};
int mat1Dords[BERN_1D_CLASSES] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
double* list3Dmats[BERN_3D_CLASSES];
double* list2Dmats[BERN_2D_CLASSES];
double* list1Dmats[BERN_1D_CLASSES];

namespace {

// The classes of one dimension: k orders per class, stored row by row.
struct class_table {
  int* ords;
  double** lists;
  int count;
  int k;

  bool matches(int c, const int* key) const { return std::equal(key, key + k, ords + c * k); }
  bool is_free(int c) const { return ords[c * k] == -1; }
};

class_table table3D() { return {&mat3Dords[0][0], list3Dmats, BERN_3D_CLASSES, 3}; }
class_table table2D() { return {&mat2Dords[0][0], list2Dmats, BERN_2D_CLASSES, 2}; }
class_table table1D() { return {mat1Dords, list1Dmats, BERN_1D_CLASSES, 1}; }

// A free list links arrays through their first 8 bytes.
double* next_array(double* arr) {
  double* next;
  std::memcpy(&next, arr, sizeof next);
  return next;
}
void set_next_array(double* arr, double* next) { std::memcpy(arr, &next, sizeof next); }

// An array of the class of these orders, taken as it is (not cleared), or a
// new zero-filled one.
double* take_array(const class_table& t, const int* key, size_t size) {
  for (int c = 0; c < t.count; ++c) {
    if (!t.matches(c, key)) continue;
    if (double* head = t.lists[c]) {
      t.lists[c] = next_array(head);
      return head;
    }
    break;
  }
  return new double[size]();
}

void give_array(const class_table& t, const int* key, double* arr) {
  int target = -1;
  for (int c = 0; c < t.count && target < 0; ++c)
    if (t.matches(c, key)) target = c;
  for (int c = 0; c < t.count && target < 0; ++c)
    if (t.is_free(c)) {
      std::copy(key, key + t.k, t.ords + c * t.k);
      target = c;
    }
  if (target < 0) {
    delete[] arr;
    return;
  }
  set_next_array(arr, t.lists[target]);
  t.lists[target] = arr;
}

void empty_class(const class_table& t, int c) {
  for (double* a = t.lists[c]; a;) {
    double* next = next_array(a);
    delete[] a;
    a = next;
  }
  t.lists[c] = nullptr;
  std::fill(t.ords + c * t.k, t.ords + (c + 1) * t.k, -1);
}

// Released records themselves, for the next allocation of their dimension,
// linked through their coeffs field; never returned to the system.
template <class R>
R* free_records = nullptr;

template <class R>
R* take_record(const R& value) {
  R* r = free_records<R>;
  if (!r) return new R(value);
  free_records<R> = reinterpret_cast<R*>(r->coeffs);
  *r = value;
  return r;
}

template <class R>
void give_record(R* r) {
  r->coeffs = reinterpret_cast<double*>(free_records<R>);
  free_records<R> = r;
}

size_t count3D(int x, int y, int z) { return size_t(x + 1) * (y + 1) * (z + 1); }
size_t count2D(int x, int y) { return size_t(x + 1) * (y + 1); }

}  // namespace

bern3D_rec* alloc_bern3D(int xord, int yord, int zord) {
  const int key[3] = {xord, yord, zord};
  return take_record(bern3D_rec{xord, yord, zord, BERN_SIGN_UNKNOWN,
                                take_array(table3D(), key, count3D(xord, yord, zord))});
}

bern2D_rec* alloc_bern2D(int xord, int yord) {
  const int key[2] = {xord, yord};
  return take_record(
      bern2D_rec{xord, yord, BERN_SIGN_UNKNOWN, take_array(table2D(), key, count2D(xord, yord))});
}

bern1D_rec* alloc_bern1D(int ord) {
  return take_record(
      bern1D_rec{ord, BERN_SIGN_UNKNOWN, take_array(table1D(), &ord, size_t(ord) + 1)});
}

namespace {
void release_held(const bern3D_rec* b);  // below, with evalbern3D
}  // namespace

void free_bern3D(bern3D_rec* b) {
  if (!b || is_sentinel(b)) return;
  release_held(b);
  const int key[3] = {b->xord, b->yord, b->zord};
  give_array(table3D(), key, b->coeffs);
  give_record(b);
}

void free_bern2D(bern2D_rec* b) {
  if (!b || is_sentinel(b)) return;
  const int key[2] = {b->xord, b->yord};
  give_array(table2D(), key, b->coeffs);
  give_record(b);
}

void free_bern1D(bern1D_rec* b) {
  if (!b || is_sentinel(b)) return;
  give_array(table1D(), &b->ord, b->coeffs);
  give_record(b);
}

void free_octbern3D(octbern3D p) {
  for (bern3D_rec* b : {p.lfd, p.lfu, p.lbd, p.lbu, p.rfd, p.rfu, p.rbd, p.rbu}) free_bern3D(b);
}
void free_quadbern2D(quadbern2D p) {
  for (bern2D_rec* b : {p.lb, p.rb, p.lt, p.rt}) free_bern2D(b);
}
void free_binbern1D(binbern1D p) {
  free_bern1D(p.l);
  free_bern1D(p.r);
}

void init_berns_list(bern3D_rec* const* polys, int count, int build_table) {
  std::vector<const bern3D_rec*> used;
  for (int i = 0; i < count; ++i)
    if (polys[i] && !is_sentinel(polys[i])) used.push_back(polys[i]);

  if (build_table && !used.empty())
    build_combVals(std::max({used[0]->xord, used[0]->yord, used[0]->zord}));

  const class_table t3 = table3D(), t2 = table2D(), t1 = table1D();
  for (int c = 0; c < t3.count; ++c) {
    if (t3.is_free(c)) continue;
    bool keep = std::any_of(used.begin(), used.end(), [&](const bern3D_rec* p) {
      const int key[3] = {p->xord, p->yord, p->zord};
      return t3.matches(c, key);
    });
    if (!keep) empty_class(t3, c);
  }
  for (int c = 0; c < t2.count; ++c) {
    if (t2.is_free(c)) continue;
    const int a = mat2Dords[c][0], b = mat2Dords[c][1];
    bool keep = std::any_of(used.begin(), used.end(), [&](const bern3D_rec* p) {
      return (a == p->xord && (b == p->yord || b == p->zord)) || (a == p->yord && b == p->zord);
    });
    if (!keep) empty_class(t2, c);
  }
  for (int c = 0; c < t1.count; ++c) {
    if (t1.is_free(c)) continue;
    const int o = mat1Dords[c];
    bool keep = std::any_of(used.begin(), used.end(), [&](const bern3D_rec* p) {
      return o == p->xord || o == p->yord || o == p->zord;
    });
    if (!keep) empty_class(t1, c);
  }
}

void init_berns(bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy, bern3D_rec* fz) {
  bern3D_rec* const polys[4] = {f, fx, fy, fz};
  init_berns_list(polys, 4, 1);
}

void fini_berns() {}

// ---------------------------------------------------------- binomial numbers

int combMaxSize = -1;
namespace {
std::vector<int64_t>& combVals() {
  static std::vector<int64_t> v;
  return v;
}
}

int64_t comb(int n, int m) {
  if (n < 0 || m < 0 || m > n) return 0;
  if (n <= combMaxSize) return combVals()[size_t(n) + size_t(m) * (combMaxSize + 1)];
  // (m+1)(m+2)...n / (n-m)!, one factor at a time so that every
  // intermediate is itself a binomial number and stays exact.
  long double x = 1.0L;
  for (int i = 1; i <= n - m; ++i) x = x * (m + i) / i;
  const int64_t result = int64_t(x + 0.001L);
  if (std::fabs(x - (long double)result) > 0.001L)
    std::fprintf(stderr, "comb: error n %d m %d %.12Lf %lld\n", n, m, x, (long long)result);
  return result;
}

void build_combVals(int max) {
  combMaxSize = -1;
  if (max < 0) {
    combVals().clear();
    return;
  }
  std::vector<int64_t> table(size_t(max + 1) * (max + 1), 0);
  for (int i = 0; i <= max; ++i)
    for (int j = 0; j <= i; ++j) table[size_t(i) + size_t(j) * (max + 1)] = comb(i, j);
  combVals().swap(table);
  combMaxSize = max;
}

// ------------------------------------------------------------- conversion

void formbernstein1D(const double* a, bern1D_rec* out, int n, double lo, double hi) {
  // Horner's scheme in the scaled Bernstein basis: multiply by
  // x = lo(1-t) + hi t and add the next coefficient times (s+t)^k.
  std::vector<double> row(size_t(n) + 1), next(size_t(n) + 1);
  row[0] = a[n];
  for (int k = 1; k <= n; ++k) {
    for (int i = 0; i <= k; ++i) {
      const double same = i < k ? row[i] : 0.0;
      const double prev = i > 0 ? row[i - 1] : 0.0;
      next[i] = lo * same + hi * prev + double(comb(k, i)) * a[n - k];
    }
    row.swap(next);
  }
  for (int i = 0; i <= n; ++i) out->coeffs[i] = row[i] / double(comb(n, i));
  out->ord = n;
}

bern3D_rec* formbernstein3D(const poly3 p, double xmin, double xmax, double ymin, double ymax,
                            double zmin, double zmax) {
  int xord, yord, zord;
  order_poly3(p, &xord, &yord, &zord);
  // The conversion takes binomial numbers by the thousand: from the table.
  if (const int most = std::max({xord, yord, zord}); combMaxSize < most) build_combVals(most);
  bern3D_rec* b = alloc_bern3D(xord, yord, zord);
  bern1D_rec* scratch = alloc_bern1D(POLY_MAX_ORD + 1);
  double line[POLY_MAX_ORD + 1];
  auto at = [&](int i, int j, int k) -> double& {
    return b->coeffs[(size_t(i) * (yord + 1) + j) * (zord + 1) + k];
  };

  for (int i = 0; i <= xord; ++i)
    for (int j = 0; j <= yord; ++j) {
      formbernstein1D(p[i][j], scratch, zord, zmin, zmax);
      for (int k = 0; k <= zord; ++k) at(i, j, k) = scratch->coeffs[k];
    }
  for (int i = 0; i <= xord; ++i)
    for (int k = 0; k <= zord; ++k) {
      for (int j = 0; j <= yord; ++j) line[j] = at(i, j, k);
      formbernstein1D(line, scratch, yord, ymin, ymax);
      for (int j = 0; j <= yord; ++j) at(i, j, k) = scratch->coeffs[j];
    }
  for (int j = 0; j <= yord; ++j)
    for (int k = 0; k <= zord; ++k) {
      for (int i = 0; i <= xord; ++i) line[i] = at(i, j, k);
      formbernstein1D(line, scratch, xord, xmin, xmax);
      for (int i = 0; i <= xord; ++i) at(i, j, k) = scratch->coeffs[i];
    }
  free_bern1D(scratch);
  return b;
}

// ------------------------------------------------------------- sign tests

namespace {

// The test on n coefficients; the negative branch may skip the first one,
// which is known to be negative. A NaN coefficient fails neither test.
int coeff_sign(const double* c, size_t n, size_t neg_from) {
  if (c[0] < 0) {
    for (size_t i = neg_from; i < n; ++i)
      if (c[i] >= 0) return 0;
    return -1;
  }
  for (size_t i = 0; i < n; ++i)
    if (c[i] <= 0) return 0;
  return 1;
}

template <class R>
int cached_sign(R* b, size_t n, size_t neg_from, R* pos, R* neg) {
  if (!b) return 0;
  if (b == pos) return 1;
  if (b == neg) return -1;
  if (bern_cache_signs && b->sign != BERN_SIGN_UNKNOWN) return b->sign;
  const int s = coeff_sign(b->coeffs, n, neg_from);
  if (bern_cache_signs) b->sign = s;
  return s;
}

}  // namespace

int allonesign3D(bern3D_rec* b) {
  const size_t n = b && !is_sentinel(b) ? count3D(b->xord, b->yord, b->zord) : 0;
  return cached_sign(b, n, 0, posbern3D, negbern3D);
}

int allonesign2D(bern2D_rec* b) {
  const size_t n = b && !is_sentinel(b) ? count2D(b->xord, b->yord) : 0;
  return cached_sign(b, n, 0, posbern2D, negbern2D);
}

int allonesign1D(bern1D_rec* b) {
  const size_t n = b && !is_sentinel(b) ? size_t(b->ord) + 1 : 0;
  return cached_sign(b, n, 1, posbern1D, negbern1D);
}

namespace {

template <class R>
int no_crossing(R* b, int strict, size_t n, R* pos, R* neg) {
  if (strict || !b || b == pos || b == neg) return strict;
  for (size_t i = 0; i < n; ++i)
    if (!(b->coeffs[i] >= 0)) return 0;
  return 1;
}

}  // namespace

int nocrossing3D(bern3D_rec* b) {
  const int s = allonesign3D(b);
  return no_crossing(b, s, s || !b || is_sentinel(b) ? 0 : count3D(b->xord, b->yord, b->zord), posbern3D, negbern3D);
}

int nocrossing2D(bern2D_rec* b) {
  const int s = allonesign2D(b);
  return no_crossing(b, s, s || !b || is_sentinel(b) ? 0 : count2D(b->xord, b->yord), posbern2D, negbern2D);
}

int nocrossing1D(bern1D_rec* b) {
  const int s = allonesign1D(b);
  return no_crossing(b, s, s || !b || is_sentinel(b) ? 0 : size_t(b->ord) + 1, posbern1D, negbern1D);
}

int allonesignderiv1D(const bern1D_rec* b) {
  if (!b || is_sentinel(b)) return 0;
  if (b->ord == 0) {
    std::fprintf(stderr, "bb->ord == 0\n");
    return 0;
  }
  // A NaN difference fails neither test.
  const double* c = b->coeffs;
  if (c[1] - c[0] < 0) {
    for (int i = 1; i < b->ord; ++i)
      if (c[i + 1] - c[i] >= 0) return 0;
    return -1;
  }
  for (int i = 0; i < b->ord; ++i)
    if (c[i + 1] - c[i] <= 0) return 0;
  return 1;
}

// ------------------------------------------------------------ derivatives

namespace {

// Derivative along one variable of a tensor-product array of orders ord[0..d-1]
// (d = 1..3) into the array of orders ord with ord[axis] lowered by one.
void diff_coeffs(const double* src, double* dst, const int* ord, int d, int axis) {
  int n[3] = {1, 1, 1}, m[3] = {1, 1, 1};
  for (int a = 0; a < d; ++a) n[a] = m[a] = ord[a] + 1;
  m[axis] -= 1;
  const double scale = ord[axis];
  size_t step = 1;
  for (int a = d - 1; a > axis; --a) step *= n[a];
  size_t out = 0;
  for (int i = 0; i < m[0]; ++i)
    for (int j = 0; j < m[1]; ++j)
      for (int k = 0; k < m[2]; ++k) {
        const size_t in = (size_t(i) * n[1] + j) * n[2] + k;
        dst[out++] = scale * (src[in + step] - src[in]);
      }
}

bern3D_rec* diff3D(bern3D_rec* b, int axis, const char* name) {
  if (!b) return nullptr;
  if (is_sentinel(b)) {
    std::fprintf(stderr, "%s: tried to differentiate pos/negbern\n", name);
    return b;
  }
  const int ord[3] = {b->xord, b->yord, b->zord};
  if (ord[axis] == 0) {
    bern3D_rec* r = alloc_bern3D(0, 0, 0);
    r->coeffs[0] = 0.0;
    return r;
  }
  int o[3] = {ord[0], ord[1], ord[2]};
  o[axis] -= 1;
  bern3D_rec* r = alloc_bern3D(o[0], o[1], o[2]);
  diff_coeffs(b->coeffs, r->coeffs, ord, 3, axis);
  return r;
}

bern2D_rec* diff2D(bern2D_rec* b, int axis, const char* name) {
  if (!b) return nullptr;
  if (is_sentinel(b)) {
    std::fprintf(stderr, "%s: tried to differentiate pos/negbern\n", name);
    return b;
  }
  const int ord[2] = {b->xord, b->yord};
  if (ord[axis] == 0) {
    bern2D_rec* r = alloc_bern2D(0, 0);
    r->coeffs[0] = 0.0;
    return r;
  }
  int o[2] = {ord[0], ord[1]};
  o[axis] -= 1;
  bern2D_rec* r = alloc_bern2D(o[0], o[1]);
  diff_coeffs(b->coeffs, r->coeffs, ord, 2, axis);
  return r;
}

}  // namespace

bern3D_rec* diffx3D(bern3D_rec* b) { return diff3D(b, 0, "diffx3D"); }
bern3D_rec* diffy3D(bern3D_rec* b) { return diff3D(b, 1, "diffy3D"); }
bern3D_rec* diffz3D(bern3D_rec* b) { return diff3D(b, 2, "diffz3D"); }
bern2D_rec* diffx2D(bern2D_rec* b) { return diff2D(b, 0, "diffx2D"); }
bern2D_rec* diffy2D(bern2D_rec* b) { return diff2D(b, 1, "diffy2D"); }

bern1D_rec* diff1D(bern1D_rec* b) {
  if (!b) return nullptr;
  if (is_sentinel(b)) {
    std::fprintf(stderr, "diff1D: tried to differentiate pos/negbern\n");
    return b;
  }
  if (b->ord == 0) {
    bern1D_rec* r = alloc_bern1D(0);
    r->coeffs[0] = 0.0;
    return r;
  }
  bern1D_rec* r = alloc_bern1D(b->ord - 1);
  diff_coeffs(b->coeffs, r->coeffs, &b->ord, 1, 0);
  return r;
}

quadbern2D quadDiff2Dx(quadbern2D p) {
  return {diffx2D(p.lb), diffx2D(p.rb), diffx2D(p.lt), diffx2D(p.rt)};
}
quadbern2D quadDiff2Dy(quadbern2D p) {
  return {diffy2D(p.lb), diffy2D(p.rb), diffy2D(p.lt), diffy2D(p.rt)};
}
binbern1D binDiff1D(binbern1D p) { return {diff1D(p.l), diff1D(p.r)}; }

// ------------------------------------------------------------------ splits
//
// De Casteljau at 1/2: each level takes the mean of neighbours, (left +
// right) / 2; the low half gathers the first value of every level, the high
// half the last. A split of several variables runs along the first, then on
// both halves along the second, then along the third, as on a pyramid of
// 2n+1 positions per variable where the halves share the middle position:
// every coefficient comes out of the same operations on the same operands.

namespace {
std::vector<double>& split_work() {
  static std::vector<double> v;
  return v;
}
std::vector<double>& split_halves() {
  static std::vector<double> v;
  return v;
}
std::vector<double>& split_quarters() {
  static std::vector<double> v;
  return v;
}

// n+1 rows of m values (row r at src + r·m) split along the rows into the
// low and high halves of the same layout; work holds (n+1)·m. Each level is
// one pass over whole rows, vectorised (also for AVX2, chosen at run time).
// Rows are copied value by value: they are short, and a call of the library
// copy for each costs more than the copy (g++ would make one of the loop).
void copy_row(const double* from, size_t m, double* to) {
  for (size_t c = 0; c < m; ++c) to[c] = from[c];
}
#if defined(__clang__)
#define VALUE_BY_VALUE
#else
#define VALUE_BY_VALUE __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif

__attribute__((target_clones("avx2", "default"))) VALUE_BY_VALUE void
split_rows(const double* src, double* lo, double* hi, int n, size_t m, double* work) {
  copy_row(src, size_t(n + 1) * m, work);
  copy_row(work, m, lo);
  copy_row(work + size_t(n) * m, m, hi + size_t(n) * m);
  for (int l = 1; l <= n; ++l) {
    for (int i = 0; i <= n - l; ++i) {
      double* __restrict a = work + size_t(i) * m;
      const double* __restrict b = a + m;
      for (size_t c = 0; c < m; ++c) a[c] = (a[c] + b[c]) / 2;
    }
    copy_row(work, m, lo + size_t(l) * m);
    copy_row(work + size_t(n - l) * m, m, hi + size_t(n - l) * m);
  }
}

// One line of n+1 values split into its halves; work holds n+1.
VALUE_BY_VALUE void split_line(const double* src, double* lo, double* hi, int n, double* work) {
  copy_row(src, size_t(n) + 1, work);
  lo[0] = work[0];
  hi[n] = work[n];
  for (int l = 1; l <= n; ++l) {
    for (int i = 0; i <= n - l; ++i) work[i] = (work[i] + work[i + 1]) / 2;
    lo[l] = work[0];
    hi[n - l] = work[n - l];
  }
}

double* scratch(std::vector<double>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// rows × cols values into cols × rows.
void transpose(const double* src, double* dst, size_t rows, size_t cols) {
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < cols; ++c) dst[c * rows + r] = src[r * cols + c];
}

std::vector<double>& split_lines_in() {
  static std::vector<double> v;
  return v;
}
std::vector<double>& split_lines_lo() {
  static std::vector<double> v;
  return v;
}
std::vector<double>& split_lines_hi() {
  static std::vector<double> v;
  return v;
}

// count lines of n+1 values each (line l at src + l·(n+1)) split into their
// halves at the same places of lo and hi: through rows of all lines at once.
void split_lines(const double* src, double* lo, double* hi, int n, size_t count, double* work) {
  const size_t len = size_t(n) + 1, size = len * count;
  double* rows = scratch(split_lines_in(), size);
  double* rlo = scratch(split_lines_lo(), size);
  double* rhi = scratch(split_lines_hi(), size);
  transpose(src, rows, count, len);
  split_rows(rows, rlo, rhi, n, count, work);
  transpose(rlo, lo, len, count);
  transpose(rhi, hi, len, count);
}
}  // namespace

binbern1D reduce1D(bern1D_rec* b) {
  if (!b) return {nullptr, nullptr};
  if (is_sentinel(b)) return {b, b};
  const int n = b->ord;
  binbern1D r{alloc_bern1D(n), alloc_bern1D(n)};
  split_line(b->coeffs, r.l->coeffs, r.r->coeffs, n, scratch(split_work(), size_t(n) + 1));
  return r;
}

quadbern2D reduce2D(bern2D_rec* b) {
  if (!b) return {nullptr, nullptr, nullptr, nullptr};
  if (is_sentinel(b)) return {b, b, b, b};
  const int xo = b->xord, yo = b->yord;
  const size_t m = size_t(yo) + 1, size = (size_t(xo) + 1) * m;
  double* work = scratch(split_work(), size);
  double* halves = scratch(split_halves(), 2 * size);
  split_rows(b->coeffs, halves, halves + size, xo, m, work);
  bern2D_rec* parts[4];  // lb, rb, lt, rt
  for (int part = 0; part < 4; ++part) parts[part] = alloc_bern2D(xo, yo);
  for (int a = 0; a < 2; ++a)
    split_lines(halves + a * size, parts[a]->coeffs, parts[a + 2]->coeffs, yo, size_t(xo) + 1, work);
  return {parts[0], parts[1], parts[2], parts[3]};
}

octbern3D reduce3D(bern3D_rec* b) {
  if (!b) return {};
  if (is_sentinel(b)) return {b, b, b, b, b, b, b, b};
  const int xo = b->xord, yo = b->yord, zo = b->zord;
  const size_t nz = size_t(zo) + 1, m = (size_t(yo) + 1) * nz, size = (size_t(xo) + 1) * m;
  double* work = scratch(split_work(), size);
  double* halves = scratch(split_halves(), 2 * size);
  double* quarters = scratch(split_quarters(), 4 * size);
  split_rows(b->coeffs, halves, halves + size, xo, m, work);
  // quarter 2a + c: half a of the first variable, c of the second
  for (int a = 0; a < 2; ++a)
    for (int i = 0; i <= xo; ++i) {
      const size_t at = size_t(i) * m;
      split_rows(halves + a * size + at, quarters + 2 * a * size + at,
                 quarters + (2 * a + 1) * size + at, yo, nz, work);
    }
  // lfd, lfu, lbd, lbu, rfd, rfu, rbd, rbu: part 2q + e, e the third variable's half.
  bern3D_rec* parts[8];
  for (int part = 0; part < 8; ++part) parts[part] = alloc_bern3D(xo, yo, zo);
  for (int q = 0; q < 4; ++q)
    split_lines(quarters + q * size, parts[2 * q]->coeffs, parts[2 * q + 1]->coeffs, zo, size / nz,
                work);
  return {parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7]};
}

// -------------------------------------------------------------- evaluation

namespace {

// De Casteljau at t of the n+1 values c[0], c[stride], ...; work holds n+1.
double eval_line(const double* c, size_t stride, int n, double t, double* work) {
  if (n < 0) return 0.0;
  for (int i = 0; i <= n; ++i) work[i] = c[i * stride];
  for (int l = 1; l <= n; ++l)
    for (int i = 0; i <= n - l; ++i) work[i] = (1 - t) * work[i] + t * work[i + 1];
  return work[0];
}

// Work space of an evaluation: on the stack for the orders that occur.
struct eval_buf {
  double fixed[BERN_MAX_ORD + 1];
  std::vector<double> big;
  double* get(int n) {
    if (n <= BERN_MAX_ORD + 1) return fixed;
    big.resize(size_t(n));
    return big.data();
  }
};

double sentinel_value(bool pos, const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return pos ? 1.0 : -1.0;
}

}  // namespace

double evalbern1D(const bern1D_rec* b, double t) {
  if (b == posbern1D) return sentinel_value(true, "evalbern1D: tryied to evaluate posbern1D");
  if (b == negbern1D) return sentinel_value(false, "evalbern1D: tryied to evaluate negbern1D");
  if (!b) return 0.0;
  eval_buf work;
  return eval_line(b->coeffs, 1, b->ord, t, work.get(b->ord + 1));
}

namespace {
// Built also for AVX2, chosen at run time: every place sees the operations
// of eval_line in its order, so each value is the same to the last bit.
__attribute__((target_clones("avx2", "default"))) void values_at(const bern1D_rec* b,
                                                                   const double* t, int count,
                                                                   double* out) {
  constexpr int lanes = 8;
  const int n = b->ord;
  double at[lanes], w[BERN_MAX_ORD + 1][lanes];
  for (int j = 0; j < lanes; ++j) at[j] = j < count ? t[j] : 0.5;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j < lanes; ++j) w[i][j] = b->coeffs[i];
  for (int l = 1; l <= n; ++l)
    for (int i = 0; i <= n - l; ++i)
      for (int j = 0; j < lanes; ++j) w[i][j] = (1 - at[j]) * w[i][j] + at[j] * w[i + 1][j];
  for (int j = 0; j < count; ++j) out[j] = w[0][j];
}
}  // namespace

void bern1D_values(const bern1D_rec* b, const double* t, int count, double* out) {
  if (b->ord < 0 || b->ord > BERN_MAX_ORD) {
    for (int j = 0; j < count; ++j) out[j] = evalbern1D(b, t[j]);
    return;
  }
  values_at(b, t, count, out);
}

namespace {
// Scratch of evalbern3D: the third variable's levels of every line at once.
std::vector<double>& eval_rows() {
  static std::vector<double> v;
  return v;
}

// Levels first .. zo of de Casteljau at t on zo+1 rows of nl values, in place.
__attribute__((always_inline)) inline void casteljau_levels(double* w, size_t nl, int zo, double t,
                                                            int first) {
  const double s = 1 - t;
  for (int l = first; l <= zo; ++l)
    for (int k = 0; k <= zo - l; ++k) {
      double* __restrict lo = w + size_t(k) * nl;
      const double* __restrict hi = lo + nl;
      for (size_t line = 0; line < nl; ++line) lo[line] = s * lo[line] + t * hi[line];
    }
}

// The levels of de Casteljau at t on nz rows of nl values; row 0 ends with
// the values. Built also for AVX2, chosen at run time: the same operations
// on wider registers.
__attribute__((target_clones("avx2", "default"))) void casteljau_rows(double* w, size_t nl,
                                                                        int zo, double t) {
  casteljau_levels(w, nl, zo, t, 1);
}

// The first level from the rows src into w, then the others in w: the same
// operations as casteljau_rows on a copy of src.
__attribute__((target_clones("avx2", "default"))) void casteljau_rows_from(const double* src,
                                                                             double* w, size_t nl,
                                                                             int zo, double t) {
  if (zo == 0) {
    std::copy(src, src + nl, w);
    return;
  }
  const double s = 1 - t;
  for (int k = 0; k < zo; ++k) {
    const double* __restrict a = src + size_t(k) * nl;
    const double* __restrict b = a + nl;
    double* __restrict lo = w + size_t(k) * nl;
    for (size_t line = 0; line < nl; ++line) lo[line] = s * a[line] + t * b[line];
  }
  casteljau_levels(w, nl, zo, t, 2);
}

// Polynomials held for evaluation, with their coefficients as rows of the
// third variable's levels (what evalbern3D transposes them into).
struct held_rows {
  const bern3D_rec* b;
  std::vector<double> rows;
};
std::vector<held_rows>& held() {
  static std::vector<held_rows> v;
  return v;
}

const held_rows* find_held(const bern3D_rec* b) {
  for (const held_rows& h : held())
    if (h.b == b) return &h;
  return nullptr;
}

void release_held(const bern3D_rec* b) {
  std::vector<held_rows>& v = held();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].b == b) {
      v.erase(v.begin() + long(i));
      return;
    }
}
}  // namespace

void hold_for_evaluation(const bern3D_rec* b) {
  if (!b || is_sentinel(b) || b->xord < 0 || b->yord < 0 || b->zord < 0 || find_held(b)) return;
  const size_t nl = size_t(b->xord + 1) * (b->yord + 1), nz = size_t(b->zord) + 1;
  held_rows h{b, std::vector<double>(nl * nz)};
  for (size_t line = 0; line < nl; ++line)
    for (size_t k = 0; k < nz; ++k) h.rows[k * nl + line] = b->coeffs[line * nz + k];
  held().push_back(std::move(h));
}

// De Casteljau along the third variable, then the second, then the first.
// The lines of the third variable are worked on together, level by level:
// the array is transposed so that each level is one pass over all lines,
// which the compiler vectorises, and the lines of the second variable
// likewise; every line sees the same operations in the same order as on its
// own, so the value is the same to the last bit.
double evalbern3D(const bern3D_rec* b, const double point[3]) {
  if (b == posbern3D) return sentinel_value(true, "evalbern3D: tryied to evaluate posbern3D");
  if (b == negbern3D) return sentinel_value(false, "evalbern3D: tryied to evaluate negbern3D");
  if (!b) return 0.0;
  const int xo = b->xord, yo = b->yord, zo = b->zord;
  if (xo < 0 || yo < 0 || zo < 0) return 0.0;
  const size_t nl = size_t(xo + 1) * (yo + 1), nz = size_t(zo) + 1;
  if (eval_rows().size() < nl * (nz + 1)) eval_rows().resize(nl * (nz + 1));
  double* w = eval_rows().data();
  if (const held_rows* h = held().empty() ? nullptr : find_held(b)) {
    casteljau_rows_from(h->rows.data(), w, nl, zo, point[2]);
  } else {
    const double* c = b->coeffs;
    for (size_t line = 0; line < nl; ++line)
      for (size_t k = 0; k < nz; ++k) w[k * nl + line] = c[line * nz + k];
    casteljau_rows(w, nl, zo, point[2]);
  }
  // The values of the lines, [i][j], as yo+1 rows of xo+1: the second
  // variable's lines the same way.
  const size_t nx = size_t(xo) + 1, ny = size_t(yo) + 1;
  double* v = w + nl;
  for (size_t i = 0; i < nx; ++i)
    for (size_t j = 0; j < ny; ++j) v[j * nx + i] = w[i * ny + j];
  casteljau_rows(v, nx, yo, point[1]);
  eval_buf wbuf;
  return eval_line(v, 1, xo, point[0], wbuf.get(xo + 1));
}

double evalbern2D(const bern2D_rec* b, const double point[2]) {
  if (b == posbern2D) return sentinel_value(true, "evalbern2D: tryied to evaluate posbern2D");
  if (b == negbern2D) return sentinel_value(false, "evalbern2D: tryied to evaluate negbern2D");
  if (!b) return 0.0;
  const int xo = b->xord, yo = b->yord;
  if (xo < 0 || yo < 0) return 0.0;
  // The rows' lines along the second variable together, as in evalbern3D.
  const size_t nx = size_t(xo) + 1, ny = size_t(yo) + 1;
  if (eval_rows().size() < nx * ny) eval_rows().resize(nx * ny);
  double* w = eval_rows().data();
  for (size_t i = 0; i < nx; ++i)
    for (size_t j = 0; j < ny; ++j) w[j * nx + i] = b->coeffs[i * ny + j];
  casteljau_rows(w, nx, yo, point[1]);
  eval_buf wbuf;
  return eval_line(w, 1, xo, point[0], wbuf.get(xo + 1));
}

// ------------------------------------------------------------ restrictions

bern2D_rec* make_bern2D_of_box(bern3D_rec* b, int type) {
  if (b == posbern3D) return posbern2D;
  if (b == negbern3D) return negbern2D;
  if (!b) return nullptr;
  const int xo = b->xord, yo = b->yord, zo = b->zord;
  int o1, o2;
  switch (type) {
    case FACE_LL:
    case FACE_RR:
      o1 = yo;
      o2 = zo;
      break;
    case FACE_FF:
    case FACE_BB:
      o1 = xo;
      o2 = zo;
      break;
    case FACE_DD:
    case FACE_UU:
      o1 = xo;
      o2 = yo;
      break;
    default: std::fprintf(stderr, "bad type %d in make_bern2d_of_box\n", type); std::exit(1);
  }
  // The face's coefficient [i][j] at first + i·si + j·sj of the cube's array.
  const size_t sx = size_t(yo + 1) * (zo + 1), sy = size_t(zo) + 1, sz = 1;
  size_t first = 0, si = 0, sj = 0;
  switch (type) {
    case FACE_LL: si = sy, sj = sz; break;
    case FACE_RR: first = size_t(xo) * sx, si = sy, sj = sz; break;
    case FACE_FF: si = sx, sj = sz; break;
    case FACE_BB: first = size_t(yo) * sy, si = sx, sj = sz; break;
    case FACE_DD: si = sx, sj = sy; break;
    case FACE_UU: first = size_t(zo) * sz, si = sx, sj = sy; break;
  }
  bern2D_rec* r = alloc_bern2D(o1, o2);
  double* out = r->coeffs;
  for (int i = 0; i <= o1; ++i) {
    const double* in = b->coeffs + first + size_t(i) * si;
    for (int j = 0; j <= o2; ++j) *out++ = in[size_t(j) * sj];
  }
  return r;
}

bern2D_rec* make_bern2D_of_box_across(bern3D_rec* b, int type) {
  const int axis = type == FACE_LL || type == FACE_RR ? 0 : type == FACE_FF || type == FACE_BB ? 1 : 2;
  const bool high = type == FACE_RR || type == FACE_BB || type == FACE_UU;
  if (!b || is_sentinel(b) || (type < FACE_LL || type > FACE_UU)) {
    bern3D_rec* d = diff3D(b, axis, axis == 0 ? "diffx3D" : axis == 1 ? "diffy3D" : "diffz3D");
    bern2D_rec* r = make_bern2D_of_box(d, type);
    if (d != b) free_bern3D(d);
    return r;
  }
  const int ord[3] = {b->xord, b->yord, b->zord};
  if (ord[axis] == 0) {
    bern2D_rec* r = alloc_bern2D(0, 0);
    r->coeffs[0] = 0.0;
    return r;
  }
  // The layer next to the face and the one inside it, as diff_coeffs takes them.
  const size_t n[3] = {size_t(ord[0]) + 1, size_t(ord[1]) + 1, size_t(ord[2]) + 1};
  const size_t stride[3] = {n[1] * n[2], n[2], 1};
  const size_t layer = high ? size_t(ord[axis]) - 1 : 0;
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  const double scale = ord[axis];
  bern2D_rec* r = alloc_bern2D(ord[u], ord[v]);
  double* out = r->coeffs;
  for (size_t i = 0; i < n[u]; ++i)
    for (size_t j = 0; j < n[v]; ++j) {
      const size_t in = layer * stride[axis] + i * stride[u] + j * stride[v];
      *out++ = scale * (b->coeffs[in + stride[axis]] - b->coeffs[in]);
    }
  return r;
}

bern1D_rec* make_bern1D_of_face(bern2D_rec* b, int code) {
  if (b == posbern2D) return posbern1D;
  if (b == negbern2D) return negbern1D;
  if (!b) return nullptr;
  const int xo = b->xord, yo = b->yord;
  if (code < 1 || code > 4) {
    std::fprintf(stderr, "make_bern1D_of_face: Whoopse bad type %d\n", code);
    return nullptr;
  }
  const int n = code <= 2 ? yo : xo;
  // The side's coefficient [i] at first + i·step of the square's array.
  const size_t row = size_t(yo) + 1;
  const size_t first = code == 2 ? size_t(xo) * row : code == 4 ? size_t(yo) : 0;
  const size_t step = code <= 2 ? 1 : row;
  bern1D_rec* r = alloc_bern1D(n);
  for (int i = 0; i <= n; ++i) r->coeffs[i] = b->coeffs[first + size_t(i) * step];
  return r;
}

// ------------------------------------------------------- products and sums

namespace {
bool usable(const bern2D_rec* b) { return b && !is_sentinel(b); }
}  // namespace

bern2D_rec* multiplyBern2D(const bern2D_rec* a, const bern2D_rec* b) {
  if (!usable(a) || !usable(b)) return nullptr;
  const int ax = a->xord, ay = a->yord, bx = b->xord, by = b->yord;
  const int rx = ax + bx, ry = ay + by;
  // The binomial numbers reach C(48, 24) and their products exceed 64 bits:
  // they are exact integers, multiplied in extended precision.
  std::vector<long double> acc(count2D(rx, ry), 0.0L);
  for (int i = 0; i <= ax; ++i)
    for (int j = 0; j <= bx; ++j)
      for (int k = 0; k <= ay; ++k)
        for (int l = 0; l <= by; ++l) {
          const long double w = (long double)comb(ax, i) * comb(bx, j) * comb(ay, k) * comb(by, l);
          acc[size_t(i + j) * (ry + 1) + (k + l)] +=
              w * a->coeffs[size_t(i) * (ay + 1) + k] * b->coeffs[size_t(j) * (by + 1) + l];
        }
  bern2D_rec* r = alloc_bern2D(rx, ry);
  for (int p = 0; p <= rx; ++p)
    for (int q = 0; q <= ry; ++q) {
      const size_t at = size_t(p) * (ry + 1) + q;
      r->coeffs[at] = double(acc[at] / ((long double)comb(rx, p) * comb(ry, q)));
    }
  return r;
}

bern2D_rec* identityBern2D(int xord, int yord) {
  bern2D_rec* r = alloc_bern2D(xord, yord);
  std::fill(r->coeffs, r->coeffs + count2D(xord, yord), 1.0);
  return r;
}

namespace {

// a raised by degree elevation to the orders (x, y), or a itself when it has
// them already; *owned tells whether the result must be released.
const bern2D_rec* raised(const bern2D_rec* a, int x, int y, bern2D_rec** owned) {
  *owned = nullptr;
  if (a->xord == x && a->yord == y) return a;
  bern2D_rec* one = identityBern2D(x - a->xord, y - a->yord);
  *owned = multiplyBern2D(a, one);
  free_bern2D(one);
  return *owned;
}

bern2D_rec* combine2D(const bern2D_rec* a, const bern2D_rec* b, double sign) {
  if (!usable(a) || !usable(b)) return nullptr;
  const int x = std::max(a->xord, b->xord), y = std::max(a->yord, b->yord);
  bern2D_rec *ta, *tb;
  const bern2D_rec* ra = raised(a, x, y, &ta);
  const bern2D_rec* rb = raised(b, x, y, &tb);
  bern2D_rec* r = alloc_bern2D(x, y);
  for (size_t i = 0, n = count2D(x, y); i < n; ++i)
    r->coeffs[i] = ra->coeffs[i] + sign * rb->coeffs[i];
  free_bern2D(ta);
  free_bern2D(tb);
  return r;
}

}  // namespace

bern2D_rec* addBern2D(const bern2D_rec* a, const bern2D_rec* b) { return combine2D(a, b, 1.0); }
bern2D_rec* subtractBern2D(const bern2D_rec* a, const bern2D_rec* b) {
  return combine2D(a, b, -1.0);
}

bern2D_rec* symetricDet2D(const bern2D_rec* a, const bern2D_rec* b, const bern2D_rec* c) {
  bern2D_rec* bb = multiplyBern2D(b, b);
  bern2D_rec* ac = multiplyBern2D(a, c);
  bern2D_rec* r = subtractBern2D(ac, bb);
  free_bern2D(bb);
  free_bern2D(ac);
  return r;
}

// ------------------------------------------------------------- diagnostics

void printzero(double c) { std::fprintf(stderr, "%9.6g ", c); }

namespace {
template <class R>
bool print_special(const R* b, const R* pos, const R* neg, int dim) {
  if (b == pos)
    std::fprintf(stderr, "posative %dD bern\n", dim);
  else if (b == neg)
    std::fprintf(stderr, "negative %dD bern\n", dim);
  else if (!b)
    std::fprintf(stderr, "null %dD bern\n", dim);
  else
    return false;
  return true;
}
}  // namespace

void printbern1D(const bern1D_rec* b) {
  if (print_special(b, posbern1D, negbern1D, 1)) return;
  for (int i = 0; i <= b->ord; ++i) printzero(b->coeffs[i]);
  std::fprintf(stderr, "\n");
}

void printbern2D(const bern2D_rec* b) {
  if (print_special(b, posbern2D, negbern2D, 2)) return;
  for (int j = b->yord; j >= 0; --j) {
    for (int i = 0; i <= b->xord; ++i) printzero(b->coeffs[size_t(i) * (b->yord + 1) + j]);
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "\n");
}

void printbern3D(const bern3D_rec* b) {
  if (print_special(b, posbern3D, negbern3D, 3)) return;
  const int yo = b->yord, zo = b->zord;
  for (int k = zo; k >= 0; --k) {
    std::fprintf(stderr, "z^%d\n", k);
    for (int j = yo; j >= 0; --j) {
      for (int i = 0; i <= b->xord; ++i)
        printzero(b->coeffs[(size_t(i) * (yo + 1) + j) * (zo + 1) + k]);
      std::fprintf(stderr, "\t\ty^%d\n", j);
    }
  }
}

void printbern1D_normal(const bern1D_rec* b) {
  if (print_special(b, posbern1D, negbern1D, 1)) return;
  // Power coefficients on [0,1]: a_k = sum_{i<=k} c_i C(n,i) C(n-i,k-i) (-1)^(k-i).
  const int n = b->ord;
  std::fprintf(stderr, "%d ", n);
  for (int k = n; k >= 0; --k) {
    long double a = 0;
    for (int i = 0; i <= k; ++i) {
      const long double w = (long double)comb(n, i) * comb(n - i, k - i);
      a += ((k - i) % 2 ? -w : w) * b->coeffs[i];
    }
    printzero(double(a));
  }
  std::fprintf(stderr, "\n");
}
