// Hostile form requests to velageo and, under its curve name, venageo: each
// one ends with one of the program's own replies, in bounded time, with
// nothing left behind.
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/hostile_table.h"

namespace {

using fields = std::vector<std::pair<std::string, std::string>>;

// The fields after VERSION=3 (a JVX reply).
std::string form(const fields& more) {
  // VERSION goes in first and the caller's fields follow in their given order. Names are not
  // merged, so a field given twice is passed on twice; the bad-value rows of shared_rows rely on
  // that.
  fields all{{"VERSION", "3"}};
  all.insert(all.end(), more.begin(), more.end());
  return hostile_form(all);
}

// The reply to a definition the program cannot use: the error line of code
// 16; unless parsed, after the parser's own refusal.
std::function<bool(const cgi_result&)> reply_unusable(const std::string& what, bool parsed = true) {
  std::string text = hostile_header() + "ERROR Can't calculate " + what + " - syntax error in equations\n\n";
  if (!parsed) text = hostile_header() + "ERROR Parsing equations failed\n" + text;
  return reply_is(text);
}

// A point whose every coordinate is a sum of 10^8 terms: far past the
// processor ceiling at the first grid point.
std::string nested_sum_point(const std::string& rest) {
  return "Sum(Sum(i*j*x, j, 1, 10000, 1), i, 1, 10000, 1), " + rest;
}

// The rows both names share; what is "surface" or "curves", slow a point
// that meets the processor ceiling on a small grid.
std::vector<hostile_table_row> shared_rows(const std::string& point, const std::string& what,
                                           const fields& slow) {
  const hostile_expect drawn = hostile_allow({reply_jvx_document()}, {0});
  const hostile_expect unusable = hostile_allow({reply_unusable(what)}, {0});
  const hostile_expect unparsed = hostile_allow({reply_unusable(what, false)}, {0});
  const hostile_expect no_definition =
      hostile_allow({reply_error("A definition must be specified")}, {1});
  const std::string body = form({{"DEF", point}});
  const std::string cut = body.substr(0, body.rfind("%2C"));  // DEF without its last component
  std::vector<hostile_table_row> rows = {
      hostile_table_request("binary body", hostile_binary(1 << 16), no_definition),
      hostile_table_request("binary definition", form({{"DEF", hostile_binary(1 << 14, 2)}}), unusable),
      hostile_table_request("definition opening a comment it never closes",
                      form({{"DEF", point + "; /* a note"}}), unparsed),
      hostile_table_request("name and comment of 1 MB each",
                      form({{"DEF", hostile_long_name_definition("x, y, ", "", 1 << 20)}}), drawn),
      hostile_table_request("1 MB definition",
                      form({{"DEF", hostile_long_definition(1 << 20) + ", 0, 0"}}), unusable),
      hostile_table_request("10^5 fields", hostile_many_fields(100000, body), drawn),
      hostile_table_request("definition infinite everywhere", form({{"DEF", "1/0, -1/0, 1/0"}}), drawn),
      hostile_table_request("definition not a number everywhere",
                      form({{"DEF", "log(-1), log(-1), log(-1)"}}), drawn),
      hostile_table_request("infinite definition without clipping",
                      form({{"DEF", "1/0, -1/0, log(-1)"}, {"CLIPPING", "-1"}}), drawn),
      hostile_table_request("huge steps", form({{"DEF", point}, {"XSTEP", "2000000000"}}), drawn),
      hostile_table_request("steps past the range of int",
                      form({{"DEF", point}, {"XSTEP", "99999999999999999999"}}), drawn),
      hostile_table_request("negative steps", form({{"DEF", point}, {"XSTEP", "-3"}}), drawn),
      hostile_table_request("range past the range of double",
                      form({{"DEF", point},
                            {"XMIN", "-1" + std::string(400, '0')},
                            {"XMAX", "1" + std::string(400, '0')}}),
                      drawn),
      hostile_table_request("empty range", form({{"DEF", point}, {"XMIN", "1"}, {"XMAX", "1"}}), drawn),
      hostile_table_request("empty body", "", no_definition),
      hostile_table_request("GET request", "",
                      hostile_allow({reply_error("Request method should be POST")}, {1}),
                      {{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "-"}, {"QUERY_STRING", body}}),
      hostile_table_request("no request method", body,
                      hostile_allow({reply_error("NULL REQUEST METHOD")}, {1}), {{"REQUEST_METHOD", "-"}}),
      hostile_table_request("no length", body, hostile_allow({reply_error("NULL CONTENT_LENGTH")}, {1}),
                      {{"CONTENT_LENGTH", "-"}}),
      hostile_table_request("length not a number", body, no_definition, {{"CONTENT_LENGTH", "abc"}}),
      hostile_table_request("negative length", body, drawn, {{"CONTENT_LENGTH", "-1"}}),
      hostile_table_request("length larger than the body", body, drawn,
                      {{"CONTENT_LENGTH", std::to_string(body.size() + 4096)}}),
      hostile_table_request("length past the range of int", body, drawn,
                      {{"CONTENT_LENGTH", "99999999999999999999"}}),
      hostile_table_request("length ending inside the definition", body, unusable,
                      {{"CONTENT_LENGTH", std::to_string(cut.size())}}),
      hostile_table_request("body cut inside the definition, full length", cut, unusable,
                      {{"CONTENT_LENGTH", std::to_string(body.size())}}),
  };
  // Definitions the program cannot use, the version aside: refused before
  // the version is looked at.
  const std::pair<std::string, std::string> unusable_definitions[] = {
      {"syntax error", "x : y"},
      {"definition nested 10^5 deep", std::string(100000, '(') + "x" + std::string(100000, ')') + ", 0, 0"},
      {"two coordinates", "x, 0"},
      {"colour equations without a colour", point + ";_colour = -2;"},
      {"a fourth coordinate asked of three", point + ";_dimension = 4;"},
  };
  for (const auto& [name, def] : unusable_definitions) {
    rows.push_back(hostile_table_request(name, form({{"DEF", def}}), unusable));
    rows.push_back(hostile_table_request(name + ", no version", hostile_form({{"DEF", def}}), unusable));
  }
  // The processor ceiling met inside the sums of the first point: the error
  // reply, as nothing has been written yet.
  rows.push_back(hostile_table_request("nested sums of 10^8 terms", form(slow),
                                       hostile_allow({reply_time_ceiling()}, {1})));
  rows.back().expect.cpu_limit = cpu_ceiling_seconds();
  // Output versions the program does not write are refused before anything
  // is computed (else the same definition meets the ceiling); a request
  // without VERSION asks for version 1.
  rows.push_back(hostile_table_request(
      "nested sums, no version", hostile_form(slow),
      hostile_allow({reply_error("Sorry, this program cannot write output version 1.")}, {0})));
  // A version past the range of int is taken as the largest int.
  const std::pair<std::string, std::string> versions[] = {
      {"1", "1"}, {"2", "2"}, {"4", "4"}, {"-7", "-7"}, {"99999999999", "2147483647"}};
  for (const auto& [version, shown] : versions) {
    fields f = slow;
    f.push_back({"VERSION", version});
    rows.push_back(hostile_table_request(
        "nested sums, version " + version, form(f),
        hostile_allow({reply_error("Sorry, this program cannot write output version " + shown + ".")}, {0})));
  }
  // Range ends, steps and the clipping bound reach the definition text only
  // as numbers; any other value is refused by the form intake.
  for (const char* field : {"XMIN", "XMAX", "XSTEP", "CLIPPING"})
    for (const char* value : {"nan", "inf", "1e400", "5; /*", "1]; _steps1 = 3; x = [0", "2 # 1",
                              "1; _dimension = 4", ""}) {
      fields f{{"DEF", point}, {"XMIN", "-1"}, {"XMAX", "1"}};
      f.push_back({field, value});
      rows.push_back(hostile_table_request(
          std::string(field) + " \"" + value + "\"", form(f),
          hostile_allow({reply_error(std::string("Bad value for ") + field + " " + value)}, {1})));
    }
  return rows;
}

// The slow requests of both forms on small grids (without VERSION).
fields surface_of_nested_sums() {
  return {{"DEF", nested_sum_point("y, 0")}, {"XSTEP", "10"}, {"YSTEP", "10"}};
}
fields curve_of_nested_sums() { return {{"DEF", nested_sum_point("x, 0")}, {"XSTEP", "10"}}; }

}  // namespace

