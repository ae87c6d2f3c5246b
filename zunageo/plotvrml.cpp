#include "zunageo/plotvrml.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "subdiv/ifsprims.h"
#include "zunageo/boxclever.h"
#include "zunageo/eval.h"

namespace zunageo {

int vrml_version = 1;
FILE* ooglfile = nullptr;
int total_face_sol_count = 0;
int total_tri_count = 0;
int tri_index[3] = {0, 0, 0};
float tri_vec[3][3] = {};
float tri_norm[3][3] = {};
int16_t goodnorm[3] = {0, 0, 0};

namespace {

constexpr int16_t DRAWN = 8;

temp_file& points_file() {
  static temp_file v;
  return v;
}

face_rec* face_of_type(box_rec* box, int type) {
  switch (type) {
    case FACE_LL: return box->ll;
    case FACE_RR: return box->rr;
    case FACE_FF: return box->ff;
    case FACE_BB: return box->bb;
    case FACE_DD: return box->dd;
    default: return box->uu;
  }
}

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// (p1 - p0) x (p2 - p0) of the corners held.
void triangle_normal(float out[3]) {
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = tri_vec[1][k] - tri_vec[0][k];
    b[k] = tri_vec[2][k] - tri_vec[0][k];
  }
  cross(a, b, out);
}

void copy3(const float from[3], float to[3]) {
  for (int k = 0; k < 3; ++k) to[k] = from[k];
}

// The triangles of the facets being drawn, in their corners' order, each
// with ((p1 - p0) x (p2 - p0)) . R, held until the facet (or the chain of
// pieces) is finished: they are all written one way round, so that every
// side they share is used once in each direction. Sides that facets written
// before use once are kept with their direction; where the held triangles
// share such sides, they take the way that uses most of them the other way
// round, so that a piece whose corners lie nearly on a line, or whose
// normals disagree, is wound as its neighbours are. Elsewhere the way is the
// one the gradient gives the most area, which, where the fan's triangles
// agree, is how the gradient at each one's own corner turns it.
struct held_triangle {
  int32_t corners[3];
  float along;
};
std::vector<held_triangle>& held_triangles() {
  static std::vector<held_triangle> v;
  return v;
}
bool holding_chain = false;  // the pieces of one chain are held together

// Sides used once so far, each kept at its lower vertex number: the other
// end, and whether that use ran from the higher number to the lower. A
// vertex keeps up to four; more go to a table by both numbers.
struct open_at {
  int32_t other[4];
  uint8_t count;
  uint8_t downward;  // bit k for other[k]
};
std::vector<open_at>& open_sides_at() {
  static std::vector<open_at> v;
  return v;
}
std::unordered_map<uint64_t, bool>& open_sides_beyond() {
  static std::unordered_map<uint64_t, bool> m;
  return m;
}

uint64_t side_key(int32_t a, int32_t b) {
  return uint64_t(uint32_t(std::min(a, b))) << 32 | uint32_t(std::max(a, b));
}

// 1 when the side a-b was used once before from the higher number down, 0
// when upward, -1 when not; a side found is forgotten (its second use).
int take_open_side(int32_t a, int32_t b) {
  const int32_t low = std::min(a, b), high = std::max(a, b);
  std::vector<open_at>& at = open_sides_at();
  if (size_t(low) < at.size()) {
    open_at& o = at[size_t(low)];
    for (int k = 0; k < o.count; ++k)
      if (o.other[k] == high) {
        const int down = (o.downward >> k) & 1;
        --o.count;
        o.other[k] = o.other[o.count];
        const uint8_t last = uint8_t((o.downward >> o.count) & 1);
        o.downward = uint8_t((o.downward & ~(1u << k)) | (last << k));
        o.downward = uint8_t(o.downward & ~(1u << o.count));
        return down;
      }
  }
  std::unordered_map<uint64_t, bool>& beyond = open_sides_beyond();
  if (beyond.empty()) return -1;
  const auto it = beyond.find(side_key(a, b));
  if (it == beyond.end()) return -1;
  const int down = it->second;
  beyond.erase(it);
  return down;
}

void keep_open_side(int32_t a, int32_t b, bool downward) {
  const int32_t low = std::min(a, b), high = std::max(a, b);
  std::vector<open_at>& at = open_sides_at();
  if (size_t(low) >= at.size())
    at.resize(size_t(low) + 1 + at.size() / 2, open_at{{0, 0, 0, 0}, 0, 0});
  open_at& o = at[size_t(low)];
  if (o.count < 4) {
    o.other[o.count] = high;
    o.downward = uint8_t(o.downward | (unsigned(downward) << o.count));
    ++o.count;
    return;
  }
  open_sides_beyond().emplace(side_key(a, b), downward);
}

void write_held() {
  std::vector<held_triangle>& held = held_triangles();
  if (held.empty()) return;
  // The sides of the held triangles in their corners' order; those used
  // twice among them are inner sides, the others are looked up once.
  struct held_side {
    int32_t a, b;
    bool inner;
    int before;  // take_open_side
  };
  static std::vector<held_side> sides;
  sides.clear();
  for (const held_triangle& t : held)
    for (int k = 0; k < 3; ++k) sides.push_back({t.corners[k], t.corners[(k + 1) % 3], false, -1});
  // One fan, as a facet mostly is: its inner sides are those from its
  // first corner to the others but the second and the last.
  bool fan = true;
  for (size_t k = 1; k < held.size() && fan; ++k)
    fan = held[k].corners[0] == held[0].corners[0] &&
          held[k].corners[1] == held[k - 1].corners[2] && held[k].corners[2] != held[0].corners[1];
  if (fan) {
    for (size_t k = 0; k + 1 < held.size(); ++k)
      sides[3 * k + 2].inner = sides[3 * k + 3].inner = true;
  } else {
    static std::vector<uint64_t> keys;
    keys.clear();
    for (const held_side& e : sides) keys.push_back(side_key(e.a, e.b));
    std::sort(keys.begin(), keys.end());
    for (held_side& e : sides) {
      const auto [from, to] = std::equal_range(keys.begin(), keys.end(), side_key(e.a, e.b));
      e.inner = to - from != 1;
    }
  }
  int votes = 0;
  for (held_side& e : sides) {
    if (e.inner) continue;
    e.before = take_open_side(e.a, e.b);
    if (e.before >= 0) votes += e.before == int(e.a > e.b) ? -1 : 1;
  }
  double along = 0;
  for (const held_triangle& t : held) along += t.along;
  // Turned round when most of the sides met before run the way they ran.
  const bool turn = votes != 0 ? votes < 0 : along < 0;
  for (held_triangle& t : held) {
    if (turn) std::swap(t.corners[1], t.corners[2]);
    write_ifs_indicies(t.corners);
    ++total_tri_count;
  }
  // Sides met before are done with; the others wait for their second use.
  for (const held_side& e : sides)
    if (!e.inner && e.before < 0) keep_open_side(e.a, e.b, (e.a > e.b) != turn);
  held.clear();
}

}  // namespace

