// The zero of a function between two points on opposite sides of it, for
// the clipper's cut edges.
#include "crossgeo/converge.h"

#include <cmath>

#include "crossgeo/settings.h"
#include "exchange/reply_frame.h"

namespace crossgeo {

namespace {

// An end of the search interval: its point, share of a and value.
struct clip_end {
  HPt3 p;
  double t;
  double f;
};

// Equal in every field, NaN counting as equal to NaN: the rounds that
// follow decide the same way from either.
bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool same_end(const clip_end& a, const clip_end& b) {
  return same_value(a.p.x, b.p.x) && same_value(a.p.y, b.p.y) && same_value(a.p.z, b.p.z) &&
         same_value(a.p.w, b.p.w) && same_value(a.t, b.t) && same_value(a.f, b.f);
}

}  // namespace

void converge(const HPt3* a, double fa, const HPt3* b, double fb, HPt3* out, double* t, point_fun f) {
  const double tol = tolerance;
  clip_end P, N;
  if (fa < 0 && fb > 0) {
    P = {*b, 0.0, fb};
    N = {*a, 1.0, fa};
  } else {
    P = {*a, 1.0, fa};
    N = {*b, 0.0, fb};
  }
  clip_end result{};
  for (int count = 0;;) {
    check_ceilings();
    const double s = static_cast<float>(P.f) / (P.f - N.f);
    clip_end F, M;
    HPt3LinSum(s, &N.p, 1 - s, &P.p, &F.p);
    F.t = s * N.t + (1 - s) * P.t;
    F.f = f(F.p.x, F.p.y, F.p.z, F.p.w);
    HPt3LinSum(0.5, &N.p, 0.5, &P.p, &M.p);
    M.t = (N.t + P.t) / 2;
    M.f = f(M.p.x, M.p.y, M.p.z, M.p.w);

    if (!std::isnan(F.f) && std::fabs(F.f) < tol) {
      result = F;
      break;
    }
    if (!std::isnan(M.f) && std::fabs(M.f) < tol) {
      result = M;
      break;
    }
    if (++count > max_itt) {
      result = F;
      break;
    }
    // A NaN fails every comparison: it takes the rows of fM < 0, s >= 0.5
    // and fF <= 0.
    const clip_end oldP = P, oldN = N;
    const bool m_pos = M.f >= 0;
    const bool s_high = !(s < 0.5);
    const bool f_pos = F.f > 0;
    if (m_pos) {
      if (s_high) {
        if (f_pos) P = F;
        else P = M, N = F;
      } else {
        if (f_pos) P = M;
        else N = F;
      }
    } else {
      if (s_high) {
        if (f_pos) P = F;
        else N = M;
      } else {
        if (f_pos) P = F, N = M;
        else N = F;
      }
    }
    // Ends that did not move make every later round this one again, which
    // ends at the cap with this F.
    if (same_end(P, oldP) && same_end(N, oldN)) {
      result = F;
      break;
    }
  }
  *out = result.p;
  *t = result.t;
}

}  // namespace crossgeo
