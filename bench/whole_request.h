// Whole requests for the benchmarks: a program run as the web server runs
// it, one process per request, with the request body on standard input and
// a working directory of its own for its logs. The program is the build's
// own unless the environment variable given names another (a reference
// build's program), so that two builds can be timed on the same requests;
// the reply of the last run is summed up (its size and a hash) so that
// their replies can be compared as well.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

struct whole_request {
  std::string program;  // the program's path
  std::string dir;      // its working directory, holding the body and the reply
};

// A request for program (the build's own, or the path in the environment
// variable override when set) with the body, written into a new temporary
// directory.
inline whole_request prepare_request(const char* program, const char* override,
                                     const std::string& body) {
  whole_request r;
  const char* other = std::getenv(override);
  r.program = other != nullptr && *other != '\0' ? other : program;
  char dir[] = "/tmp/vexo-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    perror("mkdtemp");
    std::exit(1);
  }
  r.dir = dir;
  FILE* f = std::fopen((r.dir + "/request").c_str(), "w");
  if (f == nullptr || std::fwrite(body.data(), 1, body.size(), f) != body.size() ||
      std::fclose(f) != 0) {
    perror("request");
    std::exit(1);
  }
  return r;
}

// One run of the request: the program's exit status.
inline int run_request(const whole_request& r, size_t body_size) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string length = "CONTENT_LENGTH=" + std::to_string(body_size);
    const std::string tmp = "TMPDIR=" + r.dir;
    const char* env[] = {length.c_str(), "REQUEST_METHOD=POST", tmp.c_str(), nullptr};
    const int in = open((r.dir + "/request").c_str(), O_RDONLY);
    const int out = open((r.dir + "/reply").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(r.dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
      _exit(127);
    execle(r.program.c_str(), r.program.c_str(), nullptr, env);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The size and the FNV-1a hash of the last reply.
inline std::string reply_summary(const whole_request& r) {
  FILE* f = std::fopen((r.dir + "/reply").c_str(), "r");
  if (f == nullptr) return "no reply";
  uint64_t hash = 1469598103934665603ull;
  size_t size = 0;
  for (int c; (c = std::fgetc(f)) != EOF; ++size) hash = (hash ^ uint64_t(c)) * 1099511628211ull;
  std::fclose(f);
  char text[80];
  std::snprintf(text, sizeof text, "reply %zu bytes, hash %016llx", size,
                static_cast<unsigned long long>(hash));
  return text;
}

inline void remove_request(const whole_request& r) {
  for (const char* name : {"request", "reply", "kora.log", "kora.error"})
    unlink((r.dir + "/" + name).c_str());
  rmdir(r.dir.c_str());
}

// The benchmark loop of a whole request: wall time per run (the work is
// the child's), the reply's summary in the label.
inline void time_whole_request(benchmark::State& state, const char* program, const char* override,
                               const std::string& body) {
  const whole_request r = prepare_request(program, override, body);
  for (auto _ : state)
    if (int status = run_request(r, body.size()); status != 0) {
      state.SkipWithError(("the program ended with status " + std::to_string(status)).c_str());
      break;
    }
  state.SetLabel(r.program + ": " + reply_summary(r));
  remove_request(r);
}
