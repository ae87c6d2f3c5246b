#include "korageo/plotjvx.h"

#include "korageo/singbox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/GWcommon.h"
#include "subdiv/fixedtext.h"
#include "korageo/korasettings.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"
#include "exchange/platform.h"

namespace korageo {

temp_file& vect_file() {
  static temp_file v;
  return v;
}
temp_file& isolated_file() {
  static temp_file v;
  return v;
}

int total_face_sol_count = 0;
int total_tri_count = 0;
int vect_count = 0;
int vect_point_count = 0;
int isolated_count = 0;
FILE* ooglfile = nullptr;

// Vertices by the text their position is written with: a sol at the place of
// a vertex written before takes that vertex's number. A place is held as the
// three numbers that stand for its text, or as the text where a coordinate
// is written through printf.
using place_units = std::array<uint64_t, 3>;
struct place_hash {
  size_t operator()(const place_units& u) const {
    uint64_t h = u[0] * 0x9e3779b97f4a7c15ull;
    h = (h ^ (h >> 29) ^ u[1]) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 32) ^ u[2]) * 0x94d049bb133111ebull;
    return size_t(h ^ (h >> 31));
  }
};
static std::unordered_map<place_units, int, place_hash>& vertex_at() {
  static std::unordered_map<place_units, int, place_hash> v;
  return v;
}
static std::unordered_map<std::string, int>& vertex_at_text() {
  static std::unordered_map<std::string, int> v;
  return v;
}
// The places of the singular points drawn, likewise.
static std::unordered_set<std::string>& sing_at() {
  static std::unordered_set<std::string> v;
  return v;
}

// The numbers of the vertices written at nodes of the surface, and the
// triangles through one of them written so far (their vertices from the
// smallest number on, in the order written).
static std::unordered_set<int>& node_vertices() {
  static std::unordered_set<int> v;
  return v;
}
static std::set<std::array<int, 3>>& node_triangles() {
  static std::set<std::array<int, 3>> v;
  return v;
}

// grad f in the region's coordinates at each vertex written, by its number.
static std::vector<std::array<double, 3>>& vertex_gradient() {
  static std::vector<std::array<double, 3>> v;
  return v;
}

void remove_oogl_files() {
  close_temp_file(vect_file());
  close_temp_file(isolated_file());
  remove_ifs_files();
}

// The five files new and empty, all counters 0.
static int open_oogl_files() {
  remove_oogl_files();
  total_face_sol_count = total_tri_count = 0;
  vertex_at().clear();
  vertex_at_text().clear();
  vertex_gradient().clear();
  sing_at().clear();
  node_vertices().clear();
  node_triangles().clear();
  vect_count = vect_point_count = isolated_count = 0;
  facet_vertex_count = tri_count = 0;
  bool vect = open_temp_file(vect_file());
  bool isolated = open_temp_file(isolated_file());
  int ok = open_ifs_files();
  return ok && vect && isolated;
}

int initoogl() {
  ooglfile = stdout;
  if (open_oogl_files()) return 1;
  fprintf(stderr, "initoogl: could not create the temporary output files\n");
  return 0;
}

void rewindoogl() {
  if (!open_oogl_files()) fprintf(stderr, "rewindoogl: could not create the temporary output files\n");
}

// --------------------------------------------------------------- writing

void endfacet() {
  tri_count = 0;
  write_ifs_index(-1);
  total_tri_count++;
}

int unit3frobust(float v[3]) {
  long double x = v[0], y = v[1], z = v[2];
  float len = static_cast<float>(sqrtl(x * x + y * y + z * z));
  if (len == 0 || std::isnan(len)) return 0;
  v[0] /= len;
  v[1] /= len;
  v[2] /= len;
  return 1;
}