TEST(VelageoHostile, EveryRequestGetsOneOfTheProgramsReplies) {
  std::vector<hostile_table_row> surface =
      shared_rows("x, y, x*y", "surface", surface_of_nested_sums());
  const hostile_expect drawn = hostile_allow({reply_jvx_document()}, {0});
  surface.push_back(hostile_table_request(
      "huge grid", form({{"DEF", "x, y, 0"}, {"XSTEP", "100000000"}, {"YSTEP", "100000000"}}),
      drawn));
  surface.push_back(hostile_table_request("normals of a definition infinite everywhere",
                                    form({{"DEF", "x/0, y/0, log(-x)"}}), drawn));
  run_hostile_table(VELAGEO_PROGRAM, surface);
  std::vector<hostile_table_row> curve = shared_rows("x, x*x, 0", "curves", curve_of_nested_sums());
  curve.push_back(
      hostile_table_request("huge curve", form({{"DEF", "x, x*x, 0"}, {"XSTEP", "100000000"}}), drawn));
  run_hostile_table(VENAGEO_PROGRAM, curve);
}

TEST(VelageoHostile, StoppedDuringTheComputationLeavesNoFile) {
  // SIGTERM while the first point's sums run: the definition file in TMPDIR
  // is removed and the signal ends the program.
  const struct {
    const char* program;
    fields request;
  } rows[] = {
      {VELAGEO_PROGRAM, surface_of_nested_sums()},
      {VENAGEO_PROGRAM, curve_of_nested_sums()},
  };
  for (const auto& row : rows) {
    fields f = row.request;
    f.push_back({"VERSION", "3"});
    cgi_request req;
    req.program = row.program;
    req.body = hostile_form(f);
    req.env = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", std::to_string(req.body.size())}};
    req.terminate_after_seconds = 1;
    req.timeout_seconds = 60;
    const cgi_result r = run_cgi(req);
    EXPECT_FALSE(r.timed_out) << row.program;
    EXPECT_EQ(r.signal, SIGTERM) << row.program;
    EXPECT_EQ(r.out, "") << row.program;
    EXPECT_TRUE(r.temp_files.empty()) << row.program;
    for (const auto& [name, text] : r.files)
      EXPECT_TRUE(name == "kora.error" || name == "kora.log") << row.program << " " << name;
  }
}
