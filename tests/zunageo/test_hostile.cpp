// Hostile form requests to zunageo: each is answered with one of the
// program's own replies, within the time limit and a margin, with no
// sanitizer report, no temporary file and nothing in the working directory
// but the two logs.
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

// A prefix, since a document with the surface finished so far may follow the warning. vrml1
// compares it character for character, so the wording and spelling here have to be exactly what
// the program prints.
const std::string kTimeOut = kHeader + "WARNING Process took longer than maximium allowable time.\n";

// A version-3 reply: the status lines (or the time-out warning), then a
// well-formed JVX document.
const auto jvx_surface = reply_jvx_after({kHeader + kOk, kTimeOut});

const auto error_reply = reply_error;
// text is the field as it was sent, not a parsed number, because the reply quotes it back:
// TIMEOUT=-5 expects "(-5) exceeds the allowable maximum". A negative value, nan and inf thus
// share one message, while the row with 1e400 expects a surface.
auto timeout_refused(const std::string& text) {
  return error_reply("Sorry your value for the timeout (" + text + ") exceeds the allowable maximum.");
}

// Expected for an empty body, and also for a full body whose CONTENT_LENGTH is "abc".
const auto no_definition = error_reply("A definition must be specified");
// A numeric field whose value is no number of the equation language.
auto bad_value(const std::string& name, const std::string& value) {
  // The value is quoted whole, so FACE=8;key=1 expects "Bad value for FACE 8;key=1", including the
  // part after the semicolon. With several bad fields the first one sent is named: for
  // COARSE=8&FINE=-inf&FACE=1e400 that is FINE.
  return error_reply("Bad value for " + name + " " + value);
}
// A definition the equation system refuses.
const auto unusable = error_reply("Can't calculate surface - syntax error in equations");
// Unlike the other replies here, this one is matched from "LIST" on, with no kHeader before it.
// VERSION=nan leads to it.
const auto oogl = reply_starts("LIST\nCOMMENT kora VEXO_DEF {\n");
// Accepts the VRML head at the very start or directly after the time-out warning; in the second
// form the head's own Content-type line follows the warning. compare() clamps to the length of the
// output, so an empty or short reply is a mismatch and not an exception.
const auto vrml1 = [](const cgi_result& r) {
  // Ends just inside the opening quote of the Info string, so whatever the program writes there is
  // left unchecked.
  const std::string head = "Content-type: x-world/x-vrml\n\n#VRML V1.0 ascii\nInfo { string \"";
  return r.out.compare(0, head.size(), head) == 0 ||
         r.out.compare(0, kTimeOut.size() + head.size(), kTimeOut + head) == 0;
};

using row = hostile_row;

// env holds the CGI variables that differ from an ordinary request. The rows named "length absent"
// and "no request method" pass "-" for a variable that is to be missing, which is different from
// an empty value.
hostile_case form(std::string name, std::string body, std::map<std::string, std::string> env = {}) {
  return hostile_request(std::move(name), std::move(body), std::move(env));
}

std::string surface(const std::string& def, const std::string& more = "") {
  return hostile_form({{"DEF", def}, {"VERSION", "3"}}) + more;
}

// The unit sphere, a well-formed definition, so that in rows using it the hostile part is some
// other field or variable.
const char* const kSphere = "x^2+y^2+z^2-1;";

