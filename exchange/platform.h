// The few services of the runtime that every program uses: processor clock,
// date text, temporary files and the error file.
#pragma once
#include <chrono>

#include <cstdio>
#include <memory>
#include <string>

// Processor time used by the process so far, in milliseconds. Time limits
// and every clock figure in a log line use this unit.
long cpu_clock_ms();

// A number from a request as an int, the rule every program's option and
// level conversion follows: truncated toward zero, saturated at INT_MIN and
// INT_MAX; NaN gives INT_MIN, as the x86 conversion does.
int saturating_int(double value);

// A limit on the processor time of a run. The clock starts at the first poll.
// Reading the processor clock is a system call, and a computation polls far
// more often than that is worth: a poll only counts, every 16th looks at the
// steady clock (no system call), and the processor clock is read when a
// millisecond of wall time has passed since the last reading. A
// single-threaded process uses no more processor time than wall time, so the
// limit is found about that long after it passed.
struct time_limit {
  bool started = false;
  bool exceeded = false;  // latched at the first poll past the limit
  long start_ms = 0;      // processor clock at the first poll
  long elapsed_ms = 0;    // at the last reading
  unsigned polls = 0;     // since the last look at the steady clock
  std::chrono::steady_clock::time_point next_reading;
};

// What a poll found: within the limit, past it for the first time, or past
// it before (latched: later polls say so at once and read no clock).
enum time_limit_state { TIME_WITHIN = 0, TIME_JUST_EXCEEDED = 1, TIME_EXCEEDED = 2 };
time_limit_state poll_time_limit(time_limit& t, long limit_ms);
// The clock starts again at the next poll and the latch is cleared.
void reset_time_limit(time_limit& t);

// The local date and time as the first 19 characters of the runtime's date
// text ("Wed Jun 30 21:49:08"; the year is dropped).
std::string local_date_text();

// Creates a new, empty temporary file in $TMPDIR (or /tmp when that is unset
// or empty), opened exclusively for reading and writing. The name goes into
// path. The file is registered and removed at the latest when the process
// exits. On failure a line goes to standard error and the result is NULL.
FILE* create_temp_file(std::string& path);

// Removes one registered temporary file now and forgets it.
void remove_temp_file(const std::string& path);

// Removes every temporary file still registered. Also runs at exit.
void remove_temp_files();

// A temporary file that the process writes and reads back: the stream and
// the name it was created under. A record that goes out of use closes and
// removes its file, so no stream or file outlives it.
struct temp_file {
  FILE* file = nullptr;
  std::string name;
  std::unique_ptr<char[]> buffer;  // the stream's buffer, released after it is closed

  temp_file() = default;
  temp_file(const temp_file&) = delete;
  temp_file& operator=(const temp_file&) = delete;
  ~temp_file();
};

// Creates the record's file new and empty with create_temp_file, after
// closing and removing the one it held. false when it could not be created
// (a line on standard error; the record then holds none).
bool open_temp_file(temp_file& t);
// Puts the stream back to the start for reading what was written; nothing
// when the record holds no file.
void rewind_temp_file(temp_file& t);
// Closes the stream and removes the file; the record then holds none. Safe
// on a record that holds none.
void close_temp_file(temp_file& t);

// Ends the process with status, as exit does: the end of a request that has
// been answered. A test that runs whole requests in its own process sets
// request_exit_hook; it is then called instead and must not return (it
// throws back to the test's frame). Programs never set it.
[[noreturn]] void exit_request(int status);
extern void (*request_exit_hook)(int status);

// Reopens standard error onto the error file "kora.error"; mode is "w"
// (start it afresh) or "a" (add to it). Either way every write goes to the
// end of the file, so requests that run at the same time never write at a
// stale offset. Standard error is then written through a buffer, flushed at
// exit. When the file cannot be opened standard error stays as it was and
// the result is false.
bool reopen_error_file(const char* mode);

// Opens a log file of the working directory for writing at its end; with
// fresh set it is emptied first. NULL when it cannot be opened.
FILE* open_log_file(const char* name, bool fresh);

// ------------------------------------------------------ resource ceilings

// The site's ceilings of one request: processor time in milliseconds and
// address space in bytes, 0 for none.
long cpu_ceiling_ms();
long long memory_ceiling_bytes();

// What a poll of the ceilings found. Memory counts as met once the address
// space passes seven eighths of the ceiling, so that a program can still
// answer.
enum ceiling_state { CEILING_WITHIN = 0, CEILING_TIME = 1, CEILING_MEMORY = 2 };

// Puts the ceilings in force for the rest of the process: the kernel's
// limits as the backstop (processor time ten seconds past the ceiling,
// address space at it), a reserve of memory that an allocation failure
// releases before allocation_failure_hook runs, and the signal handler that
// removes the temporary files. Until it is called every poll finds
// CEILING_WITHIN.
void begin_ceilings();
// Called when an allocation fails, after the reserve was released; it must
// end the process. Without one the failure throws std::bad_alloc.
extern void (*allocation_failure_hook)();

// Polls the ceilings. Cheap enough for the innermost loops: the clocks and
// the address space are read about once a millisecond of wall time. Once a
// ceiling is met every later poll says so.
ceiling_state poll_ceilings();

// Set while the reply header has not yet been written, for the signal
// handler of the processor-time backstop: it may then write the time reply
// itself (nothing else ever reaches standard output before the header).
void set_reply_started(bool started);