int initoogl() {
  total_face_sol_count = 0;
  total_tri_count = 0;
  held_triangles().clear();
  open_sides_at().clear();
  open_sides_beyond().clear();
  ooglfile = stdout;
  const int ok = open_ifs_files();
  return open_temp_file(points_file()) && ok;
}

namespace {

// The chain of face links through which a link runs in its box, followed
// from its B end as the facet walk does but along face links only (nodes
// are passed, node links not crossed), each link once.
struct face_chain {
  std::vector<sol_rec*> sols;  // L.A, L.B, ...; the first is not repeated
  bool closed = false;
};

face_chain trace_chain(box_rec* box, link_rec* L, int type) {
  face_chain c;
  std::unordered_set<link_rec*> used{L};
  c.sols = {L->A, L->B};
  link_rec* current = L;
  int t = type;
  for (sol_rec* s = L->B; s;) {
    if (s == L->A) {
      c.sols.pop_back();
      c.closed = true;
      break;
    }
    link_rec* next = nullptr;
    link_rec* M = current->next;
    for (int steps = 0; steps < 7 && !next;) {
      for (; M && !next; M = M->next)
        if (M != current && !(M->status & DRAWN) && (M->A == s || M->B == s) && !used.count(M))
          next = M;
      if (next) break;
      t = t == FACE_UU ? FACE_LL : t + 1;
      ++steps;
      face_rec* f = face_of_type(box, t);
      M = f ? f->links : nullptr;
    }
    if (!next) break;
    used.insert(next);
    current = next;
    s = next->A == s ? next->B : next->A;
    c.sols.push_back(s);
  }
  return c;
}

using node_edge = std::pair<sol_rec*, sol_rec*>;

// The node links of the box that are reached from the chain's sols through
// node links.
std::vector<node_edge> edges_from(box_rec* box, const std::vector<sol_rec*>& loop) {
  std::vector<node_edge> all;
  std::unordered_map<sol_rec*, std::vector<size_t>> at;
  for (node_link_rec* NL = box->node_links; NL; NL = NL->next)
    if (NL->A && NL->B && NL->A->sol && NL->B->sol && NL->A->sol != NL->B->sol) {
      at[NL->A->sol].push_back(all.size());
      at[NL->B->sol].push_back(all.size());
      all.push_back({NL->A->sol, NL->B->sol});
    }
  std::vector<sol_rec*> reached(loop);
  std::unordered_set<sol_rec*> seen(loop.begin(), loop.end());
  std::vector<node_edge> edges;
  std::vector<bool> taken(all.size(), false);
  for (size_t k = 0; k < reached.size(); ++k) {
    const auto out = at.find(reached[k]);
    if (out == at.end()) continue;
    for (size_t i : out->second) {
      if (taken[i]) continue;
      taken[i] = true;
      edges.push_back(all[i]);
      sol_rec* other = all[i].first == reached[k] ? all[i].second : all[i].first;
      if (seen.insert(other).second) reached.push_back(other);
    }
  }
  return edges;
}

// The node links of a chain, with the sols each of them ends at.
struct node_graph {
  std::vector<node_edge> edges;
  std::unordered_map<sol_rec*, std::vector<size_t>> at;  // edges ending at a sol
  std::unordered_set<sol_rec*> placed;  // sols on some piece: not walked through
};

node_graph graph_of(const std::vector<sol_rec*>& loop, const std::vector<node_edge>& edges) {
  node_graph g;
  g.edges = edges;
  for (size_t i = 0; i < edges.size(); ++i) {
    g.at[edges[i].first].push_back(i);
    g.at[edges[i].second].push_back(i);
  }
  g.placed.insert(loop.begin(), loop.end());
  return g;
}

// A path of unused node links from one sol of the polygon to another whose
// inner sols lie on no piece: the sols from the first end to the last, and
// the links it uses; empty when there is none.
std::vector<sol_rec*> polygon_path(const std::vector<sol_rec*>& poly, const node_graph& g,
                                   const std::vector<bool>& used, std::vector<size_t>& path_edges) {
  const std::unordered_set<sol_rec*> on_poly(poly.begin(), poly.end());
  for (sol_rec* start : poly) {
    const auto here = g.at.find(start);
    if (here == g.at.end()) continue;
    bool open = false;
    for (size_t i : here->second) open = open || !used[i];
    if (!open) continue;
    // Breadth first from start through sols that lie on no piece yet.
    std::vector<sol_rec*> order{start};
    std::vector<size_t> via{0}, from{0};
    std::unordered_set<sol_rec*> seen{start};
    for (size_t k = 0; k < order.size(); ++k) {
      const auto out = g.at.find(order[k]);
      if (out == g.at.end()) continue;
      for (size_t i : out->second) {
        if (used[i]) continue;
        sol_rec* other = g.edges[i].first == order[k] ? g.edges[i].second : g.edges[i].first;
        if (seen.count(other)) continue;
        const bool end = on_poly.count(other) > 0;
        if (!end && g.placed.count(other)) continue;  // a sol of another piece
        seen.insert(other);
        order.push_back(other);
        via.push_back(i);
        from.push_back(k);
        if (!end) continue;
        std::vector<sol_rec*> path;
        path_edges.clear();
        for (size_t at = order.size() - 1; at != 0; at = from[at]) {
          path.push_back(order[at]);
          path_edges.push_back(via[at]);
        }
        path.push_back(start);
        std::reverse(path.begin(), path.end());
        return path;
      }
    }
  }
  return {};
}

// The box being drawn.
box_rec* drawn_box = nullptr;

// The walls of the drawn box a sol lies on, one bit per face type
// (bit t - FACE_LL): a sol lies in the plane of an axis that is not free
// in its cell.
unsigned walls_of(const sol_rec* s) {
  const box_rec* b = drawn_box;
  if (!s || !b || s->type == BOX) return 0;
  bool fixed[3] = {true, true, true};
  if (is_edge_type(s->type)) fixed[s->type - X_AXIS] = false;
  if (is_face_type(s->type)) {
    const face_axes_t ax = face_local_axes(s->type);
    fixed[ax.u] = fixed[ax.v] = false;
  }
  const long sol_at[3] = {s->xl, s->yl, s->zl}, box_at[3] = {b->xl, b->yl, b->zl};
  unsigned walls = 0;
  for (int k = 0; k < 3; ++k) {
    if (!fixed[k]) continue;
    if (sol_at[k] * b->denom == box_at[k] * s->denom) walls |= 1u << (2 * k);
    if (sol_at[k] * b->denom == (box_at[k] + 1) * s->denom) walls |= 1u << (2 * k + 1);
  }
  return walls;
}

// Whether the triangle of the three points is a sliver: its height over
// its longest side is below a tenth of that side.
bool sliver(const double a[3], const double b[3], const double c[3]) {
  double u[3], v[3], w[3];
  for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k], w[k] = c[k] - b[k];
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
  const double twice_area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const double longest =
      std::max({u[0] * u[0] + u[1] * u[1] + u[2] * u[2], v[0] * v[0] + v[1] * v[1] + v[2] * v[2],
                w[0] * w[0] + w[1] * w[1] + w[2] * w[2]});
  return twice_area < 0.1 * longest;
}

