// Hostile requests to filageo: each one ends with one of the program's own
// replies, in bounded time, with nothing left behind.
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/hostile_table.h"

namespace {

std::string field_request(const std::string& field, const std::string& options = "",
                          const std::string& document = hostile_small_document(),
                          const std::string& attrs = "", const std::string& second = "") {
  return hostile_section(hostile_block(field, options, attrs) + second, document);
}

// Seeds in the parameter plane of a surface.
std::string plane_seeds() {
  return "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n<pointSet "
         "dim=\"2\">\n<points>\n<p>0 0</p>\n<p>1 0</p>\n</points>\n</pointSet>\n</geometry>\n"
         "</geometries>\n</jvx-model>\n";
}

std::vector<hostile_table_row> rows() {
  const hostile_expect traced = hostile_allow({reply_jvx_document()}, {0});
  const hostile_expect unusable = hostile_refused("Can't calculate intergral curves - bad equations");
  const hostile_expect time_ceiling = hostile_allow({reply_time_ceiling()}, {1});
  const std::string surface = " opType=\"vela\"";
  const std::string cylinder = hostile_block("cos(x), sin(x), y;");
  const std::string rotation = "-y, x, 0;";
  std::vector<hostile_table_row> r = section_transport_rows(field_request("1, 0, 0;"), traced);
  const std::vector<hostile_table_row> own = {
      hostile_table_request("binary definition", field_request(hostile_binary(1 << 14, 2)),
                            unusable),
      hostile_table_request("definition opening a comment it never closes",
                            field_request("1, 0, 0; /* a note"), unusable),
      hostile_table_request("name and comment of 1 MB each",
                            field_request(hostile_long_name_definition("-y, x, ", "", 1 << 20)),
                            traced),
      hostile_table_request("1 MB definition",
                            field_request(hostile_long_definition(1 << 20) + ", 0, 0;"), unusable),
      hostile_table_request(
          "10^5 options", field_request("1, 0, 0;", hostile_many_options(100000)),
          hostile_allow({reply_starts(hostile_header() + "ERROR Too many options in input\n")},
                        {0})),
      hostile_table_request(
          "output version past the range of int",
          field_request(rotation, hostile_option("vrml version", "99999999999999999999")), traced),
      hostile_table_request("huge numsteps",
                            field_request(rotation, hostile_option("numsteps", "2000000000")),
                            traced),
      hostile_table_request(
          "numsteps past the range of int",
          field_request(rotation, hostile_option("numsteps", "99999999999999999999")), traced),
      hostile_table_request("negative numsteps",
                            field_request(rotation, hostile_option("numsteps", "-7")), traced),
      hostile_table_request(
          "huge steplen",
          field_request(rotation, hostile_option("steplen", "100000000000000000000")), traced),
      hostile_table_request(
          "steplen of 400 digits",
          field_request(rotation, hostile_option("steplen", "1" + std::string(400, '0'))), traced),
      hostile_table_request("negative steplen",
                            field_request(rotation, hostile_option("steplen", "-0.5")), traced),
      hostile_table_request("huge dim",
                            field_request(rotation, hostile_option("dim", "1000000000")), traced),
      hostile_table_request("negative dim", field_request(rotation, hostile_option("dim", "-4")),
                            traced),
      hostile_table_request("field infinite everywhere", field_request("1/0, 1/0, 1/0;"), traced),
      hostile_table_request("field not a number everywhere",
                            field_request("log(-1), log(-1), log(-1);"), traced),
      hostile_table_request(
          "eigenvectors of an infinite matrix",
          field_request("1/0, 0, 0, 1/0;", hostile_option("orientation", "Major Eigen Vector")),
          traced),
      hostile_table_request("10^6 seeds",
                            field_request(rotation, "", hostile_jvx_points(1000000, true)), traced),
      hostile_table_request("field of endless sums", field_request(hostile_nested_sum("x") + ", 1, 0;"),
                            time_ceiling),
      hostile_table_request(
          "field of endless sums on a surface",
          field_request(hostile_nested_sum("?4") + ", 1, 0;", "", plane_seeds(), surface, cylinder),
          time_ceiling),
      hostile_table_request("surface of endless sums",
                            field_request("1, ?1, 0;", "", plane_seeds(), surface,
                                          hostile_block(hostile_nested_sum("x") + ", y, 0;")),
                            time_ceiling),
      hostile_table_request("operator with a four-dimensional field",
                            field_request("1, 0, 0, 0;", hostile_option("dim", "4"), plane_seeds(),
                                          surface, cylinder),
                            hostile_refused("Equation must be 3D -> 3D when using operators")),
  };
  r.insert(r.end(), own.begin(), own.end());
  // Every version is answered with the document.
  for (const char* version : {"0", "1", "2", "4"})
    r.push_back(hostile_table_request(
        std::string("output version ") + version,
        field_request(rotation, hostile_option("vrml version", version)), traced));
  // A document whose records pass the memory ceiling (about 300 bytes of
  // them per point with its share of the faces and the seed it is, so 4500
  // points per MB of the ceiling pass it well); the build without one has
  // no such row.
  if (memory_ceiling_mb() > 0)
    r.push_back(hostile_table_request(
        "document past the memory ceiling",
        field_request(rotation, "", hostile_jvx_points(size_t(memory_ceiling_mb()) * 4500, true)),
        hostile_allow({reply_memory_ceiling()}, {1})));
  // The seeds are the points: the faces are not read.
  const auto seeds = [&](const std::string& document) {
    return field_request(rotation, "", document);
  };
  // The program does not check the document: a point set the data reader
  // refuses has no points, and a face set is not read.
  for (const hostile_table_row& row : refused_point_set_rows(
           seeds,
           hostile_allow({reply_error("Could not find a pointset"), reply_jvx_document()}, {0, 1})))
    r.push_back(row);
  for (const hostile_table_row& row : bad_vertex_index_rows(seeds, traced)) r.push_back(row);
  // Numeric options reach the definition text only as numbers.
  const auto with_option = [&](const std::string& option) {
    return field_request(rotation, option);
  };
  for (const hostile_table_row& row : refused_number_rows({"dim", "numsteps", "steplen"}, with_option))
    r.push_back(row);
  return r;
}

}  // namespace

TEST(FilageoHostile, EveryRequestGetsOneOfTheProgramsReplies) {
  // The table is built when the test runs, so the requests of a megabyte and more are not created
  // while the program is starting up.
  run_hostile_table(FILAGEO_PROGRAM, rows());
}

// A request stopped by the server while it traces leaves no temporary file
// (the definition file is there until the end).
TEST(FilageoHostile, StoppedRequestLeavesNoTemporaryFile) {
  const std::string body = field_request(hostile_nested_sum("x") + ", 1, 0;");
  cgi_request req = post_request(FILAGEO_PROGRAM, body);
  req.terminate_after_seconds = 1;
  const cgi_result r = run_cgi(req);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_TRUE(r.temp_files.empty());
}
