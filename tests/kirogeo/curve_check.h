// Reads the curve of a kirogeo reply (JVX geometry or VECT body) and checks
// it by its properties: on the zero set, ends shared, in one piece.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/mesh_check.h"

typedef std::array<double, 2> pt2;

struct plane_curve {
  std::vector<pt2> points;                // every point, in writing order
  std::vector<std::array<int, 2>> lines;  // segments as point numbers
  std::vector<pt2> singles;               // points that no segment uses
  bool read = false;
};

// The "kiro" geometry of a JVX reply, and the points of its "kiro points"
// geometry as single points.
inline plane_curve jvx_curve(const std::string& reply) {
  plane_curve c;
  jvx_reply doc = parse_jvx_reply(reply);
  const jvx_geometry* g = doc.well_formed ? doc.find("kiro") : nullptr;
  if (!g) return c;
  for (const auto& p : g->points) c.points.push_back({p[0], p[1]});
  std::vector<bool> used(c.points.size());
  for (const auto& l : g->lines) {
    if (l.size() != 2) return c;
    c.lines.push_back({l[0], l[1]});
    used.at(l[0]) = used.at(l[1]) = true;
  }
  for (size_t i = 0; i < used.size(); i++)
    if (!used[i]) c.singles.push_back(c.points[i]);
  if (const jvx_geometry* p = doc.find("kiro points"))
    for (const auto& q : p->points) c.singles.push_back({q[0], q[1]});
  c.read = true;
  return c;
}

// The records of a VECT object ("{ = VECT" to "}") with its counts checked:
// each record of one vertex is a single point, of two a segment.
inline plane_curve vect_curve(const std::string& body) {
  plane_curve c;
  const size_t at = body.find("{ = VECT\n");
  if (at == std::string::npos) return c;
  std::istringstream in(body.substr(at + 9));
  int n, v, colours;
  in >> n >> v >> colours;
  std::string comment;
  std::getline(in, comment);
  std::getline(in, comment);
  std::vector<int> counts(n);
  int total = 0;
  for (int& k : counts) in >> k, total += k;
  std::getline(in, comment);
  std::getline(in, comment);
  for (int i = 0; i < n; i++) in >> colours;
  std::getline(in, comment);
  std::getline(in, comment);
  if (!in || total != v || comment != "# The verticies") return c;
  for (int k : counts) {
    double x, y, z;
    int first = int(c.points.size());
    for (int i = 0; i < k; i++) in >> x >> y >> z, c.points.push_back({x, y});
    if (k == 2) c.lines.push_back({first, first + 1});
    else if (k == 1) c.singles.push_back(c.points.back());
    else return c;
  }
  c.read = bool(in);
  return c;
}

// Segment ends gathered into places (ends closer than tol are one place;
// a segment whose ends fall in one place is left out): how many segment
// ends meet at each place, and the pieces the segments form.
struct curve_places {
  std::vector<pt2> place;
  std::vector<int> degree;
  int pieces = 0;
  // Places where other than two ends meet.
  std::vector<int> odd() const {
    std::vector<int> r;
    for (size_t i = 0; i < degree.size(); i++)
      if (degree[i] != 2) r.push_back(int(i));
    return r;
  }
};

inline curve_places gather_places(const plane_curve& c, double tol) {
  curve_places r;
  std::vector<int> of(c.points.size(), -1);
  auto place_of = [&](int i) {
    if (of[i] >= 0) return of[i];
    for (size_t k = 0; k < r.place.size(); k++)
      if (std::hypot(r.place[k][0] - c.points[i][0], r.place[k][1] - c.points[i][1]) < tol)
        return of[i] = int(k);
    r.place.push_back(c.points[i]);
    r.degree.push_back(0);
    return of[i] = int(r.place.size() - 1);
  };
  std::vector<std::array<int, 2>> edges;
  for (const auto& l : c.lines) {
    const int a = place_of(l[0]), b = place_of(l[1]);
    if (a != b) edges.push_back({a, b});
  }
  std::vector<int> up(r.place.size());
  std::iota(up.begin(), up.end(), 0);
  std::function<int(int)> root = [&](int i) { return up[i] == i ? i : up[i] = root(up[i]); };
  for (const auto& e : edges) {
    r.degree[e[0]]++;
    r.degree[e[1]]++;
    up[root(e[0])] = root(e[1]);
  }
  for (size_t i = 0; i < up.size(); i++)
    if (r.degree[i] > 0 && root(int(i)) == int(i)) r.pieces++;
  return r;
}

// The largest |f| over every point of the curve.
inline double max_abs_value(const plane_curve& c, const std::function<double(double, double)>& f) {
  double m = 0;
  for (const auto& p : c.points) m = std::max(m, std::fabs(f(p[0], p[1])));
  return m;
}
