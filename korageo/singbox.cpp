// Singular boxes: singular points and forced pairings of face nodes.
#include "korageo/singbox.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "korageo/converge_sing.h"
#include "korageo/facegeom.h"
#include "korageo/korasettings.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"
#include "korageo/plotjvx.h"
#include "korageo/signs.h"

namespace korageo {

namespace {

// How far outside a box (in units of its side) a singular point that its
// nodes lead to may lie: the sheets of a node near a side of the box reach
// the box next to it.
constexpr double SING_MARGIN = 0.5;
// How far (the sum of the three distances, in units of the box's side) a
// singular point may be moved onto a node of the surface.
constexpr double SING_SNAP = 1.0;
// How far outside a box (in units of its side) a node may lie and still be
// the box's: one on a side or corner of the box is held by all the boxes
// that meet there.
constexpr double NODE_TOUCH = 1e-9;

// How far outside a box (in units of its side) a node of the surface may lie
// for a singular point that the box's nodes force: the next box.
constexpr double FORCED_NODE_REACH = 1.0;

// The node records through which nodes are linked to singular points. They
// are on no face; node links refer to them until the run's boxes are released.
std::vector<std::unique_ptr<node_rec>>& sing_nodes() {
  // The nodes are held by pointer, so their addresses stay valid for the links when the vector
  // grows.
  static std::vector<std::unique_ptr<node_rec>> v;
  return v;
}

using point = std::array<double, 3>;

void triple(const node_rec* n, int t[3]) {
  t[0] = n->sol->dx;
  t[1] = n->sol->dy;
  t[2] = n->sol->dz;
}

bool same_triple(const node_rec* p, const node_rec* q) {
  return p->sol->dx == q->sol->dx && p->sol->dy == q->sol->dy && p->sol->dz == q->sol->dz;
}

int zeros_in(const node_rec* n) { return (n->sol->dx == 0) + (n->sol->dy == 0) + (n->sol->dz == 0); }

bool all_zero(const node_rec* n) { return zeros_in(n) == 3; }

// Reports a point of the unit cube with a coordinate outside [0, 1]; the work
// goes on with it.
void check_posn(const char* label, const double p[3], const box_rec* dump) {
  // Written as a test for the good case, so that NaN, which fails every comparison, is reported
  // too.
  if (p[0] >= 0 && p[0] <= 1 && p[1] >= 0 && p[1] <= 1 && p[2] >= 0 && p[2] <= 1) return;
  std::fprintf(stderr, "%s %f %f %f\n", label, p[0], p[1], p[2]);
  if (dump) print_box_brief(dump);
}

// The nodes of a box with their box positions and marks.
struct box_nodes {
  // node, pos and marked run in parallel under one index. A mark normally means that the node has
  // been linked; during the partner search it is borrowed for "has a partner" and then reset.
  box_rec* box;
  std::vector<node_rec*> node;
  std::vector<point> pos;
  std::vector<int> marked;