// The sol's vertex number, its position and normal written when it is first
// met; -2 when its position is NaN.
static int plot_vertex(sol_rec* s) {
  if (s->plotindex != -1) return s->plotindex;
  if (sol_rec* node = node_near(s); node && node != s) {
    // A corner next to a node of the surface stands at the node.
    return s->plotindex = plot_vertex(node);
  }
  double pos[3], norm[3];
  calc_pos_norm_actual(s, pos, norm);
  if (std::isnan(pos[0])) {
    fprintf(stderr, "NaN in plot_sol\n");
    print_sol(s);
    return s->plotindex = -2;
  }
  float p[3] = {float(pos[0]), float(pos[1]), float(pos[2])};
  place_units units;
  bool is_new;
  if (fixed6_units(p[0], units[0]) && fixed6_units(p[1], units[1]) && fixed6_units(p[2], units[2])) {
    auto [at, added] = vertex_at().try_emplace(units, total_face_sol_count);
    s->plotindex = at->second;
    is_new = added;
  } else {
    static std::string place;  // three floats as "%f" writes them
    place.clear();
    for (int k = 0; k < 3; ++k) {
      if (k) place += ' ';
      append_fixed6(place, p[k]);
    }
    auto [at, added] = vertex_at_text().try_emplace(place, total_face_sol_count);
    s->plotindex = at->second;
    is_new = added;
  }
  if (!is_new) return s->plotindex;
  if (is_node_sol(s)) node_vertices().insert(s->plotindex);
  // The whole gradient, for the winding of the facets: the components of
  // derivatives with no sign known for the sol are left out of its normal.
  std::array<double, 3> g{norm[0], norm[1], norm[2]};
  if (!s->dx || !s->dy || !s->dz) {
    double unit[3];
    calc_pos(s, unit);
    bern3D_rec* const d[3] = {CC, DD, EE};
    const int sign[3] = {s->dx, s->dy, s->dz};
    for (int k = 0; k < 3; k++)
      if (!sign[k]) g[size_t(k)] = evalbern3D(d[k], unit) / (region[2 * k + 1] - region[2 * k]);
  }
  vertex_gradient().push_back(g);
  float n[3] = {float(norm[0]), float(norm[1]), float(norm[2])};
  unit3frobust(n);
  total_face_sol_count++;
  write_ifs_coords(p, n);
  return s->plotindex;
}

void plot_sol(sol_rec* s) {
  if (!s) {
    fprintf(stderr, "Error: plot_sol: sol == NULL\n");
    return;
  }
  if (plot_vertex(s) == -2) return;
  write_ifs_index(s->plotindex);
  facet_vertex_count++;
}

static bool has_nan(const double p[3]) { return std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]); }

// The sol's position in the region; a NaN coordinate is reported.
static void checked_position(const sol_rec* s, double p[3]) {
  calc_pos_actual(s, p);
  if (has_nan(p)) {
    fprintf(stderr, "bad posn vec %f %f %f\n", p[0], p[1], p[2]);
    print_sol(s);
  }
}

void plot_line(sol_rec* A, sol_rec* B) {
  if (!A) {
    fprintf(stderr, "Error: plot_sol1: sol1 == NULL\n");
    return;
  }
  if (!B) {
    fprintf(stderr, "Error: plot_sol2: sol2 == NULL\n");
    return;
  }
  double a[3], b[3];
  checked_position(A, a);
  if (vect_file().file) fprintf(vect_file().file, "%f %f %f ", a[0], a[1], a[2]);
  checked_position(B, b);
  if (vect_file().file) fprintf(vect_file().file, "%f %f %f\n", b[0], b[1], b[2]);
  vect_count++;
  vect_point_count += 2;
}

void plot_point(sol_rec* s) {
  if (!s) {
    fprintf(stderr, "Error: plot_sol: sol == NULL\n");
    return;
  }
  double p[3];
  calc_pos_actual(s, p);
  if (isolated_file().file) fprintf(isolated_file().file, "%f %f %f\n", p[0], p[1], p[2]);
  isolated_count++;
}

// ---------------------------------------------------------- drawing a box

// grad f at a point of the unit cube, in the region's coordinates.
static void region_gradient(const double p[3], double g[3]) {
  bern3D_rec* const d[3] = {CC, DD, EE};
  for (int i = 0; i < 3; i++) g[i] = evalbern3D(d[i], p) / (region[2 * i + 1] - region[2 * i]);
}

