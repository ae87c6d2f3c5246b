// The ceilings of a request and the logs that concurrent requests share: a
// request that meets a ceiling is answered, ends in time and leaves no
// temporary file, however it met it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "exchange/platform.h"
#include "tests/exchange/probe.h"
#include "tests/support/hostile.h"

namespace {

namespace fs = std::filesystem;

const std::string time_line = "ERROR Process took longer than maximium allowable time.\n";
const std::string memory_line = "ERROR Sorry not enough memory to complete the calculation.\n";

cgi_result run_ceiling(const std::string& how) {
  cgi_request req;
  req.program = INTAKE_PROBE;
  req.args = {"ceiling", how};
  return run_cgi(req);
}

// Processor time a run may take: the ceiling, the kernel's ten seconds past
// it, and a margin.
double cpu_allowed() { return cpu_ceiling_seconds() + 12.0; }

TEST(Ceilings, PolledWorkGetsTheTimeReplyAtEveryStage) {
  if (cpu_ceiling_seconds() == 0) GTEST_SKIP() << "no processor ceiling in this build";
  const struct {
    const char* how;
    std::string reply;
  } cases[] = {
      {"spin", std::string(reply_header) + time_line},
      {"header", std::string(reply_header) + time_line},
      {"document", std::string(reply_header) + "<probe>\n</probe>\n"},
  };
  for (const auto& c : cases) {
    const cgi_result r = run_ceiling(c.how);
    EXPECT_EQ(r.out, c.reply) << c.how;
    EXPECT_EQ(r.exit_status, 1) << c.how;
    // The poll stops the work at the ceiling, long before the kernel would.
    EXPECT_GE(r.cpu_seconds, cpu_ceiling_seconds() - 0.5) << c.how;
    EXPECT_LE(r.cpu_seconds, cpu_ceiling_seconds() + 1.0) << c.how;
    EXPECT_TRUE(r.temp_files.empty()) << c.how;
    EXPECT_NE(r.files.at("kora.error").find("ERROR 19 Process took longer than maximium allowable time.\n"),
              std::string::npos)
        << c.how;
  }
}

TEST(Ceilings, UnpolledWorkIsStoppedByTheKernelWithTheTimeReply) {
  if (cpu_ceiling_seconds() == 0) GTEST_SKIP() << "no processor ceiling in this build";
  const cgi_result r = run_ceiling("unpolled");
  EXPECT_EQ(r.signal, SIGXCPU);
  EXPECT_EQ(r.out, std::string(reply_header) + time_line);
  EXPECT_LE(r.cpu_seconds, cpu_allowed());
  EXPECT_TRUE(r.temp_files.empty());
}

TEST(Ceilings, GrowingMemoryGetsTheMemoryReplyPolledOrNot) {
  if (memory_ceiling_mb() == 0) GTEST_SKIP() << "no memory ceiling in this build";
  for (const char* how : {"grow", "allocate"}) {
    const cgi_result r = run_ceiling(how);
    EXPECT_EQ(r.out, std::string(reply_header) + memory_line) << how;
    EXPECT_EQ(r.exit_status, 1) << how;
    EXPECT_EQ(r.signal, 0) << how;
    EXPECT_TRUE(r.temp_files.empty()) << how;
    EXPECT_NE(r.files.at("kora.error").find("ERROR 18 Sorry not enough memory to complete the calculation.\n"),
              std::string::npos)
        << how;
  }
}

TEST(Ceilings, NoneIsMetBeforeTheyAreInForce) { EXPECT_EQ(poll_ceilings(), CEILING_WITHIN); }

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A request that starts a log afresh while another still writes to it: the
// other's later lines land at the end, never at its old offset behind a
// hole of NUL bytes.
TEST(Logs, AWriterAfterAFreshStartWritesAtTheEnd) {
  const std::string dir = make_scratch_directory("logs-");
  const std::string path = dir + "/kora.log";
  FILE* first = open_log_file(path.c_str(), true);
  ASSERT_NE(first, nullptr);
  fputs("first request, a long line written before the other starts\n", first);
  fflush(first);
  FILE* second = open_log_file(path.c_str(), true);
  ASSERT_NE(second, nullptr);
  fputs("second\n", second);
  fflush(second);
  fputs("first again\n", first);
  fclose(first);
  fclose(second);
  EXPECT_EQ(file_text(path), "second\nfirst again\n");
  FILE* third = open_log_file(path.c_str(), false);
  ASSERT_NE(third, nullptr);
  fputs("third\n", third);
  fclose(third);
  EXPECT_EQ(file_text(path), "second\nfirst again\nthird\n");
  fs::remove_all(dir);
}

}  // namespace
