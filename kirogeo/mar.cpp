// The plane-curve quadtree on Bernstein forms and its output.
#include "kirogeo/mar.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "kirogeo/kirosettings.h"

namespace kirogeo {

// Finds where a polynomial is zero in a rectangle and writes that curve as segments and points.
// marmain brings the polynomial into Bernstein form, and generatecurve quarters the rectangle
// until a cell has no zero, is monotone or is small enough. rmardraw then refines to drawing size,
// finds the crossings on a cell's sides and records a line or a point. The records wait in
// temporary files that initoogl must open beforehand and finioogl turns into the body. The orders
// xord and yord, set by marmain, bound the loops over the coefficient arrays.
int xord, yord;
int global_colour = -1;
FILE* ooglfile = nullptr;
int total_point_count;
int total_line_count;
temp_file& ifs_coords_file() {
  static temp_file f;
  return f;
}
temp_file& ifs_index_file() {
  static temp_file f;
  return f;
}
temp_file& vect_file() {
  static temp_file f;
  return f;
}

namespace {

// A polynomial of order n has n + 1 coefficients.
constexpr int N = POLY_MAX_ORD + 1;
// Each step halves the interval, so 27 steps place a zero within 2^-27, about 7.5e-9, of the
// side's length.
constexpr int BISECTION_STEPS = 27;

// Work array of the conversion: coefficients in Bernstein form along y,
// still in powers of x.
double d[N][N];

// The weights of the conversion on [a, b] in degree n: w[k][i], the polar
// form of t^k at n - i copies of a and i copies of b, is the share of power
// k in the i-th Bernstein coefficient.
void polar_weights(int n, double a, double b, double w[N][N]) {
  double C[N][N], pa[N], pb[N];
  for (int m = 0; m <= n; m++)
    for (int k = 0; k <= m; k++) C[m][k] = comb(m, k);
  pa[0] = pb[0] = 1;
  for (int m = 1; m <= n; m++) {
    pa[m] = pa[m - 1] * a;
    pb[m] = pb[m - 1] * b;
  }
  for (int k = 0; k <= n; k++)
    for (int i = 0; i <= n; i++) {
      double sum = 0;
      // The limits keep j <= i and k - j <= n - i, so only the filled triangle of C is read. For n
      // = 3, i = 2, k = 2 the sum runs from j = 1 to 2.
      const int lo = k - (n - i) > 0 ? k - (n - i) : 0;
      const int hi = i < k ? i : k;
      for (int j = lo; j <= hi; j++) sum += C[i][j] * C[n - i][k - j] * pa[k - j] * pb[j];
      // For n = 2, k = 1, i = 1 the sum is a + b and C[2][1] is 2, which gives the middle of the
      // interval: 2 on [0, 4].
      w[k][i] = sum / C[n][k];
    }
}

// The halves of one row of coefficients by de Casteljau at 1/2. A middle
// is taken as half plus half, which rounds as (a + b) / 2 but cannot
// overflow.
void split1(const double* c, int n, double* lo, double* hi) {
  double w[N] = {};
  for (int i = 0; i <= n; i++) w[i] = c[i];
  lo[0] = w[0];
  hi[n] = w[n];
  for (int r = 1; r <= n; r++) {
    // Going upwards in place is right, because w[i + 1] still holds the value of the round before.
    // The row 0, 4, 0 becomes 0, 2, 2 for the lower half and 2, 2, 0 for the upper; both hold the
    // value at the middle, 2.
    for (int i = 0; i <= n - r; i++) w[i] = 0.5 * w[i] + 0.5 * w[i + 1];
    lo[r] = w[0];
    hi[n - r] = w[n - r];
  }
}

// The middle of a cell's side: half plus half rounds as (a + b) / 2, but
// stays finite at the ends of the range of doubles.
double middle(double a, double b) { return 0.5 * a + 0.5 * b; }

bool finite_array(const bern2 B) {
  for (int i = 0; i <= xord; i++)
    for (int j = 0; j <= yord; j++)
      if (!std::isfinite(B[i][j])) return false;
  return true;
}

bool write_floats(FILE* f, double x, double y) {
  const float v[2] = {float(x), float(y)};
  return fwrite(v, sizeof v[0], 2, f) == 2;
}

}  // namespace

// ------------------------------------------------------- Bernstein forms

int comb(int n, int k) {
  // The factors k + 1 to n over (n - k)! make the binomial: for n = 5 and k = 2 that is 60 / 6 =
  // 10. With k = n both loops are empty and the result is 1.
  long double num = 1, den = 1;
  for (int m = k + 1; m <= n; m++) num *= m;
  for (int m = 2; m <= n - k; m++) den *= m;
  const long double value = num / den;
  // The small addition keeps a quotient that rounded just below a whole number from being cut to
  // the number beneath it.
  const int result = int(value + 0.001L);
  if (std::fabs(value - result) > 0.001L)
    fprintf(stderr, "comb: error n %d m %d %.12f %d\n", n, k, double(value), result);
  return result;
}

void formbernstein(const poly2 P, bern2 B, double xmin, double xmax, double ymin, double ymax) {
  double w[N][N];
  // The conversion runs one variable at a time: along y into d, then along x into B. The weights
  // are built anew in between, since the degree and the interval differ.
  polar_weights(yord, ymin, ymax, w);
  for (int i = 0; i <= xord; i++)
    for (int jb = 0; jb <= yord; jb++) {
      double sum = 0;
      for (int k = 0; k <= yord; k++) sum += P[i][k] * w[k][jb];
      d[i][jb] = sum;
    }
  polar_weights(xord, xmin, xmax, w);
  for (int jb = 0; jb <= yord; jb++)
    for (int ib = 0; ib <= xord; ib++) {
      double sum = 0;
      for (int k = 0; k <= xord; k++) sum += d[k][jb] * w[k][ib];
      B[ib][jb] = sum;
    }
}

int onedallonesign(const double* c, int n) {
  if (n < 0) return 1;
  // The first coefficient picks the sign that the others must share strictly. A zero or a NaN
  // fails either test, so the answer is then 0.
  const bool positive = c[0] > 0;
  for (int i = 0; i <= n; i++)
    if (positive ? !(c[i] > 0) : !(c[i] < 0)) return 0;
  return 1;
}

int allonesign(const bern2 B, int xo, int yo) {
  // A polynomial without x has xord = 0, and its x differences are then asked for with order -1.
  // The empty array counts as one sign, so that direction does not prevent a cell from being
  // monotone.
  if (xo < 0 || yo < 0) return 1;
  // Bernstein coefficients bound the polynomial on its cell, so one strict sign proves that there
  // is no zero. The reverse does not hold: mixed signs only mean that there may be one.
  const bool positive = B[0][0] > 0;
  for (int i = 0; i <= xo; i++)
    for (int j = 0; j <= yo; j++)
      if (positive ? !(B[i][j] > 0) : !(B[i][j] < 0)) return 0;
  return 1;
}

void difx(const bern2 B, bern2 out) {
  // The differences are the x derivative's coefficients up to a positive factor. Only their signs
  // are used, so the factor is left out. The result has one row fewer, and row xord of out is not
  // written.
  for (int i = 0; i < xord; i++)
    for (int j = 0; j <= yord; j++) out[i][j] = B[i + 1][j] - B[i][j];
}

void dify(const bern2 B, bern2 out) {
  for (int i = 0; i <= xord; i++)
    for (int j = 0; j < yord; j++) out[i][j] = B[i][j + 1] - B[i][j];
}

void reduce(const bern2 B, bern2 ll, bern2 lh, bern2 hl, bern2 hh) {
  double col[N], lo[N], hi[N];
  bern2 L, H;
  for (int j = 0; j <= yord; j++) {
    for (int i = 0; i <= xord; i++) col[i] = B[i][j];
    // Columns are halved along x first, then each half along y. In the result names the first
    // letter is the half in x and the second the half in y, so lh is low x and high y.
    split1(col, xord, lo, hi);
    for (int i = 0; i <= xord; i++) {
      L[i][j] = lo[i];
      H[i][j] = hi[i];
    }
  }
  for (int i = 0; i <= xord; i++) {
    split1(L[i], yord, ll[i], lh[i]);
    split1(H[i], yord, hl[i], hh[i]);
  }
}

double bernstein(const double* c, int n, double t) {
  double w[N] = {};
  // The interpolation overwrites its row, so it works on a copy and leaves c as it was.
  for (int i = 0; i <= n; i++) w[i] = c[i];
  for (int r = 1; r <= n; r++)
    for (int i = 0; i <= n - r; i++) w[i] = (1 - t) * w[i] + t * w[i + 1];
  return w[0];
}

int solve(const double* c, int n, double a, double b, double* out) {
  // The sides are walked as a ring, so a corner is the start of one side and the end of another.
  // Counting it only at the start gives a curve through a corner one crossing there, not two: a
  // zero at (x1, y0) is passed over by the bottom side and found by the right one.
  if (c[0] == 0) {
    *out = a;
    return 1;
  }
  // A zero at the end belongs to the side that starts there.
  if (c[n] == 0) {
    *out = b;
    return 0;
  }
  if (onedallonesign(c, n)) return 0;
  // The search runs on 0 .. 1 and is mapped to a .. b only at the end, so b may lie below a, as it
  // does on the top and left sides. From 4 to 0, mid = 0.25 means 3.
  double lo = 0, hi = 1, flo = c[0], mid = 0.5;
  for (int step = 0; step < BISECTION_STEPS; step++) {
    mid = (lo + hi) / 2;
    const double fm = bernstein(c, n, mid);
    // While the middle has the sign of the start, the start moves up to it; otherwise the end
    // comes down.
    if ((fm < 0) == (flo < 0)) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
    }
  }
  *out = a * (1 - mid) + b * mid;
  return 1;
}