static double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The corners (written vertices) run clockwise seen from the side grad f
// points to: the area vector (in the region's coordinates) points against
// the sum of grad f at the centroid and at the corners.
static bool wound_against_gradient(const std::vector<sol_rec*>& corners) {
  const size_t n = corners.size();
  static std::vector<std::array<double, 3>> pos, unit;  // kept from facet to facet
  pos.resize(n);
  unit.resize(n);
  double centre[3] = {0, 0, 0};
  for (size_t i = 0; i < n; i++) {
    calc_pos(corners[i], unit[i].data());
    for (int k = 0; k < 3; k++) {
      centre[k] += unit[i][size_t(k)] / double(n);
      pos[i][size_t(k)] = region[2 * k] + (region[2 * k + 1] - region[2 * k]) * unit[i][size_t(k)];
    }
  }
  double area[3] = {0, 0, 0};
  for (size_t i = 0; i < n; i++) {
    const auto& p = pos[i];
    const auto& q = pos[(i + 1) % n];
    area[0] += (p[1] - q[1]) * (p[2] + q[2]);
    area[1] += (p[2] - q[2]) * (p[0] + q[0]);
    area[2] += (p[0] - q[0]) * (p[1] + q[1]);
  }
  // grad f at the centroid and at every corner: where the facet ends at a
  // curve along which sheets cross, grad f vanishes there and changes sign
  // across it, and the corners away from the curve tell the side. Corners
  // with no derivative sign known (nodes and singular points on the curve)
  // are left out while others are there.
  bool signed_corner = false;
  for (const sol_rec* s : corners) signed_corner = signed_corner || s->dx || s->dy || s->dz;
  double sum[3];
  region_gradient(centre, sum);
  for (const sol_rec* s : corners) {
    if (signed_corner && !s->dx && !s->dy && !s->dz) continue;
    const std::array<double, 3>& g = vertex_gradient()[size_t(s->plotindex)];
    for (int k = 0; k < 3; k++) sum[k] += g[size_t(k)];
  }
  return dot3(area, sum) < 0;
}

// Drops a vertex that repeats its successor (the first follows the last) and
// the tip of a spike (a vertex whose neighbours are one vertex), until there
// is none.
static void drop_repeats_and_spikes(std::vector<int>& v) {
  for (size_t i = 0; v.size() > 1 && i < v.size();) {
    const size_t n = v.size();
    if (v[i] == v[(i + 1) % n] || (n > 2 && v[(i + n - 1) % n] == v[(i + 1) % n])) {
      v.erase(v.begin() + long(i));
      i = 0;
    } else {
      i++;
    }
  }
}

// The corners of a facet that passes twice through one vertex (the sheets
// that meet at a node, where the boxes around it place their singular points
// at one place), cut there into the loops that touch at it; each loop of
// more than two corners goes to out. A facet without such a vertex is one
// loop.
static void split_at_repeated_vertex(const std::vector<sol_rec*>& corners,
                                     std::vector<std::vector<sol_rec*>>& out) {
  std::vector<sol_rec*> loop;
  for (sol_rec* s : corners)  // corners that follow on one vertex are one
    if (loop.empty() || loop.back()->plotindex != s->plotindex) loop.push_back(s);
  while (loop.size() > 1 && loop.front()->plotindex == loop.back()->plotindex) loop.pop_back();
  const size_t n = loop.size();
  for (size_t i = 0; i < n; i++)
    for (size_t j = i + 2; j < n; j++)
      if (loop[i]->plotindex == loop[j]->plotindex && !(i == 0 && j == n - 1)) {
        split_at_repeated_vertex(std::vector<sol_rec*>(loop.begin() + long(i), loop.begin() + long(j)), out);
        std::vector<sol_rec*> rest(loop.begin() + long(j), loop.end());
        rest.insert(rest.end(), loop.begin(), loop.begin() + long(i));
        split_at_repeated_vertex(rest, out);
        return;
      }
  if (n > 2) out.push_back(loop);
}

// Two corners, not next to each other, stand on one vertex.
static bool repeats_a_vertex(const std::vector<sol_rec*>& corners) {
  const size_t n = corners.size();
  for (size_t i = 0; i < n; i++)
    for (size_t j = i + 2; j < n; j++)
      if (corners[i]->plotindex == corners[j]->plotindex && !(i == 0 && j == n - 1)) return true;
  return false;
}

// One facet, counter-clockwise seen from the side grad f points to.
static void write_facet(std::vector<sol_rec*>& corners) {
  if (wound_against_gradient(corners)) std::reverse(corners.begin() + 1, corners.end());
  static std::vector<int> vertices;  // kept from facet to facet
  vertices.clear();
  for (sol_rec* s : corners) vertices.push_back(s->plotindex);
  drop_repeats_and_spikes(vertices);
  if (vertices.size() < 3) return;
  auto at_node = [](int v) { return node_vertices().count(v) != 0; };
  if (vertices.size() == 3 && !node_vertices().empty() &&
      (at_node(vertices[0]) || at_node(vertices[1]) || at_node(vertices[2]))) {
    // Next to a node, where the corners of facets close by stand at the
    // node, a sheet that passes the node can fold back over a triangle of
    // the box beyond (both triangles cut off at the node): written a second
    // time, the triangle runs the other way, so the fold closes up.
    const size_t first = size_t(std::min_element(vertices.begin(), vertices.end()) - vertices.begin());
    const size_t second = (first + 1) % 3, third = (first + 2) % 3;
    const std::array<int, 3> key{vertices[first], vertices[second], vertices[third]};
    if (node_triangles().count(key)) std::swap(vertices[second], vertices[third]);
    else node_triangles().insert(key);
  }
  bgnfacet();
  for (int v : vertices) {
    write_ifs_index(v);
    facet_vertex_count++;
  }
  endfacet();
}

