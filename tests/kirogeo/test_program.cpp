// Whole kirogeo requests run as CGI processes: replies byte for byte where
// their texts are fixed, curves checked by their properties.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <ostream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/GWcommon.h"
#include "exchange/site_settings.h"
#include "tests/kirogeo/curve_check.h"
#include "tests/support/cgi_harness.h"
#include "tests/support/replies.h"

namespace {

// A form value as a browser sends it.
std::string form_value(const std::string& text) {
  // Letters, digits, '.', '-' and '_' pass as they are, a space becomes '+', and other bytes
  // become '%' and two hex digits: "x^2+y" gives "x%5E2%2By". Without the escape the plus signs of
  // an equation would be read as spaces, and a ';' or '&' could end the value.
  std::string out;
  // Room for '%', two hex digits and the closing NUL.
  char buf[4];
  // The bytes are taken as unsigned char because std::isalnum is undefined for negative values,
  // and because a sign-extended byte would print more than two hex digits.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') out += char(c);
    else if (c == ' ') out += '+';
    else snprintf(buf, sizeof buf, "%%%02X", c), out += buf;
  }
  return out;
}

// Escapes the value alone, so callers can add further fields behind it as plain "&NAME=value"
// text.
std::string def_field(const std::string& def) { return "DEF=" + form_value(def); }

cgi_result run_kiro(const std::string& body) {
  cgi_request req = post_request(KIROGEO_PROGRAM, body);
  return run_cgi(req);
}

// Standard error of the program goes to "kora.error".
std::string error_log(const cgi_result& r) {
  // A log that was not written reads as an empty text, so a test that looks for a message in it
  // fails as an expectation and does not dereference end().
  auto it = r.files.find("kora.error");
  return it == r.files.end() ? std::string() : it->second;
}

const char* const kTail = " </geometries>\n</jvx-model>\n";

std::string credits() {
  return std::string(SITE_VRML_CREDIT_PRODUCT) + "\n" + SITE_VRML_CREDIT_URL + "\n" +
         SITE_VRML_CREDIT_AUTHOR + "\n";
}

// The echo of the VRML and JVX heads for the default rectangle and levels.
std::string echo(const std::string& eqn, const std::string& params = "",
                 const std::string& ranges = " x = [-2.000000,2.000000];\ny = [-2.000000,2.000000];\n",
                 int coarse = 32, int fine = 512) {
  // The order is equation, parameters, ranges, levels. Each line of params starts with a space and
  // ends in ";\n". A caller that passes ranges replaces both range lines, and must keep the uneven
  // form of the default: a space before the first variable, none before the second.
  return eqn + ";\n" + params + ranges + " _coarse = " + std::to_string(coarse) + ";\n _fine = " +
         std::to_string(fine) + ";\n";
}

std::string vrml1_head(const std::string& e) {
  return "Content-type: x-world/x-vrml\n\n#VRML V1.0 ascii\nInfo { string \"" + credits() +
         "# Algebraic curve defined by\n " + e + "\" }\n";
}

// The JVX prologue of this build's site settings, with the echo.
std::string jvx_head(const std::string& e) {
  // The site settings are escaped on their way into the expected text. The echo e is inserted as
  // it is, so it fits only equations without characters that XML escapes, which holds for the
  // tests here.
  auto text = [](const char* t) { return xml_escape(t); };
  return std::string(kHeader) + kOk +
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n"
         "<!DOCTYPE jvx-model SYSTEM \"" + SITE_JVX_DTD_LOCATION + "\">\n<jvx-model>\n" +
         " <meta generator=\"" + xml_escape(SITE_JVX_GENERATOR, true) + "\" />\n" +
         " <version type=\"dump\">0.02</version>\n <title>kiro</title>\n <authors>\n  <author>\n" +
         "   <firstname>" + text(SITE_AUTHOR_FIRSTNAME) + "</firstname>\n" +
         "   <lastname>" + text(SITE_AUTHOR_LASTNAME) + "</lastname>\n   <affiliation>\n" +
         "    <organization>" + text(SITE_AUTHOR_ORGANIZATION) + "</organization>\n" +
         "    <address>\n     <line>" + text(SITE_AUTHOR_ADDRESS_LINE1) + "</line>\n" +
         "     <line>" + text(SITE_AUTHOR_ADDRESS_LINE2) + "</line>\n    </address>\n" +
         "   </affiliation>\n   <email>" + text(SITE_AUTHOR_EMAIL) + "</email>\n" +
         "   <url>" + text(SITE_AUTHOR_URL) + "</url>\n  </author>\n </authors>\n" +
         " <description>\n"
         "  <abstract>Automatically Generated Automatically generated algebraic curve</abstract>\n"
         "  <detail>\n" + e +
         "  </detail>\n  <msc2000>\n    <primary>14J99</primary>\n"
         "    <secondary>14J17</secondary>\n    <secondary>32S25</secondary>\n"
         "    <secondary>65S05</secondary>\n    <secondary>14Q10</secondary>\n"
         "  </msc2000>\n  <keywords>\n   <keyword>algebraic curve</keyword>\n  </keywords>\n"
         "  <software>" + text(SITE_JVX_SOFTWARE) + "</software>\n </description>\n <geometries>\n";
}

// A reply without a curve still has its point set and line set, each opened and closed with
// nothing between, and has no "kiro points" geometry.
const char* const kEmptyGeometry =
    "  <geometry name=\"kiro\">\n   <pointSet dim=\"2\" point=\"hide\">\n    <points>\n"
    "    </points>\n   </pointSet>\n   <lineSet line=\"show\">\n    <lines>\n    </lines>\n"
    "   </lineSet>\n  </geometry>\n";