// Each row pairs a request with the replies it may get; several are listed where more than one
// outcome is acceptable. The trailing {1} stands in the rows whose single accepted reply is a
// refusal. A new row needs a name of its own, since the test is named after it.
std::vector<row> table() {
  const std::string sphere = surface(kSphere);
  // Announces 1000 bytes more than are sent, so the input ends before the announced length is
  // reached.
  const std::string big = std::to_string(sphere.size() + 1000);
  // 10^400 in plain digits, far above the largest double (about 1.8 * 10^308). It tests overflow
  // without the exponent notation of the 1e400 rows.
  const std::string e400 = "1" + std::string(400, '0');
  // The parentheses select the count-and-value constructor: 100000 copies of one pair. The real
  // fields are appended after them, so the program has to get through all the copies first.
  std::vector<std::pair<std::string, std::string>> ignored(100000, {"DRAWLINES", "1"});
  ignored.push_back({"DEF", kSphere});
  ignored.push_back({"VERSION", "3"});
  std::vector<std::pair<std::string, std::string>> repeated(100000, {"DEF", "x*y*z;"});
  repeated.push_back({"DEF", kSphere});
  // Needed for jvx_surface to match: requests that reach the program without VERSION=3, such as
  // the one cut to 5 bytes, expect VRML 1.
  repeated.push_back({"VERSION", "3"});
  return {
      {form("binary bytes", hostile_binary(1 << 16)), {reply_starts(kHeader + "ERROR Bad field name ")}, {1}},
      {form("binary bytes as the definition", surface(hostile_binary(4096))),
       {unusable, jvx_surface}},
      {form("one megabyte definition", surface(hostile_long_definition(1 << 20))),
       {jvx_surface, unusable}},
      {form("10^5 unknown fields before the real ones", hostile_many_fields(100000, sphere)),
       {error_reply("Bad field name " + hostile_first_field_name())}, {1}},
      {form("10^5 ignored fields before the real ones", hostile_form(ignored)), {jvx_surface}},
      {form("10^5 definitions, the last counts", hostile_form(repeated)), {jvx_surface}},
      {form("huge levels", surface(kSphere, "&COARSE=1000000000&FINE=1000000000&FACE=1000000000&EDGE=1000000000")),
       {jvx_surface}},
      {form("finest levels", surface(kSphere, "&COARSE=16384&FINE=16384&FACE=16384&EDGE=16384")), {jvx_surface}},
      {form("negative levels", surface(kSphere, "&COARSE=-5&FINE=-7&FACE=-1&EDGE=-2147483649")), {jvx_surface}},
      {form("NaN levels", surface(kSphere, "&COARSE=nan&FINE=nan&FACE=nan&EDGE=nan")),
       {bad_value("COARSE", "nan")}, {1}},
      {form("infinite levels", surface(kSphere, "&COARSE=8&FINE=-inf&FACE=1e400&EDGE=-1e400")),
       {bad_value("FINE", "-inf")}, {1}},
      {form("a comment in a level", surface(kSphere, "&COARSE=/*")), {bad_value("COARSE", "/*")}, {1}},
      {form("a statement in a level", surface(kSphere, "&FACE=8;key=1")), {bad_value("FACE", "8;key=1")}, {1}},
      {form("a statement in a range", surface(kSphere, "&ZMIN=-1;kora_coarse=1&ZMAX=1")),
       {bad_value("ZMIN", "-1;kora_coarse=1")}, {1}},
      {form("overflowing levels", surface(kSphere, "&COARSE=" + e400 + "&FINE=-" + e400)), {jvx_surface}},
      {form("NaN and infinite ranges", surface(kSphere, "&XMIN=nan&XMAX=inf&YMIN=-inf&YMAX=1e400")),
       {bad_value("XMIN", "nan")}, {1}},
      {form("overflowing range ends", surface(kSphere, "&XMIN=-" + e400 + "&XMAX=" + e400)),
       {jvx_surface, unusable}},
      {form("an empty range", surface(kSphere, "&XMIN=1&XMAX=1&YMIN=2&YMAX=-2")), {jvx_surface}},
      {form("a chain cut by many node links", hostile_form({{"DEF", "x^2-y^2*z^2;"}, {"COARSE", "1"}, {"VERSION", "3"}})),
       {jvx_surface}},
      {form("a coarse box of a square root", hostile_form({{"DEF", "sqrt(x*y*z)-0.1;"}, {"COARSE", "2"}, {"VERSION", "3"}})),
       {jvx_surface}},
      {form("NaN time-out", surface(kSphere, "&TIMEOUT=nan")), {timeout_refused("nan")}, {1}},
      {form("infinite time-out", surface(kSphere, "&TIMEOUT=inf")), {timeout_refused("inf")}, {1}},
      {form("negative time-out", surface(kSphere, "&TIMEOUT=-5")), {timeout_refused("-5")}, {1}},
      {form("time-out 1e400", surface(kSphere, "&TIMEOUT=1e400&COARSE=64")), {jvx_surface}},
      {form("NaN version", hostile_form({{"DEF", kSphere}, {"VERSION", "nan"}})), {oogl}},
      {form("version 1e400", hostile_form({{"DEF", kSphere}, {"VERSION", "1e400"}})), {vrml1}},
      {form("NaN everywhere", surface("sqrt(-1-x^2);")), {jvx_surface}},
      {form("infinite everywhere", surface("1/0+x;")), {jvx_surface}},
      {form("NaN and infinite derivatives", surface("sqrt(x^2+y^2+z^2)-0.5;")), {jvx_surface}},
      {form("a sum of 10^12 terms", surface("Sum(x^2+y^2+z^2-1, i, 1, 1000000000000, 1);")),
       {jvx_surface, unusable}},
      {form("a sum whose step cannot reach its end", surface("Sum(x+i, i, 1, 2, 0);")),
       {jvx_surface, unusable}},
      {form("degree 10^9", surface("x^1000000000+y^2+z^2-1;")), {jvx_surface}},
      {form("huge coefficients", surface(e400 + "*x^2+y^2+z^2-1;")), {jvx_surface}},
      {form("truncated escape", "DEF=x^2%2By^2%2Bz^2-1%2"), {vrml1, unusable}},
      {form("truncated field name", sphere + "&VERS"), {error_reply("Bad field name VERS")}, {1}},
      {form("truncated definition", "DEF=x^2%2B&VERSION=3"), {unusable, jvx_surface}},
      {form("length larger than the body", sphere, {{"CONTENT_LENGTH", big}}), {jvx_surface}},
      {form("length smaller than the body", sphere, {{"CONTENT_LENGTH", "5"}}), {vrml1}},
      {form("negative length", sphere, {{"CONTENT_LENGTH", "-1"}}), {jvx_surface}},
      {form("huge length", sphere, {{"CONTENT_LENGTH", "99999999999999999999"}}), {jvx_surface}},
      {form("length not a number", sphere, {{"CONTENT_LENGTH", "abc"}}), {no_definition}, {1}},
      {form("length absent", sphere, {{"CONTENT_LENGTH", "-"}}), {error_reply("NULL CONTENT_LENGTH")}, {1}},
      {form("empty body", ""), {no_definition}, {1}},
      {form("GET request", sphere, {{"REQUEST_METHOD", "GET"}}), {error_reply("Request method should be POST")},
       {1}},
      {form("no request method", sphere, {{"REQUEST_METHOD", "-"}}),
       {error_reply("NULL REQUEST METHOD")}, {1}},
  };
}