// The corners of the triangles on runs of node links that a chain's pieces
// have drawn, in pointer order.
using corner_set = std::set<std::array<sol_rec*, 3>>;

std::array<sol_rec*, 3> triple(sol_rec* a, sol_rec* b, sol_rec* c) {
  std::array<sol_rec*, 3> t{a, b, c};
  std::sort(t.begin(), t.end(), std::less<>());
  return t;
}

// The corner a facet is fanned around. A fan triangle whose three corners
// lie in one wall of the box lies in that wall, across the surface; so does
// one whose three corners lie on one run of node links (sides that are not
// face links of the chain) and nearly on a line; and one on a run that
// another piece of the chain drew already (the pieces on both sides of a
// run of two node links both cutting off its corner) would be a facet
// twice. The fan goes around the first corner, or, when that gives such
// triangles, around the first with the fewest. face_side, when given,
// tells which sides (corner q to the next) are face links (else all are);
// drawn, when given, holds the triangles on runs that the chain's other
// pieces drew, and gets those of this fan.
size_t fan_corner(const std::vector<sol_rec*>& poly, const std::vector<bool>* face_side,
                  corner_set* drawn) {
  const size_t n = poly.size();
  if (n <= 3 || n > 256) return 0;
  static std::vector<unsigned> walls;
  walls.assign(n, 0);
  for (size_t q = 0; q < n; ++q) {
    if (!poly[q]) return 0;
    walls[q] = walls_of(poly[q]);
  }
  // The run of node-link sides each corner is on (a corner between two
  // face links is on none).
  static std::vector<long> run;
  run.assign(n, -1);
  if (face_side) {
    size_t begin = 0;  // a corner where a run may start: after a face link
    while (begin < n && !(*face_side)[(begin + n - 1) % n]) ++begin;
    if (begin == n) {
      std::fill(run.begin(), run.end(), 0);
    } else {
      for (size_t k = 0; k < n; ++k) {
        const size_t q = (begin + k) % n;
        if ((*face_side)[q]) continue;
        const long id = run[q] >= 0 ? run[q] : long(q);
        run[q] = id;
        run[(q + 1) % n] = id;
      }
    }
  }
  // The corners' places in the region, found when a triangle on a run asks.
  static std::vector<std::array<double, 3>> at;
  static std::vector<bool> placed;
  placed.assign(n, false);
  at.resize(n);
  auto place = [&](size_t q) {
    if (!placed[q]) {
      double pos[3];
      calc_pos(poly[q], pos);
      for (int k = 0; k < 3; ++k)
        at[q][size_t(k)] = region[2 * k] + (region[2 * k + 1] - region[2 * k]) * pos[k];
      placed[q] = true;
    }
    return at[q].data();
  };
  auto on_run = [&](size_t a, size_t b, size_t c) {
    return run[a] >= 0 && run[a] == run[b] && run[b] == run[c];
  };
  auto across = [&](size_t apex) {
    size_t count = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
      const size_t x = (apex + i) % n, y = (apex + i + 1) % n;
      count +=
          (walls[apex] & walls[x] & walls[y]) != 0 ||
          (on_run(apex, x, y) && (sliver(place(apex), place(x), place(y)) ||
                                  (drawn && drawn->count(triple(poly[apex], poly[x], poly[y])))));
    }
    return count;
  };
  size_t best = 0, fewest = across(0);
  for (size_t apex = 1; apex < n && fewest > 0; ++apex)
    if (const size_t count = across(apex); count < fewest) best = apex, fewest = count;
  if (drawn)
    for (size_t i = 1; i + 1 < n; ++i) {
      const size_t x = (best + i) % n, y = (best + i + 1) % n;
      if (on_run(best, x, y)) drawn->insert(triple(poly[best], poly[x], poly[y]));
    }
  return best;
}