// The VECT object that holds the records of a JVX curve in their writing
// order (a JVX point that no line uses is a single point; the lines number
// their two points consecutively).
std::string vect_of(const plane_curve& c, int colour) {
  // Rebuilds the length of each record by walking the points. If the next unused line starts at
  // point i, the record has two vertices and both are stepped over; if not, point i is a record of
  // its own. Five points with the lines (0,1) and (3,4) give the counts 2, 1, 2. This needs the
  // lines in ascending order, and it does not see points that came from the separate "kiro points"
  // geometry, since those are only in c.singles.
  std::vector<int> counts;
  size_t next_line = 0;
  for (size_t i = 0; i < c.points.size();) {
    if (next_line < c.lines.size() && c.lines[next_line][0] == int(i)) {
      counts.push_back(2);
      next_line++;
      i += 2;
    } else {
      counts.push_back(1);
      i++;
    }
  }
  // Colour -1 means no colours at all; any other colour gives one per record. For 156 segments the
  // count line is "156 312 0" with -1 and "156 312 156" with 4.
  const int n = int(counts.size()), cc = colour == -1 ? 0 : n;
  std::string s = "{ = VECT\n" + std::to_string(n) + " " + std::to_string(c.points.size()) + " " +
                  std::to_string(cc) + "\n# the number of verticies in each line \n";
  for (int k : counts) s += std::to_string(k) + "\n";
  s += "# the number of colours for each line \n";
  for (int i = 0; i < n; i++) s += cc ? "1\n" : "0\n";
  s += "# The verticies\n";
  char buf[128];
  // The third coordinate is a constant 0 because the curve is plane. Coordinates read from six
  // printed decimals print as the same six decimals again, which is why points taken from a JVX
  // reply can be compared byte for byte with another run's VECT body.
  for (const auto& p : c.points) snprintf(buf, sizeof buf, "%f %f %f\n", p[0], p[1], 0.0), s += buf;
  s += "# The colours\n";
  // The row number holds the first three components as bits, lowest bit first: row 4 is "0 0 1 1"
  // and row 3 is "1 1 0 1". The last component is 1 in all rows. A colour other than -1 must be 0
  // to 7 here; with -1 the loop below does not run, so the table is not indexed.
  static const char* const rows[] = {"0 0 0 1\n", "1 0 0 1\n", "0 1 0 1\n", "1 1 0 1\n",
                                     "0 0 1 1\n", "1 0 1 1\n", "0 1 1 1\n", "1 1 1 1\n"};
  for (int i = 0; i < cc; i++) s += rows[colour];
  return s + "}\n";
}

// The JVX curve of a request (with VERSION=3 added).
plane_curve curve_of(const std::string& body) {
  // The body must not carry a VERSION of its own. The checks are EXPECTs because an ASSERT cannot
  // be used in a function that returns a value; after a failure the caller gets whatever was read,
  // possibly an empty curve, and so tests that depend on segments assert their number first.
  cgi_result r = run_kiro(body + "&VERSION=3");
  EXPECT_EQ(r.exit_status, 0);
  // rfind with position 0 tries only the start of the text, so this is a test for a prefix.
  EXPECT_EQ(r.out.rfind(std::string(kHeader) + kOk, 0), 0u) << r.out.substr(0, 200);
  plane_curve c = jvx_curve(r.out);
  EXPECT_TRUE(c.read);
  return c;
}

// Places where the ends of segments meet; ends closer than 1e-5 are one place.
constexpr double kTol = 1e-5;

// Turns the places with the given numbers into text for a failure message: position, then the
// number of segment ends that meet there.
std::string shown(const curve_places& p, const std::vector<int>& which) {
  std::string s;
  char buf[96];
  for (int i : which)
    snprintf(buf, sizeof buf, "(%g, %g) x%d ", p.place[i][0], p.place[i][1], p.degree[i]), s += buf;
  return s;
}

// Every vertex on the zero set, every place shared by exactly two ends, one
// piece: a closed polygon.
void expect_closed(const plane_curve& c, const std::function<double(double, double)>& f,
                   double max_value) {
  // The bound is on |f|, not on a distance, so each caller chooses it to suit the slope of its own
  // function.
  EXPECT_LE(max_abs_value(c, f), max_value);
  curve_places p = gather_places(c, kTol);
  // Neither of these two checks is enough alone. Two separate loops have two ends at every place
  // but make two pieces, and an open arc is one piece but has two loose ends. An empty curve has
  // no odd place and fails on its 0 pieces.
  EXPECT_TRUE(p.odd().empty()) << shown(p, p.odd());
  EXPECT_EQ(p.pieces, 1);
}

// Returns the number of the first place within kTol of (x, y), or -1 when there is none.
int place_at(const curve_places& p, double x, double y) {
  for (size_t i = 0; i < p.place.size(); i++)
    if (std::hypot(p.place[i][0] - x, p.place[i][1] - y) < kTol) return int(i);
  return -1;
}

// ------------------------------------------------------------- curves

TEST(KirogeoCurve, UnitCircleIsAClosedPolygonOfTheSegmentsOfItsCells) {
  plane_curve c = curve_of(def_field("x^2+y^2-1"));
  // Each segment writes its own two ends, so a corner of the polygon that two segments share is in
  // the list twice: 156 segments make 312 points.
  EXPECT_EQ(c.lines.size(), 156u);
  EXPECT_EQ(c.points.size(), 312u);
  // The four points where the circle meets the axes are lattice corners,
  // each also the single zero of two cells that the circle only touches
  // there: those points are ends of segments, and not drawn again.
  EXPECT_TRUE(c.singles.empty());
  // Printing with six decimals moves a coordinate by up to 5e-7. On the unit circle |x|+|y| is at
  // most about 1.414, so f changes by up to 2 * 5e-7 * 1.414, about 1.4e-6, which 2e-6 leaves room
  // for.
  expect_closed(c, [](double x, double y) { return x * x + y * y - 1; }, 2e-6);
}

TEST(KirogeoCurve, EllipseInsideTheRectangleIsClosed) {
  // Half axes 1.5 and 0.75 (their squares are 2.25 and 0.5625), so the ellipse stays clear of the
  // sides of the default rectangle [-2,2]^2.
  auto f = [](double x, double y) { return x * x / 2.25 + y * y / 0.5625 - 1; };
  plane_curve c = curve_of(def_field("x^2/2.25+y^2/0.5625-1"));
  ASSERT_GT(c.lines.size(), 50u);
  expect_closed(c, f, 1e-5);
}

