#include "exchange/platform.h"

#include "exchange/site_settings.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

int saturating_int(double value) {
  if (std::isnan(value) || value <= double(INT_MIN)) return INT_MIN;
  if (value >= double(INT_MAX)) return INT_MAX;
  return int(value);
}

long cpu_clock_ms() {
  // The processor clock counts CLOCKS_PER_SEC ticks a second; limits and
  // logs are in milliseconds.
  return static_cast<long>(static_cast<long long>(clock()) * 1000 / CLOCKS_PER_SEC);
}

std::string local_date_text() {
  time_t now = time(nullptr);
  struct tm local;
  char text[32];
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr)
    return std::string(19, '?');
  return std::string(text, std::min<size_t>(19, strlen(text)));
}

namespace {

// Names of the temporary files this process created and has not removed.
// Kept on the heap for the whole run so the exit handler never sees it
// destroyed.
std::vector<std::string>& temp_registry() {
  static auto* names = new std::vector<std::string>;
  return *names;
}

void remove_temp_files_at_exit() { remove_temp_files(); }

// The same names once more in fixed storage, for the signal handler: a
// server that stops a request (SIGTERM, a CPU limit, a closed pipe) must not
// leave the files behind, and the handler may only unlink and re-raise.
constexpr int SIGNAL_SLOTS = 64;
constexpr size_t SIGNAL_PATH_MAX = 1024;
char signal_paths[SIGNAL_SLOTS][SIGNAL_PATH_MAX];
volatile sig_atomic_t signal_used[SIGNAL_SLOTS];

void signal_register(const std::string& path) {
  if (path.size() >= SIGNAL_PATH_MAX) return;
  for (int i = 0; i < SIGNAL_SLOTS; i++) {
    if (signal_used[i]) continue;
    memcpy(signal_paths[i], path.c_str(), path.size() + 1);
    signal_used[i] = 1;
    return;
  }
}

void signal_unregister(const std::string& path) {
  for (int i = 0; i < SIGNAL_SLOTS; i++)
    if (signal_used[i] && path == signal_paths[i]) signal_used[i] = 0;
}

volatile sig_atomic_t reply_started = 0;

void remove_temp_files_on_signal(int sig) {
  for (int i = 0; i < SIGNAL_SLOTS; i++)
    if (signal_used[i]) unlink(signal_paths[i]);
  if (sig == SIGXCPU && !reply_started) {
    // The processor-time backstop: the reply a poll would have given.
    static const char reply[] =
        "Content-type: text/plain\n\nERROR Process took longer than maximium allowable time.\n";
    ssize_t ignored = write(STDOUT_FILENO, reply, sizeof reply - 1);
    (void)ignored;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_signal_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGPIPE, SIGXCPU, SIGALRM};
  for (int sig : signals) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = remove_temp_files_on_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction old;
    // A signal the caller ignores stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

FILE* create_temp_file(std::string& path) {
  static bool handler_installed = false;
  if (!handler_installed) {
    atexit(remove_temp_files_at_exit);
    install_signal_cleanup();
    handler_installed = true;
  }

  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  std::string name = std::string(dir) + "/vexoXXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');

  int fd = mkstemp(buf.data());
  if (fd < 0) {
    fprintf(stderr, "Could not create a temporary file in %s: %s\n", dir, strerror(errno));
    return nullptr;
  }
  path.assign(buf.data());
  temp_registry().push_back(path);
  signal_register(path);

  FILE* file = fdopen(fd, "w+");
  if (file == nullptr) {
    fprintf(stderr, "Could not open temporary file %s: %s\n", path.c_str(), strerror(errno));
    close(fd);
    remove_temp_file(path);
    return nullptr;
  }
  return file;
}

void remove_temp_file(const std::string& path) {
  auto& names = temp_registry();
  auto it = std::find(names.begin(), names.end(), path);
  if (it == names.end()) return;
  signal_unregister(path);
  unlink(path.c_str());
  names.erase(it);
}

void remove_temp_files() {
  auto& names = temp_registry();
  for (const std::string& name : names) {
    signal_unregister(name);
    unlink(name.c_str());
  }
  names.clear();
}

temp_file::~temp_file() { close_temp_file(*this); }

bool open_temp_file(temp_file& t) {
  close_temp_file(t);
  t.file = create_temp_file(t.name);
  if (t.file == nullptr) {
    t.name.clear();
    return false;
  }
  // Records of a few bytes each: written and read back a large block per
  // system call.
  constexpr size_t buffer_bytes = size_t(1) << 16;
  t.buffer.reset(new char[buffer_bytes]);
  setvbuf(t.file, t.buffer.get(), _IOFBF, buffer_bytes);
  // One thread: the records go in and out without taking the stream's lock.
  __fsetlocking(t.file, FSETLOCKING_BYCALLER);
  return true;
}

void rewind_temp_file(temp_file& t) {
  if (t.file != nullptr) rewind(t.file);
}

void close_temp_file(temp_file& t) {
  if (t.file != nullptr) fclose(t.file);
  t.file = nullptr;
  t.buffer.reset();
  if (!t.name.empty()) remove_temp_file(t.name);
  t.name.clear();
}

void (*request_exit_hook)(int status) = nullptr;

void exit_request(int status) {
  if (request_exit_hook != nullptr) request_exit_hook(status);
  exit(status);
}

namespace {

int open_log_descriptor(const char* name, bool fresh) {
  return open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (fresh ? O_TRUNC : 0), 0644);
}

}  // namespace

FILE* open_log_file(const char* name, bool fresh) {
  int fd = open_log_descriptor(name, fresh);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "a");
  if (file == nullptr) close(fd);
  return file;
}