// Draws the polygon as one fan, around the corner fan_corner chooses.
void draw_polygon(const std::vector<sol_rec*>& corners,
                  const std::vector<bool>* face_side = nullptr, corner_set* drawn = nullptr) {
  const size_t n = corners.size();
  const size_t apex = fan_corner(corners, face_side, drawn);
  bgnfacet();
  for (size_t k = 0; k < n; ++k) plot_sol(corners[(apex + k) % n]);
  endfacet();
}

// Draws the closed chain as the pieces the node links cut it into: a path of
// node links between two sols of a piece splits it in two, each keeping the
// chain's sense, until no such path is left. A path leads only through sols
// that lie on no piece yet, and a piece does not take a node link again
// that its splits took, so each piece is drawn once and the pieces grow
// with the node links, not with the ways to combine them; the time limit is
// polled at every piece.
void draw_pieces(const std::vector<sol_rec*>& chain, const std::vector<node_edge>& edges) {
  struct held_together {
    held_together() { holding_chain = true; }
    ~held_together() {
      holding_chain = false;
      write_held();
    }
  } together;
  node_graph g = graph_of(chain, edges);
  std::unordered_map<sol_rec*, size_t> on_chain;
  for (size_t q = 0; q < chain.size(); ++q) on_chain.emplace(chain[q], q);
  // Whether a side of a piece is a face link: its ends follow each other
  // along the chain.
  auto face_link = [&](sol_rec* u, sol_rec* v) {
    const auto a = on_chain.find(u), b = on_chain.find(v);
    if (a == on_chain.end() || b == on_chain.end()) return false;
    return (a->second + 1) % chain.size() == b->second ||
           (b->second + 1) % chain.size() == a->second;
  };
  struct piece {
    std::vector<sol_rec*> poly;
    std::vector<bool> used;  // the node links its splits have taken
  };
  corner_set drawn;
  std::vector<piece> pending{{chain, std::vector<bool>(edges.size(), false)}};
  std::vector<size_t> path_edges;
  while (!pending.empty()) {
    if (run_interrupted()) return;
    piece p = std::move(pending.back());
    pending.pop_back();
    const std::vector<sol_rec*>& poly = p.poly;
    const std::vector<sol_rec*> path = polygon_path(poly, g, p.used, path_edges);
    if (path.empty()) {
      std::vector<bool> face_side(poly.size());
      for (size_t q = 0; q < poly.size(); ++q)
        face_side[q] = face_link(poly[q], poly[(q + 1) % poly.size()]);
      draw_polygon(poly, &face_side, &drawn);
      continue;
    }
    for (size_t i : path_edges) p.used[i] = true;
    g.placed.insert(path.begin(), path.end());
    const size_t n = poly.size();
    const size_t a = size_t(std::find(poly.begin(), poly.end(), path.front()) - poly.begin());
    const size_t b = size_t(std::find(poly.begin(), poly.end(), path.back()) - poly.begin());
    // From a along the chain to b, back along the path; and from b to a,
    // forward along the path.
    std::vector<sol_rec*> first, second;
    for (size_t q = a;; q = (q + 1) % n) {
      first.push_back(poly[q]);
      if (q == b) break;
    }
    first.insert(first.end(), path.rbegin() + 1, path.rend() - 1);
    for (size_t q = b;; q = (q + 1) % n) {
      second.push_back(poly[q]);
      if (q == a) break;
    }
    second.insert(second.end(), path.begin() + 1, path.end() - 1);
    pending.push_back({std::move(second), p.used});
    pending.push_back({std::move(first), std::move(p.used)});
  }
}

