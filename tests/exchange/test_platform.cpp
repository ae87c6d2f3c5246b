/*
 * Checks the platform layer partly by direct calls and partly through a probe program that the
 * harness starts with its own environment, input and temporary directory. The direct tests change
 * TMPDIR of the whole test process, so they do it through a scoped object that puts the old value
 * back. The probe runs cover what shows only once a process has ended: its status byte, the signal
 * that stopped it, its output and the files left behind. The last tests poll a time limit, whose
 * state is kept in a record that the caller owns.
 */
#include <csignal>
// The platform layer: clock unit, date text, temporary files, error file,
// exit status; and the harness's handling of large streams.
#include "exchange/platform.h"
#include "tests/exchange/probe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(Platform, ClockIsInMilliseconds) {
  // Use some processor time first so the figures are not all zero.
  clock_t start = clock();
  // The loop spins instead of sleeping because clock() counts processor time, which a sleeping
  // process does not use. A fiftieth of a second is 20 ms, the lower bound expected of the first
  // figure below.
  while (clock() - start < CLOCKS_PER_SEC / 50) {
  }
  // Multiplying before dividing keeps the milliseconds, and long long leaves room for the product.
  // The same conversion on both sides brackets the tested figure without needing an exact value.
  long long before = static_cast<long long>(clock()) * 1000 / CLOCKS_PER_SEC;
  long ms = cpu_clock_ms();
  long long after = static_cast<long long>(clock()) * 1000 / CLOCKS_PER_SEC;
  EXPECT_GE(before, 20);
  EXPECT_LE(before, ms);
  EXPECT_LE(ms, after);
}

TEST(Platform, RequestNumbersBecomeSaturatedInts) {
  const struct {
    double value;
    // Fractions are cut toward zero, so -3.9 gives -3. Values beyond the range of int stop at its
    // nearest end and NaN gives INT_MIN; a plain cast of such values would be undefined.
    int expected;
  } cases[] = {{3.9, 3},
               {-3.9, -3},
               {0.0, 0},
               {2147483646.5, 2147483646},
               {1e300, INT_MAX},
               {-1e300, INT_MIN},
               {HUGE_VAL, INT_MAX},
               {-HUGE_VAL, INT_MIN},
               {NAN, INT_MIN}};
  for (const auto& c : cases) EXPECT_EQ(saturating_int(c.value), c.expected) << c.value;
}

TEST(Platform, DateTextIsTheFirst19CharactersOfTheRuntimeDate) {
  std::string date = local_date_text();
  EXPECT_EQ(date.size(), 19u);
  EXPECT_TRUE(is_date_text(date)) << date;
}

