// Hostile section requests to korageo: each is answered with one of the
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

// The spelling, "maximium" included, must match the program's own warning, which
// test_korasettings.cpp also expects word for word. This string stands before jvx_surface because
// objects at namespace scope are initialised in the order they appear, and jvx_surface reads it
// while being built.
const std::string kTimeOut = kHeader + "WARNING Process took longer than maximium allowable time.\n";

// A JVX reply: the status lines (or the time-out warning), after any lines
// of the reader's own errors, then a well-formed JVX document.
const auto jvx_surface = reply_jvx_after({kHeader + kOk, kTimeOut});

const auto error_reply = reply_error;

// Expected where no definition can be read from the request: random bytes, a tag cut short, an
// empty body or a CONTENT_LENGTH that is not a number. Each row that expects it also carries the
// list {1}.
const auto no_definition = error_reply("A definition must be specified");
// Not the sole reply expected of a row: wherever it is listed, jvx_surface is accepted too, since
// the damaged input may still leave an equation that can be drawn.
const auto syntax_error = error_reply("syntax error in equation.");
// The only reply accepted for the square root and for degree 10^9; elsewhere it is one of several
// alternatives.
const auto not_polynomial =
    error_reply("Could not convert equation to polynomial form. Only polynomial equations are allowed.");
// Coefficients that are NaN or infinite once the definition is converted.
const auto not_finite = error_reply("Sorry, the equation has coefficients that are not finite numbers.");
// The reply quotes the value as the request spelled it, so level_refused("coarse", "nan") expects
// "Sorry your value for the coarse level (nan) is not a number." The return type is deduced, so
// the definition has to come before table().
auto level_refused(const std::string& level, const std::string& value) {
  return error_reply("Sorry your value for the " + level + " level (" + value + ") is not a number.");
}

using row = hostile_row;

// The entries of env are request variables such as CONTENT_LENGTH and REQUEST_METHOD; with the
// default empty map a row sets none itself. Name and body are taken by value and moved on, so that
// a body of a megabyte or more need not be copied again here.
hostile_case section(std::string name, std::string body, std::map<std::string, std::string> env = {}) {
  return hostile_request(std::move(name), std::move(body), std::move(env));
}