// Curves that meet the rectangle's sides only where they touch them, and
// lattices that meet the curve at cell corners and on cell sides.
struct touching_case {
  // googletest finds this by argument-dependent lookup and prints the case's name in messages, not
  // the bytes of the struct.
  friend void PrintTo(const touching_case& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string body;
  std::function<double(double, double)> f;
  std::vector<pt2> touch;  // points of the curve on the rectangle's sides
};

class KirogeoTouching : public testing::TestWithParam<touching_case> {};

TEST_P(KirogeoTouching, CurveStaysClosedThroughTheTouchingPoints) {
  const touching_case& t = GetParam();
  plane_curve c = curve_of(t.body);
  ASSERT_GT(c.lines.size(), 50u);
  expect_closed(c, t.f, 1e-5);
  // The places are gathered again because expect_closed keeps its own to itself. Being closed does
  // not show that the polygon reaches the sides, so each touching point is looked up as a place of
  // its own.
  curve_places p = gather_places(c, kTol);
  for (const pt2& q : t.touch) EXPECT_GE(place_at(p, q[0], q[1]), 0) << q[0] << " " << q[1];
}

// In each case the rectangle ends exactly where the curve turns back: the circle of radius 2 and
// the ellipse with half axis 2 against the default [-2,2], the unit circles against [-1,1]. The
// last case sets the rectangle in the definition, with variables other than x and y. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Kirogeo, KirogeoTouching,
    testing::Values(
        touching_case{"CircleInTheSquareOfItsDiameter",
                      def_field("x^2+y^2-1") + "&XMIN=-1&XMAX=1&YMIN=-1&YMAX=1",
                      [](double x, double y) { return x * x + y * y - 1; },
                      {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}},
        touching_case{"CircleOfRadiusTwo", def_field("x^2+y^2-4"),
                      [](double x, double y) { return x * x + y * y - 4; },
                      {{2, 0}, {-2, 0}, {0, 2}, {0, -2}}},
        touching_case{"EllipseTouchingLeftAndRight", def_field("x^2/4+y^2-1"),
                      [](double x, double y) { return x * x / 4 + y * y - 1; }, {{2, 0}, {-2, 0}}},
        touching_case{"RangesInTheDefinition", def_field("u^2+v^2-1; u = [-1,1]; v = [-1,1];"),
                      [](double u, double v) { return u * u + v * v - 1; },
                      {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}}),
    [](const testing::TestParamInfo<touching_case>& i) { return i.param.name; });

TEST(KirogeoCurve, LemniscateIsDrawnThroughItsCrossing) {
  auto f = [](double x, double y) { return (x * x + y * y) * (x * x + y * y) - 2 * (x * x - y * y); };
  plane_curve c = curve_of(def_field("(x^2+y^2)^2-2*(x^2-y^2)"));
  EXPECT_LE(max_abs_value(c, f), 5e-5);
  curve_places p = gather_places(c, kTol);
  // Four segments meet at the crossing, a lattice corner.
  const int origin = place_at(p, 0, 0);
  ASSERT_GE(origin, 0);
  EXPECT_EQ(p.degree[origin], 4);
  // Elsewhere the polygon is closed but for the finest cells that hold three
  // zeros (the top and bottom of the loops touch the lattice lines y = +-1/2
  // in such cells): their ends lie a finest cell apart.
  const double finest = 4.0 / 1024;
  // odd() lists places where other than two ends meet, so the crossing with its four ends is among
  // them. It is taken out, and what remains must be loose ends.
  std::vector<int> odd = p.odd();
  odd.erase(std::remove(odd.begin(), odd.end(), origin), odd.end());
  EXPECT_LE(odd.size(), 8u) << shown(p, odd);
  for (int i : odd) {
    EXPECT_EQ(p.degree[i], 1) << shown(p, {i});
    // Each loose end needs a partner within 1.5 * 4/1024, about 0.0059. If only one loose end were
    // left, nearest would stay at 1e9 and the check would fail.
    double nearest = 1e9;
    for (int k : odd)
      if (k != i) nearest = std::min(nearest, std::hypot(p.place[i][0] - p.place[k][0], p.place[i][1] - p.place[k][1]));
    EXPECT_LE(nearest, 1.5 * finest) << shown(p, {i});
  }
}

TEST(KirogeoCurve, LemniscateOffTheLatticeIsClosedButForItsCrossing) {
  auto f = [](double x, double y) { return (x * x + y * y) * (x * x + y * y) - 2 * (x * x - y * y); };
  // With this rectangle the height 1/2 lies (0.5 + 1.5) / 3 = 2/3 of the way up, which repeated
  // halving never reaches, so the tops of the loops no longer fall on lattice lines. The origin is
  // still the middle of the rectangle and thus a lattice corner. That is why the crossing may be
  // the only odd place here.
  plane_curve c = curve_of(def_field("(x^2+y^2)^2-2*(x^2-y^2)") + "&XMIN=-1.5&XMAX=1.5&YMIN=-1.5&YMAX=1.5");
  EXPECT_LE(max_abs_value(c, f), 5e-5);
  curve_places p = gather_places(c, kTol);
  EXPECT_EQ(p.pieces, 1);
  const int origin = place_at(p, 0, 0);
  ASSERT_GE(origin, 0);
  EXPECT_EQ(p.degree[origin], 4);
  EXPECT_EQ(p.odd(), std::vector<int>{origin}) << shown(p, p.odd());
}

TEST(KirogeoCurve, LinesCrossingAtALatticeCornerMeetThere) {
  plane_curve c = curve_of(def_field("x^2-y^2") + "&XMIN=-1&XMAX=1&YMIN=-1&YMAX=1");
  // The bound is exactly 0: on both diagonals |x| and |y| are equal and print as the same
  // decimals, so the difference of their squares cancels without rounding.
  EXPECT_EQ(max_abs_value(c, [](double x, double y) { return x * x - y * y; }), 0.0);
  curve_places p = gather_places(c, kTol);
  const int origin = place_at(p, 0, 0);
  ASSERT_GE(origin, 0);
  EXPECT_EQ(p.degree[origin], 4);
  for (const pt2& q : std::vector<pt2>{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}})
    EXPECT_GE(place_at(p, q[0], q[1]), 0) << q[0] << " " << q[1];
}