  box_nodes(box_rec* b, int n) : box(b) {
    for (int i = 0; i < n; ++i) {
      // Nodes are numbered from 1. The first null ends the list, so size() can be smaller than n
      // and callers must go by size().
      node_rec* N = get_nth_node_on_box(b, i + 1);
      if (!N) break;
      node.push_back(N);
      pos.emplace_back();
      calc_pos_in_box(b, N->sol, pos.back().data());
    }
    marked.assign(node.size(), 0);
  }
  int size() const { return int(node.size()); }
  int unmarked() const {
    int m = 0;
    for (int k : marked) m += !k;
    return m;
  }
  // Mean box position of the nodes whose index passes take.
  template <class Take> point mean(Take take) const {
    // Returns (0, 0, 0) when take accepts no node, since there is nothing to divide by.
    point c{0, 0, 0};
    int count = 0;
    for (int i = 0; i < size(); ++i)
      if (take(i)) {
        for (int a = 0; a < 3; ++a) c[a] += pos[i][a];
        ++count;
      }
    if (count)
      for (double& x : c) x /= count;
    return c;
  }
  void link(int i, int j) {
    add_node_link_simple(box, node[i], node[j]);
    // Marking a node that is marked already is harmless, which lets one node take several links.
    marked[i] = marked[j] = 1;
  }
};

double distance(const sol_rec* s, const sol_rec* t) {
  double p[3], q[3];
  calc_pos_actual(s, p);
  calc_pos_actual(t, q);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                   (p[2] - q[2]) * (p[2] - q[2]));
}

// Three nodes left over after the partner search: one of them, the hub, is
// linked to the other two. false when no hub exists.
bool link_hub(box_nodes& B, int i, int j, int k) {
  int t[3][3];
  triple(B.node[i], t[0]);
  triple(B.node[j], t[1]);
  triple(B.node[k], t[2]);
  const int idx[3] = {i, j, k};
  bool shared[3];
  for (int a = 0; a < 3; ++a) shared[a] = t[0][a] == t[1][a] && t[1][a] == t[2][a];
  // h: 0, 1, 2 for i, j, k. Each link in index order, or with the hub first.
  auto link_ordered = [&](int h) {
    for (int o = 0; o < 3; ++o)
      if (o != h) add_node_link_simple(B.box, B.node[idx[o < h ? o : h]], B.node[idx[o < h ? h : o]]);
  };
  auto link_hub_first = [&](int h) {
    for (int o = 0; o < 3; ++o)
      if (o != h) add_node_link_simple(B.box, B.node[idx[h]], B.node[idx[o]]);
  };

  // Two shared axes: the hub is the node that is 0 on the third.
  static const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
  for (const auto& p : pairs)
    if (shared[p[0]] && shared[p[1]]) {
      const int third = p[2];
      link_ordered(t[0][third] == 0 ? 0 : t[1][third] == 0 ? 1 : 2);
      return true;
    }
  // One shared axis: the hub is the node that is non-zero on that axis only.
  for (int a = 0; a < 3; ++a) {
    if (!shared[a]) continue;
    for (int h = 0; h < 3; ++h)
      if (t[h][a] != 0 && t[h][(a + 1) % 3] == 0 && t[h][(a + 2) % 3] == 0) {
        link_hub_first(h);
        return true;
      }
    std::fprintf(stderr, "link_sing: wierdness\n");
    // Two of them on one face are not joined across the box: a node with
    // the all-zero triple, where sheets meet, is the hub.
    if (SameFace(B.node[i]->sol, B.node[j]->sol))
      for (int h = 0; h < 3; ++h)
        if (t[h][0] == 0 && t[h][1] == 0 && t[h][2] == 0) {
          link_hub_first(h);
          return true;
        }
    add_node_link_simple(B.box, B.node[i], B.node[j]);
    add_node_link_simple(B.box, B.node[i], B.node[k]);
    return true;
  }
  // No shared axis: a node with the all-zero triple is the hub.
  for (int h = 0; h < 3; ++h)
    if (t[h][0] == 0 && t[h][1] == 0 && t[h][2] == 0) {
      std::fprintf(stderr, "link_sing: matching 000\n");
      link_hub_first(h);
      return true;
    }
  std::fprintf(stderr, "No two unmatched\n");
  return false;
}

// Four nodes with one and the same triple with exactly one 0 (indices in P).
void link_four_alike(box_nodes& B, const int P[4], bern3D_rec* fx, bern3D_rec* fy, bern3D_rec* fz,
                     int a, int b, int c) {
  const sol_rec* s0 = B.node[P[0]]->sol;
  // g is the derivative whose sign is 0 at all four nodes.
  bern3D_rec* g = s0->dx == 0 ? fx : s0->dy == 0 ? fy : fz;
  bern3D_rec* d[3] = {diffx3D(g), diffy3D(g), diffz3D(g)};
  // If any derivative of g keeps one sign over the box, the nodes are linked in pairs below;
  // otherwise a singular point is placed between them. The derivatives are made here and freed
  // once tested.
  const bool none_signed = !allonesign3D(d[0]) && !allonesign3D(d[1]) && !allonesign3D(d[2]);
  for (bern3D_rec* x : d) free_bern3D(x);
  // Both ways below link all four, so they are marked before the choice.
  for (int k = 0; k < 4; ++k) B.marked[P[k]] = 1;

  if (none_signed) {
    std::fprintf(stderr, "all derivs zero\n");
    const point m = B.mean([&](int i) { return i == P[0] || i == P[1] || i == P[2] || i == P[3]; });
    std::fprintf(stderr, "Calculated posn %f %f %f\n", m[0], m[1], m[2]);
    check_posn("link_sing: odd posn C", m.data(), B.box);
    node_rec* NS = place_sing(B.box, m.data(), a, b, c);
    for (int k = 0; k < 4; ++k) add_node_link(B.box, NS, B.node[P[k]]);
    return;
  }

  // A pair on one face, and the other two.
  static const int first[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  static const int other[6][2] = {{2, 3}, {1, 3}, {2, 1}, {0, 3}, {0, 2}, {0, 1}};
  // These indices stay in force when no two of the nodes lie on one face.
  int pq[2] = {0, 1}, rs[2] = {2, 3};
  bool found = false;
  for (int k = 0; k < 6 && !found; ++k)
    if (SameFace(B.node[P[first[k][0]]]->sol, B.node[P[first[k][1]]]->sol)) {
      pq[0] = first[k][0];
      pq[1] = first[k][1];
      rs[0] = other[k][0];
      rs[1] = other[k][1];
      found = true;
    }
  if (!found) std::fprintf(stderr, "link_sing: 4 id nodes but non on same face\n");
  node_rec *p = B.node[P[pq[0]]], *q = B.node[P[pq[1]]];
  node_rec *r = B.node[P[rs[0]]], *s = B.node[P[rs[1]]];
  const double pr = distance(p->sol, r->sol), qr = distance(q->sol, r->sol);
  const double qs = distance(q->sol, s->sol), ps = distance(p->sol, s->sol);
  // p and q lie on the same face and should not be linked to each other, so each goes to r or s.
  // The pairing is accepted only when p and q both find their nearer partner in it: pr = 1, qr =
  // 2, qs = 1, ps = 2 gives p-r and q-s. Ties and contradictions fall to the last branch.
  if (pr < qr && qs < ps) {
    add_node_link_simple(B.box, p, r);
    add_node_link_simple(B.box, q, s);
  } else if (pr > qr && qs > ps) {
    add_node_link_simple(B.box, p, s);
    add_node_link_simple(B.box, q, r);
  } else {
    std::fprintf(stderr, "link_sing: wierd distances\n");
    add_node_link_simple(B.box, p, r);
    add_node_link_simple(B.box, q, s);
  }
}

// One-zero pairing: a node with exactly one 0 in its triple is linked to a
// node on another face that is 0 there too and agrees with it (or is 0) on
// the other axes; nodes with the all-zero triple take every unmatched node
// on other faces.
void link_one_zero(box_nodes& B) {
  const int n = B.size();
  for (int i = 0; i < n; ++i) {
    if (B.marked[i] || zeros_in(B.node[i]) != 1) continue;
    int ti[3];
    triple(B.node[i], ti);
    for (int j = 0; j < n; ++j) {
      if (j == i || all_zero(B.node[j]) || SameFace(B.node[i]->sol, B.node[j]->sol)) continue;
      int tj[3];
      triple(B.node[j], tj);
      // For (+, 0, -) the nodes (+, 0, -), (+, 0, 0) and (0, 0, -) fit, while (+, +, -) and (+, 0,
      // +) do not. Only i has to be unmarked; j may have a link already.
      bool fits = true;
      for (int a = 0; a < 3; ++a)
        if (ti[a] == 0 ? tj[a] != 0 : tj[a] != 0 && tj[a] != ti[a]) fits = false;
      if (fits) {
        B.link(i, j);
        break;
      }
    }
  }
  // Runs second, so that an all-zero node gets only what the pairing left over. The first one in
  // index order takes a node, and the mark keeps the next from taking it again.
  for (int j = 0; j < n; ++j) {
    if (!all_zero(B.node[j])) continue;
    for (int k = 0; k < n; ++k)
      if (k != j && !B.marked[k] && !SameFace(B.node[j]->sol, B.node[k]->sol)) B.link(j, k);
  }
}

}  // namespace

namespace {

// The nodes of the surface (singular points with a regular Hessian) placed
// so far: a node that another box places again is the same point to the
// last bit, and the corners of facets that close next to it stand at it.
struct placed_node {
  int xl, yl, zl, denom;  // the cell and roots of its first placement
  double root[3];
  double unit[3];         // its position in the unit cube
  sol_rec* first;         // the sol of its first placement
};
std::vector<placed_node>& placed_nodes() {
  static std::vector<placed_node> v;
  return v;
}

void unit_position(const box_rec* box, const double roots[3], double unit[3]) {
  unit[0] = (box->xl + roots[0]) / box->denom;
  unit[1] = (box->yl + roots[1]) / box->denom;
  unit[2] = (box->zl + roots[2]) / box->denom;
}

// The node placed before within reach (in the unit cube, in every axis) of
// the position pos, or NULL.
const placed_node* node_within(const double pos[3], double reach) {
  for (const placed_node& p : placed_nodes())
    if (std::fabs(p.unit[0] - pos[0]) <= reach && std::fabs(p.unit[1] - pos[1]) <= reach &&
        std::fabs(p.unit[2] - pos[2]) <= reach)
      return &p;
  return nullptr;
}

// The sol of a node at the point roots of the box: the first placement's
// cell and roots when it was placed before; a first one is remembered.
sol_rec* node_sol_at(const box_rec* box, const double roots[3]) {
  double unit[3];
  unit_position(box, roots, unit);
  if (const placed_node* p = node_within(unit, 1e-12))
    return make_sol3(BOX, p->xl, p->yl, p->zl, p->denom, p->root[0], p->root[1], p->root[2]);
  sol_rec* s = make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, roots[0], roots[1], roots[2]);
  placed_nodes().push_back(
      {box->xl, box->yl, box->zl, box->denom, {roots[0], roots[1], roots[2]}, {unit[0], unit[1], unit[2]}, s});
  return s;
}

// The sols of the nodes at lattice vertices that no box holds (found in boxes
// that f does not cross).
std::vector<std::unique_ptr<sol_rec>>& vertex_sols() {
  static std::vector<std::unique_ptr<sol_rec>> v;
  return v;
}

// A singular point of the box at the sol, with the signs sx, sy, sz, put on
// its sings; the node record that links nodes to it.
node_rec* place_sing_sol(box_rec* box, sol_rec* s, int sx, int sy, int sz) {
  s->dx = int16_t(sx);
  s->dy = int16_t(sy);
  s->dz = int16_t(sz);
  add_sing(box, s);
  sing_nodes().push_back(std::make_unique<node_rec>());
  node_rec* NS = sing_nodes().back().get();
  NS->sol = s;
  return NS;
}

}  // namespace

