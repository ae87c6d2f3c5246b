// Hostile requests to warpgeo: each one ends with one of the program's own
// replies, in bounded time, with nothing left behind.
#include <string>
#include <vector>

#include "tests/support/hostile_table.h"

namespace {

// The second block is appended straight after the first with nothing between them, and the
// document follows both. The defaults give one harmless mapping on the small document, so a row
// spells out just the argument it makes hostile and the arguments before it.
std::string mapping_request(const std::string& mapping, const std::string& options = "",
                            const std::string& document = hostile_small_document(),
                            const std::string& attrs = "", const std::string& second = "") {
  return hostile_section(hostile_block(mapping, options, attrs) + second, document);
}

// The table is built in four parts: transport rows around one usable request, the rows written out
// here, rows that vary the document, and rows that vary a numeric option.
std::vector<hostile_table_row> rows() {
  const hostile_expect mapped = hostile_allow({reply_jvx_document()}, {0});
  // A mapping or an ingredient the program cannot use is answered with
  // nothing.
  const hostile_expect unusable = hostile_allow({reply_empty()}, {0});
  // The identity mapping is usable by itself, so in rows built on it the outcome depends on the
  // document, the options or the transport.
  const std::string identity = "x, y, z;";
  std::vector<hostile_table_row> r = section_transport_rows(mapping_request(identity), mapped);
  // Size and number limits differ in outcome. Infinite or not-a-number results are still mapped,
  // even with clipping at -1, which turns clipping off, while a mapping that cannot be read gives
  // an empty reply. The clipping of 1 followed by 400 zeros is beyond the largest double, about
  // 1.8 * 10^308, yet x * 10^300 itself is still finite for ordinary x.
  const std::vector<hostile_table_row> own = {
      hostile_table_request("binary mapping", mapping_request(hostile_binary(1 << 14, 2)), unusable),
      hostile_table_request("mapping opening a comment it never closes",
                      mapping_request("x, y, z; /* a note"), unusable),
      hostile_table_request("surface opening a comment it never closes",
                      mapping_request("?1, ?2, ?3;", "", hostile_small_document(),
                                      " opType=\"vela\"", hostile_block("x, y, 0; /* a note")),
                      unusable),
      hostile_table_request("name and comment of 1 MB each",
                      mapping_request(hostile_long_name_definition("x, y, ", "", 1 << 20)), mapped),
      hostile_table_request("1 MB mapping", mapping_request(hostile_long_definition(1 << 20) + ", y, z;"),
                      unusable),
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
          unusable),
      hostile_table_request("huge clipping",
                      mapping_request("x * 10^300, y, z;",
                                      hostile_option("clipping", "1" + std::string(400, '0'))),
                      mapped),
      hostile_table_request("negative clipping",
                      mapping_request("x, y, z;", hostile_option("clipping", "-1")), mapped),
      hostile_table_request("mapping infinite everywhere",
                      mapping_request("1/0, 1/0, 1/0;", hostile_option("normals", "Std")), mapped),
      hostile_table_request("infinite mapping without clipping",
                      mapping_request("1/0, -1/0, 1/0;", hostile_option("clipping", "-1")), mapped),
      hostile_table_request(
          "mapping not a number everywhere",
          mapping_request("log(-1), log(-1), log(-1);", hostile_option("normals", "Disc")), mapped),
      hostile_table_request("colours not a number",
                      mapping_request("x, y, z; log(-1), 1/0, -1/0, log(-1);",
                                      hostile_option("coleqns", "true")),
                      mapped),
      hostile_table_request("10^6 points",
                      mapping_request(identity, "", hostile_jvx_points(1000000, true)), mapped),
  };
  r.insert(r.end(), own.begin(), own.end());
  // The closure holds identity by reference, so it must not be kept beyond this function.
  const auto mapped_document = [&](const std::string& document) {
    return mapping_request(identity, "", document);
  };
  for (const hostile_table_row& row : checked_document_rows(mapped_document)) r.push_back(row);
  // The argument is a complete option line, not a bare value, and is placed in the first block
  // unchanged.
  const auto with_option = [&](const std::string& option) {
    return mapping_request(identity, option);
  };
  // The output version is not in this list because its overflow row above expects an empty reply.
  for (const hostile_table_row& row : refused_number_rows({"clipping"}, with_option)) r.push_back(row);
  return r;
}

}  // namespace

// One test runs the whole table, so a new row needs no registration of its own. WARPGEO_PROGRAM
// has to be defined by the build.
TEST(WarpgeoHostile, EveryRequestGetsOneOfTheProgramsReplies) {
  run_hostile_table(WARPGEO_PROGRAM, rows());
}