// Whether the walk of plot_facet draws every piece of the chain: no node
// link meets it, or one single node link (or two through a singular point)
// joins two of its sols.
bool walk_draws_all(const std::vector<sol_rec*>& loop, const std::vector<node_edge>& edges) {
  auto on_loop = [&loop](sol_rec* v) { return std::find(loop.begin(), loop.end(), v) != loop.end(); };
  if (edges.empty()) return true;
  if (edges.size() == 1) return on_loop(edges[0].first) && on_loop(edges[0].second);
  if (edges.size() != 2) return false;
  const node_edge &e = edges[0], &f = edges[1];
  sol_rec* middle = e.first == f.first || e.first == f.second ? e.first : e.second;
  sol_rec* ends[2] = {e.first == middle ? e.second : e.first, f.first == middle ? f.second : f.first};
  return middle->type == BOX && (middle == f.first || middle == f.second) && !on_loop(middle) &&
         on_loop(ends[0]) && on_loop(ends[1]) && ends[0] != ends[1];
}

// Face links that join the same two sols an even number of times bound
// nothing between them (a curve of zeros that dips into a neighbouring
// finest face and comes back, linked twice to the node there): they are left
// out, and of an odd number one is kept. They are marked as drawn.
void leave_out_paired_links(face_rec* const faces[6]) {
  struct end_pair {
    sol_rec *low, *high;
    size_t order;  // in the faces' lists: the first of an odd number is kept
    link_rec* link;
    bool same_ends(const end_pair& o) const { return low == o.low && high == o.high; }
    bool operator<(const end_pair& o) const {
      return low != o.low     ? std::less<>()(low, o.low)
             : high != o.high ? std::less<>()(high, o.high)
                              : order < o.order;
    }
  };
  static std::vector<end_pair> links;
  links.clear();
  for (int i = 0; i < 6; ++i)
    if (faces[i])
      for (link_rec* L = faces[i]->links; L; L = L->next)
        links.push_back({std::min(L->A, L->B, std::less<>()), std::max(L->A, L->B, std::less<>()),
                         links.size(), L});
  // Most boxes hold a few links, none twice.
  bool twice = false;
  if (links.size() <= 32) {
    for (size_t i = 0; i < links.size() && !twice; ++i)
      for (size_t j = i + 1; j < links.size() && !twice; ++j) twice = links[i].same_ends(links[j]);
    if (!twice) return;
  }
  std::sort(links.begin(), links.end());
  for (size_t first = 0, last; first < links.size(); first = last) {
    for (last = first + 1; last < links.size() && links[first].same_ends(links[last]); ++last) {
    }
    for (size_t k = first + (last - first) % 2; k < last; ++k)
      links[k].link->status = int16_t(links[k].link->status | DRAWN);
  }
}

}  // namespace

