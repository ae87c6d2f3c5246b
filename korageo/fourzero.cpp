// Faces with four zeros.
#include "korageo/fourzero.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "korageo/converge.h"
#include "korageo/facegeom.h"
#include "korageo/signs.h"

namespace korageo {

namespace {

void four_sols(face_rec* face, sol_rec* s[4]) {
  for (int i = 0; i < 4; ++i) s[i] = get_nth_sol_on_face(face, i + 1);
}

// The two zeros directly, or through a node halfway between them.
void link_pair(face_rec* face, sol_rec* s, sol_rec* t, bool direct, int a, int b, int c) {
  if (direct) {
    include_link(face, s, t);
    return;
  }
  sol_rec* const pair[2] = {s, t};
  link_through_centre(face, pair, 2, a, b, c);
}

// A node halfway between two zeros whose signs are the face's, except on the
// axes where both zeros have one and the same non-zero sign.
void link_pair_node(face_rec* face, sol_rec* s, sol_rec* t, int a, int b, int c) {
  sol_rec* const pair[2] = {s, t};
  double mid[2];
  mean_position(face, pair, 2, mid);
  int n[3] = {a, b, c}, ss[3], ts[3];
  sol_signs(s, ss);
  sol_signs(t, ts);
  for (int k = 0; k < 3; ++k)
    if (ss[k] && ss[k] == ts[k]) n[k] = ss[k];
  link_node_to(face, MakeNode(face, mid[0], mid[1], n[0], n[1], n[2]), pair, 2);
}

// Two sign triples that agree on every axis where both are known (a 0 is a
// derivative whose sign the zero's bracket left open); their known signs
// together go to out.
bool agree(const int s[3], const int t[3], int out[3]) {
  for (int k = 0; k < 3; ++k) {
    if (s[k] && t[k] && s[k] != t[k]) return false;
    out[k] = s[k] ? s[k] : t[k];
  }
  return true;
}

// The four zeros in two pairs when an open sign keeps the triples of a pair
// from being equal: the one pairing whose pairs each agree on their known
// signs and disagree with each other. Two sheets that meet at a small angle
// and cross just outside the face leave such a zero on its border; a
// central node would make a second crossing there.
bool pair_by_known_signs(sol_rec* const s[4], int pairs[4]) {
  static const int pairings[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
  int t[4][3];
  for (int i = 0; i < 4; ++i) sol_signs(s[i], t[i]);
  int found = 0;
  for (const auto& p : pairings) {
    int first[3], second[3], both[3];
    if (!agree(t[p[0]], t[p[1]], first) || !agree(t[p[2]], t[p[3]], second) ||
        agree(first, second, both))
      continue;
    if (found++) return false;
    for (int k = 0; k < 4; ++k) pairs[k] = p[k];
  }
  return found == 1;
}

// The four zeros in two pairs on a face where f is convex or concave (its
// Hessian determinant positive, the sign of its second derivative along the
// face's first axis is s_uu): the side of the curve where f has the sign
// -s_uu is convex, so its part in the face is one piece, and each arc of the
// curve runs across a stretch of the face's border where f has the sign
// s_uu, between the two zeros at its ends. false when the signs of f along
// the border do not alternate clear of rounding.
bool pair_on_convex_face(face_rec* face, bern2D_rec* F, int s_uu, sol_rec* const s[4],
                         int pairs[4]) {
  if (!s_uu) return false;
  // The zeros in their order round the border, by their angle seen from the
  // face's centre.
  double angle[4];
  int order[4] = {0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) {
    double P[2];
    face_position(face, s[i], P);
    angle[i] = std::atan2(P[1] - 0.5, P[0] - 0.5);
  }
  std::sort(order, order + 4, [&](int i, int j) { return angle[i] < angle[j]; });
  const long n = long(F->xord + 1) * (F->yord + 1);
  double largest = 0;
  for (long i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(F->coeffs[i]));
  const double tol = 1e3 * (F->xord + F->yord + 2) * DBL_EPSILON * largest;
  int sign[4];  // of f on the border from zero order[k] to zero order[k + 1]
  for (int k = 0; k < 4; ++k) {
    const double a0 = angle[order[k]];
    double a1 = angle[order[(k + 1) % 4]];
    if (k == 3) a1 += 2 * M_PI;
    const double mid = (a0 + a1) / 2;
    const double d[2] = {std::cos(mid), std::sin(mid)};
    const double t = 0.5 / std::fmax(std::fabs(d[0]), std::fabs(d[1]));
    const double at[2] = {std::fmin(1.0, std::fmax(0.0, 0.5 + t * d[0])),
                          std::fmin(1.0, std::fmax(0.0, 0.5 + t * d[1]))};
    const double v = evalbern2D(F, at);
    if (!(std::fabs(v) > tol)) return false;
    sign[k] = v > 0 ? 1 : -1;
  }
  if (sign[0] != -sign[1] || sign[1] != -sign[2] || sign[2] != -sign[3]) return false;
  const int first = sign[0] == s_uu ? 0 : 1;  // the stretches the arcs run across: first, first + 2
  pairs[0] = order[first];
  pairs[1] = order[first + 1];
  pairs[2] = order[first + 2];
  pairs[3] = order[(first + 3) % 4];
  return true;
}

}  // namespace

int link_face4sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                   int a, int b, int c) {
  sol_rec* s[4];
  four_sols(face, s);

  // Configurations recognised by their sign patterns: a link and a node.
  char signs[4 * 4 + 1];
  BuildSolSigns(s, 4, signs);
  int sel[4];
  const char* message = nullptr;
  if (TestSigns1(signs, 4, 3, FACE_PATTERN1, FLIPS_ALL, PERMS_CYCLIC, sel) ||
      TestSigns2(signs, 4, 3, FACE_PATTERN2, FLIPS_ALL, PERMS_CYCLIC, sel))
    message = "Node and Link\n";
  else if (TestSigns3(signs, 4, 3, FACE_PATTERN3, FLIPS_ALL, PERMS_CYCLIC, sel))
    message = "2 Nodes and a Link\n";
  if (message) {
    std::fputs(message, stderr);
    include_link(face, s[sel[0]], s[sel[1]]);
    link_pair(face, s[sel[2]], s[sel[3]], false, a, b, c);
    return 1;
  }

  if (along_undetermined(face->type, a, b, c)) {
    bern2D_rec *gu, *gv;
    along_derivatives(face->type, fx, fy, fz, &gu, &gv);
    bern2D_rec* H = face_hessian(gu, gv);
    const bool positive = H && allonesign2D(H) > 0;
    free_bern2D(H);
    if (positive) {
      link_face4solsPos(face, F, fx, fy, fz, a, b, c);
      return 1;
    }
  }

  double at[2];
  mean_position(face, s, 4, at);
  int pairs[4];  // the zeros of the first pair, then of the second
  if (same_signs(s[0], s[1]) && same_signs(s[2], s[3]) && !same_signs(s[0], s[2])) {
    pairs[0] = 0, pairs[1] = 1, pairs[2] = 2, pairs[3] = 3;
  } else if (same_signs(s[0], s[2]) && same_signs(s[1], s[3]) && !same_signs(s[0], s[1])) {
    pairs[0] = 0, pairs[1] = 2, pairs[2] = 1, pairs[3] = 3;
  } else if (same_signs(s[0], s[3]) && same_signs(s[1], s[2]) && !same_signs(s[0], s[1])) {
    pairs[0] = 0, pairs[1] = 3, pairs[2] = 1, pairs[3] = 2;
  } else if (!pair_by_known_signs(s, pairs)) {
    // No pairing: one central node; where two sheets cross at a side of the
    // face it stands there, where the face beyond the side places its node.
    sol_rec* node = MakeNode(face, at[0], at[1], a, b, c);
    converge_node(node, F, fx, fy, fz, a, b, c);
    double cross_at[2] = {at[0], at[1]};
    bool on_side;
    if (sheet_crossing(face, F, fx, fy, fz, cross_at, &on_side) && on_side) {
      node->root = cross_at[0];
      node->root2 = cross_at[1];
    }
    link_node_to(face, node, s, 4);
    return 1;
  }

  // Where two derivatives vanish together the two pairs meet at a node.
  double cross_at[2];
  const crossing_result r = find_derivative_crossing(face, fx, fy, fz, a, b, c, cross_at);
  if (r == CROSSING_TIMED_OUT) return 0;
  if (r == CROSSING_FOUND) {
    at[0] = cross_at[0];
    at[1] = cross_at[1];
  }
  if (r != CROSSING_NONE) {
    sol_rec* node = MakeNode(face, at[0], at[1], a, b, c);
    if (converge_node(node, F, fx, fy, fz, a, b, c)) {
      link_node_to(face, node, s, 4);
      return 1;
    }
    delete node;
    // Where two sheets cross along a curve through the face, every
    // derivative of f vanishes, and with them the gradient of f on the face
    // (and of the derivative across it, where the curve runs straight
    // across): the projections can fail even from the crossing itself.
    // Newton steps on the two derivatives along the face, whose zero curves
    // cross there, find it. One inside the face is the node of the two
    // pairs; one beyond a side leaves them as they are.
    double P[2] = {at[0], at[1]};
    auto inside = [](const double Q[2]) { return Q[0] > 0 && Q[0] < 1 && Q[1] > 0 && Q[1] < 1; };
    if (find_sheet_crossing(face, F, fx, fy, fz, P) && inside(P)) {
      link_node_to(face, MakeNode(face, P[0], P[1], a, b, c), s, 4);
      return 1;
    }
  }
  include_link(face, s[pairs[0]], s[pairs[1]]);
  include_link(face, s[pairs[2]], s[pairs[3]]);
  return 1;
}

void link_face4solsPos(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                       bern2D_rec* fz, int a, int b, int c) {
  sol_rec* s[4];
  four_sols(face, s);

  // Two zeros with equal triples: the last such pair wins.
  static const int pairings[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2},
                                     {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
  const int* won = nullptr;
  for (const auto& p : pairings)
    if (same_signs(s[p[0]], s[p[1]])) won = p;
  if (won) {
    include_link(face, s[won[0]], s[won[1]]);
    link_pair(face, s[won[2]], s[won[3]], same_signs(s[won[2]], s[won[3]]), a, b, c);
    return;
  }

  // Quadrants of the in-plane signs; a later zero of a class replaces an
  // earlier one.
  const face_axes_t ax = face_local_axes(face->type);
  sol_rec *pp = nullptr, *pm = nullptr, *mp = nullptr, *mm = nullptr;
  for (sol_rec* z : s) {
    int t[3];
    sol_signs(z, t);
    const int su = t[ax.u], sv = t[ax.v];
    if (su == 1 && sv == 1) pp = z;
    else if (su == 1 && sv == -1) pm = z;
    else if (su == -1 && sv == 1) mp = z;
    else if (su == -1 && sv == -1) mm = z;
  }
  if (pp && pm && mp && mm) {
    if (sameEdge(pp, pm) && sameEdge(mp, mm)) {
      link_pair_node(face, pp, mp, a, b, c);
      link_pair_node(face, pm, mm, a, b, c);
      return;
    }
    if (sameEdge(pp, mp) && sameEdge(pm, mm)) {
      link_pair_node(face, pp, pm, a, b, c);
      link_pair_node(face, mp, mm, a, b, c);
      return;
    }
  }
  // The curve's two arcs told by the convex side of f.
  bern2D_rec *gu, *gv;
  along_derivatives(face->type, fx, fy, fz, &gu, &gv);
  bern2D_rec* uu = diffx2D(gu);
  const double centre[2] = {0.5, 0.5};
  const double second = uu ? evalbern2D(uu, centre) : 0;
  free_bern2D(uu);
  int pairs[4];
  if (pair_on_convex_face(face, F, second > 0 ? 1 : second < 0 ? -1 : 0, s, pairs)) {
    for (int k = 0; k < 4; k += 2) {
      sol_rec *p = s[pairs[k]], *q = s[pairs[k + 1]];
      if (same_signs(p, q)) include_link(face, p, q);
      else link_pair_node(face, p, q, a, b, c);
    }
    return;
  }
  link_through_centre(face, s, 4, a, b, c);
}

}  // namespace korageo