// Sets TMPDIR for the life of the object.
struct scoped_tmpdir {
  std::string dir;
  std::string saved;
  // Tells a variable that was unset from one set to empty text, so that the destructor can restore
  // either state.
  bool had;
  explicit scoped_tmpdir(std::string d) : dir(std::move(d)) {
    const char* old = getenv("TMPDIR");
    had = old != nullptr;
    // The text is copied before setenv runs, since setenv may invalidate the pointer that getenv
    // returned.
    if (had) saved = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~scoped_tmpdir() {
    if (had)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
};

TEST(Platform, TempFilesAreCreatedInTmpdirAndRemoved) {
  std::string dir = make_scratch_directory("platform-");
  {
    // The override ends with this block, before the directory it names is deleted.
    scoped_tmpdir tmp(dir);
    std::string a, b;
    FILE* fa = create_temp_file(a);
    FILE* fb = create_temp_file(b);
    ASSERT_NE(fa, nullptr);
    ASSERT_NE(fb, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(dir));
    fputs("x", fa);
    fclose(fa);
    fclose(fb);
    EXPECT_TRUE(fs::exists(a));
    remove_temp_file(a);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    // By now only b is left: closing its stream did not delete the file, and a was removed by name
    // above.
    remove_temp_files();
    EXPECT_FALSE(fs::exists(b));
  }
  // The directory is new for this test, so finding it empty shows that nothing else was created in
  // it either.
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

TEST(Platform, MissingTmpdirGivesNoFile) {
  scoped_tmpdir tmp("/nonexistent-vexo-dir");
  std::string path;
  testing::internal::CaptureStderr();
  FILE* f = create_temp_file(path);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(err.find("/nonexistent-vexo-dir"), std::string::npos);
}

// What a stream holds from its start.
std::string contents(FILE* file) {
  std::string text;
  // Reading starts at the current position, so the callers rewind first. The int type keeps EOF
  // apart from a byte of value 0xff.
  for (int c; (c = getc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(TempFileRecord, WritesReadsBackAndRemovesItsFile) {
  std::string dir = make_scratch_directory("record-");
  {
    scoped_tmpdir tmp(dir);
    temp_file t;
    ASSERT_TRUE(open_temp_file(t));
    ASSERT_NE(t.file, nullptr);
    EXPECT_EQ(fs::path(t.name).parent_path(), fs::path(dir));
    fputs("1.000000 2.000000 3.000000\n", t.file);
    // A stream open for both writing and reading must be repositioned between the two; the rewind
    // does this and brings the text back to the start.
    rewind_temp_file(t);
    EXPECT_EQ(contents(t.file), "1.000000 2.000000 3.000000\n");

    // Opened again: the old file is gone, the new one empty.
    const std::string first = t.name;
    ASSERT_TRUE(open_temp_file(t));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(t.name));
    rewind_temp_file(t);
    EXPECT_EQ(contents(t.file), "");

    const std::string second = t.name;
    close_temp_file(t);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(t.file, nullptr);
    EXPECT_EQ(t.name, "");
    // A record that holds no file: nothing happens.
    close_temp_file(t);
    rewind_temp_file(t);
    EXPECT_EQ(t.file, nullptr);
  }
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

TEST(TempFileRecord, FileGoesWithTheRecord) {
  std::string dir = make_scratch_directory("record-");
  {
    scoped_tmpdir tmp(dir);
    std::string name;
    {
      // The record is not closed by hand: leaving this block must remove the file. The name is
      // copied out because the record no longer exists at the check.
      temp_file t;
      ASSERT_TRUE(open_temp_file(t));
      fputs("x", t.file);
      name = t.name;
      EXPECT_TRUE(fs::exists(name));
    }
    EXPECT_FALSE(fs::exists(name));
  }
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

TEST(TempFileRecord, FailedOpenLeavesNoFileAndRemovesTheOldOne) {
  std::string dir = make_scratch_directory("record-");
  // The record is declared outside the block so that it still holds its first file when TMPDIR
  // changes to a directory that does not exist.
  temp_file t;
  {
    scoped_tmpdir tmp(dir);
    ASSERT_TRUE(open_temp_file(t));
  }
  const std::string old = t.name;
  scoped_tmpdir missing("/nonexistent-vexo-dir");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open_temp_file(t));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/nonexistent-vexo-dir"), std::string::npos);
  EXPECT_EQ(t.file, nullptr);
  EXPECT_EQ(t.name, "");
  // The old file goes even though no new one could take its place, so a failed open leaves the
  // record empty and not on its former file.
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

TEST(Platform, TempFilesAreRemovedOnEveryExitAndStatusIsAByte) {
  // The system keeps the low eight bits of an exit status, so -1 is seen as 255 and -3 as 256 - 3
  // = 253.
  for (const auto& [status, seen] : {std::pair{"0", 0}, {"1", 1}, {"-1", 255}, {"-3", 253}}) {
    cgi_request req;
    req.program = INTAKE_PROBE;
    req.args = {"temp-exit", status};
    // Each run has a directory of its own, so whatever is left there after the exit came from that
    // run.
    req.tmpdir = make_scratch_directory("own-tmp-");
    cgi_result r = run_cgi(req);
    EXPECT_EQ(r.exit_status, seen);
    EXPECT_TRUE(fs::is_empty(req.tmpdir)) << status;
    fs::remove_all(req.tmpdir);
  }
}

TEST(Platform, TempFilesAreRemovedWhenASignalStopsTheProgram) {
  for (int sig : {SIGTERM, SIGPIPE, SIGXCPU, SIGHUP}) {
    cgi_request req;
    req.program = INTAKE_PROBE;
    req.args = {"temp-signal", std::to_string(sig)};
    req.tmpdir = make_scratch_directory("own-tmp-");
    cgi_result r = run_cgi(req);
    // The process must still be seen to end by the signal itself; removing its files and then
    // exiting normally would hide the cause from the parent.
    EXPECT_EQ(r.signal, sig);
    EXPECT_TRUE(fs::is_empty(req.tmpdir)) << sig;
    fs::remove_all(req.tmpdir);
  }
}

TEST(Platform, NoTemporaryFileIsLeftByTheIntakeOnErrorPaths) {
  // The body has 11 bytes, the CONTENT_LENGTH of each run, so the length is not what goes wrong.
  const std::string form_body = "DEF=x&FOO=1";
  const std::pair<std::string, std::map<std::string, std::string>> runs[] = {
      {"form", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "11"}}},
      {"form-strict", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "11"}}},
      {"form", {{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "11"}}},
  };
  for (const auto& [mode, env] : runs) {
    cgi_result r = run_probe({mode}, env, form_body);
    EXPECT_TRUE(r.temp_files.empty());
  }
  std::string bad_op = "<definition opType=\"spin\">\nx;\n</definition>\n";
  cgi_result r = run_probe({"section"}, {}, bad_op);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.temp_files.empty());
}

TEST(Platform, DefinitionFileThatCannotBeCreatedIsAnErrorReply) {
  cgi_request req;
  req.program = INTAKE_PROBE;
  req.args = {"form"};
  req.env = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "5"}};
  req.body = "DEF=x";
  req.tmpdir = "/nonexistent-vexo-dir";
  cgi_result r = run_cgi(req);
  // The client gets a general message, while the directory name goes to standard error only.
  EXPECT_EQ(r.out, std::string(reply_header) + "ERROR Could not create the definition file\n");
  EXPECT_NE(r.err.find("Could not create a temporary file in /nonexistent-vexo-dir"),
            std::string::npos);
  EXPECT_EQ(r.exit_status, 1);
}

