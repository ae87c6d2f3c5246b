/*
 * Gives the fuzz targets a property check that aborts, streams over memory, scope guards for
 * standard input and signal handlers, and a reset of the equation code's global state. The guards
 * restore in their destructors, so they also work when an exception unwinds. fuzz_start_eqn_run
 * keeps one standard function list across runs until fuzz_reset_eqn_tables frees it.
 */
#include "fuzz/targets/fuzz_support.h"

#include <cstdlib>

#include "eqn/eqn.h"
#include "eqn/eqnreset.h"

void fuzz_require(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "fuzz property violated: %s\n", what);
  fflush(stderr);
  abort();
}

FILE* fuzz_open_bytes(const uint8_t* data, size_t size) {
  // Stands in for the data when size is 0, as the pointer may then be null. The stream reads the
  // caller's bytes in place, so they must outlive it.
  static char empty[1];
  void* bytes = size ? const_cast<uint8_t*>(data) : static_cast<void*>(empty);
  FILE* fp = fmemopen(bytes, size, "rb");
  fuzz_require(fp != nullptr, "fmemopen failed");
  return fp;
}

fuzz_sink::fuzz_sink() {
  fp = open_memstream(&buf, &len);
  fuzz_require(fp != nullptr, "open_memstream failed");
}

fuzz_sink::~fuzz_sink() {
  // The buffer belongs to the caller of open_memstream and may be freed only after the stream is
  // closed.
  fclose(fp);
  free(buf);
}

std::string fuzz_sink::text() {
  // buf and len are current only after a flush. Copying by length keeps zero bytes.
  fflush(fp);
  return std::string(buf, len);
}

fuzz_stdin::fuzz_stdin(const uint8_t* data, size_t size) : saved(stdin), fp(fuzz_open_bytes(data, size)) {
  stdin = fp;
}

fuzz_stdin::~fuzz_stdin() {
  stdin = saved;
  fclose(fp);
}

namespace {
const int kept_signals[fuzz_keep_signals::count] = {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGXCPU, SIGALRM};
}

fuzz_keep_signals::fuzz_keep_signals() {
  for (int i = 0; i < count; i++) sigaction(kept_signals[i], nullptr, &saved[i]);
}

fuzz_keep_signals::~fuzz_keep_signals() {
  for (int i = 0; i < count; i++) sigaction(kept_signals[i], &saved[i], nullptr);
}

std::string fuzz_close_comments(std::string text) {
  size_t last = text.rfind("/*");
  if (last != std::string::npos && text.find("*/", last + 2) == std::string::npos) text += " */";
  return text;
}

namespace {

// The list of fuzz_start_eqn_run and whether it belongs to the current tables.
eqn_funct*& standard_list() {
  static eqn_funct* list = nullptr;
  return list;
}
bool& standard_list_current() {
  static bool current = false;
  return current;
}

}  // namespace

void fuzz_reset_eqn_tables() {
  eqn_reset_tables_for_tests();
  eqn_free_functions_for_tests(standard_list());
  standard_list() = nullptr;
  standard_list_current() = false;
}

void fuzz_start_eqn_run() {
  if (!standard_list_current()) {
    set_input_functions(nullptr);
    standard_list() = add_standard_functions(nullptr);
    standard_list_current() = true;
  }
  set_input_functions(standard_list());
  fuzz_small_eqn_budgets();
}

void fuzz_small_eqn_budgets() {
  constexpr long node_budget = 5000;
  eqn_errs_to_stderr = 0;
  reset_eqn_errs();
  expand_node_budget = node_budget;
  diff_node_budget = node_budget;
  substitute_node_budget = node_budget;
}
