// Reads the geometries of a JVX reply with expat and checks meshes by their
// properties.
#pragma once
#include <expat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct jvx_geometry {
  std::string name;
  std::vector<std::array<double, 3>> points, normals;
  std::vector<std::vector<int>> faces, lines;
};

struct jvx_reply {
  bool well_formed = false;
  std::string error;
  std::vector<jvx_geometry> geometries;
  const jvx_geometry* find(const std::string& name) const {
    for (const auto& g : geometries)
      if (g.name == name) return &g;
    return nullptr;
  }
};

namespace mesh_check_detail {
struct state {
  jvx_reply* reply;
  std::string text;
  bool collecting = false;
};
inline void XMLCALL start(void* ud, const XML_Char* name, const XML_Char** atts) {
  auto* s = static_cast<state*>(ud);
  std::string n = name;
  if (n == "geometry") {
    s->reply->geometries.emplace_back();
    for (int i = 0; atts[i]; i += 2)
      if (std::string(atts[i]) == "name") s->reply->geometries.back().name = atts[i + 1];
  }
  if (n == "p" || n == "n" || n == "f" || n == "l") {
    s->collecting = true;
    s->text.clear();
  }
}
inline void XMLCALL end(void* ud, const XML_Char* name) {
  auto* s = static_cast<state*>(ud);
  std::string n = name;
  if (!s->collecting || s->reply->geometries.empty()) return;
  s->collecting = false;
  jvx_geometry& g = s->reply->geometries.back();
  std::istringstream in(s->text);
  if (n == "p" || n == "n") {
    std::array<double, 3> v{NAN, NAN, NAN};
    in >> v[0] >> v[1] >> v[2];
    (n == "p" ? g.points : g.normals).push_back(v);
  } else {
    std::vector<int> idx;
    int i;
    while (in >> i) idx.push_back(i);
    (n == "f" ? g.faces : g.lines).push_back(idx);
  }
}
inline void XMLCALL chars(void* ud, const XML_Char* s, int len) {
  auto* st = static_cast<state*>(ud);
  if (st->collecting) st->text.append(s, len);
}
}  // namespace mesh_check_detail

// Parses an XML text holding JVX geometries (a whole document, or a body
// wrapped in one element).
inline jvx_reply parse_jvx_text(const std::string& doc) {
  jvx_reply r;
  XML_Parser p = XML_ParserCreate(nullptr);
  mesh_check_detail::state st{&r, "", false};
  XML_SetUserData(p, &st);
  XML_SetElementHandler(p, mesh_check_detail::start, mesh_check_detail::end);
  XML_SetCharacterDataHandler(p, mesh_check_detail::chars);
  if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK) {
    r.well_formed = true;
  } else {
    r.error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(p));
  }
  XML_ParserFree(p);
  return r;
}

// Parses the document part of a reply (from "<?xml" on).
inline jvx_reply parse_jvx_reply(const std::string& reply) {
  const size_t at = reply.find("<?xml");
  if (at == std::string::npos) {
    jvx_reply r;
    r.error = "no document";
    return r;
  }
  return parse_jvx_text(reply.substr(at));
}

using scalar_field = std::function<double(const std::array<double, 3>&)>;

inline std::array<double, 3> numeric_gradient(const scalar_field& f, const std::array<double, 3>& p) {
  std::array<double, 3> g{};
  const double h = 1e-6;
  for (int i = 0; i < 3; i++) {
    auto a = p, b = p;
    a[i] += h;
    b[i] -= h;
    g[i] = (f(a) - f(b)) / (2 * h);
  }
  return g;
}

