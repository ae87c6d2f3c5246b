// Reads the geometries of a JVX reply with expat and checks meshes by their
// properties.
#pragma once
#include <expat.h>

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
  // Stays false when the parse fails, yet geometries then still holds whatever was read before the
  // error.
  bool well_formed = false;
  std::string error;
  std::vector<jvx_geometry> geometries;
  // Gives the first geometry of that name, or null. The pointer leads into geometries, so it must
  // not outlive the reply or a change to that vector.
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
  // Closing tags of enclosing elements arrive with collecting off and are passed over; a value
  // outside any geometry has nowhere to go and is dropped.
  if (!s->collecting || s->reply->geometries.empty()) return;
  s->collecting = false;
  jvx_geometry& g = s->reply->geometries.back();
  std::istringstream in(s->text);
  if (n == "p" || n == "n") {
    // A coordinate missing at the end of the text stays NaN, so a later tolerance check fails
    // instead of seeing a plausible zero: "1 2" gives (1, 2, NaN).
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
  // Expat may deliver one run of text in several calls, so the pieces are joined here and
  // converted only at the closing tag.
  if (st->collecting) st->text.append(s, len);
}
}  // namespace mesh_check_detail

// Parses the document part of a reply (from "<?xml" on).
inline jvx_reply parse_jvx_reply(const std::string& reply) {
  jvx_reply r;
  size_t at = reply.find("<?xml");
  if (at == std::string::npos) {
    r.error = "no document";
    return r;
  }
  XML_Parser p = XML_ParserCreate(nullptr);
  mesh_check_detail::state st{&r, "", false};
  XML_SetUserData(p, &st);
  XML_SetElementHandler(p, mesh_check_detail::start, mesh_check_detail::end);
  XML_SetCharacterDataHandler(p, mesh_check_detail::chars);
  std::string doc = reply.substr(at);
  if (XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK) {
    r.well_formed = true;
  } else {
    // The line number counts from "<?xml", not from the start of the reply.
    r.error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
              std::to_string(XML_GetCurrentLineNumber(p));
  }
  XML_ParserFree(p);
  return r;
}

using scalar_field = std::function<double(const std::array<double, 3>&)>;

// Central differences, two calls of f per axis. For x^2 at x = 1 the quotient is 4e-6 / 2e-6 = 2.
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
  // For x^2 + y^2 + z^2 - 1 at (1.01, 0, 0) this is 0.0201 / 2.02, about 0.00995 against a true
  // 0.01. Where the gradient vanishes the result is |f| itself, not a distance.
  return g > 0 ? v / g : v;
}

// Undirected edges that do not lie in exactly two facets.
inline int open_edges(const jvx_geometry& g) {
  std::map<std::pair<int, int>, int> count;
  for (const auto& f : g.faces)
    for (size_t i = 0; i < f.size(); i++) {
      int a = f[i], b = f[(i + 1) % f.size()];
      // Ordering the pair makes both directions of travel count as one edge. A lone triangle
      // therefore yields 3 open edges and a closed tetrahedron 0.
      count[{std::min(a, b), std::max(a, b)}]++;
    }
  int bad = 0;
  for (const auto& [e, n] : count)
    if (n != 2) bad++;
  return bad;
}
