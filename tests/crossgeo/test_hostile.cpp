// Hostile requests to crossgeo: each one ends with one of the program's own
// replies, in bounded time, with nothing left behind.
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/hostile_table.h"

namespace {

// The options and attributes go to the function's block alone. The contents of more_blocks are
// added after it unchanged, so callers pass finished blocks, and where both are needed they put
// the surface before the field.
std::string cross_request(const std::string& function, const std::string& options = "",
                          const std::string& document = hostile_small_document(),
                          const std::string& attrs = "", const std::string& more_blocks = "") {
  return hostile_section(hostile_block(function, options, attrs) + more_blocks, document);
}

// The sum of 2^depth copies of the variable, bracketed as a balanced tree:
// an evaluation of many steps without a sum in it.
std::string balanced_sum(const std::string& variable, int depth) {
  // Depth 0 ends the recursion with the bare variable, so depth 2 on "x" gives "((x+x)+(x+x))".
  if (depth == 0) return variable;
  // The half is built once and used twice, so depth 16 takes 16 recursive steps although the text
  // holds 65536 copies of the variable. With "x" that text is 262141 characters long.
  const std::string half = balanced_sum(variable, depth - 1);
  // The brackets hold the nesting to depth levels. Without them the same sum would be one chain of
  // 65535 additions, which tests something other than the amount of evaluation.
  return "(" + half + "+" + half + ")";
}

// A usable flat surface: the mesh point (x, y) goes to (x, y, 0), so ?1 is simply x. Rows that use
// it get their outcome from something other than the surface.
std::string surface_block() { return hostile_block("x, y, 0;"); }
// The field's block carries its own operator type, separate from the one on the function's block.
// The fields passed here have four components, as in "1, 0, 0, 0;".
std::string field_block(const std::string& text) {
  return hostile_block(text, "", " opType=\"vela\"");
}

// Each row pairs a request with the replies accepted for it. The number expected with a refusal
// differs by its cause: an unusable function or a refused combination goes with 0, while an
// unreadable surface or field and the time and memory ceilings go with 1.
std::vector<hostile_table_row> rows() {
  const hostile_expect answered = hostile_allow({reply_jvx_document()}, {0});
  // This reply covers every function that cannot be used, whether it is binary, empty, badly
  // formed or of the wrong shape, and with or without a surface.
  const hostile_expect unusable =
      hostile_allow({reply_error("Can't perform opperation - bad equations")}, {0});
  const hostile_expect field_clipped =
      hostile_allow({reply_error("Can only calculate zero set for Vela/Fila operators")}, {0});
  const hostile_expect time_ceiling = hostile_allow({reply_time_ceiling()}, {1});
  // An ordinary function that is zero where x is 0.5. Rows built on it vary the options or the
  // document, so the reply depends on those.
  const std::string plane = "x - 0.5;";
  // Rows with this option clip the mesh, and rows without it trace the zero set. Many cases come
  // in both forms because the two paths are to be held to the same replies.
  const std::string clip = hostile_option("inttype", "1");
  // The leading space is needed because the text is passed as further attributes of a block. The
  // first type goes with one surface block, the second with a surface block followed by a field
  // block.
  const std::string vela = " opType=\"vela\"", fila = " opType=\"vela fila\"";
  const std::string doc = hostile_small_document();
  std::vector<hostile_table_row> r = section_transport_rows(cross_request(plane), answered);
  // Numbers that are merely extreme are expected to be answered, not refused: the 20-digit
  // iteration count is past int, and 1 followed by 400 zeros is past the largest double, about
  // 1.8e308. In the row with zero tolerance and 2147483647 iterations the zero lies near 0.5477,
  // and the search has to end long before the count runs out. Infinite and not-a-number values
  // must also still lead to a written document, on the surface and field paths too.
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

  // Definitions that cannot be used, on the plain and the operator paths.
  for (const char* text : {"x +;", "", "x, y;", "y = x; y;"})
    r.push_back(hostile_table_request(std::string("unusable function \"") + text + "\"",
                                      cross_request(text), unusable));
  // The surface here is usable, so the refusal can come only from the function, and it must be the
  // same reply as on the plain path.
  r.push_back(hostile_table_request("unusable function with a surface",
                                    cross_request("?1 +;", "", doc, vela, surface_block()),
                                    unusable));
  // The function is checked before the clipping with a field.
  r.push_back(hostile_table_request(
      "unusable function clipping with a field",
      cross_request("?1 +;", clip, doc, fila, surface_block() + field_block("1, 0, 0, 0;")),
      unusable));

  // Clipping with a field, by the operator type or the function's own mode.
  const std::string field_blocks = surface_block() + field_block("1, 0, 0, 0;");
  // The function and both blocks are usable by themselves. What is refused is the clip option
  // together with a field.
  r.push_back(hostile_table_request(
      "clipping with a field", cross_request("?4;", clip, doc, fila, field_blocks), field_clipped));
  // The value -1 also asks for clipping, only to the other side, so a check for the value 1 alone
  // would let this request through.
  r.push_back(hostile_table_request("clipping to the negative side with a projected field",
                                    cross_request("?4;", hostile_option("inttype", "-1"), doc,
                                                  " opType=\"vela fila proj\"", field_blocks),
                                    field_clipped));
  // The function's block has no operator type here. The field mode comes from the definition's own
  // _mode = -1, so the refusal has to rest on the mode as it stands after the function is read.
  r.push_back(hostile_table_request("clipping with the function's own field mode",
                                    cross_request("_mode = -1; ?4;", clip, doc, "", field_blocks),
                                    field_clipped));

  // Only version 3 is written, on every path, and nothing is computed for
  // another: the function's sums would meet the processor ceiling.
  const std::string refused_version = "Vrml version must be 3";
  // The list takes both neighbours of 3 as well as zero and a negative number. Each version is
  // tried on four paths, which makes 20 rows.
  for (const char* version : {"0", "1", "2", "4", "-1"}) {
    const std::string v = hostile_option("vrml version", version);
    const std::string name = std::string("output version ") + version;
    const hostile_expect refused = hostile_allow({reply_error(refused_version)}, {0});
    r.push_back(hostile_table_request(name, cross_request(hostile_nested_sum("x") + " - 1;", v), refused));
    r.push_back(hostile_table_request(name + " clipping",
                                      cross_request(hostile_nested_sum("x") + " - 1;", clip + v), refused));
    r.push_back(hostile_table_request(
        name + " with a surface",
        cross_request(hostile_nested_sum("?1") + " - 1;", v, doc, vela, surface_block()), refused));
    // The mode with a field has nine variables and the one with a surface has five, so ?8 exists
    // only when a field is in use.
    r.push_back(hostile_table_request(
        name + " with a field",
        cross_request(hostile_nested_sum("?8") + " - 1;", v, doc, fila, field_blocks), refused));
  }

  // Work that passes the processor ceiling: sums inside sums in the
  // function, and a long function at many points on every tracer.
  r.push_back(
      hostile_table_request("nested sums", cross_request(hostile_nested_sum("x") + " - 1;"), time_ceiling));
  // The clipping path evaluates the function separately from tracing, so it needs its own row to
  // show that the ceiling ends it too.
  r.push_back(hostile_table_request("nested sums clipping",
                                    cross_request(hostile_nested_sum("x") + " - 1;", clip), time_ceiling));
  const std::string many_points = hostile_jvx_points(200000, true);
  // One evaluation reads x 65536 times, which is modest. Over 2 * 10^5 points that becomes about
  // 1.3 * 10^10 reads, so the ceiling is passed by many finished evaluations, whereas in the
  // nested sums a single one is already long.
  const std::string long_function = balanced_sum("x", 16) + " - 0.5;";
  r.push_back(hostile_table_request("function of 2^16 terms at 2 * 10^5 points",
                                    cross_request(long_function, "", many_points), time_ceiling));
  r.push_back(hostile_table_request("clipping by a function of 2^16 terms at 2 * 10^5 points",
                                    cross_request(long_function, clip, many_points), time_ceiling));
  // There is no clipping twin of this row, since clipping with a field is refused before any such
  // work.
  r.push_back(hostile_table_request(
      "field tracing a function of 2^16 terms at 2 * 10^5 points",
      cross_request(balanced_sum("?8", 16) + " - 0.5;", "", many_points, fila, field_blocks),
      time_ceiling));

  // A document of 60 MB is answered whole within the memory ceiling, or
  // with the memory reply.
  const std::string large = hostile_jvx_points(2000000, true);
  // Both outcomes are accepted because the ceiling depends on the build: the same document may fit
  // under one and not under another.
  const hostile_expect large_answered =
      hostile_allow({reply_jvx_document(), reply_memory_ceiling()}, {0, 1});
  r.push_back(
      hostile_table_request("document of 60 MB", cross_request(plane, "", large), large_answered));
  r.push_back(hostile_table_request("clipping a document of 60 MB",
                                    cross_request(plane, clip, large), large_answered));

  // The shared table supplies the documents and their expected replies, and this wrapper puts each
  // into a request whose function is known to be usable.
  const auto traced_document = [&](const std::string& document) {
    return cross_request(plane, "", document);
  };
  for (const hostile_table_row& row : checked_document_rows(traced_document)) r.push_back(row);
  // The same arrangement for options: only the number under test differs from a request that would
  // be answered.
  const auto with_option = [&](const std::string& option) { return cross_request(plane, option); };
  for (const hostile_table_row& row : refused_number_rows({"tolerance", "iterations"}, with_option))
    r.push_back(row);
  return r;
}

}  // namespace

