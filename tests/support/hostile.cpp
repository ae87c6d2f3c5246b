#include "tests/support/hostile.h"

#include "exchange/site_settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

std::string hostile_binary(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    // A xorshift step. A state of zero would stay zero, hence the + 1 in the start value, which
    // keeps seed 0 usable.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The first 256 bytes are 0 to 255 in order, so a body of at least that length holds every
    // value; the pseudo-random bytes follow.
    s[i] = static_cast<char>(i < 256 ? static_cast<unsigned char>(i) : x & 0xff);
  }
  return s;
}

namespace {
std::string url_encode(const std::string& v) {
  std::string out;
  char hex[4];
  // Unsigned, because isalnum needs a non-negative value and a negative one would print more than
  // two hex digits. "a b&" becomes "a+b%26".
  for (unsigned char c : v) {
    if (isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}
}  // namespace

// Only values are encoded; names go out as given, so they must not contain '&' or '='.
std::string hostile_form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += name + "=" + url_encode(value);
  }
  return out;
}

// Each field brings its own '&', so the tail follows directly: n = 2 with tail "x=1" gives
// "F0=0&F1=1&x=1".
std::string hostile_many_fields(size_t n, const std::string& tail) {
  std::string out;
  out.reserve(n * 12 + tail.size());
  char field[48];
  for (size_t i = 0; i < n; ++i) {
    snprintf(field, sizeof field, "F%zu=%zu&", i, i);
    out += field;
  }
  return out + tail;
}

std::string hostile_long_definition(size_t n) {
  // Each term adds 6 characters and the result stays below n once n exceeds 1: n = 20 grows
  // through 1, 7 and 13 to 19. Up to n = 7 only "x" is left.
  std::string out = "x";
  while (out.size() + 6 < n) out += "+x*0.5";
  return out;
}

std::string hostile_jvx_points(size_t n, bool faces, long bad_index) {
  std::string out =
      "<jvx-model>\n<title>big</title>\n<geometries>\n<geometry name=\"big\">\n<pointSet dim=\"3\">\n<points>\n";
  out.reserve(n * 40 + 200);
  char line[96];
  for (size_t i = 0; i < n; ++i) {
    // Points fill rows of 1000: i = 1500 gives "0.5 0.001 0".
    snprintf(line, sizeof line, "<p>%g %g 0</p>\n", static_cast<double>(i % 1000) * 0.001,
             static_cast<double>(i / 1000) * 0.001);
    out += line;
  }
  out += "</points>\n</pointSet>\n";
  if (faces && n >= 3) {
    out += "<faceSet>\n<faces>\n";
    for (size_t i = 0; i + 2 < n; i += 3) {
      // With n = 9 the faces are 0 1 2, 3 4 5 and 6 7 8, and a bad_index of -1 turns the last into
      // 6 7 -1. Zero keeps the regular index.
      long c = (i + 3 >= n && bad_index != 0) ? bad_index : static_cast<long>(i + 2);
      snprintf(line, sizeof line, "<f>%zu %zu %ld</f>\n", i, i + 1, c);
      out += line;
    }
    out += "</faces>\n</faceSet>\n";
  }
  return out + "</geometry>\n</geometries>\n</jvx-model>\n";
}

std::string hostile_jvx_nesting(size_t depth) {
  std::string out = "<jvx-model>\n<title>deep</title>\n<geometries>\n<geometry name=\"deep\">\n";
  for (size_t i = 0; i < depth; ++i) out += "<pointSet>";
  for (size_t i = 0; i < depth; ++i) out += "</pointSet>";
  return out + "\n</geometry>\n</geometries>\n</jvx-model>\n";
}