class ZunageoHostile : public ::testing::TestWithParam<row> {};

// hostile_run_row returns its faults as texts, and an empty result is a pass. ADD_FAILURE does not
// end the test, so one run reports every fault of the row.
TEST_P(ZunageoHostile, AnswersAsSpecified) {
  // The default time-out: one second of processor time.
  for (const std::string& fault : hostile_run_row(ZUNAGEO_PROGRAM, GetParam(), 1.0, 3))
    ADD_FAILURE() << fault;
}

// GoogleTest calls table() while registering the tests, before any test body runs. It accepts only
// unique names without spaces or punctuation, so two row names that hostile_test_name maps to the
// same text would stop the whole program.
INSTANTIATE_TEST_SUITE_P(Requests, ZunageoHostile, ::testing::ValuesIn(table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

// Requests whose work grows until a ceiling of the request stops it. A row
// that needs the memory ceiling is skipped in a build without one (the
// sanitizer build).
struct ceiling_row {
  hostile_case c;
  bool needs_memory_ceiling;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ceiling_row. Without it a failing row would be shown as raw bytes.
void PrintTo(const ceiling_row& row, std::ostream* os) { *os << row.c.name; }

// The large TIMEOUT keeps the request's own limit out of the way, so that a ceiling is reached
// first. In the second row 0*i adds nothing: the sum equals 10000*(x^2+y^2+z^2-1), which has the
// sphere's zeros but takes 10000 terms for each evaluation.
std::vector<ceiling_row> ceiling_table() {
  return {
      {form("a sphere at very fine levels",
            surface(kSphere, "&COARSE=2048&FINE=4096&TIMEOUT=100000")),
       false},
      {form("a long sum past the processor ceiling",
            surface("Sum(x^2+y^2+z^2-1+0*i, i, 1, 10000, 1);",
                    "&COARSE=16&FINE=32&TIMEOUT=100000")),
       false},
  };
}

class ZunageoCeilings : public ::testing::TestWithParam<ceiling_row> {};

// Stopped like a time-out: the warning and the document of what was
// finished; or, before anything was written, the ceiling's error reply.
TEST_P(ZunageoCeilings, EndWithAReplyAUserCanRead) {
  // GTEST_SKIP returns from the test body, so the check has to come before the request is started.
  if (GetParam().needs_memory_ceiling && memory_ceiling_mb() == 0)
    GTEST_SKIP() << "no memory ceiling";
  hostile_expect e;
  // kHeader + kOk is left out on purpose: a surface completed normally counts as a failure here.
  // The rows therefore have to stay heavy enough to hit a ceiling, also on a faster machine.
  e.replies = {reply_jvx_after({kTimeOut}), reply_memory_ceiling(), reply_time_ceiling()};
  for (const std::string& fault : hostile_run(ZUNAGEO_PROGRAM, GetParam().c, e))
    ADD_FAILURE() << fault;
}

// The prefix Requests can be used again because the suite name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Requests, ZunageoCeilings, ::testing::ValuesIn(ceiling_table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

}  // namespace