// Name and value go in unescaped, so a quote in either would end the attribute early. The closing
// newline lets options be joined with + or multiplied by repeat().
std::string option(const std::string& name, const std::string& value) {
  return "<option name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

// The extra lines go after the equation but still inside the definition. They must end with their
// own newline, because the closing tag follows them directly.
std::string block(const std::string& text, const std::string& lines = "") {
  return "<definition name=\"surf\">\n" + text + "\n" + lines + "</definition>\n";
}

// A complete request for one surface. Rows that need several blocks, or a block cut short, put
// their text together without it.
std::string request(const std::string& text, const std::string& lines = "") {
  return block(text, lines) + "<start-jvx-section/>\n";
}

// A plain, valid surface, so that the reply to a row using it depends on what the row puts around
// the equation.
const char* const kSphere = "x^2+y^2+z^2-1;";

// The full size is reserved first, so appending 100000 copies does not reallocate the string again
// and again. With n = 0 the result is empty.
std::string repeat(const std::string& line, size_t n) {
  std::string out;
  out.reserve(line.size() * n);
  for (size_t i = 0; i < n; ++i) out += line;
  return out;
}

// Each row holds the request, the replies of which any one will do, and for some rows a further
// list. Several replies are given where the outcome may differ, as for the level 1e400, which may
// be refused or drawn and therefore has {0, 1}.
std::vector<row> table() {
  const std::string sphere = request(kSphere);
  // Announces 1000 bytes more than the body holds, so the input ends before the declared length is
  // reached.
  const std::string big = std::to_string(sphere.size() + 1000);
  // A 1 followed by 400 zeros, which is 10^400. The largest double is about 1.8 * 10^308, so as a
  // coefficient it becomes infinite, and no built-in integer type can hold it as a level.
  const std::string e400 = "1" + std::string(400, '0');
  return {
      {section("binary bytes", hostile_binary(1 << 16)), {no_definition}, {1}},
      {section("binary bytes as the definition", request(hostile_binary(4096))),
       {syntax_error, not_polynomial, jvx_surface}},
      {section("one megabyte definition", request(hostile_long_definition(1 << 20))),
       {jvx_surface, syntax_error, not_polynomial}},
      {section("10^5 options", request(kSphere, repeat(option("precision", "1"), 100000))), {jvx_surface}},
      {section("10^5 parameters", request(kSphere, repeat("<parameter name=\"a\" value=\"1\"/>\n", 100000))),
       {jvx_surface}},
      {section("10^5 variables", request(kSphere, repeat("<variable name=\"x\" min=\"-1\" max=\"1\"/>\n", 100000))),
       {jvx_surface}},
      {section("10^5 definition blocks after the real one",
               block(kSphere) + repeat(block("x*y*z;"), 100000) + "<start-jvx-section/>\n"),
       {jvx_surface}},
      {section("huge levels", request(kSphere, option("coarse", "1000000000") + option("fine", "1000000000") +
                                                   option("face", "1000000000") + option("edge", "1000000000"))),
       {jvx_surface}},
      {section("overflowing levels", request(kSphere, option("coarse", e400) + option("fine", "-" + e400))),
       {jvx_surface}},
      {section("negative levels", request(kSphere, option("coarse", "-5") + option("fine", "-7") +
                                                       option("face", "-1") + option("edge", "-2147483649"))),
       {jvx_surface}},
      {section("NaN level", request(kSphere, option("coarse", "nan"))), {level_refused("coarse", "nan")}, {1}},
      {section("infinite level", request(kSphere, option("fine", "inf"))), {level_refused("fine", "inf")}, {1}},
      {section("minus infinite level", request(kSphere, option("face", "-inf"))), {level_refused("face", "-inf")},
       {1}},
      {section("level 1e400", request(kSphere, option("edge", "1e400"))), {level_refused("edge", "1e400"), jvx_surface},
       {0, 1}},
      {section("NaN and infinite ranges",
               request(kSphere, "<variable name=\"x\" min=\"nan\" max=\"inf\"/>\n"
                                "<variable name=\"y\" min=\"-inf\" max=\"1e400\"/>\n")),
       {jvx_surface, syntax_error}},
      {section("an empty range", request(kSphere, "<variable name=\"x\" min=\"1\" max=\"1\"/>\n")), {jvx_surface}},
      {section("NaN time-out", request(kSphere, option("timeout", "nan"))), {jvx_surface}},
      {section("infinite time-out", request(kSphere, option("timeout", "inf"))), {jvx_surface}},
      {section("negative time-out", request(kSphere, option("timeout", "-5"))), {jvx_surface}},
      {section("time-out past the maximum with huge levels",
               request(kSphere, option("timeout", "99999999999") + option("coarse", "1000000000"))),
       {error_reply("Sorry your value for the timeout (99999999999) exceeds the allowable maximum.")}, {1}},
      {section("the largest time-out", request(kSphere, option("timeout", "100000"))), {jvx_surface}},
      {section("NaN version", request(kSphere, option("vrml version", "nan"))),
       {reply_starts("LIST\nCOMMENT kora VEXO_DEF {\n")}},
      {section("infinite everywhere", request("1/0+x+y+z;")), {not_finite}},
      {section("NaN everywhere", request("0/0*x+y;")), {not_finite}},
      {section("a root of a negative number", request("sqrt(-1-x^2)+y;")), {not_polynomial}},
      {section("degree 24", request("x^24+y^24+z^24-1;")), {jvx_surface}},
      {section("degree 24 in a power of a sum", request("(x+y+z)^24-1;")), {not_polynomial, jvx_surface}},
      {section("degree 10^9", request("x^1000000000+y;")), {not_polynomial}},
      {section("huge coefficients", request(e400 + "*x^2+y^2+z^2-1;")), {not_finite}},
      {section("truncated block", "<definition name=\"surf\">\nx^2+y^2+z^2-1;\n<option name=\"coarse\" val"),
       {jvx_surface}},
      {section("truncated tag", "<defin"), {no_definition}, {1}},
      {section("length larger than the body", sphere, {{"CONTENT_LENGTH", big}}), {jvx_surface}},
      {section("length smaller than the body", sphere, {{"CONTENT_LENGTH", "30"}}), {syntax_error, jvx_surface}},
      {section("negative length", sphere, {{"CONTENT_LENGTH", "-1"}}), {jvx_surface}},
      {section("huge length", sphere, {{"CONTENT_LENGTH", "99999999999999999999"}}), {jvx_surface}},
      {section("length not a number", sphere, {{"CONTENT_LENGTH", "abc"}}), {no_definition}, {1}},
      {section("length absent", sphere, {{"CONTENT_LENGTH", "-"}}), {jvx_surface}},
      {section("empty body", ""), {no_definition}, {1}},
      {section("GET request", sphere, {{"REQUEST_METHOD", "GET"}}), {jvx_surface}},
  };
}

class KorageoHostile : public ::testing::TestWithParam<row> {};

// Each fault is added as a non-fatal failure, so one run shows everything wrong with a row and not
// just the first finding.
TEST_P(KorageoHostile, AnswersAsSpecified) {
  // The default time-out: one second of processor time.
  for (const std::string& fault : hostile_run_row(KORAGEO_PROGRAM, GetParam(), 1.0, 3))
    ADD_FAILURE() << fault;
}

// GoogleTest calls table() when it registers the tests, after this file's matchers have been
// initialised. Test names may hold only letters, digits and underscores and must differ, so row
// names such as "degree 10^9" go through hostile_test_name.
INSTANTIATE_TEST_SUITE_P(Requests, KorageoHostile, ::testing::ValuesIn(table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

// Requests whose work grows until a ceiling of the request stops it. A row
// that needs the memory ceiling is skipped in a build without one (the
// sanitizer build).
struct ceiling_row {
  hostile_case c;
  // False for the double surface, which is meant to run into the processor ceiling and so runs in
  // every build.
  bool needs_memory_ceiling;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ceiling_row. Without it a failure would show the parameter as raw bytes.
void PrintTo(const ceiling_row& row, std::ostream* os) { *os << row.c.name; }

std::vector<ceiling_row> ceiling_table() {
  // The largest time-out that table() expects to be accepted, not an absent one: it keeps the
  // request's own limit from ending the run before a ceiling does.
  const std::string unbounded = option("timeout", "100000");
  return {
      {section("a sphere at very fine levels",
               request(kSphere, unbounded + option("coarse", "1024") + option("fine", "4096"))),
       true},
      {section("a double surface past the processor ceiling",
               request("(x^2+y^2+z^2-1)^2*(x^2+y^2+z^2-0.5)^2;",
                       unbounded + option("coarse", "32"))),
       false},
  };
}

class KorageoCeilings : public ::testing::TestWithParam<ceiling_row> {};

// Stopped like a time-out: the warning and the document of what was
// finished; or, before anything was written, the ceiling's error reply.
TEST_P(KorageoCeilings, EndWithAReplyAUserCanRead) {
  // GTEST_SKIP returns from the test body, so this check has to come before the program is
  // started.
  if (GetParam().needs_memory_ceiling && memory_ceiling_mb() == 0)
    GTEST_SKIP() << "no memory ceiling";
  hostile_expect e;
  // Unlike jvx_surface, the first matcher accepts the document only after the time-out warning. A
  // run that finishes normally with the OK status therefore fails, which shows that the row no
  // longer reaches a ceiling.
  e.replies = {reply_jvx_after({kTimeOut}), reply_memory_ceiling(), reply_time_ceiling()};
  for (const std::string& fault : hostile_run(KORAGEO_PROGRAM, GetParam().c, e))
    ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Requests, KorageoCeilings, ::testing::ValuesIn(ceiling_table()),
                         [](const auto& info) { return hostile_test_name(info.param.c.name); });

}  // namespace