TEST(KirogeoCurve, CubicWithAnIsolatedPointShowsItAsSinglePoints) {
  // y^2 = x^2 (x - 1): the branch x >= 1 and the isolated origin, a lattice
  // corner of [-3,3]^2, where the Bernstein forms hold it exactly.
  auto f = [](double x, double y) { return y * y - x * x * (x - 1); };
  // At x = 3 the branch would have y^2 = 18, beyond the rectangle, so it leaves through the top
  // and bottom sides, where x^2 (x-1) = 9, near x = 2.47. The two ends checked last depend on
  // that.
  const std::string def = def_field("y^2-x^2*(x-1)") + "&XMIN=-3&XMAX=3&YMIN=-3&YMAX=3";
  plane_curve c = curve_of(def);
  EXPECT_LE(max_abs_value(c, f), 5e-5);
  // Drawn once, shown: the points geometry in JVX, a polyline of one vertex
  // in the VECT body.
  ASSERT_EQ(c.singles.size(), 1u);
  EXPECT_LT(std::hypot(c.singles[0][0], c.singles[0][1]), 1e-9);
  // jvx_curve collects single points from both geometries, so c.singles does not tell where the
  // point was written. The raw text is searched to show that it is in the geometry with
  // point="show".
  EXPECT_NE(run_kiro(def + "&VERSION=3").out.find("  <geometry name=\"kiro points\">\n"
                                                  "   <pointSet dim=\"2\" point=\"show\">\n"
                                                  "    <points>\n<p>0.000000 0.000000</p>\n"
                                                  "    </points>\n   </pointSet>\n  </geometry>\n"),
            std::string::npos);
  // The version 0 reply has a comment block in front; vect_curve skips to the "{ = VECT" line by
  // itself.
  plane_curve v = vect_curve(run_kiro(def + "&VERSION=0").out);
  ASSERT_TRUE(v.read);
  ASSERT_EQ(v.singles.size(), 1u);
  EXPECT_LT(std::hypot(v.singles[0][0], v.singles[0][1]), 1e-9);
  // Equal numbers of segments in both formats, together with the check on the next line, rule out
  // that the VECT body writes the isolated point as a segment with two equal ends.
  EXPECT_EQ(v.lines.size(), c.lines.size());
  for (const auto& l : v.lines) EXPECT_NE(v.points[l[0]], v.points[l[1]]) << "a segment of no length";
  // The branch starts at x = 1; 1e-6 allows for the printed decimals. A segment near the isolated
  // origin would fail here.
  for (const auto& l : c.lines)
    for (int i : l) EXPECT_GE(c.points[i][0], 1 - 1e-6);
  // The branch is one open arc from the top side to the bottom side.
  curve_places p = gather_places(c, kTol);
  EXPECT_EQ(p.pieces, 1);
  std::vector<int> ends = p.odd();
  ASSERT_EQ(ends.size(), 2u) << shown(p, ends);
  for (int i : ends) EXPECT_NEAR(std::fabs(p.place[i][1]), 3.0, 1e-6);
}

// A line covers its whole span: the union of its segments.
double covered_length(const plane_curve& c, int axis) {
  // Projects the segments on one coordinate, sorts the spans by their start and adds only what
  // lies beyond the end reached so far. The spans [0,1], [0.5,2] and [3,4] add 1, 1 and 1, so 3 in
  // all. A stretch drawn twice counts once, and gaps do not count, so the result falls short of
  // the full width if a piece is missing.
  std::vector<std::pair<double, double>> spans;
  for (const auto& l : c.lines) {
    double a = c.points[l[0]][axis], b = c.points[l[1]][axis];
    spans.push_back({std::min(a, b), std::max(a, b)});
  }
  std::sort(spans.begin(), spans.end());
  // end starts below any coordinate in use, so the first span counts in full.
  double total = 0, end = -1e9;
  for (const auto& s : spans) {
    if (s.first > end) total += s.second - s.first, end = s.second;
    else if (s.second > end) total += s.second - end, end = s.second;
  }
  return total;
}

struct line_case {
  friend void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string def;
  std::function<double(double, double)> f;
  // 0 for x, 1 for y. The line x = 0 needs 1, since its projection on x has no length.
  int axis;  // the coordinate that runs along the line
};

class KirogeoLines : public testing::TestWithParam<line_case> {};