// -------------------------------------------------------------- quadtree

// Cell sizes are compared through the cell's denominator, a power of two:
// a cell is narrower than width / level exactly when its denominator
// exceeds the level. Coordinates of deep cells may round; the denominator
// does not, so the descent always ends.
void generatecurve(const bern2 B, double x0, double x1, double y0, double y1, int denom) {
  // The request's ceilings are polled at every cell.
  check_ceilings();
  if (allonesign(B, xord, yord)) return;
  {
    bern2 dx, dy;
    difx(B, dx);
    dify(B, dy);
    const bool monotone = allonesign(dx, xord - 1, yord) && allonesign(dy, xord, yord - 1);
    if (monotone || denom > LINK_FACE_LEVEL) {
      rmardraw(B, x0, x1, y0, y1, denom);
      return;
    }
  }
  bern2 ll, lh, hl, hh;
  reduce(B, ll, lh, hl, hh);
  const double xm = middle(x0, x1), ym = middle(y0, y1);
  generatecurve(ll, x0, xm, y0, ym, denom * 2);
  generatecurve(lh, x0, xm, ym, y1, denom * 2);
  generatecurve(hl, xm, x1, y0, ym, denom * 2);
  generatecurve(hh, xm, x1, ym, y1, denom * 2);
}

void rmardraw(const bern2 B, double x0, double x1, double y0, double y1, int denom) {
  check_ceilings();
  if (denom <= RESOLUTION) {
    bern2 ll, lh, hl, hh;
    reduce(B, ll, lh, hl, hh);
    const double xm = middle(x0, x1), ym = middle(y0, y1);
    if (!allonesign(ll, xord, yord)) rmardraw(ll, x0, xm, y0, ym, denom * 2);
    if (!allonesign(lh, xord, yord)) rmardraw(lh, x0, xm, ym, y1, denom * 2);
    if (!allonesign(hl, xord, yord)) rmardraw(hl, xm, x1, y0, ym, denom * 2);
    if (!allonesign(hh, xord, yord)) rmardraw(hh, xm, x1, ym, y1, denom * 2);
    return;
  }
  // The four sides counter-clockwise, each from its start corner.
  double px[4], py[4], c[N], t;
  int count = 0;
  for (int i = 0; i <= xord; i++) c[i] = B[i][0];
  if (solve(c, xord, x0, x1, &t)) px[count] = t, py[count++] = y0;
  for (int j = 0; j <= yord; j++) c[j] = B[xord][j];
  if (solve(c, yord, y0, y1, &t)) px[count] = x1, py[count++] = t;
  for (int i = 0; i <= xord; i++) c[i] = B[xord - i][yord];
  if (solve(c, xord, x1, x0, &t)) px[count] = t, py[count++] = y1;
  for (int j = 0; j <= yord; j++) c[j] = B[0][yord - j];
  if (solve(c, yord, y1, y0, &t)) px[count] = x0, py[count++] = t;

  if (count == 2) rmar_line(px[0], px[1], py[0], py[1]);
  else if (count == 1) rmar_point(px[0], py[0]);
}

