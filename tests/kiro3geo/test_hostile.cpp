// Hostile form requests to kiro3geo: each is answered with one of the
// program's own replies, within the processor-time cap, with no sanitizer
// report, no temporary file and nothing in the working directory but the
// two logs.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hostile.h"
#include "tests/support/hostile_jvx.h"
#include "tests/support/replies.h"

namespace {

// Every row ends within the request's time limit (TIMEOUT, one second by
// default) or a ceiling of the request, with this margin for writing what
// was finished.
constexpr double kMargin = 2;

// Stopped at the time limit: the warning, then the document of what was
// finished.
const std::string kTimeOut = kHeader + "WARNING Process took longer than maximium allowable time.\n";

// A version-3 reply: the status lines, then a well-formed JVX document.
const auto jvx_curve = reply_jvx_after({kHeader + kOk, kTimeOut});

using scalar = std::function<double(double, double, double)>;

// A version-3 reply that draws the curve f = g = 0: the success line, then a
// well-formed document whose curve has segments (point 2i to 2i+1), every
// point within tol of both zero sets (first-order distance).
auto curve_drawn(scalar f, scalar g, double tol = 0.02) {
  const auto form = reply_jvx_after({kHeader + kOk});
  return [=](const cgi_result& r) {
    if (!form(r) || r.out.rfind(kHeader + kOk, 0) != 0) return false;
    const jvx_reply doc = parse_jvx_reply(r.out);
    const jvx_geometry* c = doc.find("kiro3");
    if (!c || c->lines.size() < 8 || c->points.size() != 2 * c->lines.size()) return false;
    for (size_t i = 0; i < c->lines.size(); ++i)
      if (c->lines[i] != std::vector<int>{int(2 * i), int(2 * i + 1)}) return false;
    auto on = [tol](const scalar& h, const std::array<double, 3>& p) {
      return zero_set_distance([&h](const std::array<double, 3>& q) { return h(q[0], q[1], q[2]); }, p) <= tol;
    };
    for (const std::array<double, 3>& p : c->points)
      if (!on(f, p) || !on(g, p)) return false;
    return true;
  };
}

const scalar plane = [](double, double, double z) { return z - 0.5; };
// The circle of kCircle: the unit sphere cut by z = 1/2.
const auto circle_drawn =
    curve_drawn([](double x, double y, double z) { return x * x + y * y + z * z - 1; }, plane);
// x^24 + y^24 + z^24 = 1 cut by z = 1/2: a rounded square.
const auto degree_24_drawn = curve_drawn(
    [](double x, double y, double z) { return std::pow(x, 24) + std::pow(y, 24) + std::pow(z, 24) - 1; }, plane);

const auto error_reply = reply_error;
auto timeout_refused(const std::string& text) {
  return error_reply("Sorry your value for the timeout (" + text + ") exceeds the allowable maximum.");
}

const auto not_polynomial = error_reply("Could not convert equation to polynomial form!\n");
// Coefficients that are NaN or infinite once the definition is converted.
const auto not_finite = error_reply("Sorry, the equation has coefficients that are not finite numbers.");
const auto no_definition = error_reply("A definition must be specified");
auto bad_value(const std::string& field_and_value) { return error_reply("Bad value for " + field_and_value); }
// Fewer than two equations: the reader's message.
const auto bad_equation = error_reply("Bad equation:NULL eqn");
const auto no_version_1 = error_reply("Sorry, this program cannot write output version 1.");
const auto oogl = reply_starts("LIST\nCOMMENT kiro3 VEXO_DEF {\n");

using row = hostile_row;

hostile_case form(std::string name, std::string body, std::map<std::string, std::string> env = {}) {
  return hostile_request(std::move(name), std::move(body), std::move(env));
}

std::string curve(const std::string& def, const std::string& more = "") {
  return hostile_form({{"DEF", def}, {"VERSION", "3"}}) + more;
}

const char* const kCircle = "x^2+y^2+z^2-1;z-0.5";

std::vector<row> table() {
  const std::string circle = curve(kCircle);
  const std::string e300 = "1" + std::string(300, '0'), e400 = "1" + std::string(400, '0');
  const std::string big = std::to_string(circle.size() + 1000);
  std::vector<std::pair<std::string, std::string>> ignored(100000, {"DRAWLINES", "1"});
  ignored.push_back({"DEF", kCircle});
  ignored.push_back({"VERSION", "3"});
  std::vector<std::pair<std::string, std::string>> repeated(100000, {"DEF", "x;y"});
  repeated.push_back({"DEF", kCircle});
  repeated.push_back({"VERSION", "3"});
  return {
      {form("binary bytes", hostile_binary(1 << 16)), {reply_starts(kHeader + "ERROR Bad field name ")}, {1}},
      {form("binary bytes as the definition", curve(hostile_binary(4096))),
       {bad_equation, not_polynomial, jvx_curve}},
      {form("one megabyte definition", curve(hostile_long_definition(1 << 20) + ";z")),
       {jvx_curve, bad_equation, not_polynomial}},
      {form("10^5 unknown fields before the real ones", hostile_many_fields(100000, circle)),
       {error_reply("Bad field name " + hostile_first_field_name())}, {1}},
      {form("10^5 ignored fields before the real ones", hostile_form(ignored)), {circle_drawn}},
      {form("10^5 definitions, the last counts", hostile_form(repeated)), {circle_drawn}},
      {form("huge levels", curve(kCircle, "&COARSE=1000000000&FINE=1000000000&FACE=1000000000&EDGE=1000000000")),
       {jvx_curve}},
      {form("finest boxes", curve(kCircle, "&COARSE=16384")), {jvx_curve}},
      {form("negative levels", curve(kCircle, "&COARSE=-5&FINE=-7&FACE=-1&EDGE=-2147483649")), {jvx_curve}},
      // Only numbers of the equation language reach the definition.
      {form("NaN levels", curve(kCircle, "&COARSE=nan&FINE=nan&FACE=nan&EDGE=nan")),
       {bad_value("COARSE nan")}, {1}},
      {form("infinite levels", curve(kCircle, "&COARSE=inf&FINE=-inf&FACE=1e400&EDGE=-1e400")),
       {bad_value("COARSE inf")}, {1}},
      {form("overflowing levels", curve(kCircle, "&COARSE=" + e400 + "&FINE=-" + e400)), {jvx_curve}},
      {form("a comment in a level", curve(kCircle, "&COARSE=/*")), {bad_value("COARSE /*")}, {1}},
      {form("a statement in a level", curve(kCircle, "&COARSE=8;kiro3_coarse=2")),
       {bad_value("COARSE 8;kiro3_coarse=2")}, {1}},
      {form("NaN and infinite ranges", curve(kCircle, "&XMIN=nan&XMAX=inf&YMIN=-inf&YMAX=1e400")),
       {bad_value("XMIN nan")}, {1}},
      {form("overflowing range ends", curve(kCircle, "&XMIN=-1e400&XMAX=1e400&ZMIN=-1e308&ZMAX=1e308")),
       {bad_value("XMIN -1e400")}, {1}},
      {form("NaN time-out", curve(kCircle, "&TIMEOUT=nan")), {timeout_refused("nan")}, {1}},
      {form("infinite time-out", curve(kCircle, "&TIMEOUT=inf")), {timeout_refused("inf")}, {1}},
      {form("huge time-out", curve(kCircle, "&TIMEOUT=1e400")), {jvx_curve}},
      {form("negative time-out", curve(kCircle, "&TIMEOUT=-5")), {timeout_refused("-5")}, {1}},
      {form("NaN version", hostile_form({{"DEF", kCircle}, {"VERSION", "nan"}})), {oogl}},
      {form("NaN everywhere", curve("0/0*x+y;z")), {not_finite}},
      {form("infinite everywhere", curve("1/0+x^2+y^2;z")), {not_finite}},
      {form("a root of a negative number", curve("sqrt(-1-x^2);z")), {not_polynomial}},
      {form("f identically zero", curve("0;x^2+y^2+z^2-1", "&COARSE=2&FINE=8")), {jvx_curve}},
      // f is nowhere negative: no crossing anywhere, nothing drawn.
      {form("f identically zero at the default levels", "DEF=0;x^2%2By^2%2Bz^2-1;&VERSION=3"), {jvx_curve}},
      // Parameters without a value are 0: both equations vanish everywhere.
      {form("f and g identically zero", curve("a*x;b*y")), {not_polynomial}},
      {form("f and g identically zero, coarsest boxes", curve("0;x-x", "&COARSE=1&FINE=1")), {not_polynomial}},
      {form("a common factor", curve("(z-0.1)*(x^2+y^2+z^2-1);(z-0.1)*(x-0.2)", "&COARSE=2&FINE=8")),
       {jvx_curve}},
      // One coarse box that holds every node of the faces at the finest
      // level: its singular point is linked to all of them.
      {form("f identically zero in one box with the finest faces",
            curve("0;z-0.5", "&COARSE=1&FINE=1&FACE=16384&EDGE=16384")),
       {jvx_curve}},
      // Degree 24, here and with huge coefficients below, with a time limit of
      // four seconds (ample in the sanitizer build too): drawn whole.
      {form("degree 24", curve("x^24+y^24+z^24-1;z-0.5", "&TIMEOUT=4000")), {degree_24_drawn}},
      {form("degree 24 in a power of a sum", curve("(x+y+z)^24-1;z")), {not_polynomial}},
      {form("degree 10^9", curve("x^1000000000+y;z")), {not_polynomial}},
      // The equation language writes numbers in digits only ("1e300" is 1
      // times a parameter e300).
      {form("huge coefficients",
            curve(e300 + "*x^24+" + e300 + "*y^24+" + e300 + "*z^24-" + e300 + ";z-0.5", "&TIMEOUT=4000")),
       {degree_24_drawn}},
      {form("overflowing coefficients", curve(e400 + "*x^2+y^2+z^2-1;z-0.5")), {not_finite}},
      {form("truncated escape", "DEF=x^2%2By^2%2Bz^2-1;z%2"), {no_version_1}},
      {form("truncated field name", circle + "&VERS"), {error_reply("Bad field name VERS")}, {1}},
      {form("truncated definition", "DEF=x^2%2B&VERSION=3"), {bad_equation}},
      {form("length larger than the body", circle, {{"CONTENT_LENGTH", big}}), {circle_drawn}},
      {form("length smaller than the body", circle, {{"CONTENT_LENGTH", "5"}}), {bad_equation}},
      {form("negative length", circle, {{"CONTENT_LENGTH", "-1"}}), {circle_drawn}},
      {form("huge length", circle, {{"CONTENT_LENGTH", "99999999999999999999"}}), {circle_drawn}},
      {form("length not a number", circle, {{"CONTENT_LENGTH", "abc"}}), {no_definition}, {1}},
      {form("length absent", circle, {{"CONTENT_LENGTH", "-"}}), {error_reply("NULL CONTENT_LENGTH")}, {1}},
      {form("empty body", ""), {no_definition}, {1}},
      {form("GET request", circle, {{"REQUEST_METHOD", "GET"}}), {error_reply("Request method should be POST")},
       {1}},
      {form("no request method", circle, {{"REQUEST_METHOD", "-"}}),
       {error_reply("NULL REQUEST METHOD")}, {1}},
  };
}

class Kiro3geoHostile : public ::testing::TestWithParam<row> {};

TEST_P(Kiro3geoHostile, AnswersAsSpecified) {
  for (const std::string& fault : hostile_run_row(KIRO3GEO_PROGRAM, GetParam(), 0, kMargin))
    ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Requests, Kiro3geoHostile, ::testing::ValuesIn(table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

// Requests whose work grows without end: the time limit of the request
// stops them (or a ceiling of the request near it, which stops the work the
// same way), and the reply is the warning with a well-formed document of the
// boxes finished by then, within the limit and the margin.
struct limit_row {
  hostile_case c;
  double seconds;  // the time limit of the request
};

void PrintTo(const limit_row& row, std::ostream* os) { *os << row.c.name; }

std::vector<limit_row> limit_table() {
  return {
      // Zero sets that hold a surface (f and g sharing the factor x): every
      // face along it is searched down to the finest level.
      {form("a common factor", "DEF=x*y;x*z;&FINE=1024&VERSION=3"), 1},
      {form("a common factor with a limit of two seconds", "DEF=x*y;x*z;&TIMEOUT=2000&VERSION=3"), 2},
      {form("a common factor, OOGL", "DEF=x*y;x*z;&TIMEOUT=300&VERSION=0"), 0.3},
      // Little memory, much processor time.
      {form("curves of degree 24 in the finest boxes",
            curve("x^24+y^24+z^24-1;x^23-y^22+z*y", "&COARSE=2048&FINE=2048")),
       1},
  };
}

class Kiro3geoTimeLimit : public ::testing::TestWithParam<limit_row> {};

TEST_P(Kiro3geoTimeLimit, EndsWithTheWarningAndWhatWasFinished) {
  hostile_expect e;
  e.cpu_limit = GetParam().seconds;
  e.margin = kMargin;
  e.replies = {reply_jvx_after({kTimeOut}), reply_starts(kTimeOut + "LIST\nCOMMENT kiro3 VEXO_DEF {\n")};
  e.statuses = {0};
  for (const std::string& fault : hostile_run(KIRO3GEO_PROGRAM, GetParam().c, e))
    ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Requests, Kiro3geoTimeLimit, ::testing::ValuesIn(limit_table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

}  // namespace
