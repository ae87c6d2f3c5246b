#include "fuzz/targets/fuzz_support.h"

#include <cstdlib>

#include "eqn/eqn.h"

void fuzz_require(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "fuzz property violated: %s\n", what);
  fflush(stderr);
  abort();
}

FILE* fuzz_open_bytes(const uint8_t* data, size_t size) {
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
  fclose(fp);
  free(buf);
}

std::string fuzz_sink::text() {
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

void fuzz_start_eqn_run() {
  static eqn_funct* list = [] {
    set_input_functions(nullptr);
    return add_standard_functions(nullptr);
  }();
  constexpr long node_budget = 5000;
  set_input_functions(list);
  eqn_errs_to_stderr = 0;
  reset_eqn_errs();
  expand_node_budget = node_budget;
  diff_node_budget = node_budget;
  substitute_node_budget = node_budget;
}
