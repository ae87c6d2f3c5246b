// A program that sends standard error to "kora.error", as the CGI programs
// do, and then makes the sanitizers report: a heap read past the end in the
// sanitizer build; elsewhere it writes a report the way they would (a file
// under the log_path of ASAN_OPTIONS, their exit code).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define PROBE_SANITIZED 1
#endif

int main() {
  FILE* error_file = fopen("kora.error", "w");
  if (error_file != nullptr) dup2(fileno(error_file), STDERR_FILENO);
  fputs("Content-type: text/plain\n\nOK\n", stdout);
  fflush(stdout);
#ifdef PROBE_SANITIZED
  volatile char* bytes = new char[8];
  volatile int end = 8;  // not known to the compiler
  int past = bytes[end];
  delete[] bytes;
  return past;
#else
  const char* options = getenv("ASAN_OPTIONS");
  std::string opts = options != nullptr ? options : "";
  size_t at = opts.rfind("log_path=");
  size_t code_at = opts.rfind("exitcode=");
  if (at == std::string::npos || code_at == std::string::npos) return 0;
  std::string path = opts.substr(at + 9, opts.find(':', at) - at - 9) + "." + std::to_string(getpid());
  FILE* report = fopen(path.c_str(), "w");
  if (report != nullptr) {
    fputs("ERROR: AddressSanitizer: heap-buffer-overflow (written by the probe)\n", report);
    fclose(report);
  }
  return atoi(opts.c_str() + code_at + 9);
#endif
}