TEST(Platform, ErrorFileIsReplacedOrAppended) {
  // Both runs start with a file that holds "old"; mode w drops that text and mode a keeps it. The
  // message goes to the file and not to the standard error seen by the harness.
  cgi_result w = run_probe({"errfile", "w", "new"}, {}, "", {{"kora.error", "old\n"}});
  EXPECT_EQ(w.files["kora.error"], "new\n");
  EXPECT_EQ(w.err, "");
  cgi_result a = run_probe({"errfile", "a", "new"}, {}, "", {{"kora.error", "old\n"}});
  EXPECT_EQ(a.files["kora.error"], "old\nnew\n");
}

// The input is 4 << 20 = 4194304 bytes, far more than a pipe holds by default on Linux, so it
// cannot all be written ahead to a reader that ignores it.
TEST(Harness, LargeInputNotReadByTheProgramDoesNotBlock) {
  // The program never reads its input; the harness must not hang or die.
  cgi_result r = run_probe({"report", "2", "1", "x"}, {}, std::string(4 << 20, 'b'));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "WARNING x\n");
  EXPECT_FALSE(r.timed_out);
}

TEST(Harness, ReportsFilesLeftAndUnsetVariables) {
  std::string body = "DEF=x";
  cgi_result r = run_probe({"form"}, {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "5"}}, body);
  ASSERT_EQ(r.files.size(), 1u);
  // No CGI variable leaks in from the test process.
  EXPECT_EQ(r.files["kora.log"].substr(0, 22), "unknown\tunknown agent\t");
}

}  // namespace

// The limit is latched: past it once, every later poll says so at once; a
// reset starts the clock again.
TEST(TimeLimit, IsReportedOnceAndLatched) {
  time_limit t;
  // A limit of -1 is below any elapsed time, so the first poll already exceeds it without waiting.
  EXPECT_EQ(poll_time_limit(t, -1), TIME_JUST_EXCEEDED);
  EXPECT_EQ(poll_time_limit(t, -1), TIME_EXCEEDED);
  // Even a far larger limit does not clear the latch; only the reset does.
  EXPECT_EQ(poll_time_limit(t, 1000000), TIME_EXCEEDED);
  reset_time_limit(t);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(poll_time_limit(t, 1000000), TIME_WITHIN);
}

// Work past the limit is found within a few milliseconds of processor time.
TEST(TimeLimit, IsFoundSoonAfterItPassed) {
  time_limit t;
  const long limit = 50;
  ASSERT_EQ(poll_time_limit(t, limit), TIME_WITHIN);
  // The volatile variable keeps the compiler from dropping the loop, which has to use processor
  // time for the limit to pass.
  volatile double sink = 0;
  while (poll_time_limit(t, limit) == TIME_WITHIN)
    for (int i = 0; i < 1000; ++i) sink = sink + i;
  EXPECT_GT(t.elapsed_ms, limit);
  // The extra 500 ms are slack for a slow or busy machine, not the expected delay.
  EXPECT_LT(cpu_clock_ms() - t.start_ms, limit + 500);
}