TEST(CrossgeoHostile, EveryRequestGetsOneOfTheProgramsReplies) {
  run_hostile_table(CROSSGEO_PROGRAM, rows());
}

// A document whose records pass the memory ceiling (some 270 bytes of them
// per point with its share of the faces, traced; more, clipped) gets the
// memory reply, traced or clipped.
TEST(CrossgeoHostile, DocumentPastTheMemoryCeiling) {
  // Zero stands for no ceiling. The document below would then have no points at all, and the
  // memory reply could not be expected.
  if (memory_ceiling_mb() == 0) GTEST_SKIP() << "no memory ceiling in this build";
  // At some 270 bytes a point, 5000 points for each MB come to about 1.35 MB of records, a third
  // over the limit. A ceiling of 512 MB, for example, gives 2560000 points and some 690 million
  // bytes. The cast comes before the product so that it is computed in size_t and not in int.
  const std::string document = hostile_jvx_points(size_t(memory_ceiling_mb()) * 5000, true);
  // Unlike the rows for 60 MB, a written document is not accepted here, so the size must stay
  // clearly above the ceiling.
  const hostile_expect memory = hostile_allow({reply_memory_ceiling()}, {1});
  run_hostile_table(
      CROSSGEO_PROGRAM,
      {hostile_table_request("document past the memory ceiling",
                             cross_request("x - 0.5;", "", document), memory),
       hostile_table_request("clipping a document past the memory ceiling",
                             cross_request("x - 0.5;", hostile_option("inttype", "1"), document),
                             memory)});
}