// Every facet is written counter-clockwise seen from the side grad f points
// to, with the numbers its corners got in its own corner order. Corners that
// came to stand on one vertex are written once, a facet that passes twice
// through a vertex as the loops that touch there; a facet left with fewer
// than three vertices has no area and is not written.
void plot_all_facets(box_rec* b) {
  static std::vector<sol_rec*> corners;  // kept from box to box
  std::vector<std::vector<sol_rec*>> loops;
  for (facet_rec* F = b->facets; F; F = F->next) {
    if (facet_size(F) < 3) continue;
    corners.clear();
    for (facet_sol* c = F->head; c; c = c->next) {
      if (!c->sol) fprintf(stderr, "Error: plot_sol: sol == NULL\n");
      else if (plot_vertex(c->sol) != -2) corners.push_back(c->sol);
    }
    if (corners.size() < 3) continue;
    if (!repeats_a_vertex(corners)) {
      write_facet(corners);
      continue;
    }
    loops.clear();
    split_at_repeated_vertex(corners, loops);
    for (auto& loop : loops) write_facet(loop);
  }
}

static bool all_signs_zero(const sol_rec* s) { return s && s->dx == 0 && s->dy == 0 && s->dz == 0; }

static bool is_box_sol(const sol_rec* s) { return s && s->type == BOX; }

static sol_rec* node_sol(const node_rec* n) { return n ? n->sol : nullptr; }

template <class Visit> static void each_child(box_rec* b, Visit visit) {
  for (box_rec* c : {b->lfd, b->lfu, b->lbd, b->lbu, b->rfd, b->rfu, b->rbd, b->rbu})
    if (c) visit(c);
}

void plot_all_node_links(box_rec* b, int m) {
  for (node_link_rec* L = b->node_links; L; L = L->next) {
    sol_rec* A = node_sol(L->A);
    sol_rec* B = node_sol(L->B);
    bool drawn = m == 0 || (m == 1 && is_box_sol(A) && is_box_sol(B)) ||
                 (m == 2 && all_signs_zero(A) && all_signs_zero(B));
    // A link that ends at a node of the surface joins an isolated singular
    // point to a node of a face: no singular curve runs there.
    if (drawn && m == 2 && global_mode != KNOWN_SINGS_MODE && A && B && (is_node_sol(A) || is_node_sol(B)))
      drawn = false;
    if (drawn) plot_line(A, B);
  }
  each_child(b, [m](box_rec* c) { plot_all_node_links(c, m); });
}

// The sol is a known singular point: the same cell numbers and roots.
static bool is_known_sing(const sol_rec* s) {
  for (const sol_rec* k : known_sings())
    if (k && k->xl == s->xl && k->yl == s->yl && k->zl == s->zl && k->root == s->root && k->root2 == s->root2 &&
        k->root3 == s->root3)
      return true;
  return false;
}

// No singular point was drawn before where the sol is written (neighbouring
// boxes may each place one at the same node).
static bool first_sing_at_place(const sol_rec* s) {
  if (!s) return true;
  double p[3];
  calc_pos_actual(s, p);
  char place[1100];  // three doubles as "%f" writes them, the largest included
  snprintf(place, sizeof place, "%f %f %f", p[0], p[1], p[2]);
  return sing_at().insert(place).second;
}

// A singular point that a node link drawn with selection 2 ends at: a point
// of a singular curve, which the lines draw.
static bool on_drawn_line(const box_rec* b, const sol_rec* s) {
  for (const node_link_rec* L = b->node_links; L; L = L->next) {
    const sol_rec* A = node_sol(L->A);
    const sol_rec* B = node_sol(L->B);
    if ((A == s || B == s) && all_signs_zero(A) && all_signs_zero(B)) return true;
  }
  return false;
}