node_rec* place_sing(box_rec* box, const double roots_in[3], int sx, int sy, int sz) {
  // Where the surface has a node near the placement, the point goes there.
  double roots[3] = {roots_in[0], roots_in[1], roots_in[2]};
  double moved[3] = {roots[0], roots[1], roots[2]};
  const bool node =
      converge_node_point(box, moved, SING_MARGIN) &&
      std::fabs(moved[0] - roots[0]) + std::fabs(moved[1] - roots[1]) + std::fabs(moved[2] - roots[2]) <= SING_SNAP;
  sol_rec* s = node ? node_sol_at(box, moved)
                    : make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, roots[0], roots[1], roots[2]);
  return place_sing_sol(box, s, sx, sy, sz);
}

int box_holds_node(const box_rec* box, double roots[3]) {
  // A node in the box is found from its centre, as the derivatives of f
  // over the box tell no more of where it is.
  double at[3] = {0.5, 0.5, 0.5};
  if (!converge_node_point(box, at, NODE_TOUCH)) return 0;
  for (int i = 0; i < 3; ++i) roots[i] = std::fmin(1.0, std::fmax(0.0, at[i]));
  return 1;
}

bool is_node_sol(const sol_rec* s) {
  if (placed_nodes().empty()) return false;
  double pos[3];
  calc_pos(s, pos);
  return node_within(pos, 1e-12) != nullptr;
}