TEST_P(KirogeoLines, LineIsDrawnOverTheWholeRectangle) {
  const line_case& t = GetParam();
  plane_curve c = curve_of(def_field(t.def));
  ASSERT_FALSE(c.lines.empty());
  EXPECT_LE(max_abs_value(c, t.f), 1e-6);
  // 4 is the width of the default rectangle. The length is that of the projection, so the diagonal
  // x = y also gives 4 and not its own length.
  EXPECT_NEAR(covered_length(c, t.axis), 4.0, 1e-6);
  // Only the number of pieces is checked, not the degrees: a line that runs from side to side has
  // loose ends at both sides.
  EXPECT_EQ(gather_places(c, kTol).pieces, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kirogeo, KirogeoLines,
    testing::Values(line_case{"XIsZeroOnLatticeSides", "x", [](double x, double) { return x; }, 1},
                    line_case{"HorizontalLine", "y-0.3", [](double, double y) { return y - 0.3; }, 0},
                    line_case{"DiagonalThroughCorners", "x-y", [](double x, double y) { return x - y; }, 0},
                    line_case{"AssignmentReadAsDifference", "y = 0.3",
                              [](double, double y) { return y - 0.3; }, 0}),
    [](const testing::TestParamInfo<line_case>& i) { return i.param.name; });

// -------------------------------------------------------------- replies

// The VRML line set of a curve without single points in this program's
// form: the ends of every segment as points, a coordinate index pair per
// segment.
std::string vrml_body(const plane_curve& c, int version) {
  // Writes the points again in the order of the segments, two for each, so segment i has the
  // indices 2i and 2i+1 whatever its numbers were in the JVX reply: the third segment is "4, 5,
  // -1,". The -1 ends a polyline. Each item keeps its comma, also the last one.
  std::string points, indices;
  char buf[128];
  const char* indent = version == 1 ? "  " : "    ";
  for (const auto& l : c.lines)
    for (int i : l)
      snprintf(buf, sizeof buf, "%s%f %f %f,\n", indent, c.points[i][0], c.points[i][1], 0.0), points += buf;
  for (size_t i = 0; i < c.lines.size(); ++i)
    snprintf(buf, sizeof buf, "%s%zu, %zu, -1,\n", indent, 2 * i, 2 * i + 1), indices += buf;
  if (version == 1)
    return "Separator {\n Coordinate3 { point [\n" + points + " ] }\n IndexedLineSet { coordIndex [\n" +
           indices + " ] }\n}\n";
  return "Shape {\n  geometry IndexedLineSet {\n   coord DEF CURVE_POINTS Coordinate { point [\n" + points +
         "   ] }\n   coordIndex [\n" + indices + "   ]\n  }\n}\n";
}

std::string vrml2_head(const std::string& e) {
  // The empty line after the content type ends the CGI header; the VRML file itself starts at
  // "#VRML".
  return "Content-type: model/vrml\n\n#VRML V2.0 utf8\nWorldInfo { title \"Algebraic Curve\"\n info \"" +
         credits() + "# Algebraic curve defined by\n " + e + "\" }\n";
}

TEST(KirogeoReply, DefaultVersionIsAVrml1LineSet) {
  const std::string def = def_field("x^2+y^2-1");
  plane_curve c = curve_of(def);
  cgi_result r = run_kiro(def);
  EXPECT_EQ(r.exit_status, 0);
  // The expected line set comes from a second run with VERSION=3, so this holds only if both
  // formats write the same segments in the same order with the same decimals. That the segments
  // form the circle is checked in the KirogeoCurve tests.
  EXPECT_EQ(r.out, vrml1_head(echo("x^2+y^2-1")) + vrml_body(c, 1));
  EXPECT_EQ(r.files.size(), 2u);  // kora.error and kora.log
  EXPECT_TRUE(r.files.count("kora.error") && r.files.count("kora.log"));
  EXPECT_TRUE(r.temp_files.empty());
}

TEST(KirogeoReply, Vrml2LineSet) {
  const std::string def = def_field("x^2+y^2-1");
  cgi_result r = run_kiro(def + "&VERSION=2");
  EXPECT_EQ(r.out, vrml2_head(echo("x^2+y^2-1")) + vrml_body(curve_of(def), 2));
}

// The numbers of a VRML reader's classic-encoding output, from the text
// after "key [" to the next "]".
std::vector<double> numbers_after(const std::string& text, const std::string& key) {
  // A key that is not found gives an empty list, which the size checks of the caller then report.
  // Commas become spaces because reading a double would stop at them; reading ends at the first
  // text that is not a number.
  std::vector<double> v;
  const size_t at = text.find(key);
  if (at == std::string::npos) return v;
  const size_t open = text.find('[', at), close = text.find(']', open);
  std::string list = text.substr(open + 1, close - open - 1);
  for (char& ch : list)
    if (ch == ',') ch = ' ';
  std::istringstream in(list);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// A VRML reader (tovrmlx3d, from the view3dscene package) reads the VRML
// 1.0 and 2.0 replies without a complaint, and what it read holds the
// curve: the points of the JVX reply and a line of two of them per segment.
TEST(KirogeoReply, VrmlRepliesAreReadByAVrmlReader) {
  if (std::system("command -v tovrmlx3d > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "tovrmlx3d (package view3dscene) is not installed";
  // Lower levels than the defaults keep the files small; the assertion below makes sure there is
  // still a curve to compare.
  const std::string def = def_field("x^2+y^2-1") + "&COARSE=8&FINE=64";
  const plane_curve c = curve_of(def);
  ASSERT_GT(c.lines.size(), 8u);
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    cgi_result r = run_kiro(def + "&VERSION=" + std::to_string(version));
    const size_t body = r.out.find("\n\n");
    ASSERT_NE(body, std::string::npos);
    // mkdtemp writes the directory's name over the X's, so this has to be an array that can be
    // changed, not a pointer to a literal.
    char dir[] = "/tmp/kirogeo-vrml-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/curve.wrl", out = std::string(dir) + "/read.wrl",
                      err = std::string(dir) + "/read.err";
    if (FILE* f = fopen(in.c_str(), "w")) {
      // Skips the header and both newlines of the empty line, because a VRML file has to begin
      // with its "#VRML" line.
      fputs(r.out.c_str() + body + 2, f);
      fclose(f);
    }
    const int status = std::system(("tovrmlx3d " + in + " > " + out + " 2> " + err).c_str());
    auto slurp = [](const std::string& path) {
      std::ifstream f(path);
      return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    const std::string read = slurp(out), complaints = slurp(err);
    // The files are removed after they were read and before the checks, since an ASSERT that fails
    // leaves the test at once. rmdir comes last because it removes only an empty directory.
    std::remove(in.c_str()), std::remove(out.c_str()), std::remove(err.c_str()), rmdir(dir);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(complaints, "");
    EXPECT_NE(read.find("IndexedLineSet"), std::string::npos);
    // The node that holds the points is named Coordinate3 in VRML 1.0 and Coordinate in 2.0. The
    // search takes the first place where the key occurs and the first bracket after it.
    const std::vector<double> points = numbers_after(read, version == 1 ? "Coordinate3" : "Coordinate");
    const std::vector<double> index = numbers_after(read, "coordIndex");
    ASSERT_EQ(points.size(), 3 * c.points.size());
    for (size_t i = 0; i < c.points.size(); ++i) {
      // Point i of the reply is end i % 2 of segment i / 2: point 5 is the second end of segment
      // 2.
      EXPECT_NEAR(points[3 * i], c.points[c.lines[i / 2][i % 2]][0], 1e-6);
      EXPECT_NEAR(points[3 * i + 1], c.points[c.lines[i / 2][i % 2]][1], 1e-6);
      EXPECT_EQ(points[3 * i + 2], 0);
    }
    ASSERT_EQ(index.size(), 3 * c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(index[3 * i], double(2 * i));
      EXPECT_EQ(index[3 * i + 1], double(2 * i + 1));
      EXPECT_EQ(index[3 * i + 2], -1);
    }
  }
}

TEST(KirogeoReply, OoglHeadWithTheCommentBlockAndTimestamp) {
  const std::string def = def_field("x^2+y^2-r; r = 1;");
  cgi_result r = run_kiro(def + "&VERSION=0");
  // The edit time is the only varying text.
  std::string masked = r.out;
  const std::string stamp = "COMMENT kora VEXO_EDIT_TIMESTAMP { ";
  const size_t from = masked.find(stamp);
  ASSERT_NE(from, std::string::npos);
  const size_t to = masked.find(" }\n", from);
  ASSERT_NE(to, std::string::npos);
  // Only digits may stand between the opening of the stamp and its " }\n": the first character
  // that is not a digit has to be the one where the closing was found.
  EXPECT_EQ(masked.find_first_not_of("0123456789", from + stamp.size()), to);
  // The 3 covers the length of " }\n", so the whole line is replaced and everything around it can
  // be compared exactly.
  masked.replace(from, to + 3 - from, "STAMP\n");
  // The text is written out, not built with echo(), because this block differs from the VRML and
  // JVX heads: it has a space before the second range and adds the _precision and _colour lines.
  EXPECT_EQ(masked,
            "LIST\nCOMMENT kiro VEXO_DEF {\n# Algebraic curve defined by\n x^2+y^2-r;\n r = 1.000000;\n"
            " x = [-2.000000,2.000000];\n y = [-2.000000,2.000000];\n _precision = 1;\n"
            " _course = 32;\n _fine = 512;\n _colour = -1;\n}\nSTAMP\n" +
                vect_of(curve_of(def), -1));
}

TEST(KirogeoReply, OtherVersionIsTheVectBodyAlone) {
  const std::string def = def_field("x^2+y^2-1");
  // vect_of starts at "{ = VECT", so equality also shows that no content type or other head is
  // written in front.
  EXPECT_EQ(run_kiro(def + "&VERSION=5").out, vect_of(curve_of(def), -1));
}

TEST(KirogeoReply, JvxDocumentIsWellFormedWithItsHeadAndTail) {
  cgi_result r = run_kiro(def_field("x^2+y^2-r^2; r = 1.5;") + "&VERSION=3");
  EXPECT_EQ(r.exit_status, 0);
  const std::string head = jvx_head(echo("x^2+y^2-r^2", " r = 1.500000;\n"));
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  // Comes before the lengths are subtracted: they are unsigned, and a reply shorter than head and
  // tail together would wrap around to a huge count.
  ASSERT_GE(r.out.size(), head.size() + strlen(kTail));
  EXPECT_EQ(r.out.substr(r.out.size() - strlen(kTail)), kTail);
  const std::string body = r.out.substr(head.size(), r.out.size() - head.size() - strlen(kTail));
  // The body line by line: fixed lines, then "<p>x y</p>" lines with "%f"
  // numbers, then "<l>i j</l>" lines.
  std::vector<std::string> lines;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::vector<std::string> opening = {"  <geometry name=\"kiro\">", "   <pointSet dim=\"2\" point=\"hide\">",
                                            "    <points>"};
  const std::vector<std::string> middle = {"    </points>", "   </pointSet>", "   <lineSet line=\"show\">",
                                           "    <lines>"};
  const std::vector<std::string> closing = {"    </lines>", "   </lineSet>", "  </geometry>"};
  size_t at = 0;
  // at is shared by both lambdas, so each call goes on where the one before stopped. An ASSERT
  // that fails leaves only the lambda; the test itself continues.
  auto expect_fixed = [&](const std::vector<std::string>& want) {
    for (const std::string& w : want) {
      ASSERT_LT(at, lines.size());
      EXPECT_EQ(lines[at++], w);
    }
  };
  auto expect_items = [&](const char* open, const char* close, bool reals) {
    size_t count = 0;
    for (; at < lines.size() && lines[at].rfind(open, 0) == 0; at++, count++) {
      const std::string& l = lines[at];
      ASSERT_GE(l.size(), strlen(open) + strlen(close));
      EXPECT_EQ(l.substr(l.size() - strlen(close)), close);
      const std::string inner = l.substr(strlen(open), l.size() - strlen(open) - strlen(close));
      double a, b;
      char tail;
      // The %c catches anything behind the second number: sscanf returns 2 for "1 2" and 3 for "1
      // 2x" or "1 2 3".
      EXPECT_EQ(sscanf(inner.c_str(), "%lf %lf%c", &a, &b, &tail), 2) << l;
      if (reals) {
        char buf[96];
        // Printing the parsed numbers again must give the same text, which pins the "%f" form:
        // "1.5 2" would be read as two numbers but come back as "1.500000 2.000000".
        snprintf(buf, sizeof buf, "%f %f", a, b);
        EXPECT_EQ(inner, buf);
      } else {
        EXPECT_EQ(inner, std::to_string(long(a)) + " " + std::to_string(long(b)));
      }
    }
    EXPECT_GT(count, 0u);
  };
  expect_fixed(opening);
  expect_items("<p>", "</p>", true);
  expect_fixed(middle);
  expect_items("<l>", "</l>", false);
  expect_fixed(closing);
  // Nothing may be left over; a further geometry after the first would stop the walk before the
  // last line.
  EXPECT_EQ(at, lines.size());
  jvx_reply doc = parse_jvx_reply(r.out);
  EXPECT_TRUE(doc.well_formed) << doc.error;
  plane_curve c = jvx_curve(r.out);
  ASSERT_TRUE(c.read);
  expect_closed(c, [](double x, double y) { return x * x + y * y - 2.25; }, 1e-5);
  // Both temporary output files are gone.
  EXPECT_TRUE(r.temp_files.empty());
  EXPECT_EQ(r.files.size(), 2u);
}

TEST(KirogeoReply, LongNamesAndLargeNumbersAreEchoedWhole) {
  // The scanner reads no exponents: 10^300 written out.
  const std::string u(600, 'u'), p(400, 'p'), big = "1" + std::string(300, '0');
  const std::string def = u + "^2+y^2-" + p + "; " + u + " = [-" + big + "," + big + "]; " + p + " = 1;";
  cgi_result r = run_kiro(def_field(def) + "&VERSION=3");
  EXPECT_EQ(r.exit_status, 0);
  // 1e300 prints with "%f" as 301 digits, a point and 6 decimals, 308 characters, and 309 with its
  // sign. With the name of 600 letters the line has about 1230 characters, which fits in 2000.
  std::vector<char> range(2000);
  snprintf(range.data(), range.size(), " %s = [%f,%f];\n", u.c_str(), -1e300, 1e300);
  const std::string e = echo(u + "^2+y^2-" + p, " " + p + " = 1.000000;\n",
                             range.data() + std::string("y = [-2.000000,2.000000];\n"));
  EXPECT_EQ(r.out.substr(0, jvx_head(e).size()), jvx_head(e));
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
}

TEST(KirogeoReply, ColourRowsFollowTheVertices) {
  const std::string def = def_field("x^2+y^2-1; kiro_colour = 4;");
  cgi_result r = run_kiro(def + "&VERSION=5");
  EXPECT_EQ(r.out, vect_of(curve_of(def), 4));
  // Checks the count line against fixed numbers, apart from vect_of: 156 segments, 312 points and
  // one colour for each segment, as the circle has in the KirogeoCurve tests.
  EXPECT_NE(r.out.find("\n156 312 156\n"), std::string::npos);
}

TEST(KirogeoReply, ColourCodeWithoutARowWritesNoColours) {
  // The rows run from 0 to 7, so 8 is the first code past the end and -2 is a negative code other
  // than the -1 of the default. The curve itself has to be the same as without colours.
  for (const char* code : {"8", "-2", "1e12"}) {
    const std::string def = def_field(std::string("x^2+y^2-1; kiro_colour = ") + code + ";");
    cgi_result r = run_kiro(def + "&VERSION=5");
    EXPECT_EQ(r.out, vect_of(curve_of(def), -1)) << code;
  }
}

TEST(KirogeoReply, NoEquationIsCode14) {
  // A lone separator, an empty value and a comment that is never closed. The exit status stays 0
  // here, unlike that of the request errors, which end with 1.
  for (const char* def : {";", "", "/* open"}) {
    cgi_result r = run_kiro(def_field(def) + "&VERSION=3");
    EXPECT_EQ(r.exit_status, 0) << def;
    EXPECT_EQ(r.out, std::string(kHeader) + "ERROR Can't calculate curve  - bad equations\n\n") << def;
    EXPECT_NE(error_log(r).find("ERROR 14 Can't calculate curve  - bad equations"), std::string::npos);
  }
}

TEST(KirogeoReply, NoPolynomialIsCode15InEveryVersion) {
  // Three ways to miss the polynomial form: a function of x, a degree above the limit of 24, and a
  // power that is not whole. The reply is the same in each version, so no VRML or VECT head may go
  // out before the conversion has succeeded.
  for (const char* def : {"sin(x)+y", "x^25+y", "x^0.5+y"})
    for (const char* version : {"0", "1", "3"}) {
      cgi_result r = run_kiro(def_field(def) + "&VERSION=" + version);
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.out, std::string(kHeader) + "ERROR Could not convert equation to polynomial form!\n\n")
          << def << " " << version;
      EXPECT_NE(error_log(r).find("Equation is:\n"), std::string::npos);
      EXPECT_TRUE(r.temp_files.empty());
    }
}

// Coefficients that are not finite numbers once converted are refused in
// every version.
TEST(KirogeoReply, CoefficientsThatAreNotFiniteAreRefused) {
  // The bad numbers arise from a root, a division, an inverse cosine and, in the last definition,
  // from a parameter that is 0. There the equation alone looks harmless, so the values of the
  // parameters must be in place before the coefficients are tested.
  for (const char* def : {"sqrt(-1)*x", "x/0+y", "acos(2)*x+y", "(0/0)*x+y+z", "x/b+y; b = 0"})
    for (const char* version : {"0", "1", "3"}) {
      cgi_result r = run_kiro(def_field(def) + "&VERSION=" + version);
      EXPECT_EQ(r.exit_status, 0);
      // This reply ends in one newline, those of the two tests above in two; the comparison is
      // exact, so the difference counts.
      EXPECT_EQ(r.out, std::string(kHeader) +
                           "ERROR Sorry, the equation has coefficients that are not finite numbers.\n")
          << def << " " << version;
      EXPECT_NE(error_log(r).find("ERROR 15 Sorry, the equation has coefficients that are not finite numbers."),
                std::string::npos);
      EXPECT_TRUE(r.temp_files.empty());
    }
}

TEST(KirogeoReply, ConstantWarnsAndDrawsNothing) {
  cgi_result vrml = run_kiro(def_field("1"));
  // In VRML a constant gives the head with no line set behind it, while JVX below gets a complete
  // document with empty sets. The constant 0 is zero at every point and still draws nothing.
  EXPECT_EQ(vrml.out, vrml1_head(echo("1")));
  EXPECT_NE(error_log(vrml).find("\aWarning: constant function value 1.000000\n"), std::string::npos);
  cgi_result jvx = run_kiro(def_field("0") + "&VERSION=3");
  EXPECT_EQ(jvx.out, jvx_head(echo("0")) + kEmptyGeometry + kTail);
  EXPECT_NE(error_log(jvx).find("\aWarning: constant function value 0.000000\n"), std::string::npos);
}

TEST(KirogeoReply, RectangleWithoutAreaHasTheHeadAndAnEmptyBody) {
  // Equal ends, reversed ends, and reversed ends in the second variable only. The echo shows the
  // ranges as they were sent; they are not put in order.
  struct {
    const char* fields;
    const char* ranges;
  } cases[] = {
      {"&XMIN=1&XMAX=1", " x = [1.000000,1.000000];\ny = [-2.000000,2.000000];\n"},
      {"&XMIN=2&XMAX=-2", " x = [2.000000,-2.000000];\ny = [-2.000000,2.000000];\n"},
      {"&XMIN=-1&XMAX=1&YMIN=0.5&YMAX=0.25", " x = [-1.000000,1.000000];\ny = [0.500000,0.250000];\n"},
  };
  for (const auto& c : cases) {
    const std::string e = echo("x^2+y^2-1", "", c.ranges);
    cgi_result r = run_kiro(def_field("x^2+y^2-1") + c.fields + "&VERSION=3");
    EXPECT_EQ(r.out, jvx_head(e) + kEmptyGeometry + kTail) << c.fields;
    EXPECT_NE(error_log(r).find("nothing drawn"), std::string::npos);
    EXPECT_EQ(run_kiro(def_field("x^2+y^2-1") + c.fields).out, vrml1_head(e)) << c.fields;
  }
}

// ------------------------------------------------------------- intake

TEST(KirogeoIntake, RangeAndLevelFieldsReachTheDefinition) {
  // ZMIN, ZMAX, FACE, EDGE and TIMEOUT are accepted and leave no trace in the echo, in contrast to
  // an unknown field, which ends the request with an error.
  cgi_result r = run_kiro(def_field("x^2+y^2-1;") +
                          "&XMIN=-1.5&XMAX=1.5&YMIN=-1.25&YMAX=1.25&COARSE=16&FINE=256&VERSION=3"
                          "&ZMIN=0&ZMAX=1&FACE=3&EDGE=4&TIMEOUT=0");
  EXPECT_EQ(r.exit_status, 0);
  const std::string e = echo("x^2+y^2-1", "", " x = [-1.500000,1.500000];\ny = [-1.250000,1.250000];\n", 16, 256);
  EXPECT_EQ(r.out.substr(0, jvx_head(e).size()), jvx_head(e));
  expect_closed(jvx_curve(r.out), [](double x, double y) { return x * x + y * y - 1; }, 1e-5);
}

TEST(KirogeoIntake, DefinitionWithoutFinalSemicolonKeepsTheFormsSettings) {
  // Without its ';' the last statement would swallow the range statement.
  for (const char* def : {"x^2+y^2-1", "x^2+y^2-1 # the unit circle", "x^2+y^2-1 /* ; */",
                          "x^2+y^2-1;\r\n"}) {
    // The appended settings must take effect whether the text ends bare, in a line comment that
    // could hide what follows on the same line, with a ';' that is only inside a comment, or with
    // a real ';' and the line end that browsers send.
    cgi_result r = run_kiro(def_field(def) + "&XMIN=-1.5&XMAX=1.5&COARSE=16&VERSION=3");
    const std::string e = echo("x^2+y^2-1", "", " x = [-1.500000,1.500000];\ny = [-2.000000,2.000000];\n", 16);
    EXPECT_EQ(r.out.substr(0, jvx_head(e).size()), jvx_head(e)) << def;
  }
}

TEST(KirogeoIntake, ThirdIntervalIsReportedAndIgnored) {
  cgi_result r = run_kiro(def_field("x^2+y^2-1; x = [-1,1]; y = [-1,1]; z = [0,1];") + "&VERSION=3");
  // Only the first two intervals appear in the echo; the one for z shows up solely as a message in
  // the log.
  const std::string e = echo("x^2+y^2-1", "", " x = [-1.000000,1.000000];\ny = [-1.000000,1.000000];\n");
  EXPECT_EQ(r.out.substr(0, jvx_head(e).size()), jvx_head(e));
  EXPECT_NE(error_log(r).find("Too many variable definitions\n"), std::string::npos);
}

TEST(KirogeoIntake, LevelsOutsideTheirRangeAreClamped) {
  // The clamp is to 1 and 16384 at both ends: 0 and 0.5 become 1, and 16385, one past the top,
  // becomes 16384. The long values are written out digit by digit, with no exponent.
  struct {
    const char* fields;
    int coarse, fine;
  } cases[] = {
      {"&COARSE=-1&FINE=0", 1, 1},
      {"&COARSE=0.5&FINE=-100000000000000000000", 1, 1},
      {"&COARSE=100000000000000000000&FINE=16385", 16384, 16384},
  };
  for (const auto& c : cases) {
    cgi_result r = run_kiro(def_field("x^2+y^2-1") + c.fields + "&VERSION=3");
    EXPECT_EQ(r.exit_status, 0) << c.fields;
    const std::string e = echo("x^2+y^2-1", "", " x = [-2.000000,2.000000];\ny = [-2.000000,2.000000];\n",
                               c.coarse, c.fine);
    EXPECT_EQ(r.out.substr(0, jvx_head(e).size()), jvx_head(e)) << c.fields;
    EXPECT_NE(error_log(r).find("out of range"), std::string::npos) << c.fields;
    plane_curve curve = jvx_curve(r.out);
    ASSERT_TRUE(curve.read) << c.fields;
    // Only the values are checked, not that the polygon is closed, because at level 1 the cells
    // may be too coarse for that. A curve without points passes with the maximum 0, so the
    // assertion that the reply was read has to come first.
    EXPECT_LE(max_abs_value(curve, [](double x, double y) { return x * x + y * y - 1; }), 1e-5);
  }
}

TEST(KirogeoIntake, RequestErrorsEndWithStatus1) {
  struct {
    std::string body;
    std::string out;
  } cases[] = {
      {def_field("x^2+y^2-1") + "&DRAWLINES=1", std::string(kHeader) + "ERROR Bad field name DRAWLINES\n"},
      {"VERSION=3", std::string(kHeader) + "ERROR A definition must be specified\n"},
  };
  for (const auto& c : cases) {
    cgi_result r = run_kiro(c.body);
    EXPECT_EQ(r.exit_status, 1) << c.body;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.temp_files.empty());
  }
}

// A request that the server stops (SIGTERM) in the middle of its quadtree
// (double curves at the finest levels: seconds of work) leaves none of its
// temporary files behind.
TEST(KirogeoReply, StoppedByTheServerLeavesNoTemporaryFile) {
  // The body is escaped by hand: %2B stands for each plus sign of the equation.
  cgi_request req = post_request(KIROGEO_PROGRAM,
      "DEF=(x^2%2By^2-1)^2*(x^2%2By^2-0.5)^2*(x-y)^2*(x%2By)^2*(x^2%2By^2-0.25)^2"
      "&COARSE=16384&FINE=16384&VERSION=3");
  req.terminate_after_seconds = 1.0;
  const cgi_result r = run_cgi(req);
  // The check for temporary files means something only if the signal really ended the program; a
  // run that finished within the second would have cleaned up in the ordinary way.
  EXPECT_EQ(r.signal, SIGTERM) << "the computation ended before it was stopped";
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files)
    EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

}  // namespace