int marmain(const poly2 P, double xmin, double xmax, double ymin, double ymax) {
  // This has to come first: the conversion, the sign tests and the splitting all take their bounds
  // from xord and yord.
  order_poly2(P, &xord, &yord);
  static bern2 B;
  if (xord == 0 && yord == 0) {
    fprintf(stderr, "\aWarning: constant function value %f\n", P[0][0]);
    return 1;
  }
  // Widths that are not positive or not finite have no cells to draw.
  if (!(xmax > xmin) || !(ymax > ymin) || !std::isfinite(xmax - xmin) ||
      !std::isfinite(ymax - ymin)) {
    fprintf(stderr, "Empty rectangle [%f,%f] x [%f,%f]: nothing drawn\n", xmin, xmax, ymin, ymax);
    return 1;
  }
  formbernstein(P, B, xmin, xmax, ymin, ymax);
  // A NaN never passes a sign test and spreads through the halving, so the quadtree would split
  // all the way to the finest level around it. The check comes before the descent for that reason.
  if (!finite_array(B)) {
    fputs("The polynomial's values on the rectangle exceed the range of doubles: nothing drawn\n",
          stderr);
    return 1;
  }
  generatecurve(B, xmin, xmax, ymin, ymax);
  return 1;
}

// ---------------------------------------------------------------- output

