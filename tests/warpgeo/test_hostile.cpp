// Hostile requests to warpgeo: each one ends with one of the program's own
// replies, in bounded time, with nothing left behind.
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/hostile_table.h"

namespace {

// Puts the mapping's block first, then whatever text is in second, ahead of the document in one
// section. Nothing wraps second here, so callers pass a whole block made with hostile_block; left
// empty, the request has a mapping and no ingredient, which the row "surface without its block"
// relies on.
std::string mapping_request(const std::string& mapping, const std::string& options = "",
                            const std::string& document = hostile_small_document(),
                            const std::string& attrs = "", const std::string& second = "") {
  return hostile_section(hostile_block(mapping, options, attrs) + second, document);
}

// Collects the table in this order: transport rows shared with other programs' tables, warpgeo's
// own rows, the refused output versions, the memory row when the build has a ceiling, and last the
// shared document and number rows. Each row pairs a full request body with the replies it may end
// with.
std::vector<hostile_table_row> rows() {
  // The three outcomes most rows share. A row that expects mapped must deliver a whole document,
  // so odd numbers such as infinities count as ordinary input there and not as a reason to refuse.
  const hostile_expect mapped = hostile_allow({reply_jvx_document()}, {0});
  const hostile_expect unusable = hostile_refused("Can't perform mapping - bad equations");
  const hostile_expect time_ceiling = hostile_allow({reply_time_ceiling()}, {1});
  const std::string identity = "x, y, z;";
  // The leading space belongs to the value: attrs is plain attribute text, so it has to bring its
  // own separator.
  const std::string surface = " opType=\"vela\"";
  const std::string curve = " opType=\"vena\"";
  // A harmless ingredient, valid both as a surface and as a curve. With it, a refusal or a
  // time-out in an operator row can only come from the mapping or its options.
  const std::string flat = hostile_block("x, y, 0;");
  // The plain identity request is the starting point here, so a row that fails points at the
  // transport and not at the equations.
  std::vector<hostile_table_row> r = section_transport_rows(mapping_request(identity), mapped);
  // The endless sums sit in turn in each text the program evaluates: the plain mapping, the
  // mapping over a surface, the surface, the curve and the normal equations. Each place must reach
  // the time ceiling by itself. The row with version 1 uses the same sum but expects the version
  // refusal, which shows that the version is looked at before anything is evaluated. The version
  // of twenty nines is reported as 2147483647, the largest 32-bit int, so the number is held to
  // the range and does not wrap.
  const std::vector<hostile_table_row> own = {
      hostile_table_request("binary mapping", mapping_request(hostile_binary(1 << 14, 2)),
                            unusable),
      hostile_table_request("mapping opening a comment it never closes",
                            mapping_request("x, y, z; /* a note"), unusable),
      hostile_table_request(
          "surface opening a comment it never closes",
          mapping_request("?1, ?2, ?3;", "", hostile_small_document(), " opType=\"vela\"",
                          hostile_block("x, y, 0; /* a note")),
          unusable),
      hostile_table_request("name and comment of 1 MB each",
                            mapping_request(hostile_long_name_definition("x, y, ", "", 1 << 20)),
                            mapped),
      hostile_table_request(
          "1 MB mapping", mapping_request(hostile_long_definition(1 << 20) + ", y, z;"), unusable),
      hostile_table_request(
          "binary surface ingredient",
          mapping_request("?1, ?2, ?3;", "", hostile_small_document(), " opType=\"vela\"",
                          hostile_block(hostile_binary(1 << 14, 3))),
          unusable),
      hostile_table_request(
          "10^5 options", mapping_request(identity, hostile_many_options(100000)),
          hostile_allow({reply_starts(hostile_header() + "ERROR Too many options in input\n")},
                        {0})),
      hostile_table_request(
          "output version past the range of int",
          mapping_request(identity, hostile_option("vrml version", "99999999999999999999")),
          hostile_refused("Sorry, this program cannot write output version 2147483647.")),
      // Nothing is computed for a version the program does not write.
      hostile_table_request(
          "other output version and an endless mapping",
          mapping_request(hostile_nested_sum("x") + ", y, z;", hostile_option("vrml version", "1")),
          hostile_refused("Sorry, this program cannot write output version 1.")),
      hostile_table_request("mapping of endless sums", mapping_request(hostile_nested_sum("x") + ", y, z;"),
                            time_ceiling),
      hostile_table_request("mapping of endless sums on a surface",
                            mapping_request(hostile_nested_sum("?4") + ", ?2, ?3;", "",
                                            hostile_small_document(), surface, flat),
                            time_ceiling),
      hostile_table_request("surface of endless sums",
                            mapping_request("?1, ?2, ?3;", "", hostile_small_document(), surface,
                                            hostile_block(hostile_nested_sum("x") + ", y, 0;")),
                            time_ceiling),
      hostile_table_request("curve of endless sums",
                            mapping_request("?1, ?2, ?3;", "", hostile_small_document(), curve,
                                            hostile_block(hostile_nested_sum("x") + ", x, 0;")),
                            time_ceiling),
      hostile_table_request("normals of endless sums",
                            mapping_request("x, y, z; " + hostile_nested_sum("l") + ", m, n;",
                                            hostile_option("normals", "Eqn")),
                            time_ceiling),
      hostile_table_request("surface without its block",
                            mapping_request("?1, ?2, ?3;", "", hostile_small_document(), surface),
                            unusable),
      hostile_table_request(
          "operator with normal equations",
          mapping_request("?1, ?2, ?3; 0, 0, 1;", hostile_option("normals", "Eqn"),
                          hostile_small_document(), surface, flat),
          hostile_refused("Can't perform mapping with operators and equations for normals")),
      hostile_table_request(
          "operator with a four-dimensional mapping",
          mapping_request("?1, ?2, ?3, 1;",
                          hostile_option("inDim", "3") + hostile_option("outDim", "4"),
                          hostile_small_document(), curve, flat),
          hostile_refused("Equation must be 3D -> 3D when using operators")),
      hostile_table_request("surface with colour equations",
                            mapping_request("?1, ?2, ?3;", "", hostile_small_document(), surface,
                                            hostile_block("x, y, 0; _colour = -2;")),
                            hostile_refused("read_vela_def: Can't perform mapping with operators and "
                                    "equations for colours in ingredient")),
      hostile_table_request("curve of four dimensions",
                            mapping_request("?1, ?2, ?3;", "", hostile_small_document(), curve,
                                            hostile_block("x, x, 0; _dimension = 4;")),
                            hostile_refused("Vena must be 3D when using operators")),
      hostile_table_request(
          "huge clipping",
          mapping_request("x * 10^300, y, z;",
                          hostile_option("clipping", "1" + std::string(400, '0'))),
          mapped),
      hostile_table_request("negative clipping",
                            mapping_request("x, y, z;", hostile_option("clipping", "-1")), mapped),
      hostile_table_request("mapping infinite everywhere",
                            mapping_request("1/0, 1/0, 1/0;", hostile_option("normals", "Std")),
                            mapped),
      hostile_table_request("infinite mapping without clipping",
                            mapping_request("1/0, -1/0, 1/0;", hostile_option("clipping", "-1")),
                            mapped),
      hostile_table_request(
          "mapping not a number everywhere",
          mapping_request("log(-1), log(-1), log(-1);", hostile_option("normals", "Disc")), mapped),
      hostile_table_request("colours not a number",
                            mapping_request("x, y, z; log(-1), 1/0, -1/0, log(-1);",
                                            hostile_option("coleqns", "true")),
                            mapped),
      hostile_table_request(
          "10^6 points", mapping_request(identity, "", hostile_jvx_points(1000000, true)), mapped),
  };
  // Copies the rows, since own is const; the shared rows stay in front.
  r.insert(r.end(), own.begin(), own.end());
  // The versions on both sides of 3 and its negative. The reply must repeat the number as it was
  // sent, so "-3" comes back with its sign.
  for (const char* version : {"0", "1", "2", "4", "-3"})
    r.push_back(hostile_table_request(
        std::string("output version ") + version,
        mapping_request(identity, hostile_option("vrml version", version)),
        hostile_refused(std::string("Sorry, this program cannot write output version ") + version + ".")));
  // A document whose records pass the memory ceiling (about 210 bytes of
  // them per point with its share of the faces, so 6000 points per MB of
  // the ceiling pass it well); the build without one has no such row.
  if (memory_ceiling_mb() > 0)
    r.push_back(hostile_table_request(
        "document past the memory ceiling",
        mapping_request(identity, "", hostile_jvx_points(size_t(memory_ceiling_mb()) * 6000, true)),
        hostile_allow({reply_memory_ceiling()}, {1})));
  // The shared builder supplies only documents; this function turns each one into a warpgeo
  // request with the identity mapping. It holds identity by reference, so it must not be called
  // after rows() has returned.
  const auto mapped_document = [&](const std::string& document) {
    return mapping_request(identity, "", document);
  };
  for (const hostile_table_row& row : checked_document_rows(mapped_document)) r.push_back(row);
  // The same arrangement for options: the text passed in goes into the mapping's block as it is,
  // and the small default document is used.
  const auto with_option = [&](const std::string& option) {
    return mapping_request(identity, option);
  };
  // Clipping is the option put through the shared refused numbers. The rows above with a 401-digit
  // bound and with -1 are its counterparts: those values are accepted and give a document.
  for (const hostile_table_row& row : refused_number_rows({"clipping"}, with_option)) r.push_back(row);
  return r;
}

}  // namespace

TEST(WarpgeoHostile, EveryRequestGetsOneOfTheProgramsReplies) {
  run_hostile_table(WARPGEO_PROGRAM, rows());
}

// A request stopped by the server in the middle of its mapping leaves no
// temporary file (the definition file is there until the end).
TEST(WarpgeoHostile, StoppedRequestLeavesNoTemporaryFile) {
  // The mapping has to be one that is still being evaluated after a second. With a quick one the
  // program would end by itself before the signal, and the test would show nothing about an
  // interrupted run.
  const std::string body = mapping_request(hostile_nested_sum("x") + ", y, z;");
  cgi_request req = post_request(WARPGEO_PROGRAM, body);
  // One second leaves time for the request to be read and the definition file to be written, so
  // there is a file to clean up when the signal comes.
  req.terminate_after_seconds = 1;
  const cgi_result r = run_cgi(req);
  // The process must be reported as ended by SIGTERM itself. A program that catches the signal,
  // cleans up and then exits with a status would fail here, even with its files gone.
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_TRUE(r.temp_files.empty());
}
