// Hostile requests for any program: the bodies a careless or malicious
// client may send, and the check that a program answered one of them as a
// CGI program must (a reply of its own, in time, nothing left behind).
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/cgi_harness.h"

// ------------------------------------------------------------ bodies

// n bytes of every value 0..255, in a fixed pseudo-random order.
std::string hostile_binary(size_t n, unsigned seed = 1);
// Form fields joined with '&'; the values are URL-encoded.
std::string hostile_form(const std::vector<std::pair<std::string, std::string>>& fields);
// n fields "F<i>=<i>" followed by the given tail (the real request fields).
std::string hostile_many_fields(size_t n, const std::string& tail);
// A definition text of about n bytes: a sum of n/8 terms "+x*0.5" after "x".
std::string hostile_long_definition(size_t n);
// A JVX document (with the title the validator asks for) with one geometry
// of n points in a line and, when
// faces is set, faces over them (a bad_index > 0 is put in the last face).
std::string hostile_jvx_points(size_t n, bool faces, long bad_index = 0);
// A JVX document whose geometry name sits under depth nested elements.
std::string hostile_jvx_nesting(size_t depth);

// ------------------------------------------------------------ check

struct hostile_case {
  std::string name;
  std::string body;
  // Environment of the request; CONTENT_LENGTH defaults to the body's size,
  // REQUEST_METHOD to POST. A value "-" removes the variable.
  std::map<std::string, std::string> env;
  // Files placed in the working directory before the run.
  std::map<std::string, std::string> files;
};

struct hostile_expect {
  // Processor-time limit of the program (seconds) plus the margin that a
  // reply may take after it; 0: the program has none, and the default cap
  // below applies.
  double cpu_limit = 0;
  double margin = 2;
  // The reply is accepted when any of these returns true.
  std::vector<std::function<bool(const cgi_result&)>> replies;
  // Exit statuses the program may end with.
  std::vector<int> statuses{0, 1};
};

// Runs the case and reports every way it went wrong (empty: it went right):
// a signal or the safety net, an exit status outside the list, a sanitizer
// report, a reply no predicate accepts, a reply that is not one a user can
// read (hostile_reply_readable), time past the limit and margin (the
// processor ceiling when the row gives no limit), a temporary file, or a
// file in the working directory other than "kora.log" and "kora.error".
std::vector<std::string> hostile_run(const std::string& program, const hostile_case& c,
                                     const hostile_expect& e, const std::vector<std::string>& args = {});

// A reply with a content type, or an OOGL document (version 0 replies).
bool hostile_reply_readable(const std::string& out);

// Reply predicates.
std::function<bool(const cgi_result&)> reply_is(std::string text);
std::function<bool(const cgi_result&)> reply_starts(std::string prefix);
std::function<bool(const cgi_result&)> reply_contains(std::string part);

// ------------------------------------------------------------ tables

// One row of a program's table of hostile requests: the request, the
// replies that answer it as specified, and the exit statuses it may end with.
struct hostile_row {
  hostile_case c;
  std::vector<std::function<bool(const cgi_result&)>> replies;
  std::vector<int> statuses{0};
};

// A request with its name, body and environment (see hostile_case::env).
hostile_case hostile_request(std::string name, std::string body, std::map<std::string, std::string> env = {});

// hostile_run of a row with a processor-time limit and margin (seconds).
std::vector<std::string> hostile_run_row(const std::string& program, const hostile_row& row, double cpu_limit,
                                         double margin);

// A row's name as a test name: letters and digits, '_' for anything else.
std::string hostile_test_name(const std::string& name);

// The name of the first field that hostile_many_fields writes.
std::string hostile_first_field_name();

// The reply "Content-type: text/plain", an empty line and "ERROR " text.
std::function<bool(const cgi_result&)> reply_error(const std::string& text);

// The replies of a request that met the processor-time or the memory
// ceiling before it wrote anything.
std::function<bool(const cgi_result&)> reply_time_ceiling();
std::function<bool(const cgi_result&)> reply_memory_ceiling();

// The ceilings the programs of this build were configured with: processor
// time in seconds and memory in MB, 0 for none.
int cpu_ceiling_seconds();
int memory_ceiling_mb();

// Printed by GoogleTest for a row: its name.
void PrintTo(const hostile_row& row, std::ostream* os);
