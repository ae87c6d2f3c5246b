// The output of the space-curve program: the records of a drawn box and both
// bodies made from them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "kiro3geo/boxclev.h"
#include "kiro3geo/kiro3settings.h"
#include "kiro3geo/plotoogl.h"

using namespace kiro3geo;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A region in which unit-cube positions become easy numbers: x = 2p, y = 2p
// + 1, z = 4p - 2; the body goes to a scratch stream.
class Kiro3Output : public ::testing::Test {
 protected:
  // Stays null until tmpfile succeeds, and a failed assertion in SetUp returns before that, so
  // TearDown tests it before fclose.
  FILE* body = nullptr;
  void SetUp() override {
    set_kiro3_defaults();
    // Low and high end of x, then of y, then of z; the position (0.5, 0.5, 0.5) comes out as 1 2
    // 0.
    const double r[6] = {0, 2, 1, 3, -2, 2};
    for (int i = 0; i < 6; ++i) region[i] = r[i];
    open_cell_run();
    ASSERT_TRUE(initoogl(-1));
    body = tmpfile();
    // Set after initoogl, here and in the colour loop, so that the body goes to the scratch stream
    // whatever that call does with ooglfile.
    ooglfile = body;
  }
  void TearDown() override {
    close_temp_file(vect_file());
    close_temp_file(second_file());
    if (body) fclose(body);
    // The global must not keep pointing at the stream just closed.
    ooglfile = stdout;
    close_cell_run();
    set_kiro3_defaults();
  }
  std::string records() {
    fflush(vect_file().file);
    return read_all(vect_file().file);
  }
  std::string written() { return read_all(body); }
  // Reads the whole stream from its start and leaves the position at the end, so that later output
  // is appended. The character is held in an int because EOF has to differ from every byte value.
  static std::string read_all(FILE* f) {
    fflush(f);
    std::string s;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) s += char(c);
    fseek(f, 0, SEEK_END);
    return s;
  }
};

// Every point belongs to the same cell, 0 0 0 1, so x, y and z act as fractions of the region:
// (0.25, 0, 1) is written as 0.5 1 2.
sol_rec* box_sol(double x, double y, double z) {
  return make_sol3(BOX, 0, 0, 0, 1, x, y, z);
}

node_rec* node_of(sol_rec* s) {
  node_rec* n = alloc_node();
  n->sol = s;
  return n;
}

TEST_F(Kiro3Output, DrawBoxWritesEveryLinkAndTheUnlinkedPoints) {
  box_rec box{};
  make_box(&box, 0, 0, 0, 1);
  sol_rec* a = box_sol(0.5, 0.5, 0.5);
  sol_rec* b = box_sol(0.25, 0, 1);
  sol_rec* linked_sing = box_sol(1, 1, 0.75);
  sol_rec* lone_sing = box_sol(0, 0.5, 0.25);
  node_rec* A = node_of(a);
  node_rec* B = node_of(b);
  node_rec* S = node_of(linked_sing);
  // A link that occurs twice is written twice.
  add_node_link_simple(&box, A, B);
  add_node_link_simple(&box, A, B);
  add_node_link_simple(&box, S, A);
  // This point is also an end of the link S-A, so it may appear only in that record; lone_sing is
  // on no link and gets a one-point record.
  add_sing(&box, linked_sing);
  add_sing(&box, lone_sing);
  draw_box(&box);
  // Lists are kept newest first.
  EXPECT_EQ(records(),
            "2 2.000000 3.000000 1.000000 1.000000 2.000000 0.000000\n"
            "2 1.000000 2.000000 0.000000 0.500000 1.000000 2.000000\n"
            "2 1.000000 2.000000 0.000000 0.500000 1.000000 2.000000\n"
            "1 0.000000 2.000000 -1.000000\n");
  // The mark of the linked singular point is cleared again.
  EXPECT_EQ(linked_sing->status & SOL_DRAWN, 0);
  // An ordinary link end keeps its mark, unlike the singular point.
  EXPECT_NE(a->status & SOL_DRAWN, 0);
  free_bits_of_box(&box);
}

// One missing end drops the whole line: the valid second point leaves no record either.
TEST_F(Kiro3Output, MissingSolsAreReported) {
  CaptureStderr();
  plot_line(nullptr, box_sol(0, 0, 0));
  plot_point(nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "Error: plot_sol1: sol1 == NULL\nError: plot_sol: sol == NULL\n");
  EXPECT_EQ(records(), "");
}

// The single point stands between the two lines on purpose: the VECT body keeps this order, while
// the JVX body has to separate points from segments.
void some_records() {
  plot_line(box_sol(0, 0, 0), box_sol(0.5, 0.5, 0.5));
  plot_point(box_sol(1, 1, 1));
  plot_line(box_sol(0.25, 0.25, 0.25), box_sol(0.125, 0, 1));
}

const char* const kVertices =
    "0.000000 1.000000 -2.000000\n"
    "1.000000 2.000000 0.000000\n"
    "2.000000 3.000000 2.000000\n"
    "0.500000 1.500000 -1.000000\n"
    "0.250000 1.000000 2.000000\n";

