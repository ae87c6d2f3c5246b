// Small helpers shared by the fuzz entry points.
#pragma once
#include <cstddef>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Aborts with a message when a property that must hold does not.
void fuzz_require(bool ok, const char* what);

// A read stream over the bytes (an empty input gives an empty stream).
FILE* fuzz_open_bytes(const uint8_t* data, size_t size);

// A stream that collects what is written to it; text() flushes and returns it.
struct fuzz_sink {
  char* buf = nullptr;
  size_t len = 0;
  FILE* fp = nullptr;
  fuzz_sink();
  ~fuzz_sink();
  std::string text();
  fuzz_sink(const fuzz_sink&) = delete;
  fuzz_sink& operator=(const fuzz_sink&) = delete;
};

// Puts a stream over the bytes in place of standard input while it lives.
struct fuzz_stdin {
  FILE* saved;
  FILE* fp;
  fuzz_stdin(const uint8_t* data, size_t size);
  ~fuzz_stdin();
  fuzz_stdin(const fuzz_stdin&) = delete;
  fuzz_stdin& operator=(const fuzz_stdin&) = delete;
};

// Keeps the handlers of the signals that the temporary-file cleanup takes
// over (the fuzzer's own alarm and interrupt handlers among them) and puts
// them back when it goes.
struct fuzz_keep_signals {
  static constexpr int count = 6;
  struct sigaction saved[count];
  fuzz_keep_signals();
  ~fuzz_keep_signals();
  fuzz_keep_signals(const fuzz_keep_signals&) = delete;
  fuzz_keep_signals& operator=(const fuzz_keep_signals&) = delete;
};

// Sets the equation library up for one run: the built-in functions for the
// scanner, messages collected (not written), and small node budgets for
// expansion, differentiation and substitution so that a run stays quick.
void fuzz_start_eqn_run();
// The same without the function list: messages collected and small node
// budgets, for a run that makes its own list.
void fuzz_small_eqn_budgets();
// The equation library's tables as in a fresh process
// (eqn_reset_tables_for_tests); the list of fuzz_start_eqn_run, whose
// programs refer to the old tables, is made again at its next use.
void fuzz_reset_eqn_tables();

// The text with a comment closer appended when a "/*" in it might not be
// closed: the scanner ends the process on an unterminated comment by design.
std::string fuzz_close_comments(std::string text);
