#include "zunageo/plotvrml.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

int initoogl() {
  total_face_sol_count = 0;
  total_tri_count = 0;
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
        if (M != current && (M->A == s || M->B == s) &&
            !used.count(M))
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

void draw_polygon(const std::vector<sol_rec*>& corners) {
  bgnfacet();
  for (sol_rec* s : corners) plot_sol(s);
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
  node_graph g = graph_of(chain, edges);
  struct piece {
    std::vector<sol_rec*> poly;
    std::vector<bool> used;  // the node links its splits have taken
  };
  std::vector<piece> pending{{chain, std::vector<bool>(edges.size(), false)}};
  std::vector<size_t> path_edges;
  while (!pending.empty()) {
    if (run_interrupted()) return;
    piece p = std::move(pending.back());
    pending.pop_back();
    const std::vector<sol_rec*>& poly = p.poly;
    const std::vector<sol_rec*> path = polygon_path(poly, g, p.used, path_edges);
    if (path.empty()) {
      draw_polygon(poly);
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

}  // namespace

void draw_box(box_rec* box) {
  face_rec* const faces[6] = {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu};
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
        if (!chain.closed || walk_draws_all(chain.sols, edges)) {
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
}

void plot_facet(box_rec* box, link_rec* L, int type) {
  int pass = 1;
  link_rec* link = L;
  int cur_type = type;
  bgnfacet();
  plot_sol(L->A);
  plot_sol(L->B);
  L->status = int16_t(L->status | DRAWN);
  sol_rec* start = L->A;
  sol_rec* cur = L->B;
  for (;;) {
    if (cur == start) break;
    sol_rec* before = cur;
    get_next_link(box, &cur, &link, &cur_type);
    if (cur == start) break;
    // A chain that ends where no link goes on does not repeat its last sol.
    if (cur != before) plot_sol(cur);
    if (link) continue;
    // The chain ended open: walk from L.A the other way as a second facet.
    if (pass == 2) break;
    pass = 2;
    start = cur;
    cur_type = type;
    link = L;
    endfacet();
    bgnfacet();
    plot_sol(cur);
    plot_sol(L->A);
    cur = L->A;
  }
  endfacet();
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

void endfacet() { tri_count = 0; }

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
  int32_t corners[3] = {tri_index[0], tri_index[1], tri_index[2]};
  if (dot(tn, R) < 0) {
    corners[1] = tri_index[2];
    corners[2] = tri_index[1];
  }
  write_ifs_indicies(corners);
  ++total_tri_count;

  tri_index[1] = tri_index[2];
  copy3(tri_vec[2], tri_vec[1]);
  copy3(tri_norm[2], tri_norm[1]);
  goodnorm[1] = goodnorm[2];
  tri_count = 2;
}

void finiflush() {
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