sol_rec* node_near(const sol_rec* s) {
  if (placed_nodes().empty()) return nullptr;
  double pos[3];
  calc_pos(s, pos);
  const placed_node* p = node_within(pos, 1.0 / (4.0 * double(unsigned(LINK_SING_LEVEL))));
  return p ? p->first : nullptr;
}

namespace {

// The lattice vertices that hold a singular point, in units of 2^-30 of the
// region's side.
std::set<std::array<long long, 3>>& vertex_sings() {
  static std::set<std::array<long long, 3>> v;
  return v;
}

// f is the zero polynomial: every point is singular, wherever the lattice
// lies.
bool vanishes(const bern3D_rec* f) {
  const long n = long(f->xord + 1) * (f->yord + 1) * (f->zord + 1);
  for (long i = 0; i < n; ++i)
    if (f->coeffs[i] != 0) return false;
  return true;
}

}  // namespace

void find_vertex_sings(box_rec* box, const bern3D_rec* f, bool drawn_later) {
  if (!f || f == posbern3D || f == negbern3D) return;
  const run_bounds& rb = run_polynomial_bounds();
  const double tf = rb.rounding[0];
  for (int corner = 0; corner < 8; ++corner) {
    const int i = corner >> 2 & 1, j = corner >> 1 & 1, k = corner & 1;
    // f at the corner is the corner coefficient of f over the box.
    const double fc = f->coeffs[(size_t(i * f->xord) * (f->yord + 1) + size_t(j * f->yord)) * (f->zord + 1) +
                                size_t(k * f->zord)];
    if (!(std::fabs(fc) <= tf)) continue;
    const double pos[3] = {double(box->xl + i) / box->denom, double(box->yl + j) / box->denom,
                           double(box->zl + k) / box->denom};
    if (!(std::fabs(evalbern3D(BB, pos)) <= tf)) continue;
    if (!(std::fabs(evalbern3D(CC, pos)) <= rb.rounding[1]) || !(std::fabs(evalbern3D(DD, pos)) <= rb.rounding[2]) ||
        !(std::fabs(evalbern3D(EE, pos)) <= rb.rounding[3]))
      continue;
    const bool node = regular_hessian(pos);
    if (singular_curve_on_lattice == WATCH_LATTICE && !node && !vanishes(f)) {
      singular_curve_on_lattice = CURVE_ON_LATTICE;
      return;
    }
    const long long unit = (1LL << 30) / box->denom;
    if (!vertex_sings().insert({(box->xl + i) * unit, (box->yl + j) * unit, (box->zl + k) * unit}).second)
      continue;
    const double roots[3] = {double(i), double(j), double(k)};
    if (drawn_later) {
      place_sing(box, roots, 0, 0, 0);
    } else {
      // A node is kept for the facets of the boxes around it, which meet there.
      sol_rec* s = node ? node_sol_at(box, roots)
                        : make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, roots[0], roots[1], roots[2]);
      vertex_sols().emplace_back(s);
      if (draw_lines) plot_point(s);
    }
  }
}

