// Hostile requests to crossgeo: each one ends with one of the program's own
// replies, in bounded time, with nothing left behind.
#include <string>
#include <vector>

#include "tests/support/hostile_table.h"

namespace {

// Builds a table of awkward requests to the crossgeo program and runs each against the set of
// replies and exit statuses it may end with. A small helper puts a request together from a
// function, its options and a document, with defaults that let a row spoil one part and leave the
// rest ordinary. The rows come from shared generators for transport, documents and numbers, and
// from a list of crossgeo's own cases. The one test at the end hands the whole table to the shared
// runner.
std::string cross_request(const std::string& function, const std::string& options = "",
                          const std::string& document = hostile_small_document(),
                          const std::string& attrs = "", const std::string& more_blocks = "") {
  // The main definition goes first because its opType decides what the blocks after it mean: under
  // "vela" the second is the surface, under "vela fila" the second is the surface and the third
  // the field. The document comes last, after all definitions.
  return hostile_section(hostile_block(function, options, attrs) + more_blocks, document);
}

std::vector<hostile_table_row> rows() {
  // Asks for a JVX document and status 0, not for particular geometry, so a function such as
  // log(-1), which has no usable value anywhere, can share it with an ordinary plane.
  const hostile_expect answered = hostile_allow({reply_jvx_document()}, {0});
  // A function the program cannot use is answered with nothing.
  const hostile_expect unusable = hostile_allow({reply_empty()}, {0});
  // A readable function, so that in the rows using it the outcome turns on the options, document
  // or transport under test.
  const std::string plane = "x - 0.5;";
  // With inttype 1 the program clips the faces instead of tracing lines, so rows that add this
  // option take the other path through the program. Further options are appended to it as text.
  const std::string clip = hostile_option("inttype", "1");
  std::vector<hostile_table_row> r = section_transport_rows(cross_request(plane), answered);
  // A refused ingredient expects its own message with status 1, while a function that cannot be
  // used gives an empty reply with status 0. Numbers written in plain digits are answered even
  // when extreme: the huge tolerance is 10^400, beyond the range of a double. With tolerance 0 and
  // 2147483647 iterations, neither setting can end the search for the root of x*x - 0.3 in
  // reasonable time, so it has to stop by itself.
  const std::vector<hostile_table_row> own = {
      hostile_table_request("binary function", cross_request(hostile_binary(1 << 14, 2)), unusable),
      hostile_table_request("function opening a comment it never closes",
                      cross_request("x - 0.5; /* a note"), unusable),
      hostile_table_request("surface opening a comment it never closes",
                      cross_request("?1 - 0.5;", "", hostile_small_document(), " opType=\"vela\"",
                                    hostile_block("x, y, 0; /* a note")),
                      hostile_allow({reply_error("Error reading vela definition")}, {1})),
      hostile_table_request("name and comment of 1 MB each",
                      cross_request(hostile_long_name_definition("", " - 0.5", 1 << 20)), answered),
      hostile_table_request("1 MB function", cross_request(hostile_long_definition(1 << 20) + " - 0.5;"),
                      unusable),
      hostile_table_request("binary surface ingredient",
                      cross_request("?1 - 0.5;", "", hostile_small_document(), " opType=\"vela\"",
                                    hostile_block(hostile_binary(1 << 14, 3))),
                      hostile_allow({reply_error("Error reading vela definition")}, {1})),
      hostile_table_request(
          "binary field",
          cross_request("?1 - 0.5;", "", hostile_small_document(), " opType=\"vela fila\"",
                        hostile_block("x, y, 0;") + hostile_block(hostile_binary(1 << 14, 4))),
          hostile_allow({reply_error("Error reading fila definition")}, {1})),
      hostile_table_request(
          "field opening a comment it never closes",
          cross_request("?1 - 0.5;", "", hostile_small_document(), " opType=\"vela fila\"",
                        hostile_block("x, y, 0;") + hostile_block("1, 0; /* a note")),
          hostile_allow({reply_error("Error reading fila definition")}, {1})),
      hostile_table_request(
          "field infinite everywhere",
          cross_request("?1 - 0.5;", "", hostile_small_document(), " opType=\"vela fila\"",
                        hostile_block("x, y, 0;") +
                            hostile_block("1/0, log(-1), 1/0, 0;", "", " opType=\"vela\"")),
          answered),
      hostile_table_request(
          "10^5 options", cross_request(plane, hostile_many_options(100000)),
          hostile_allow({reply_starts(hostile_header() + "ERROR Too many options in input\n")},
                        {0})),
      hostile_table_request("output version past the range of int",
                      cross_request(plane, hostile_option("vrml version", "-99999999999999999999")),
                      hostile_allow({reply_error("Vrml version must be 3")}, {0})),
      hostile_table_request("huge iterations",
                      cross_request(plane, hostile_option("iterations", "2000000000")), answered),
      hostile_table_request(
          "iterations past the range of int",
          cross_request(plane, clip + hostile_option("iterations", "99999999999999999999")),
          answered),
      hostile_table_request("negative iterations",
                      cross_request(plane, clip + hostile_option("iterations", "-5")), answered),
      hostile_table_request(
          "huge tolerance",
          cross_request(plane, clip + hostile_option("tolerance", "1" + std::string(400, '0'))),
          answered),
      hostile_table_request("negative tolerance", cross_request(plane, hostile_option("tolerance", "-1")),
                      answered),
      hostile_table_request("zero tolerance, huge iterations",
                      cross_request("x*x - 0.3;", clip + hostile_option("tolerance", "0") +
                                                      hostile_option("iterations", "2147483647")),
                      answered),
      hostile_table_request("function infinite everywhere", cross_request("1/0;"), answered),
      hostile_table_request("function not a number everywhere", cross_request("log(-1);"), answered),
      hostile_table_request("clipping by a function infinite everywhere", cross_request("1/0;", clip),
                      answered),
      hostile_table_request("clipping by a function not a number everywhere",
                      cross_request("log(-1);", clip), answered),
      hostile_table_request("surface infinite everywhere",
                      cross_request("?1 - 0.5;", "", hostile_small_document(), " opType=\"vela\"",
                                    hostile_block("1/0, log(-1), 1/0;")),
                      answered),
      hostile_table_request("10^6 points", cross_request(plane, "", hostile_jvx_points(1000000, true)),
                      answered),
  };
  r.insert(r.end(), own.begin(), own.end());
  // Holds plane by reference, so it must not be kept beyond this function; the same goes for
  // with_option below.
  const auto traced_document = [&](const std::string& document) {
    return cross_request(plane, "", document);
  };
  for (const hostile_table_row& row : checked_document_rows(traced_document)) r.push_back(row);
  const auto with_option = [&](const std::string& option) { return cross_request(plane, option); };
  // Unlike the extreme values above, these are ones the program should turn down, as it does a
  // tolerance in exponent form such as 1e-5. They go in without the clip option.
  for (const hostile_table_row& row : refused_number_rows({"tolerance", "iterations"}, with_option))
    r.push_back(row);
  return r;
}

}  // namespace

// The table is built in full before the first request runs, so its largest texts, among them the
// document of 1000000 points, are in memory together.
TEST(CrossgeoHostile, EveryRequestGetsOneOfTheProgramsReplies) {
  run_hostile_table(CROSSGEO_PROGRAM, rows());
}