inline double norm3(const std::array<double, 3>& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// First-order distance of p from the zero set of f.
inline double zero_set_distance(const scalar_field& f, const std::array<double, 3>& p) {
  double g = norm3(numeric_gradient(f, p));
  double v = std::fabs(f(p));
  return g > 0 ? v / g : v;
}

// Undirected edges that do not lie in exactly two facets.
inline int open_edges(const jvx_geometry& g) {
  std::map<std::pair<int, int>, int> count;
  for (const auto& f : g.faces)
    for (size_t i = 0; i < f.size(); i++) {
      int a = f[i], b = f[(i + 1) % f.size()];
      count[{std::min(a, b), std::max(a, b)}]++;
    }
  int bad = 0;
  for (const auto& [e, n] : count)
    if (n != 2) bad++;
  return bad;
}

// What a mesh audit counts: every figure but the first two is 0 for a closed,
// consistently oriented surface without repeated vertices.
struct mesh_audit {
  int vertices = 0, facets = 0;
  int open = 0;         // sides used by one facet
  int open_inside = 0;  // of these, sides not in a side plane of the bounding box
  int non_manifold = 0; // sides used by more than two facets
  int misoriented = 0;  // sides used twice, both times in the same direction
  int coincident = 0;   // pairs of distinct vertex numbers at one place
  int degenerate = 0;   // facets of (near) zero area or with a repeated vertex
  int components = 0;   // pieces joined through shared vertex numbers
  int merged_components = 0;  // pieces once coincident vertices are one
};

namespace mesh_check_detail {
inline int find_root(std::vector<int>& up, int i) {
  while (up[size_t(i)] != i) i = up[size_t(i)] = up[size_t(up[size_t(i)])];
  return i;
}
inline std::array<double, 3> facet_normal(const jvx_geometry& g, const std::vector<int>& f) {
  std::array<double, 3> n{0, 0, 0};
  for (size_t i = 0; i < f.size(); ++i) {
    const auto& p = g.points[size_t(f[i])];
    const auto& q = g.points[size_t(f[(i + 1) % f.size()])];
    n[0] += (p[1] - q[1]) * (p[2] + q[2]);
    n[1] += (p[2] - q[2]) * (p[0] + q[0]);
    n[2] += (p[0] - q[0]) * (p[1] + q[1]);
  }
  return {n[0] / 2, n[1] / 2, n[2] / 2};  // area vector
}
}  // namespace mesh_check_detail

// Counts the faults of a facet set. Vertices closer than 1e-9 of the bounding
// box's diagonal are at one place; facets whose area is below 1e-14 of the
// diagonal's square are degenerate.
inline mesh_audit audit_mesh(const jvx_geometry& g) {
  using namespace mesh_check_detail;
  mesh_audit a;
  a.vertices = int(g.points.size());
  a.facets = int(g.faces.size());
  std::map<std::pair<int, int>, std::pair<int, int>> sides;  // forward, backward uses
  for (const auto& f : g.faces)
    for (size_t i = 0; i < f.size(); ++i) {
      const int p = f[i], q = f[(i + 1) % f.size()];
      if (p < q) ++sides[{p, q}].first;
      else ++sides[{q, p}].second;
    }
  std::array<double, 3> lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (const auto& p : g.points)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  const double diag = g.points.empty() ? 0 : norm3({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  const double tol = 1e-9 * diag;
  // A side where the surface leaves the region: both ends on one side plane.
  auto on_side_plane = [&](int p, int q) {
    const auto &P = g.points[size_t(p)], &Q = g.points[size_t(q)];
    for (int k = 0; k < 3; ++k)
      for (double b : {lo[k], hi[k]})
        if (std::fabs(P[k] - b) <= 1e-6 * diag && std::fabs(Q[k] - b) <= 1e-6 * diag) return true;
    return false;
  };
  for (const auto& [s, use] : sides) {
    const int n = use.first + use.second;
    if (n == 1) {
      ++a.open;
      if (!on_side_plane(s.first, s.second)) ++a.open_inside;
    } else if (n > 2) {
      ++a.non_manifold;
    } else if (use.first != 1) {
      ++a.misoriented;
    }
  }
  // Coincident vertices by a sweep along x.
  std::vector<int> order(g.points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(), [&](int i, int j) { return g.points[size_t(i)][0] < g.points[size_t(j)][0]; });
  std::vector<int> same(g.points.size());
  for (size_t i = 0; i < same.size(); ++i) same[i] = int(i);
  for (size_t i = 0; i < order.size(); ++i)
    for (size_t j = i + 1; j < order.size(); ++j) {
      const auto& p = g.points[size_t(order[i])];
      const auto& q = g.points[size_t(order[j])];
      if (q[0] - p[0] > tol) break;
      if (norm3({p[0] - q[0], p[1] - q[1], p[2] - q[2]}) <= tol) {
        ++a.coincident;
        same[size_t(find_root(same, order[i]))] = find_root(same, order[j]);
      }
    }
  for (const auto& f : g.faces) {
    bool repeated = false;
    for (size_t i = 0; i < f.size(); ++i)
      for (size_t j = i + 1; j < f.size(); ++j) repeated |= f[i] == f[j];
    if (repeated || f.size() < 3 || norm3(facet_normal(g, f)) <= 1e-14 * diag * diag) ++a.degenerate;
  }
  auto count_pieces = [&](bool merge) {
    std::vector<int> up(g.points.size());
    for (size_t i = 0; i < up.size(); ++i) up[i] = int(i);
    auto key = [&](int v) { return merge ? find_root(same, v) : v; };
    std::set<int> used;
    for (const auto& f : g.faces)
      for (size_t i = 0; i < f.size(); ++i) {
        used.insert(key(f[i]));
        up[size_t(find_root(up, key(f[i])))] = find_root(up, key(f[0]));
      }
    std::set<int> roots;
    for (int v : used) roots.insert(find_root(up, v));
    return int(roots.size());
  };
  a.components = count_pieces(false);
  a.merged_components = count_pieces(true);
  return a;
}

// Facets whose area vector points against grad f at their centroid: 0 when
// every facet is wound counter-clockwise seen from the side grad f points to.
inline int facets_against_gradient(const jvx_geometry& g, const scalar_field& f) {
  using namespace mesh_check_detail;
  int against = 0;
  for (const auto& face : g.faces) {
    std::array<double, 3> c{0, 0, 0};
    for (int k : face)
      for (int i = 0; i < 3; ++i) c[i] += g.points[size_t(k)][i] / double(face.size());
    const auto n = facet_normal(g, face);
    const auto d = numeric_gradient(f, c);
    if (n[0] * d[0] + n[1] * d[1] + n[2] * d[2] < 0) ++against;
  }
  return against;
}