void free_sing_nodes() {
  sing_nodes().clear();
  placed_nodes().clear();
  vertex_sols().clear();
  vertex_sings().clear();
}

int link_node_sing(box_rec* box, bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy, bern3D_rec* fz,
                   int a, int b, int c, int n) {
  box_nodes B(box, n);
  n = B.size();
  int z = 0;
  for (node_rec* N : B.node) z += all_zero(N);
  const bool known_mode = global_mode == KNOWN_SINGS_MODE;

  const point centre = n ? B.mean([](int) { return true; }) : point{0.5, 0.5, 0.5};
  check_posn("link_sing: odd posn A", centre.data(), box);

  // A node of the surface in the box (or on its sides): the sheets of the
  // box meet there, every node of the box is linked to it.
  double node_at[3];
  if (!known_mode && box_holds_node(box, node_at)) {
    node_rec* NS = place_sing(box, node_at, 0, 0, 0);
    for (node_rec* N : B.node) add_node_link(box, NS, N);
    return 1;
  }

  // A node of the surface just outside the box, its sheets met by the
  // box's faces so close to it that their curves there shrink to face nodes
  // with the all-zero triple: the box's sheets, too, meet at the node.
  if (!known_mode && z > 1) {
    const point m = B.mean([&](int i) { return all_zero(B.node[i]); });
    double at[3] = {m[0], m[1], m[2]};
    if (converge_node_point(box, at, SING_MARGIN)) {
      node_rec* NS = place_sing(box, at, 0, 0, 0);
      for (node_rec* N : B.node) add_node_link(box, NS, N);
      return 1;
    }
  }

  if (!known_mode) {
    if (z == 2 && link_sing_many_zeros(box, f, fx, fy, fz, a, b, c, n, B.node.data())) return 1;
    if (z == 6 && link_node_three_planes(box, f, fx, fy, fz, a, b, c, n, B.node.data())) return 1;
  }

  // The estimate of the singular point; each placement below copies it.
  std::unique_ptr<sol_rec> S(
      make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, centre[0], centre[1], centre[2]));
  S->dx = int16_t(a);
  S->dy = int16_t(b);
  S->dz = int16_t(c);
  const int conv = converge_sing(box, S.get(), a, b, c);
  const double Sroots[3] = {S->root, S->root2, S->root3};
  auto link_all_to_S = [&](bool use_join) {
    node_rec* NS = place_sing(box, Sroots, a, b, c);
    for (node_rec* N : B.node)
      use_join ? add_node_link(box, NS, N) : add_node_link_simple(box, NS, N);
  };

  if (known_mode && conv) {
    std::fprintf(stderr, "Sing with known sings\n");
    link_all_to_S(true);
    return 1;
  }
  if (n == 0) {
    if (conv) {
      check_posn("link_sing: odd posn B", Sroots, box);
      place_sing(box, Sroots, a, b, c);
    }
    return 1;
  }

  bool forcing = false;
  if (n == 4) {
    const std::string sig = BuildNodeSigns2(B.node.data(), n);
    int sel[8];
    if (TestSigns4(sig.c_str(), n, 3, NODE_PATTERN1, FLIPS_X, PERMS_CYCLIC, sel) ||
        TestSigns5(sig.c_str(), n, 3, NODE_PATTERN2, FLIPS_Y, PERMS_CYCLIC, sel) ||
        TestSigns6(sig.c_str(), n, 3, NODE_PATTERN3, FLIPS_Y, PERMS_CYCLIC, sel)) {
      std::fprintf(stderr, "Forcing a singularity\n");
      forcing = true;
    }
  }

  if (!forcing) {
    // Partner search: which nodes have another with the same triple.
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (!B.marked[i] && !B.marked[j] && same_triple(B.node[i], B.node[j]))
          B.marked[i] = B.marked[j] = 1;
    std::vector<int> U;
    for (int i = 0; i < n; ++i)
      if (!B.marked[i]) U.push_back(i);
    int m = int(U.size());
    B.marked.assign(n, 0);

    bool four_alike_step = m == 0 || m == 2;
    if (m == 3) {
      if (link_hub(B, U[0], U[1], U[2])) {
        for (int i : U) B.marked[i] = 1;
        m = 0;
        four_alike_step = true;
      }
    }
    if (four_alike_step) {
      int P[4];
      if (n > 3 && Test4nodesLike011(B.node.data(), n, P)) link_four_alike(B, P, fx, fy, fz, a, b, c);
      std::fprintf(stderr, "At fdcs: unmatched %d\n", m);
    }

    m = B.unmarked();
    if (m == 0) return 1;
    std::fprintf(stderr, "unmatched %d\n", m);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        if (!B.marked[i] && !B.marked[j] && !all_zero(B.node[i]) && same_triple(B.node[i], B.node[j]))
          B.link(i, j);
    m = B.unmarked();
    std::fprintf(stderr, "unmatched %d all zero %d\n", m, z);
    if (m == 0) return 1;

    if (z == 1) {
      int zero = 0;
      while (!all_zero(B.node[zero])) ++zero;
      node_rec* NS = place_sing(box, B.pos[zero].data(), a, b, c);
      for (int i = 0; i < n; ++i)
        if (!B.marked[i]) add_node_link_simple(box, B.node[i], NS);
      return 1;
    }
    if (conv) {
      check_posn("link_sing: odd posn B", Sroots, box);
      link_all_to_S(false);
      return 1;
    }

    link_one_zero(B);
    m = B.unmarked();
    if (m < 2) return 1;
    std::fprintf(stderr, "unmatched %d\n", m);
    if (known_mode) return 1;
  }

  std::fprintf(stderr, "force_sing: (%d,%d,%d)/%d\n", int(box->xl), int(box->yl), int(box->zl),
               int(box->denom));
  if (known_mode) return 1;
  // The point goes to a node of the surface when the mean of the nodes it
  // joins converges to one in or next to the box (so that the boxes around a
  // node place it at one place), else at that mean.
  point m = B.mean([&](int i) { return !B.marked[i]; });
  double at[3] = {m[0], m[1], m[2]};
  node_rec* NS = nullptr;
  if (converge_node_point(box, at, SING_MARGIN)) {
    m = point{at[0], at[1], at[2]};
  } else if (converge_node_point(box, at, FORCED_NODE_REACH)) {
    // The sheets of a thin cone reach further from its node than the
    // boxes next to it.
    NS = place_sing_sol(box, node_sol_at(box, at), a, b, c);
  }
  check_posn("link_sing: odd posn C", m.data(), nullptr);
  if (!NS) NS = place_sing(box, m.data(), a, b, c);
  for (int i = 0; i < n; ++i)
    if (!B.marked[i]) add_node_link_simple(box, NS, B.node[i]);
  return 1;
}