void rmar_point(double x, double y) {
  if (vrml_version == 3) {
    // The count is also the index of the next point, so it grows only when both coordinates were
    // written.
    if (ifs_coords_file().file && write_floats(ifs_coords_file().file, x, y)) total_point_count++;
  } else if (vect_file().file) {
    fprintf(vect_file().file, "1 %f %f\n", x, y);
  }
}

void rmar_line(double x1, double x2, double y1, double y2) {
  if (vrml_version == 3) {
    if (!ifs_coords_file().file || !ifs_index_file().file) return;
    // The indices are taken before the count moves: with 5 points in the file the segment joins 5
    // and 6, and the count becomes 7.
    const int32_t pair[2] = {total_point_count, total_point_count + 1};
    if (!write_floats(ifs_coords_file().file, x1, y1) || !write_floats(ifs_coords_file().file, x2, y2))
      return;
    // The points are counted before the index pair is written, so later indices stay right even if
    // that write fails.
    total_point_count += 2;
    if (fwrite(pair, sizeof pair[0], 2, ifs_index_file().file) == 2) total_line_count++;
  } else if (vect_file().file) {
    fprintf(vect_file().file, "2 %f %f ", x1, y1);
    fprintf(vect_file().file, "%f %f\n", x2, y2);
  }
}

int initoogl(int c) {
  global_colour = c;
  ooglfile = stdout;
  total_point_count = 0;
  total_line_count = 0;
  // JVX keeps binary points and index pairs in two files, the other versions one text file. The
  // version must therefore be set before this call and stay the same until finioogl.
  const bool ok = vrml_version == 3 ? open_temp_file(ifs_coords_file()) && open_temp_file(ifs_index_file())
                                     : open_temp_file(vect_file());
  if (!ok) {
    // The first JVX file may be open when the second fails, so a failure closes whatever was
    // opened.
    close_temp_file(ifs_coords_file());
    close_temp_file(ifs_index_file());
    close_temp_file(vect_file());
  }
  return ok;
}