TEST_F(Kiro3Output, VectBodyWithAndWithoutColours) {
  // The counts are polylines, vertices and colours, then the vertices of each polyline, then the
  // colours of each. Three records with 2 + 1 + 2 points give "3 5", and a known colour adds one
  // RGBA row per polyline.
  struct row {
    int colour;
    std::string counts, rows;
  };
  const row rows[] = {
      {-1, "3 5 0\n2\n1\n2\n0\n0\n0\n", ""},
      {1, "3 5 3\n2\n1\n2\n1\n1\n1\n", "1 0 0 1\n1 0 0 1\n1 0 0 1\n"},
      {6, "3 5 3\n2\n1\n2\n1\n1\n1\n", "0 1 1 1\n0 1 1 1\n0 1 1 1\n"},
      {0, "3 5 3\n2\n1\n2\n1\n1\n1\n", "0 0 0 1\n0 0 0 1\n0 0 0 1\n"},
      // A code without a colour row writes no colours at all.
      {9, "3 5 0\n2\n1\n2\n0\n0\n0\n", ""},
      {-7, "3 5 0\n2\n1\n2\n0\n0\n0\n", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.colour);
    ASSERT_TRUE(initoogl(r.colour));
    ooglfile = body;
    some_records();
    finiflushoogl();
    EXPECT_EQ(written(), "{ = VECT\n" + r.counts + "\n# The verticies\n" + kVertices + r.rows + "}\n");
    // Both steps are needed before the next row: without the truncation the old text would be read
    // again, and without the rewind new output would start at the old offset, behind a gap of zero
    // bytes.
    ASSERT_EQ(ftruncate(fileno(body), 0), 0);
    rewind(body);
  }
}

TEST_F(Kiro3Output, VectBodyOfNothingIsEmpty) {
  finiflushoogl();
  EXPECT_EQ(written(), "");
}

// Vertices are numbered within the segment geometry alone, so the point drawn between the lines
// takes no index and the second line is "2 3". The point goes into a geometry of its own.
TEST_F(Kiro3Output, JvxBodyWithSegmentsAndPoints) {
  some_records();
  finiflushjvx();
  EXPECT_EQ(written(),
            "  <geometry name=\"kiro3\">\n"
            "   <pointSet dim=\"3\" point=\"hide\">\n"
            "    <points>\n"
            "<p>0.000000 1.000000 -2.000000</p>\n"
            "<p>1.000000 2.000000 0.000000</p>\n"
            "<p>0.500000 1.500000 -1.000000</p>\n"
            "<p>0.250000 1.000000 2.000000</p>\n"
            "   </points>\n"
            "   </pointSet>\n"
            "   <lineSet line=\"show\">\n"
            "   <lines>\n"
            "<l>0 1</l>\n"
            "<l>2 3</l>\n"
            "   </lines>\n"
            "  </lineSet>\n"
            "  </geometry>\n"
            "  <geometry name=\"kiro3 points\">\n"
            "   <pointSet dim=\"3\" point=\"show\">\n"
            "    <points>\n"
            "<p>2.000000 3.000000 2.000000</p>\n"
            "    </points>\n"
            "   </pointSet>\n"
            "  </geometry>\n");
}

// Unlike the VECT body, the segment geometry is written even without records; only the points
// geometry is left out.
TEST_F(Kiro3Output, JvxBodyOfNothingHasEmptyLists) {
  finiflushjvx();
  EXPECT_EQ(written(),
            "  <geometry name=\"kiro3\">\n"
            "   <pointSet dim=\"3\" point=\"hide\">\n"
            "    <points>\n"
            "   </points>\n"
            "   </pointSet>\n"
            "   <lineSet line=\"show\">\n"
            "   <lines>\n"
            "   </lines>\n"
            "  </lineSet>\n"
            "  </geometry>\n");
}

TEST_F(Kiro3Output, CoordinatesAreReadBackInSinglePrecision) {
  // 0.1234567 of the region's x width 2 is 0.2469134, which a float holds
  // as 0.246913403...; "%f" then rounds it.
  plot_point(box_sol(0.1234567, 0, 0));
  EXPECT_EQ(records(), "1 0.246913 1.000000 -2.000000\n");
  finiflushjvx();
  EXPECT_NE(written().find("<p>0.246913 1.000000 -2.000000</p>\n"), std::string::npos);
}

TEST_F(Kiro3Output, FiniooglRemovesBothFiles) {
  // The names are copied first, since they are needed after finioogl has run. TearDown still
  // passes both files to close_temp_file, which therefore has to accept files that are already
  // finished.
  const std::string a = vect_file().name, b = second_file().name;
  vrml_version = 5;
  finioogl();
  EXPECT_EQ(written(), "");
  EXPECT_EQ(fopen(a.c_str(), "r"), nullptr);
  EXPECT_EQ(fopen(b.c_str(), "r"), nullptr);
}

}  // namespace