void draw_box(box_rec* box) {
  face_rec* const faces[6] = {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu};
  drawn_box = box;
  leave_out_paired_links(faces);
  std::vector<sol_rec*> points_drawn;  // singular points of the chains drawn so far
  for (int i = 0; i < 6; ++i)
    if (faces[i])
      for (link_rec* L = faces[i]->links; L; L = L->next) {
        if (L->status & DRAWN) continue;
        if (run_interrupted()) break;
        // A chain that node links cut into more pieces than the walk can
        // follow is drawn piece by piece.
        const face_chain chain = trace_chain(box, L, FACE_LL + i);
        std::vector<node_edge> edges;
        if (chain.closed) edges = edges_from(box, chain.sols);
        // A singular point that a chain drawn before reached as well (two
        // sheets that pass through one of its finest boxes) gets a vertex of
        // its own in this chain, so that the sheets do not meet at one
        // vertex where they meet nowhere else.
        std::vector<sol_rec*> points;
        for (const node_edge& e : edges)
          for (sol_rec* s : {e.first, e.second})
            if (s->type == BOX && std::find(points.begin(), points.end(), s) == points.end())
              points.push_back(s);
        for (sol_rec* s : points)
          if (std::find(points_drawn.begin(), points_drawn.end(), s) != points_drawn.end())
            s->plotindex = -1;
        points_drawn.insert(points_drawn.end(), points.begin(), points.end());
        // A node link between two sols that follow each other along the
        // chain runs beside a face link and cuts off nothing; as the walk
        // would cross it, a chain with one is drawn piece by piece.
        const size_t reached = edges.size();
        if (!edges.empty()) {
          std::unordered_map<sol_rec*, size_t> at;
          for (size_t q = 0; q < chain.sols.size(); ++q) at.emplace(chain.sols[q], q);
          const size_t n = chain.sols.size();
          std::erase_if(edges, [&](const node_edge& e) {
            const auto a = at.find(e.first), b = at.find(e.second);
            return a != at.end() && b != at.end() &&
                   ((a->second + 1) % n == b->second || (b->second + 1) % n == a->second);
          });
        }
        if (!chain.closed || (edges.size() == reached && walk_draws_all(chain.sols, edges))) {
          plot_facet(box, L, FACE_LL + i);
          continue;
        }
        draw_pieces(chain.sols, edges);
        const std::unordered_set<sol_rec*> on_chain(chain.sols.begin(), chain.sols.end());
        for (face_rec* f : faces)
          if (f)
            for (link_rec* M = f->links; M; M = M->next)
              if (on_chain.count(M->A) && on_chain.count(M->B)) M->status = int16_t(M->status | DRAWN);
      }
  // The neighbour that shares a face draws its links again from its side.
  for (face_rec* f : faces)
    if (f)
      for (link_rec* L = f->links; L; L = L->next) L->status = int16_t(L->status & ~DRAWN);
  drawn_box = nullptr;
}