void plot_all_sings(box_rec* b, int m) {
  for (sing_rec* S = b->sings; S; S = S->next) {
    bool drawn;
    if (m == 0) drawn = true;
    else if (m == 2 && global_mode == KNOWN_SINGS_MODE) drawn = S->sol && is_known_sing(S->sol);
    else drawn = all_signs_zero(S->sol);
    // The points of a singular curve are drawn by its lines; nodes and
    // isolated points as points.
    if (drawn && m == 2 && global_mode != KNOWN_SINGS_MODE && on_drawn_line(b, S->sol) && !is_node_sol(S->sol))
      drawn = false;
    if (drawn && first_sing_at_place(S->sol)) plot_point(S->sol);
  }
  each_child(b, [m](box_rec* c) { plot_all_sings(c, m); });
}

void draw_box(box_rec* b) {
  plot_all_facets(b);
  if (!draw_lines) return;
  int m = global_degen == -1 ? 2 : global_degen;
  plot_all_node_links(b, m);
  plot_all_sings(b, m);
}

// ----------------------------------------------------------- the body

// The vertex numbers of the next facet, up to its terminating negative
// number; false when the file ends first.
static bool read_facet(std::vector<int32_t>& vertices) {
  vertices.clear();
  int32_t v;
  while (ifs_index_file().file && fread(&v, sizeof v, 1, ifs_index_file().file) == 1) {
    if (v < 0) return true;
    vertices.push_back(v);
  }
  return false;
}

static void write_facets(FILE* out, int version) {
  std::vector<int32_t> vertices;
  std::string line;
  for (int i = 0; i < total_tri_count; i++) {
    if (!read_facet(vertices)) {
      fprintf(stderr, "Temporary facet file short: %d of %d facets\n", i, total_tri_count);
      return;
    }
    // "<f>" and "%d " per vertex and "</f>\n", or "%d, " per vertex and "-1,\n"
    if (version == 3) {
      line.assign("<f>");
      for (int32_t v : vertices) {
        append_int(line, v);
        line += ' ';
      }
      line += "</f>\n";
    } else if (version == 1 || version == 2) {
      line.clear();
      for (int32_t v : vertices) {
        append_int(line, v);
        line += ", ";
      }
      line += "-1,\n";
    } else {
      continue;
    }
    fwrite(line.data(), 1, line.size(), out);
  }
}

// count points of a text file as JVX point elements; returns how many were
// read (a short file ends the list).
static int write_text_points(FILE* out, FILE* file, int count, const char* what) {
  for (int i = 0; i < count; i++) {
    float x, y, z;
    if (!file || fscanf(file, "%f %f %f", &x, &y, &z) != 3) {
      fprintf(stderr, "Temporary %s file short: %d of %d points\n", what, i, count);
      return i;
    }
    fprintf(out, "<p>%f %f %f</p>\n", x, y, z);
  }
  return count;
}

void finiflush() {
  FILE* out = ooglfile ? ooglfile : stdout;
  rewind_ifs_files();
  rewind_temp_file(vect_file());
  rewind_temp_file(isolated_file());
  std::string name = xml_escape(global_geomname(), true);
  int version = vrml_version;

  if (total_tri_count <= 0) {
    fprintf(stderr, "No points to output\n");
  } else {
    write_ifs_body_head(out, version, global_geomname().c_str());
    write_ifs_body_points(out, version, total_face_sol_count);
    write_ifs_body_normals(out, version, total_face_sol_count);
    write_ifs_body_faces_head(out, version);
    write_facets(out, version);
    write_ifs_body_tail(out, version);
  }

  if (draw_lines && vect_count > 0 && version == 3) {
    fprintf(out, "  <geometry name=\"%s lines\">\n", name.c_str());
    fputs("   <pointSet dim=\"3\" point=\"hide\">\n    <points>\n", out);
    int points = write_text_points(out, vect_file().file, vect_point_count, "line");
    fputs("    </points>\n   </pointSet>\n   <lineSet line=\"show\">\n    <lines>\n", out);
    // Only segments whose both ends were read back.
    for (int i = 0; i < vect_count && 2 * i + 1 < points; i++) fprintf(out, "<l>%d %d</l>\n", 2 * i, 2 * i + 1);
    fputs("    </lines>\n   </lineSet>\n  </geometry>\n", out);
  }

  if (draw_lines && isolated_count > 0 && version == 3) {
    fprintf(out, "  <geometry name=\"%s points\">\n", name.c_str());
    fputs("   <pointSet dim=\"3\" point=\"show\">\n    <points>\n", out);
    write_text_points(out, isolated_file().file, isolated_count, "point");
    fputs("    </points>\n   </pointSet>\n  </geometry>\n", out);
  }

  fflush(out);
}

void finioogl() {
  finiflush();
  remove_oogl_files();
}

void flushoogl() { finioogl(); }

}  // namespace korageo
