// The few services of the runtime that every program uses: processor clock,
// date text, temporary files and the error file.
#pragma once

#include <cstdio>
#include <string>

// Processor time used by the process so far, in milliseconds. Time limits
// and every clock figure in a log line use this unit.
long cpu_clock_ms();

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

// Reopens standard error onto the error file "kora.error"; mode is "w"
// (replace) or "a" (append). When that fails standard error stays as it was
// and the result is false.
bool reopen_error_file(const char* mode);