void plot_facet(box_rec* box, link_rec* L, int type) {
  int pass = 1;
  link_rec* link = L;
  int cur_type = type;
  static std::vector<sol_rec*> corners;
  corners.assign({L->A, L->B});
  L->status = int16_t(L->status | DRAWN);
  sol_rec* start = L->A;
  sol_rec* cur = L->B;
  for (;;) {
    if (cur == start) break;
    sol_rec* before = cur;
    get_next_link(box, &cur, &link, &cur_type);
    if (cur == start) break;
    // A chain that ends where no link goes on does not repeat its last sol.
    if (cur != before) corners.push_back(cur);
    if (link) continue;
    // The chain ended open: walk from L.A the other way as a second facet.
    if (pass == 2) break;
    pass = 2;
    start = cur;
    cur_type = type;
    link = L;
    draw_polygon(corners);
    corners.assign({cur, L->A});
    cur = L->A;
  }
  draw_polygon(corners);
}

void get_next_link(box_rec* box, sol_rec** sol, link_rec** link, int* type) {
  sol_rec* s = *sol;
  if (s && is_face_type(s->type)) {
    // A node: across the first node link that ends at it; the facet ends.
    for (node_link_rec* NL = box->node_links; NL; NL = NL->next) {
      if (NL->A && NL->A->sol == s) {
        *sol = NL->B ? NL->B->sol : nullptr;
      } else if (NL->B && NL->B->sol == s) {
        *sol = NL->A ? NL->A->sol : nullptr;
      } else {
        continue;
      }
      NL->status = int16_t(NL->status | DRAWN);
      break;
    }
    *link = nullptr;
    return;
  }
  link_rec* current = *link;
  if (!current) return;
  // From the link after the current one, through the faces in type order
  // (cyclically), back to the current link.
  int t = *type;
  link_rec* L = current->next;
  for (int steps = 0; steps < 7;) {
    for (; L; L = L->next) {
      if (L == current) {
        *link = nullptr;
        return;
      }
      if (L->status & DRAWN) continue;
      if (L->A == s || L->B == s) {
        *sol = L->A == s ? L->B : L->A;
        L->status = int16_t(L->status | DRAWN);
        *link = L;
        *type = t;
        return;
      }
    }
    t = t == FACE_UU ? FACE_LL : t + 1;
    ++steps;
    face_rec* f = face_of_type(box, t);
    L = f ? f->links : nullptr;
  }
  *link = nullptr;
}

void endfacet() {
  tri_count = 0;
  if (!holding_chain) write_held();
}

void calc_pos_norm(const sol_rec* s, double pos[3], double norm[3]) {
  calc_pos(s, pos);
  norm[0] = s->dx;
  norm[1] = s->dy;
  norm[2] = s->dz;
}

