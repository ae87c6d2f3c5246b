/*
 * Checks how sign triples become text and how that text is matched against patterns. A string such
 * as "+-0|0++" is parsed into sols and nodes, written back by BuildSolSigns or BuildNodeSigns2,
 * and the result goes to TestSigns or a numbered variant with a set of axis flips and a set of
 * axis permutations. A match fills a selection of data indices, which the tests compare where the
 * assignment matters. Test4nodesLike011 skips the text and reads the nodes directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korageo/signs.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

int sign_of(char c) { return c == '+' ? 1 : c == '-' ? -1 : 0; }

// Sols (and nodes holding them) with the sign triples of a string such as
// "+++|0-+".
struct signed_sols {
  // The pointer vectors and each node's sol point into sols and nodes, so neither may grow after
  // construction, and a copied signed_sols would still point into its source.
  std::vector<sol_rec> sols;
  std::vector<node_rec> nodes;
  std::vector<sol_rec*> sol_ptrs;
  std::vector<node_rec*> node_ptrs;
  explicit signed_sols(const std::string& triples) {
    // Steps over three signs and one separator, whose character is never read. The bound lets the
    // last triple go without a bar: "+-0|0++|--+" has 11 characters and yields triples at 0, 4 and
    // 8.
    for (size_t at = 0; at + 3 <= triples.size(); at += 4) {
      sol_rec s;
      s.dx = int16_t(sign_of(triples[at]));
      s.dy = int16_t(sign_of(triples[at + 1]));
      s.dz = int16_t(sign_of(triples[at + 2]));
      sols.push_back(s);
    }
    // Addresses are taken only once both vectors have their final size; a later reallocation would
    // leave them dangling.
    nodes.resize(sols.size());
    for (size_t i = 0; i < sols.size(); ++i) {
      nodes[i].sol = &sols[i];
      sol_ptrs.push_back(&sols[i]);
      node_ptrs.push_back(&nodes[i]);
    }
  }
  int n() const { return int(sols.size()); }
  std::string sign_string() {
    // Four characters per sol plus the terminator, 13 for three sols. The 'x' filling means the
    // end of the string has to come from BuildSolSigns itself.
    std::string buf(size_t(4 * n() + 1), 'x');
    BuildSolSigns(sol_ptrs.data(), n(), buf.data());
    return buf.c_str();
  }
};

TEST(SignStrings, SolsEndWithABarAndNodesDoNot) {
  signed_sols s("+-0|0++|--+");
  EXPECT_EQ(s.sign_string(), "+-0|0++|--+|");
  EXPECT_EQ(BuildNodeSigns2(s.node_ptrs.data(), s.n()), "+-0|0++|--+");
  signed_sols one("-0-");
  EXPECT_EQ(BuildNodeSigns2(one.node_ptrs.data(), 1), "-0-");
}

TEST(SignStrings, MoreThanTwentySolsEndTheProcess) {
  // The '+' in each separator place is skipped, so 84 characters give 21 sols. Their text would
  // need 85 bytes and fits buf, so the count limit alone is exercised.
  signed_sols s(std::string(21 * 4, '+'));
  char buf[100];
  EXPECT_EXIT(BuildSolSigns(s.sol_ptrs.data(), 21, buf), ::testing::ExitedWithCode(0),
              "BuildNodeSigns: Error count too high 21 max 20");
}

struct face_pattern_case {
  const char* triples;
  const char* pattern;
  int match;
  std::vector<int> sel;
};

class FacePatterns : public ::testing::TestWithParam<face_pattern_case> {};

// The selection holds, for each pattern item, the data item matched to it.
TEST_P(FacePatterns, MatchWithTheSelectionOfTheFirstTrialThatFits) {
  const face_pattern_case& c = GetParam();
  signed_sols s(c.triples);
  const std::string data = s.sign_string();
  int sel[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(TestSigns(data.c_str(), s.n(), 3, c.pattern, FLIPS_ALL, PERMS_CYCLIC, sel), c.match);
  if (c.match) {
    EXPECT_EQ(std::vector<int>(sel, sel + c.sel.size()), c.sel);
  }
}

// Selections list data indices in pattern order. In the last row item 0 (-0-) stays unused: the
// two +++ are items 2 and 4, ++- is 3 and +-- is 1, hence {2, 4, 3, 1}.
INSTANTIATE_TEST_SUITE_P(
    Table, FacePatterns,
    ::testing::Values(
        face_pattern_case{"+++|+++|++-|+--", FACE_PATTERN1, 1, {0, 1, 2, 3}},
        face_pattern_case{"+--|+++|++-|+++", FACE_PATTERN1, 1, {1, 3, 2, 0}},
        // Only under the flip that reverses all three axes.
        face_pattern_case{"---|---|--+|-++", FACE_PATTERN1, 1, {0, 1, 2, 3}},
        // A cyclic permutation of the axes: ++- becomes -++, +-- becomes -+-.
        face_pattern_case{"+++|+++|-++|-+-", FACE_PATTERN1, 1, {0, 1, 2, 3}},
        face_pattern_case{"+-+|+++|+--|+++", FACE_PATTERN2, 1, {1, 3, 0, 2}},
        face_pattern_case{"+++|++-|+++|+-+", FACE_PATTERN3, 1, {0, 2, 1, 3}},
        // No two equal items: a face pattern holds +++ twice.
        face_pattern_case{"+++|-++|+-+|++-", FACE_PATTERN1, 0, {}},
        face_pattern_case{"+++|+++|+++|+++", FACE_PATTERN1, 0, {}},
        face_pattern_case{"+++|+0+|++-|+--", FACE_PATTERN1, 0, {}},
        // Fewer data items than pattern items.
        face_pattern_case{"+++|+++|++-", FACE_PATTERN1, 0, {}},
        // More data than pattern items: the matching items are chosen.
        face_pattern_case{"-0-|+--|+++|++-|+++", FACE_PATTERN1, 1, {2, 4, 3, 1}}));

TEST(NodePatterns, FlipSetsLimitTheReversals) {
  signed_sols s("+-0|++0|+0+|+0-");
  const std::string data = BuildNodeSigns2(s.node_ptrs.data(), s.n());
  int sel[4];
  EXPECT_EQ(TestSigns(data.c_str(), 4, 3, NODE_PATTERN1, FLIPS_X, PERMS_CYCLIC, sel), 1);
  // The same data reversed in x matches only with the x flip.
  signed_sols r("-+0|--0|-0+|-0-");
  const std::string rdata = BuildNodeSigns2(r.node_ptrs.data(), r.n());
  EXPECT_EQ(TestSigns(rdata.c_str(), 4, 3, NODE_PATTERN1, "+++", PERMS_CYCLIC, sel), 0);
  EXPECT_EQ(TestSigns(rdata.c_str(), 4, 3, NODE_PATTERN1, FLIPS_X, PERMS_CYCLIC, sel), 1);
  EXPECT_EQ(TestSigns(rdata.c_str(), 4, 3, NODE_PATTERN1, FLIPS_Y, PERMS_CYCLIC, sel), 0);
}

TEST(NodePatterns, NumberedEntryPointsRecordTheirNumber) {
  signed_sols s("--0|+-0|0-0|0-0");
  const std::string data = BuildNodeSigns2(s.node_ptrs.data(), s.n());
  int sel[4];
  EXPECT_EQ(TestSigns5(data.c_str(), 4, 3, NODE_PATTERN2, FLIPS_Y, PERMS_CYCLIC, sel), 1);
  EXPECT_EQ(TestSignNum, 5);
  // Node pattern 3 reversed in y.
  signed_sols t("-+0|++0|0-0|0-0");
  const std::string tdata = BuildNodeSigns2(t.node_ptrs.data(), t.n());
  // In data the y signs of the first two triples equal those of the last two; in tdata they are
  // opposite. A flip changes all four alike, so it cannot turn one set into the other.
  EXPECT_EQ(TestSigns6(data.c_str(), 4, 3, NODE_PATTERN3, FLIPS_Y, PERMS_CYCLIC, sel), 0);
  EXPECT_EQ(TestSigns6(tdata.c_str(), 4, 3, NODE_PATTERN3, FLIPS_Y, PERMS_CYCLIC, sel), 1);
  EXPECT_EQ(TestSignNum, 6);
}

TEST(PatternLengths, TooLongAndEmptyPatternsNeverMatch) {
  signed_sols s(std::string("+++|") + "+++|+++|+++|+++|+++|+++|+++|+++|+++");
  const std::string data = s.sign_string();
  int sel[10];
  CaptureStderr();
  EXPECT_EQ(TestSigns(data.c_str(), s.n(), 3, "+++|+++|+++|+++|+++|+++|+++|+++|+++", FLIPS_ALL,
                      PERMS_CYCLIC, sel),
            0);
  EXPECT_EQ(GetCapturedStderr(),
            "TestNodes: len to big 9 (+++|+++|+++|+++|+++|+++|+++|+++|+++)\n");

  CaptureStderr();
  EXPECT_EQ(TestSigns(data.c_str(), s.n(), 3, "", FLIPS_ALL, PERMS_CYCLIC, sel), 0);
  std::string expected;
  // One message per trial: 8 flips times 3 cyclic permutations give 24 lines.
  for (int i = 0; i < 8 * 3; ++i) expected += "TestNodesCycle: Bad length 0\n";
  EXPECT_EQ(GetCapturedStderr(), expected);
}

// All eight triples differ and only the unchanged axes are tried, so just one selection fits: ++-
// is data item 7, --+ is item 0, and so on.
TEST(PatternLengths, EightItemsAreTriedInFull) {
  signed_sols s("--+|+++|+-+|0++|-+-|+--|0-0|++-");
  const std::string data = s.sign_string();
  int sel[8];
  ASSERT_EQ(TestSigns(data.c_str(), 8, 3, "++-|--+|+-+|+++|0++|-+-|+--|0-0", "+++", "abc", sel), 1);
  EXPECT_EQ(std::vector<int>(sel, sel + 8), (std::vector<int>{7, 0, 2, 1, 3, 4, 5, 6}));
}

// The four equal triples need not be adjacent, and their indices come out in ascending order. In
// the second row +0- stands at 0, 2, 3 and 5, while the two 0++ between them are too few to form a
// group.
TEST(FourAlike, FindsFourNodesWithOneZeroInTheirCommonTriple) {
  struct row {
    const char* triples;
    int found;
    std::vector<int> out;
  };
  const row rows[] = {
      {"0++|0++|+0+|0++|0++", 1, {0, 1, 3, 4}},
      {"+0-|0++|+0-|+0-|0++|+0-", 1, {0, 2, 3, 5}},
      {"00+|00+|00+|00+", 0, {}},  // two zeros never start a group
      {"+++|+++|+++|+++", 0, {}},  // nor none
      {"0++|0++|0++|0+-", 0, {}},
  };
  for (const row& r : rows) {
    signed_sols s(r.triples);
    int out[4] = {-1, -1, -1, -1};
    ASSERT_EQ(Test4nodesLike011(s.node_ptrs.data(), s.n(), out), r.found) << r.triples;
    if (r.found) {
      EXPECT_EQ(std::vector<int>(out, out + 4), r.out) << r.triples;
    }
  }
}

}  // namespace
