// The operations on points that tracing and clipping use.
#include "exchange/GWcommon.h"

#include <cmath>

namespace {

// a u + b v with the products and the sum held in extended precision, so
// that only the stored result is rounded to double.
double comb(double a, double u, double b, double v) {
  long double sum = static_cast<long double>(a) * u + static_cast<long double>(b) * v;
  return static_cast<double>(sum);
}

}  // namespace

void HPt3Copy(const HPt3* src, HPt3* dst) { *dst = *src; }

void HPt3LinSum(double a, const HPt3* p, double b, const HPt3* q, HPt3* out) {
  // p or q may be out itself.
  HPt3 r = {comb(a, p->x, b, q->x), comb(a, p->y, b, q->y), comb(a, p->z, b, q->z),
            comb(a, p->w, b, q->w)};
  *out = r;
}

void Pt3Comb(double a, const Pt3* p, double b, const Pt3* q, Pt3* out) {
  Pt3 r = {comb(a, p->x, b, q->x), comb(a, p->y, b, q->y), comb(a, p->z, b, q->z)};
  *out = r;
}

void eigen2_vector(double a, double b, double c, double d, double l, double v[2]) {
  if (std::fabs(b) + std::fabs(a - l) > std::fabs(d - l) + std::fabs(c)) {
    v[0] = -b;
    v[1] = a - l;
  } else {
    v[0] = d - l;
    v[1] = -c;
  }
}