void unit3f(float v[3]) { unit3frobust(v); }

int unit3frobust(float v[3]) {
  const long double x = v[0], y = v[1], z = v[2];
  const float len = float(std::sqrt(x * x + y * y + z * z));
  if (len == 0 || !std::isfinite(len)) return 0;
  for (int k = 0; k < 3; ++k) v[k] /= len;
  return 1;
}

void plot_sol(sol_rec* s) {
  if (!s) {
    std::fprintf(stderr, "Error: plot_sol: sol == NULL\n");
    return;
  }
  double pos[3], norm[3];
  calc_pos_norm(s, pos, norm);
  float p[3], n[3];
  for (int k = 0; k < 3; ++k) {
    p[k] = float(region[2 * k] + (region[2 * k + 1] - region[2 * k]) * pos[k]);
    n[k] = float(norm[k]);
  }
  const int good = unit3frobust(n);
  if (s->plotindex == -1 && good) {
    s->plotindex = total_face_sol_count++;
    write_ifs_coords(p, n);
  }
  copy3(p, tri_vec[tri_count]);
  copy3(n, tri_norm[tri_count]);
  tri_index[tri_count] = s->plotindex;
  goodnorm[tri_count] = int16_t(good);
  if (++tri_count < 3) return;

  // A fan around corner 0.
  const float* R;
  if (goodnorm[0] && goodnorm[1] && goodnorm[2]) {
    R = tri_norm[2];
  } else {
    float tn[3];
    triangle_normal(tn);
    unit3f(tn);
    for (int c = 0; c < 3; ++c)
      if (!goodnorm[c]) copy3(tn, tri_norm[c]);
    R = goodnorm[0] ? tri_norm[0] : goodnorm[1] ? tri_norm[1] : tri_norm[2];
    for (int c = 0; c < 3; ++c) {
      if (dot(tri_norm[c], R) >= 0) continue;
      if (!goodnorm[c]) {
        for (int k = 0; k < 3; ++k) tri_norm[c][k] = -tri_norm[c][k];
      } else {
        std::fprintf(stderr, "Error with normals on facet");
      }
    }
    // A corner without a usable normal of its own is a vertex of this
    // triangle only.
    for (int c = 0; c < 3; ++c)
      if (!goodnorm[c]) {
        write_ifs_coords(tri_vec[c], tri_norm[c]);
        tri_index[c] = total_face_sol_count++;
      }
  }
  float tn[3];
  triangle_normal(tn);
  held_triangles().push_back({{tri_index[0], tri_index[1], tri_index[2]}, dot(tn, R)});

  tri_index[1] = tri_index[2];
  copy3(tri_vec[2], tri_vec[1]);
  copy3(tri_norm[2], tri_norm[1]);
  goodnorm[1] = goodnorm[2];
  tri_count = 2;
}

void finiflush() {
  write_held();  // a facet that was not ended
  FILE* out = ooglfile ? ooglfile : stdout;
  if (total_tri_count > 0 && vrml_version >= 1 && vrml_version <= 3) {
    const int version = vrml_version;
    if (ifs_coords_file().file) std::fflush(ifs_coords_file().file);
    rewind_ifs_files();
    write_ifs_body_head(out, version, "kora");
    write_ifs_body_points(out, version, total_face_sol_count);
    write_ifs_body_normals(out, version, total_face_sol_count);
    write_ifs_body_faces_head(out, version);
    int32_t t[3];
    FILE* index = ifs_index_file().file;
    for (int i = 0; i < total_tri_count; ++i) {
      if (!index || std::fread(t, sizeof(int32_t), 3, index) != 3) {
        std::fprintf(stderr, "Temporary triangle file short: %d of %d records\n", i, total_tri_count);
        break;
      }
      if (version == 3)
        std::fprintf(out, "<f>%d %d %d</f>\n", int(t[0]), int(t[1]), int(t[2]));
      else
        std::fprintf(out, "%d, %d, %d, -1,\n", int(t[0]), int(t[1]), int(t[2]));
    }
    write_ifs_body_tail(out, version);
  }
  std::fflush(stdout);
}

void finioogl() {
  finiflush();
  remove_ifs_files();
  close_temp_file(points_file());
}

}  // namespace zunageo
