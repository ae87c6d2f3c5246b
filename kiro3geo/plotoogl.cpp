// Output of the space-curve program.
#include "kiro3geo/plotoogl.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "exchange/GWcommon.h"
#include "kiro3geo/kiro3settings.h"

namespace kiro3geo {

// Collects the curve's segments and single points as text records in a temporary file and later
// turns them into the body of the reply. initoogl opens the files, draw_box appends records
// through plot_line and plot_point, and finioogl has them read back and written out before it
// closes the files. The records have to wait because VECT states its totals ahead of the vertices
// and JVX lists segments and single points in separate geometries.
temp_file& vect_file() {
  static temp_file f;
  return f;
}
temp_file& second_file() {
  static temp_file f;
  return f;
}
int global_colour = -1;
FILE* ooglfile = nullptr;  // standard output once the output is opened

namespace {

// One record read back from vect_file(): one or two vertices.
struct vect_record {
  int count;
  float v[2][3];
};

// The records in file order; reading stops at the first line that is not a
// record.
std::vector<vect_record> read_records() {
  std::vector<vect_record> records;
  if (!vect_file().file) return records;
  rewind_temp_file(vect_file());
  vect_record r;
  while (fscanf(vect_file().file, "%d", &r.count) == 1 && (r.count == 1 || r.count == 2)) {
    bool complete = true;
    for (int i = 0; i < r.count && complete; ++i)
      complete = fscanf(vect_file().file, "%f %f %f", &r.v[i][0], &r.v[i][1], &r.v[i][2]) == 3;
    // A record cut short is dropped whole, so the count of a stored record always matches the
    // vertices filled in.
    if (!complete) break;
    records.push_back(r);
  }
  return records;
}

// The records as they are drawn: a segment whose two ends are one written
// point (a curve that only touches a box, or an isolated point reached by
// links of no length) is that point; a segment that repeats an earlier one
// and a point that is an end of a segment or repeats an earlier point are
// left out, so every point is seen and nothing is drawn twice.
std::vector<vect_record> drawn_records() {
  std::vector<vect_record> records = read_records();
  using vertex = std::array<float, 3>;
  auto at = [](const vect_record& r, int i) { return vertex{r.v[i][0], r.v[i][1], r.v[i][2]}; };
  std::set<std::pair<vertex, vertex>> segments;
  std::set<vertex> ends;
  for (vect_record& r : records) {
    if (r.count == 2 && at(r, 0) == at(r, 1)) r.count = 1;
    if (r.count != 2) continue;
    ends.insert(at(r, 0));
    ends.insert(at(r, 1));
  }
  std::set<vertex> points;
  std::vector<vect_record> out;
  for (const vect_record& r : records) {
    if (r.count == 2) {
      const vertex a = at(r, 0), b = at(r, 1);
      if (!segments.insert(a < b ? std::pair{a, b} : std::pair{b, a}).second) continue;
    } else if (ends.count(at(r, 0)) || !points.insert(at(r, 0)).second) {
      continue;
    }
    out.push_back(r);
  }
  return out;
}

void put_position(const sol_rec* s, double out[3]) { calc_pos_in_region(s, out); }

}  // namespace

bool initoogl(int c) {
  global_colour = c;
  ooglfile = stdout;
  return open_temp_file(vect_file()) && open_temp_file(second_file());
}

void draw_box(box_rec* box) {
  for (node_link_rec* L = box->node_links; L; L = L->next) {
    sol_rec* a = L->A ? L->A->sol : nullptr;
    sol_rec* b = L->B ? L->B->sol : nullptr;
    plot_line(a, b);
    // The bit tells the loop over the singular points that a link already ends at this sol.
    if (a) a->status |= SOL_DRAWN;
    if (b) b->status |= SOL_DRAWN;
  }
  for (sing_rec* S = box->sings; S; S = S->next) {
    if (!S->sol) continue;
    // A set bit means a segment already shows this point, so it needs no record of its own; the
    // bit is cleared once it has served.
    if (S->sol->status & SOL_DRAWN)
      S->sol->status &= ~SOL_DRAWN;
    else
      plot_point(S->sol);
  }
}

void plot_line(const sol_rec* A, const sol_rec* B) {
  if (!A) {
    fputs("Error: plot_sol1: sol1 == NULL\n", stderr);
    return;
  }
  if (!B) {
    fputs("Error: plot_sol2: sol2 == NULL\n", stderr);
    return;
  }
  if (!vect_file().file) return;
  double p[3], q[3];
  put_position(A, p);
  put_position(B, q);
  fprintf(vect_file().file, "2 %f %f %f ", p[0], p[1], p[2]);
  fprintf(vect_file().file, "%f %f %f\n", q[0], q[1], q[2]);
}

void plot_point(const sol_rec* s) {
  if (!s) {
    fputs("Error: plot_sol: sol == NULL\n", stderr);
    return;
  }
  if (!vect_file().file) return;
  double p[3];
  put_position(s, p);
  fprintf(vect_file().file, "1 %f %f %f\n", p[0], p[1], p[2]);
}

void finiflushoogl() {
  const std::vector<vect_record> records = drawn_records();
  const size_t n = records.size();
  size_t v = 0;
  for (const vect_record& r : records) v += size_t(r.count);
  // A code without a colour row writes no colours, like -1.
  const char* row = vect_colour_row(global_colour);
  const size_t c = row ? n : 0;
  if (v > 0) {
    fputs("{ = VECT\n", ooglfile);
    fprintf(ooglfile, "%zu %zu %zu\n", n, v, c);
    for (const vect_record& r : records) fprintf(ooglfile, "%d\n", r.count);
    for (size_t i = 0; i < n; ++i) fputs(c > 0 ? "1\n" : "0\n", ooglfile);
    fputs("\n# The verticies\n", ooglfile);
    for (const vect_record& r : records)
      for (int i = 0; i < r.count; ++i)
        fprintf(ooglfile, "%f %f %f\n", double(r.v[i][0]), double(r.v[i][1]), double(r.v[i][2]));
    for (size_t i = 0; i < c; ++i) fputs(row, ooglfile);
    fputs("}\n", ooglfile);
  }
  fflush(ooglfile);
}

void finiflushjvx() {
  const std::vector<vect_record> records = drawn_records();
  FILE* out = ooglfile;
  fputs("  <geometry name=\"kiro3\">\n", out);
  fputs("   <pointSet dim=\"3\" point=\"hide\">\n", out);
  fputs("    <points>\n", out);
  size_t m = 0, k = 0;
  for (const vect_record& r : records) {
    if (r.count == 2) {
      for (int i = 0; i < 2; ++i)
        fprintf(out, "<p>%f %f %f</p>\n", double(r.v[i][0]), double(r.v[i][1]), double(r.v[i][2]));
      ++m;
    } else {
      ++k;
    }
  }
  fputs("   </points>\n", out);
  fputs("   </pointSet>\n", out);
  fputs("   <lineSet line=\"show\">\n", out);
  fputs("   <lines>\n", out);
  for (size_t i = 0; i < m; ++i) fprintf(out, "<l>%zu %zu</l>\n", 2 * i, 2 * i + 1);
  fputs("   </lines>\n", out);
  fputs("  </lineSet>\n", out);
  fputs("  </geometry>\n", out);
  if (k > 0) {
    fputs("  <geometry name=\"kiro3 points\">\n", out);
    fputs("   <pointSet dim=\"3\" point=\"show\">\n", out);
    fputs("    <points>\n", out);
    for (const vect_record& r : records)
      if (r.count == 1)
        fprintf(out, "<p>%f %f %f</p>\n", double(r.v[0][0]), double(r.v[0][1]), double(r.v[0][2]));
    fputs("    </points>\n", out);
    fputs("   </pointSet>\n", out);
    fputs("  </geometry>\n", out);
  }
  fflush(out);
}

void finiflush() {
  if (vrml_version == 0) finiflushoogl();
  else if (vrml_version == 3) finiflushjvx();
}

void finioogl() {
  // The body is read from vect_file, so this has to come before the file is closed.
  finiflush();
  close_temp_file(vect_file());
  close_temp_file(second_file());
}

}  // namespace kiro3geo
