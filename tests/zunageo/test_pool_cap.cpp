// The cap on the cell pools stops the subdivision as the time limit does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "exchange/platform.h"
#include "tests/support/mesh_check.h"
#include "zunageo/zuna_cells.h"
#include "zunageo/plotvrml.h"
#include "zunageo/zuna.h"

namespace {

using namespace zunageo;

TEST(PoolCap, StopsTheRunWithTheTimeOutWarning) {
  main_mul() = new Multi;
  Minit(main_mul());
  init_funs();
  std::string path;
  FILE* def = create_temp_file(path);
  ASSERT_NE(def, nullptr);
  fputs("x^2+y^2+z^2-1;\nx = [-2,2];\ny = [-2,2];\nz = [-2,2];\nkora_coarse = 32;\n", def);
  // Closing flushes the text to disk, so that the second stream reads the definition from its
  // start.
  fclose(def);
  def = fopen(path.c_str(), "r");
  ASSERT_EQ(read_def(def), 1);
  fclose(def);
  vrml_version = 3;
  timeout = 100000;
  // The cap is counted from what the pools hold already: 2,000,000 bytes more are allowed,
  // whatever earlier tests in this process took. With the time limit at 100000, the cap is reached
  // first.
  pool_byte_limit = pool_bytes() + 2000000;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  kora(path.c_str());
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.rfind("Content-type: text/plain\n\nWARNING Process took longer than maximium allowable time.\n<?xml", 0), 0u)
      << out.substr(0, 200);
  // The reply is the same as for a time-out, so this line on standard error is what tells the two
  // stops apart.
  EXPECT_NE(err.find("The cells hold "), std::string::npos);
  const jvx_reply doc = parse_jvx_reply(out);
  EXPECT_TRUE(doc.well_formed) << doc.error;
  remove_temp_file(path);
}

}  // namespace