namespace {

using vertex2 = std::array<float, 2>;

// The curve as it is drawn: the segments (their two ends) and the points in
// the order they were written.
struct drawn_curve {
  std::vector<std::array<vertex2, 2>> segments;
  std::vector<vertex2> points;
  // Records in writing order: a segment (index into segments) or a point.
  std::vector<std::pair<bool, size_t>> order;
};

// The records as written: version 3 from the binary files (a point that no
// segment uses is a point record), any other from the text records.
drawn_curve written_records() {
  drawn_curve c;
  if (vrml_version == 3) {
    std::vector<vertex2> coords;
    if (ifs_coords_file().file) {
      fflush(ifs_coords_file().file);
      rewind_temp_file(ifs_coords_file());
      vertex2 v;
      for (int i = 0; i < total_point_count && fread(v.data(), sizeof v[0], 2, ifs_coords_file().file) == 2; i++)
        coords.push_back(v);
    }
    std::vector<char> used(coords.size(), 0);
    std::vector<std::pair<size_t, size_t>> pairs;
    if (ifs_index_file().file) {
      fflush(ifs_index_file().file);
      rewind_temp_file(ifs_index_file());
      int32_t pair[2];
      for (int i = 0; i < total_line_count && fread(pair, sizeof pair[0], 2, ifs_index_file().file) == 2; i++) {
        if (pair[0] < 0 || pair[1] < 0 || size_t(pair[0]) >= coords.size() ||
            size_t(pair[1]) >= coords.size())
          continue;
        used[size_t(pair[0])] = used[size_t(pair[1])] = 1;
        pairs.push_back({size_t(pair[0]), size_t(pair[1])});
      }
    }
    // Every segment's first point is written right before its second.
    size_t next_pair = 0;
    for (size_t i = 0; i < coords.size(); ++i) {
      if (next_pair < pairs.size() && pairs[next_pair].first == i) {
        c.order.push_back({true, c.segments.size()});
        c.segments.push_back({coords[i], coords[pairs[next_pair].second]});
        ++next_pair;
      } else if (!used[i]) {
        c.order.push_back({false, c.points.size()});
        c.points.push_back(coords[i]);
      }
    }
    return c;
  }
  if (!vect_file().file) return c;
  fflush(vect_file().file);
  rewind_temp_file(vect_file());
  int k;
  while (fscanf(vect_file().file, "%d", &k) == 1 && (k == 1 || k == 2)) {
    vertex2 v[2];
    int read = 0;
    while (read < k && fscanf(vect_file().file, "%f %f", &v[read][0], &v[read][1]) == 2) read++;
    if (read < k) break;
    if (k == 2) {
      c.order.push_back({true, c.segments.size()});
      c.segments.push_back({v[0], v[1]});
    } else {
      c.order.push_back({false, c.points.size()});
      c.points.push_back(v[0]);
    }
  }
  return c;
}

// What is drawn of the records: a segment whose two ends are one written
// point is that point; a segment that repeats an earlier one and a point
// that is an end of a segment or repeats an earlier point are left out, so
// every point is seen and nothing is drawn twice.
drawn_curve drawn_records() {
  const drawn_curve w = written_records();
  std::set<vertex2> ends;
  for (const auto& s : w.segments)
    if (s[0] != s[1]) ends.insert(s[0]), ends.insert(s[1]);
  std::set<std::pair<vertex2, vertex2>> seen;
  std::set<vertex2> points;
  drawn_curve c;
  auto add_point = [&](const vertex2& p) {
    if (ends.count(p) || !points.insert(p).second) return;
    c.order.push_back({false, c.points.size()});
    c.points.push_back(p);
  };
  for (const auto& [segment, i] : w.order) {
    if (!segment) {
      add_point(w.points[i]);
      continue;
    }
    const auto& s = w.segments[i];
    if (s[0] == s[1]) {
      add_point(s[0]);
      continue;
    }
    if (!seen.insert(s[0] < s[1] ? std::pair{s[0], s[1]} : std::pair{s[1], s[0]}).second) continue;
    c.order.push_back({true, c.segments.size()});
    c.segments.push_back(s);
  }
  return c;
}

// The colour code of the run, -1 for a code without a row in the table.
int colour_code() {
  int code = global_colour;
  if (code < -1 || code > 7) {
    fprintf(stderr, "Colour code %d has no colour: none written\n", code);
    code = -1;
  }
  return code;
}

void put_vertex(FILE* out, const vertex2& v, const char* end) {
  fprintf(out, "%f %f %f%s", v[0], v[1], 0.0, end);
}

}  // namespace

void finiflushoogl() {
  const drawn_curve curve = drawn_records();
  const int code = colour_code();
  const int n = int(curve.order.size());
  const int v = int(2 * curve.segments.size() + curve.points.size());
  const int c = code == -1 ? 0 : n;
  if (v > 0) {
    FILE* out = ooglfile ? ooglfile : stdout;
    fputs("{ = VECT\n", out);
    fprintf(out, "%d %d %d\n", n, v, c);
    fputs("# the number of verticies in each line \n", out);
    for (const auto& r : curve.order) fputs(r.first ? "2\n" : "1\n", out);
    fputs("# the number of colours for each line \n", out);
    for (int i = 0; i < n; i++) fputs(c > 0 ? "1\n" : "0\n", out);
    fputs("# The verticies\n", out);
    for (const auto& [segment, i] : curve.order) {
      if (!segment) {
        put_vertex(out, curve.points[i], "\n");
        continue;
      }
      put_vertex(out, curve.segments[i][0], "\n");
      put_vertex(out, curve.segments[i][1], "\n");
    }
    fputs("# The colours\n", out);
    for (int i = 0; i < c; i++) fputs(vect_colour_row(code), out);
    fputs("}\n", out);
  }
  fflush(stdout);
}

