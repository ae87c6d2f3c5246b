// The CGI harness sees a sanitizer report even when the program sends its
// standard error to a file of its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/cgi_harness.h"
#include "tests/support/hostile.h"

namespace {

cgi_request probe_request() {
  cgi_request req;
  req.program = SANITIZER_PROBE;
  req.env["REQUEST_METHOD"] = "POST";
  return req;
}

TEST(CgiHarness, ReportOfAProgramThatRedirectsStandardErrorFailsTheRun) {
  cgi_result r;
  EXPECT_NONFATAL_FAILURE(r = run_cgi(probe_request()), "sanitizer report");
  EXPECT_TRUE(r.sanitizer_report.find("Sanitizer") != std::string::npos ||
              r.sanitizer_report.find("runtime error:") != std::string::npos)
      << r.sanitizer_report;
  EXPECT_EQ(r.exit_status, sanitizer_exit_status);
  // The report files stay out of the working directory and TMPDIR.
  EXPECT_EQ(r.files.count("kora.error"), 1u);
  EXPECT_EQ(r.files.size(), 1u);
  EXPECT_TRUE(r.temp_files.empty());
}

TEST(CgiHarness, HostileRunListsTheReportAsAFault) {
  hostile_case c = hostile_request("probe", "");
  hostile_expect e;
  e.statuses = {0, 1, sanitizer_exit_status};
  std::vector<std::string> faults;
  EXPECT_NONFATAL_FAILURE(faults = hostile_run(SANITIZER_PROBE, c, e), "sanitizer report");
  bool listed = false;
  for (const std::string& f : faults) listed = listed || f.find("sanitizer report") != std::string::npos;
  EXPECT_TRUE(listed);
}

TEST(CgiHarness, TerminatedProgramIsReportedBySignal) {
  cgi_request req;
  req.program = "/bin/sleep";
  req.args = {"30"};
  req.terminate_after_seconds = 0.2;
  const cgi_result r = run_cgi(req);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_LT(r.seconds, 10);
}

}  // namespace