int link_node_three_planes(box_rec* box, bern3D_rec* /*f*/, bern3D_rec* /*fx*/, bern3D_rec* /*fy*/,
                           bern3D_rec* /*fz*/, int /*a*/, int /*b*/, int /*c*/, int n,
                           node_rec* const* nodes) {
  int z = 0;
  for (int i = 0; i < n; ++i) z += all_zero(nodes[i]);
  // The general caller comes here with six all-zero nodes, for which both conditions hold.
  if (n <= 5 || z <= 5) return 0;
  double m[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    double p[3];
    calc_pos_in_box(box, nodes[i]->sol, p);
    for (int a = 0; a < 3; ++a) m[a] += p[a] / n;
  }
  // The known point in the cell, when there is one, replaces the mean.
  std::unique_ptr<sol_rec> S(make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, m[0], m[1], m[2]));
  // S starts at the mean and is read again after the call, so that a known point can take its
  // place.
  find_known_sing(S.get());
  const double roots[3] = {S->root, S->root2, S->root3};
  node_rec* NS = place_sing(box, roots, 0, 0, 0);
  for (int i = 0; i < n; ++i) add_node_link(box, NS, nodes[i]);
  return 1;
}

int link_sing_many_zeros(box_rec* box, bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy,
                         bern3D_rec* fz, int a, int b, int c, int n, node_rec* const* nodes) {
  std::fprintf(stderr, "link_crosscap (%d,%d,%d)/%d\n", int(box->xl), int(box->yl), int(box->zl),
               int(box->denom));
  // In order xx, xy, xz, yy, yz and zz; the order is kept by sign, row, neg and pos. slot borrows
  // these pointers, so they are freed only at the end.
  bern3D_rec* d2[6] = {diffx3D(fx), diffy3D(fx), diffz3D(fx), diffy3D(fy), diffz3D(fy), diffz3D(fz)};
  int sign[6];
  for (int k = 0; k < 6; ++k) sign[k] = allonesign3D(d2[k]);

  // Per node the signs of the six second derivatives at its box position.
  std::vector<std::array<int, 6>> row(size_t(n > 0 ? n : 0));
  bool neg[6] = {}, pos[6] = {};
  for (int i = 0; i < n; ++i) {
    print_sol(nodes[i]->sol);
    double p[3];
    calc_pos_in_box(box, nodes[i]->sol, p);
    for (int k = 0; k < 6; ++k) {
      // A derivative with one sign over the whole box needs no evaluation and cannot change sign
      // between nodes, so neg and pos are not touched for it.
      int s = sign[k];
      if (!s) {
        const double v = evalbern3D(d2[k], p);
        s = v < 0 ? -1 : v > 0 ? 1 : 0;
        neg[k] = neg[k] || s < 0;
        pos[k] = pos[k] || s > 0;
      }
      row[i][k] = s;
    }
    std::fprintf(stderr, "%d %d %d %d %d %d\n", row[i][0], row[i][1], row[i][2], row[i][3], row[i][4],
                 row[i][5]);
  }

  // The derivatives that change sign between the nodes, into three slots.
  bern3D_rec* slot[3] = {nullptr, nullptr, nullptr};
  for (int k = 0; k < 6; ++k) {
    if (!(neg[k] && pos[k])) continue;
    // The first two changing derivatives keep their slots and each further one replaces the third:
    // with xx, xy, yy and zz changing, the slots end up as xx, xy and zz. Unfilled slots stay
    // null.
    int s = 0;
    while (s < 2 && slot[s]) ++s;
    slot[s] = d2[k];
  }

  int result = 0;
  if (slot[0]) {
    std::unique_ptr<sol_rec> S(make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, 0.5, 0.5, 0.5));
    const int conv = converge_sing2(box, S.get(), f, slot[0], slot[1], slot[2]);
    std::fprintf(stderr, "link_sing_many_zeros conv %d\n", conv);
    // Without convergence the result stays 0 and no link has been made, so the caller goes on with
    // its other steps.
    if (conv) {
      S->dx = int16_t(a);
      S->dy = int16_t(b);
      S->dz = int16_t(c);
      print_sol(S.get());
      const double roots[3] = {S->root, S->root2, S->root3};
      check_posn("link_crosscap: odd posn D", roots, nullptr);
      node_rec* NS = place_sing(box, roots, a, b, c);
      for (int i = 0; i < n; ++i) add_node_link_simple(box, NS, nodes[i]);
      result = 1;
    }
  } else {
    std::fprintf(stderr, "link_sing_many_zeros; mat1 == NULL count %d\n", n);
    // Nodes with equal rows see the same signs of all six second derivatives and are taken to
    // belong together.
    auto E = [&](int i, int j) { return row[i] == row[j]; };
    auto link = [&](int i, int j) { add_node_link_simple(box, nodes[i], nodes[j]); };
    result = 1;
    if (n == 2) {
      link(0, 1);
    } else if (n == 3) {
      link(0, 1);
      link(0, 2);
      link(1, 2);
    } else if (n == 4) {
      // Rows A A B B link 0-1 and 2-3, A B A B link 0-2 and 1-3, A B B A link 0-3 and 1-2. The
      // negated test refuses four equal rows, where the pairing would be arbitrary.
      if (E(0, 1) && E(2, 3) && !E(0, 2)) {
        link(0, 1);
        link(2, 3);
      } else if (E(0, 2) && E(1, 3) && !E(0, 1)) {
        link(0, 2);
        link(1, 3);
      } else if (E(0, 3) && E(1, 2) && !E(0, 1)) {
        link(0, 3);
        link(1, 2);
      } else {
        std::fprintf(stderr, "link 4 with zeros failed\n");
        result = 0;
      }
    } else {
      // For other counts no rule exists, and 0 sends the caller back to its general steps.
      result = 0;
    }
  }
  for (bern3D_rec* d : d2) free_bern3D(d);
  return result;
}

}  // namespace korageo