bool reopen_error_file(const char* mode) {
  // freopen would lose standard error for good when it fails, so the file
  // is opened first and then put in its place.
  int fd = open_log_descriptor("kora.error", mode != nullptr && mode[0] == 'w');
  if (fd < 0) return false;
  fflush(stderr);
  bool ok = dup2(fd, STDERR_FILENO) >= 0;
  close(fd);
  if (ok) {
    // Trace lines come one per point or cell: written through a buffer
    // rather than one system call each.
    static char buffer[1 << 16];
    setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
  }
  return ok;
}

// ------------------------------------------------------ resource ceilings

void (*allocation_failure_hook)() = nullptr;

namespace {

struct ceiling_record {
  bool active = false;
  ceiling_state met = CEILING_WITHIN;
  unsigned polls = 0;
  std::chrono::steady_clock::time_point next_reading;
  char* reserve = nullptr;
};

ceiling_record ceilings;

constexpr size_t RESERVE_BYTES = size_t(16) << 20;
constexpr rlim_t CPU_BACKSTOP_SECONDS = 10;

// The address space of the process in bytes (the first figure of
// /proc/self/statm, in pages), as the kernel's limit counts it; 0 when it
// cannot be read.
long long address_space_bytes() {
  // Opened once and read from its start at each reading.
  static int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  return atoll(text) * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

void on_allocation_failure() {
  if (ceilings.reserve != nullptr) {
    delete[] ceilings.reserve;
    ceilings.reserve = nullptr;
  }
  ceilings.met = CEILING_MEMORY;
  std::set_new_handler(nullptr);
  if (allocation_failure_hook != nullptr) allocation_failure_hook();
  throw std::bad_alloc();
}

void lower_limit(int resource, rlim_t soft, rlim_t hard) {
  struct rlimit now;
  if (getrlimit(resource, &now) != 0) return;
  if (now.rlim_max != RLIM_INFINITY && now.rlim_max < hard) hard = now.rlim_max;
  if (soft > hard) soft = hard;
  if (now.rlim_cur != RLIM_INFINITY && now.rlim_cur < soft) return;
  struct rlimit limit = {soft, hard};
  setrlimit(resource, &limit);
}

}  // namespace

long cpu_ceiling_ms() { return static_cast<long>(SITE_CPU_CEILING_SECONDS) * 1000; }

long long memory_ceiling_bytes() { return static_cast<long long>(SITE_MEMORY_CEILING_MB) << 20; }

void begin_ceilings() {
  if (ceilings.active) return;
  ceilings.active = true;
  install_signal_cleanup();
  if (cpu_ceiling_ms() > 0) {
    // The polls stop the work at the ceiling; what may follow is writing
    // what was computed, as long as memory allows (a few seconds), which
    // the kernel's limit leaves room for.
    const rlim_t soft = static_cast<rlim_t>(SITE_CPU_CEILING_SECONDS) + CPU_BACKSTOP_SECONDS;
    lower_limit(RLIMIT_CPU, soft, soft + 3);
  }
  if (memory_ceiling_bytes() > 0) {
    const rlim_t bytes = static_cast<rlim_t>(memory_ceiling_bytes());
    lower_limit(RLIMIT_AS, bytes, bytes);
    ceilings.reserve = new char[RESERVE_BYTES];
  }
  std::set_new_handler(on_allocation_failure);
  ceilings.next_reading = std::chrono::steady_clock::now();
}

ceiling_state poll_ceilings() {
  if (!ceilings.active || ceilings.met != CEILING_WITHIN) return ceilings.met;
  constexpr unsigned stride = 16;
  if (++ceilings.polls < stride) return CEILING_WITHIN;
  ceilings.polls = 0;
  const auto now = std::chrono::steady_clock::now();
  if (now < ceilings.next_reading) return CEILING_WITHIN;
  ceilings.next_reading = now + std::chrono::microseconds(1000);
  const long cpu = cpu_ceiling_ms();
  const long long memory = memory_ceiling_bytes();
  if (cpu > 0 && cpu_clock_ms() > cpu)
    ceilings.met = CEILING_TIME;
  else if (memory > 0 && address_space_bytes() > memory / 8 * 7)
    ceilings.met = CEILING_MEMORY;
  return ceilings.met;
}

void set_reply_started(bool started) { reply_started = started ? 1 : 0; }

time_limit_state poll_time_limit(time_limit& t, long limit_ms) {
  if (t.exceeded) return TIME_EXCEEDED;
  constexpr unsigned stride = 16;
  constexpr std::chrono::microseconds interval{1000};
  if (!t.started) {
    t.start_ms = cpu_clock_ms();
    t.started = true;
    t.elapsed_ms = 0;
    t.next_reading = std::chrono::steady_clock::now() + interval;
  } else if (t.elapsed_ms <= limit_ms && ++t.polls >= stride) {
    t.polls = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now >= t.next_reading) {
      t.elapsed_ms = cpu_clock_ms() - t.start_ms;
      t.next_reading = now + interval;
    }
  }
  if (t.elapsed_ms <= limit_ms) return TIME_WITHIN;
  t.exceeded = true;
  return TIME_JUST_EXCEEDED;
}

void reset_time_limit(time_limit& t) { t = time_limit{}; }