std::vector<std::string> hostile_run(const std::string& program, const hostile_case& c,
                                     const hostile_expect& e, const std::vector<std::string>& args) {
  cgi_request req;
  req.program = program;
  req.args = args;
  req.body = c.body;
  req.files = c.files;
  req.env["REQUEST_METHOD"] = "POST";
  req.env["CONTENT_LENGTH"] = std::to_string(c.body.size());
  for (const auto& [k, v] : c.env) {
    if (v == "-")
      req.env.erase(k);
    else
      req.env[k] = v;
  }
  const double cap = e.cpu_limit > 0 ? e.cpu_limit + e.margin
                     : cpu_ceiling_seconds() > 0 ? cpu_ceiling_seconds() + e.margin
                                                 : 20;
  req.timeout_seconds = static_cast<int>(cap * 4) + 30;
  const cgi_result r = run_cgi(req);

  std::vector<std::string> faults;
  auto fault = [&](const std::string& f) { faults.push_back(c.name + ": " + f); };
  if (r.timed_out) fault("killed by the safety net");
  if (r.signal != 0) fault("ended by signal " + std::to_string(r.signal));
  bool status_ok = false;
  for (int s : e.statuses) status_ok = status_ok || r.exit_status == s;
  if (!r.timed_out && r.signal == 0 && !status_ok) fault("exit status " + std::to_string(r.exit_status));
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
    if (r.err.find(report) != std::string::npos) fault(std::string("sanitizer report: ") + r.err.substr(0, 2000));
  if (!r.sanitizer_report.empty()) fault("sanitizer report: " + r.sanitizer_report.substr(0, 2000));
  bool reply_ok = e.replies.empty();
  for (const auto& p : e.replies) reply_ok = reply_ok || p(r);
  if (!reply_ok) fault("unexpected reply: " + r.out.substr(0, 400) + (r.out.size() > 400 ? "..." : ""));
  if (!r.timed_out && r.signal == 0 && !hostile_reply_readable(r.out))
    fault("no reply a user can read: \"" + r.out.substr(0, 200) + "\"");
  if (r.cpu_seconds > cap)
    fault("took " + std::to_string(r.cpu_seconds) + " s of processor time (cap " + std::to_string(cap) + ")");
  for (const auto& t : r.temp_files) fault("temporary file left: " + t);
  for (const auto& [name, text] : r.files)
    if (name != "kora.log" && name != "kora.error") fault("file left in the working directory: " + name);
  return faults;
}

bool hostile_reply_readable(const std::string& out) {
  for (const char* start : {"Content-type:", "LIST\n", "VECT\n"})
    if (out.starts_with(start)) return true;
  return false;
}

std::function<bool(const cgi_result&)> reply_is(std::string text) {
  return [text = std::move(text)](const cgi_result& r) { return r.out == text; };
}
std::function<bool(const cgi_result&)> reply_starts(std::string prefix) {
  // Output shorter than the prefix compares unequal, so it is refused without a length check.
  return [prefix = std::move(prefix)](const cgi_result& r) { return r.out.compare(0, prefix.size(), prefix) == 0; };
}
std::function<bool(const cgi_result&)> reply_contains(std::string part) {
  return [part = std::move(part)](const cgi_result& r) { return r.out.find(part) != std::string::npos; };
}

hostile_case hostile_request(std::string name, std::string body, std::map<std::string, std::string> env) {
  return hostile_case{std::move(name), std::move(body), std::move(env), {}};
}

// A cpu_limit of 0 selects the default cap in hostile_run, and the margin then has no effect.
std::vector<std::string> hostile_run_row(const std::string& program, const hostile_row& row, double cpu_limit,
                                         double margin) {
  hostile_expect e;
  e.cpu_limit = cpu_limit;
  e.margin = margin;
  e.replies = row.replies;
  e.statuses = row.statuses;
  return hostile_run(program, row.c, e);
}

// Different names can become equal, as "a b" and "a-b" both give "a_b".
std::string hostile_test_name(const std::string& name) {
  std::string out;
  for (char c : name) out += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// Cut from a generated field, "F0=0&" to "F0", so it follows any change of that format.
std::string hostile_first_field_name() {
  const std::string field = hostile_many_fields(1, "");
  return field.substr(0, field.find('='));
}

// Matches the whole output, so extra text before or after the error line is refused.
std::function<bool(const cgi_result&)> reply_error(const std::string& text) {
  return reply_is("Content-type: text/plain\n\nERROR " + text + "\n");
}

std::function<bool(const cgi_result&)> reply_time_ceiling() {
  return reply_error("Process took longer than maximium allowable time.");
}

std::function<bool(const cgi_result&)> reply_memory_ceiling() {
  return reply_error("Sorry not enough memory to complete the calculation.");
}

int cpu_ceiling_seconds() { return SITE_CPU_CEILING_SECONDS; }

int memory_ceiling_mb() { return SITE_MEMORY_CEILING_MB; }

void PrintTo(const hostile_row& row, std::ostream* os) { *os << row.c.name; }
