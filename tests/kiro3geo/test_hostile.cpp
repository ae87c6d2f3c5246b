// Hostile form requests to kiro3geo: each is answered with one of the
// program's own replies, within the processor-time cap, with no sanitizer
// report, no temporary file and nothing in the working directory but the
// two logs.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hostile.h"
#include "tests/support/hostile_jvx.h"

namespace {

const std::string kHeader = "Content-type: text/plain\n\n";

// The space-curve program has no time limit of its own: the processor
// ceiling of the request bounds every row (hostile_run's cap with this
// margin).
constexpr double kMargin = 2;

// A version-3 reply: the status lines, then a well-formed JVX document.
const auto jvx_curve = reply_jvx_after({kHeader + "OK Surface sucessfully calculated\n"});

const auto error_reply = reply_error;
auto timeout_refused(const std::string& text) {
  return error_reply("Sorry your value for the timeout (" + text + ") exceeds the allowable maximum.");
}

const auto not_polynomial = error_reply("Could not convert equation to polynomial form!\n");
const auto no_definition = error_reply("A definition must be specified");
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
      {form("10^5 ignored fields before the real ones", hostile_form(ignored)), {jvx_curve}},
      {form("10^5 definitions, the last counts", hostile_form(repeated)), {jvx_curve}},
      {form("huge levels", curve(kCircle, "&COARSE=1000000000&FINE=1000000000&FACE=1000000000&EDGE=1000000000")),
       {jvx_curve}},
      {form("finest boxes", curve(kCircle, "&COARSE=16384")), {jvx_curve}},
      {form("negative levels", curve(kCircle, "&COARSE=-5&FINE=-7&FACE=-1&EDGE=-2147483649")), {jvx_curve}},
      {form("NaN levels", curve(kCircle, "&COARSE=nan&FINE=nan&FACE=nan&EDGE=nan")), {jvx_curve}},
      {form("infinite levels", curve(kCircle, "&COARSE=inf&FINE=-inf&FACE=1e400&EDGE=-1e400")), {jvx_curve}},
      {form("overflowing levels", curve(kCircle, "&COARSE=" + e400 + "&FINE=-" + e400)), {jvx_curve}},
      {form("NaN and infinite ranges", curve(kCircle, "&XMIN=nan&XMAX=inf&YMIN=-inf&YMAX=1e400")),
       {jvx_curve}},
      {form("overflowing range ends", curve(kCircle, "&XMIN=-1e400&XMAX=1e400&ZMIN=-1e308&ZMAX=1e308")),
       {jvx_curve}},
      {form("NaN time-out", curve(kCircle, "&TIMEOUT=nan")), {timeout_refused("nan")}, {1}},
      {form("infinite time-out", curve(kCircle, "&TIMEOUT=inf")), {timeout_refused("inf")}, {1}},
      {form("huge time-out", curve(kCircle, "&TIMEOUT=1e400")), {jvx_curve}},
      {form("negative time-out", curve(kCircle, "&TIMEOUT=-5")), {timeout_refused("-5")}, {1}},
      {form("NaN version", hostile_form({{"DEF", kCircle}, {"VERSION", "nan"}})), {oogl}},
      {form("NaN everywhere", curve("0/0*x+y;z")), {jvx_curve, not_polynomial}},
      {form("infinite everywhere", curve("1/0+x^2+y^2;z")), {jvx_curve, not_polynomial}},
      {form("a root of a negative number", curve("sqrt(-1-x^2);z")), {not_polynomial}},
      {form("f identically zero", curve("0;x^2+y^2+z^2-1", "&COARSE=2&FINE=8")), {jvx_curve}},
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
      {form("degree 24", curve("x^24+y^24+z^24-1;z-0.5")), {jvx_curve}},
      {form("degree 24 in a power of a sum", curve("(x+y+z)^24-1;z")), {not_polynomial}},
      {form("degree 10^9", curve("x^1000000000+y;z")), {not_polynomial}},
      // The equation language writes numbers in digits only ("1e300" is 1
      // times a parameter e300).
      {form("huge coefficients", curve(e300 + "*x^24+" + e300 + "*y^24+" + e300 + "*z^24-" + e300 + ";z-0.5")),
       {jvx_curve}},
      {form("overflowing coefficients", curve(e400 + "*x^2+y^2+z^2-1;z-0.5")), {jvx_curve, not_polynomial}},
      {form("truncated escape", "DEF=x^2%2By^2%2Bz^2-1;z%2"), {no_version_1}},
      {form("truncated field name", circle + "&VERS"), {error_reply("Bad field name VERS")}, {1}},
      {form("truncated definition", "DEF=x^2%2B&VERSION=3"), {bad_equation}},
      {form("length larger than the body", circle, {{"CONTENT_LENGTH", big}}), {jvx_curve}},
      {form("length smaller than the body", circle, {{"CONTENT_LENGTH", "5"}}), {bad_equation}},
      {form("negative length", circle, {{"CONTENT_LENGTH", "-1"}}), {jvx_curve}},
      {form("huge length", circle, {{"CONTENT_LENGTH", "99999999999999999999"}}), {jvx_curve}},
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

// Requests whose work grows until a ceiling of the request stops it. No
// document has begun then, so the reply is the ceiling's error reply. A row
// that needs the memory ceiling is skipped in a build without one (the
// sanitizer build).
struct ceiling_row {
  hostile_case c;
  bool needs_memory_ceiling;
};

void PrintTo(const ceiling_row& row, std::ostream* os) { *os << row.c.name; }

std::vector<ceiling_row> ceiling_table() {
  return {
      // Zero sets that hold a surface (f identically zero; f and g sharing
      // the factor x): every face along it is searched down to the finest
      // level.
      {form("f identically zero", "DEF=0;x^2%2By^2%2Bz^2-1;&VERSION=3"), true},
      {form("a common factor", "DEF=x*y;x*z;&FINE=1024&VERSION=3"), true},
      // Little memory, much processor time.
      {form("curves of degree 24 in the finest boxes",
            curve("x^24+y^24+z^24-1;x^23-y^22+z*y", "&COARSE=2048&FINE=2048")),
       false},
  };
}

class Kiro3geoCeilings : public ::testing::TestWithParam<ceiling_row> {};

TEST_P(Kiro3geoCeilings, EndWithTheCeilingsReply) {
  if (GetParam().needs_memory_ceiling && memory_ceiling_mb() == 0)
    GTEST_SKIP() << "no memory ceiling";
  hostile_expect e;
  e.replies = {reply_memory_ceiling(), reply_time_ceiling()};
  e.statuses = {1};
  for (const std::string& fault : hostile_run(KIRO3GEO_PROGRAM, GetParam().c, e))
    ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Requests, Kiro3geoCeilings, ::testing::ValuesIn(ceiling_table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

}  // namespace