void finiflushvrml() {
  const drawn_curve curve = drawn_records();
  const int code = colour_code();
  FILE* out = ooglfile ? ooglfile : stdout;
  // The colour as red, green and blue (the row without its alpha).
  std::string rgb;
  if (code >= 0) {
    rgb = vect_colour_row(code);
    rgb = rgb.substr(0, rgb.rfind(' '));
  }
  const size_t m = curve.segments.size();
  // Like the VECT object, nothing at all when nothing is drawn.
  if (m == 0 && curve.points.empty()) return;
  auto points = [&](const char* indent) {
    for (const auto& s : curve.segments) {
      fputs(indent, out), put_vertex(out, s[0], ",\n");
      fputs(indent, out), put_vertex(out, s[1], ",\n");
    }
    for (const vertex2& p : curve.points) fputs(indent, out), put_vertex(out, p, ",\n");
  };
  auto indices = [&](const char* indent) {
    for (size_t i = 0; i < m; ++i) fprintf(out, "%s%zu, %zu, -1,\n", indent, 2 * i, 2 * i + 1);
  };
  if (vrml_version == 1) {
    fputs("Separator {\n", out);
    if (!rgb.empty()) fprintf(out, " Material { diffuseColor %s emissiveColor %s }\n", rgb.c_str(), rgb.c_str());
    fputs(" Coordinate3 { point [\n", out);
    points("  ");
    fputs(" ] }\n", out);
    if (m > 0) {
      fputs(" IndexedLineSet { coordIndex [\n", out);
      indices("  ");
      fputs(" ] }\n", out);
    }
    if (!curve.points.empty())
      fprintf(out, " PointSet { startIndex %zu numPoints %zu }\n", 2 * m, curve.points.size());
    fputs("}\n", out);
  } else {
    const std::string appearance =
        rgb.empty() ? std::string()
                    : "  appearance Appearance { material Material { emissiveColor " + rgb + " } }\n";
    if (m > 0) {
      fputs("Shape {\n", out);
      fputs(appearance.c_str(), out);
      fputs("  geometry IndexedLineSet {\n   coord DEF CURVE_POINTS Coordinate { point [\n", out);
      points("    ");
      fputs("   ] }\n   coordIndex [\n", out);
      indices("    ");
      fputs("   ]\n  }\n}\n", out);
    }
    if (!curve.points.empty()) {
      fputs("Shape {\n", out);
      fputs(appearance.c_str(), out);
      fputs("  geometry PointSet {\n   coord Coordinate { point [\n", out);
      for (const vertex2& p : curve.points) fputs("    ", out), put_vertex(out, p, ",\n");
      fputs("   ] }\n  }\n}\n", out);
    }
  }
  fflush(stdout);
}

void finiflushjvx() {
  const drawn_curve curve = drawn_records();
  FILE* out = ooglfile ? ooglfile : stdout;
  fputs("  <geometry name=\"kiro\">\n", out);
  fputs("   <pointSet dim=\"2\" point=\"hide\">\n", out);
  fputs("    <points>\n", out);
  for (const auto& s : curve.segments)
    for (const vertex2& v : s) fprintf(out, "<p>%f %f</p>\n", v[0], v[1]);
  fputs("    </points>\n", out);
  fputs("   </pointSet>\n", out);
  fputs("   <lineSet line=\"show\">\n", out);
  fputs("    <lines>\n", out);
  for (size_t i = 0; i < curve.segments.size(); i++) fprintf(out, "<l>%zu %zu</l>\n", 2 * i, 2 * i + 1);
  fputs("    </lines>\n", out);
  fputs("   </lineSet>\n", out);
  fputs("  </geometry>\n", out);
  if (!curve.points.empty()) {
    fputs("  <geometry name=\"kiro points\">\n", out);
    fputs("   <pointSet dim=\"2\" point=\"show\">\n", out);
    fputs("    <points>\n", out);
    for (const vertex2& v : curve.points) fprintf(out, "<p>%f %f</p>\n", v[0], v[1]);
    fputs("    </points>\n", out);
    fputs("   </pointSet>\n", out);
    fputs("  </geometry>\n", out);
  }
  fflush(stdout);
}

void finiflush() {
  if (vrml_version == 3) finiflushjvx();
  else if (vrml_version == 1 || vrml_version == 2) finiflushvrml();
  else finiflushoogl();
}

void finioogl() {
  // The body is read from the temporary files, so they are closed only afterwards.
  finiflush();
  close_temp_file(vect_file());
  close_temp_file(ifs_coords_file());
  close_temp_file(ifs_index_file());
}

}  // namespace kirogeo