// A request stopped by the server while it computes leaves no temporary
// file, on the plain and the operator paths.
TEST(CrossgeoHostile, StoppedRequestLeavesNoTemporaryFile) {
  const std::string doc = hostile_small_document();
  // Every body holds nested sums so that the program is still computing when the signal comes. In
  // the third they are in the surface while the function is just ?1, which puts the long work in
  // the ingredient.
  for (const std::string& body :
       {cross_request(hostile_nested_sum("x") + " - 1;"),
        cross_request(hostile_nested_sum("x") + " - 1;", hostile_option("inttype", "1")),
        cross_request("?1;", "", doc, " opType=\"vela\"",
                      hostile_block(hostile_nested_sum("x") + " - 1, y, 0;")),
        cross_request(hostile_nested_sum("?8") + " - 1;", "", doc, " opType=\"vela fila\"",
                      surface_block() + field_block("1, 0, 0, 0;"))}) {
    cgi_request req = post_request(CROSSGEO_PROGRAM, body);
    // The signal has to arrive after the work has begun but before the processor ceiling, or the
    // program would end with its own reply instead.
    req.terminate_after_seconds = 1;
    const cgi_result r = run_cgi(req);
    // This shows that the request really was cut short. Without it, a program that had finished
    // normally would also pass the check on temporary files.
    EXPECT_EQ(r.signal, SIGTERM) << body;
    EXPECT_TRUE(r.temp_files.empty()) << body;
  }
}
