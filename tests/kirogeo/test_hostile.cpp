// Hostile form requests to kirogeo: each is answered with one of the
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
#include "tests/support/replies.h"

namespace {

// The plane curve program has no time limit of its own: the processor
// ceiling of the request bounds every row (hostile_run's cap with this
// margin).
constexpr double kMargin = 2;

// A version-3 reply: the status lines, then a well-formed JVX document.
const auto jvx_curve = reply_jvx_after({kHeader + kOk});

// The constants below call this while they are being initialized, so it has to stay above them.
const auto error_reply = reply_error;

const auto bad_equations = error_reply("Can't calculate curve  - bad equations\n");
const auto not_polynomial = error_reply("Could not convert equation to polynomial form!\n");
// Coefficients that are NaN or infinite once the definition is converted.
const auto not_finite = error_reply("Sorry, the equation has coefficients that are not finite numbers.");
const auto no_definition = error_reply("A definition must be specified");
auto bad_value(const std::string& field_and_value) { return error_reply("Bad value for " + field_and_value); }
const auto oogl = reply_starts("LIST\nCOMMENT kiro VEXO_DEF {\n");
const auto vrml1 = reply_starts("Content-type: x-world/x-vrml\n\n#VRML V1.0 ascii\nInfo { string \"");

using row = hostile_row;

// Entries in env replace request variables for one row; the value "-" stands for a variable that
// is absent, as in the rows without a length or a method.
hostile_case form(std::string name, std::string body, std::map<std::string, std::string> env = {}) {
  return hostile_request(std::move(name), std::move(body), std::move(env));
}

// The text in more is appended after encoding, so it must bring its own "&" and any escapes. That
// lets a row send a broken tail such as "&VERS" unchanged.
std::string circle(const std::string& more = "") {
  return hostile_form({{"DEF", "x^2+y^2-1"}, {"VERSION", "3"}}) + more;
}

std::vector<row> table() {
  const std::string circle_body = circle();
  const std::string big = std::to_string(circle_body.size() + 1000);
  std::vector<std::pair<std::string, std::string>> ignored(100000, {"TIMEOUT", "5"});
  ignored.push_back({"DEF", "x^2+y^2-1"});
  ignored.push_back({"VERSION", "3"});
  std::vector<std::pair<std::string, std::string>> repeated(100000, {"DEF", "x*y"});
  repeated.push_back({"DEF", "x^2+y^2-1"});
  repeated.push_back({"VERSION", "3"});
  return {
      {form("binary bytes", hostile_binary(1 << 16)), {reply_starts(kHeader + "ERROR Bad field name ")}, {1}},
      {form("binary bytes as the definition", hostile_form({{"DEF", hostile_binary(4096)}, {"VERSION", "3"}})),
       {bad_equations, not_polynomial, jvx_curve}},
      {form("one megabyte definition",
            hostile_form({{"DEF", hostile_long_definition(1 << 20)}, {"VERSION", "3"}})),
       {jvx_curve, bad_equations, not_polynomial}},
      {form("10^5 unknown fields before the real ones", hostile_many_fields(100000, circle())),
       {error_reply("Bad field name " + hostile_first_field_name())}, {1}},
      {form("10^5 ignored fields before the real ones", hostile_form(ignored)), {jvx_curve}},
      {form("10^5 definitions, the last counts", hostile_form(repeated)), {jvx_curve}},
      {form("huge levels", circle("&COARSE=1000000000&FINE=1000000000")), {jvx_curve}},
      {form("finest levels", circle("&COARSE=16384&FINE=16384")), {jvx_curve}},
      // Double curves, refined down to the finest cells along their whole
      // length: seconds of work, which the processor ceiling may stop.
      {form("double curves at the finest levels",
            hostile_form({{"DEF", "(x^2+y^2-1)^2*(x^2+y^2-0.5)^2*(x-y)^2*(x+y)^2*(x^2+y^2-0.25)^2"},
                          {"COARSE", "16384"},
                          {"FINE", "16384"},
                          {"VERSION", "3"}})),
       {jvx_curve, reply_time_ceiling()}, {0, 1}},
      {form("negative levels", circle("&COARSE=-5&FINE=-7")), {jvx_curve}},
      {form("level -2^31", circle("&COARSE=-2147483648&FINE=-2147483649")), {jvx_curve}},
      // Only numbers of the equation language reach the definition.
      {form("NaN levels", circle("&COARSE=nan&FINE=nan")), {bad_value("COARSE nan")}, {1}},
      {form("infinite levels", circle("&COARSE=inf&FINE=-inf")), {bad_value("COARSE inf")}, {1}},
      {form("overflowing levels", circle("&COARSE=1e400&FINE=-1e400")), {bad_value("COARSE 1e400")}, {1}},
      {form("digits past any level", circle("&COARSE=1" + std::string(400, '0') + "&FINE=-1" + std::string(400, '0'))),
       {jvx_curve}},
      {form("a comment in a level", circle("&COARSE=/*")), {bad_value("COARSE /*")}, {1}},
      {form("a statement in a level", circle("&FINE=8;kiro_colour=2")), {bad_value("FINE 8;kiro_colour=2")}, {1}},
      {form("NaN and infinite ranges", circle("&XMIN=nan&XMAX=inf&YMIN=-inf&YMAX=1e400")),
       {bad_value("XMIN nan")}, {1}},
      {form("overflowing range ends", circle("&XMIN=-1e400&XMAX=1e400&YMIN=-1e308&YMAX=1e308")),
       {bad_value("XMIN -1e400")}, {1}},
      {form("an empty range", circle("&XMIN=1&XMAX=1&YMIN=2&YMAX=-2")), {jvx_curve}},
      // The version is the leading digits of the text: none gives the
      // comment block of version 0, "1e400" version 1.
      {form("NaN version", hostile_form({{"DEF", "x^2+y^2-1"}, {"VERSION", "nan"}})), {oogl}},
      {form("version 1e400", hostile_form({{"DEF", "x^2+y^2-1"}, {"VERSION", "1e400"}})), {vrml1}},
      {form("NaN everywhere", hostile_form({{"DEF", "0/0*x+y"}, {"VERSION", "3"}})),
       {not_finite}},
      {form("infinite everywhere", hostile_form({{"DEF", "1/0+x^2+y^2"}, {"VERSION", "3"}})),
       {not_finite}},
      {form("a root of a negative number", hostile_form({{"DEF", "sqrt(-1-x^2)"}, {"VERSION", "3"}})),
       {not_polynomial}},
      {form("degree 24", hostile_form({{"DEF", "x^24+y^24-1"}, {"VERSION", "3"}})), {jvx_curve}},
      // Multiplied out past the node budget of the expansion.
      {form("degree 24 in a power of a sum", hostile_form({{"DEF", "(x+y)^24-1"}, {"VERSION", "3"}})),
       {not_polynomial}},
      {form("degree 10^9", hostile_form({{"DEF", "x^1000000000+y-1"}, {"VERSION", "3"}})),
       {not_polynomial}},
      {form("huge coefficients", hostile_form({{"DEF", "1e300*x^24+1e300*y^24-1e300"}, {"VERSION", "3"}})),
       {jvx_curve}},
      {form("overflowing coefficients", hostile_form({{"DEF", "1e400*x^2+y^2-1e308"}, {"VERSION", "3"}})),
       {jvx_curve, not_polynomial}},
      {form("truncated escape", "DEF=x^2%2By^2-1%2"), {vrml1}},
      {form("truncated field name", circle("&VERS")), {error_reply("Bad field name VERS")}, {1}},
      {form("truncated definition", "DEF=x^2%2B"), {vrml1, bad_equations}},
      {form("length larger than the body", circle_body, {{"CONTENT_LENGTH", big}}), {jvx_curve}},
      {form("length smaller than the body", circle_body, {{"CONTENT_LENGTH", "5"}}), {vrml1}},
      {form("negative length", circle_body, {{"CONTENT_LENGTH", "-1"}}), {jvx_curve}},
      {form("huge length", circle_body, {{"CONTENT_LENGTH", "99999999999999999999"}}), {jvx_curve}},
      {form("length not a number", circle_body, {{"CONTENT_LENGTH", "abc"}}), {no_definition}, {1}},
      {form("length absent", circle_body, {{"CONTENT_LENGTH", "-"}}), {error_reply("NULL CONTENT_LENGTH")}, {1}},
      {form("empty body", ""), {no_definition}, {1}},
      {form("GET request", circle_body, {{"REQUEST_METHOD", "GET"}}),
       {error_reply("Request method should be POST")}, {1}},
      {form("no request method", circle_body, {{"REQUEST_METHOD", "-"}}),
       {error_reply("NULL REQUEST METHOD")}, {1}},
  };
}

// Holds no state, since everything a test needs is in its row.
class KirogeoHostile : public ::testing::TestWithParam<row> {};

TEST_P(KirogeoHostile, AnswersAsSpecified) {
  for (const std::string& fault : hostile_run_row(KIROGEO_PROGRAM, GetParam(), 0, kMargin))
    ADD_FAILURE() << fault;
}

// Row names contain spaces, commas and "^", which GoogleTest does not accept in test names, so
// hostile_test_name converts them. The converted names must stay distinct, because GoogleTest
// rejects duplicates within a suite.
INSTANTIATE_TEST_SUITE_P(Requests, KirogeoHostile, ::testing::ValuesIn(table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

}  // namespace
