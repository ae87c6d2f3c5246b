// Each test starts from the tables of a fresh process. The tables only grow,
// so a test that compiles sums or fills a table would otherwise depend on
// the tests run before it (in a shuffled order, or with --gtest_repeat).
#include "tests/eqn/table_reset.h"

#include <gtest/gtest.h>

namespace {

struct FreshTables : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { reset_eqn_tables(); }
};

const bool fresh_tables = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshTables);
  return true;
}();

}  // namespace
