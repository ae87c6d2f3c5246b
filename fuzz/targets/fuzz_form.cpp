// Form decoding on any bytes, and the form intake frame on standard input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "exchange/GWcommon.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_support.h"

namespace {

void check_decoders(const std::string& raw) {
  std::string s = raw;
  plustospace(s);
  fuzz_require(s.size() == raw.size() && s.find('+') == std::string::npos, "plustospace");

  std::string u = s;
  unescape_url(u);
  fuzz_require(u.size() <= s.size(), "unescape_url made the text longer");
  if (s.find('%') == std::string::npos) fuzz_require(u == s, "unescape_url changed a text without escapes");

  std::string line = raw;
  std::string word = makeword(line, '=');
  size_t at = raw.find('=');
  if (at == std::string::npos)
    fuzz_require(word == raw && line.empty(), "makeword without a stop");
  else
    fuzz_require(word == raw.substr(0, at) && line == raw.substr(at + 1), "makeword split");

  form_entry e = decode_form_field(raw);
  fuzz_require(e.name.find('=') == std::string::npos, "a decoded name holds '='");
  fuzz_require(e.name.size() + e.val.size() <= raw.size(), "decoded field longer than the raw field");
}

// Splits the bytes as the intake does; checks that the fields and stops
// cover exactly the bytes read and that the count went down by as many.
std::vector<std::string> split_fields(const uint8_t* data, size_t size, long start) {
  FILE* in = fuzz_open_bytes(data, size);
  long remaining = start;
  std::vector<std::string> fields;
  long pos = 0;
  while (remaining != 0 && !feof(in) && !ferror(in)) {
    std::string w = fmakeword(in, '&', &remaining);
    long now = ftell(in);
    size_t n = static_cast<size_t>(now - pos);
    fuzz_require(n == w.size() || (n == w.size() + 1 && data[now - 1] == '&'), "fmakeword lost bytes");
    fuzz_require(memcmp(w.data(), data + pos, w.size()) == 0, "fmakeword changed bytes");
    pos = now;
    fields.push_back(std::move(w));
  }
  fuzz_require(remaining == start - pos, "the count is not the length less the bytes read");
  fclose(in);
  return fields;
}

std::optional<std::string> def_slot, xmin_slot, xmax_slot, version_slot;
const form_field table[] = {
    {"DEF", &def_slot}, {"XMIN", &xmin_slot}, {"XMAX", &xmax_slot}, {"VERSION", &version_slot}, {"PROGRAM", nullptr},
};

// The intake frame with CONTENT_LENGTH set to the size of the body. The
// frame ends the process by design when no DEF arrives or, when refusing, on
// a name not in the table; it runs only when neither can happen.
void run_frame(const uint8_t* data, size_t size, const std::vector<std::string>& fields) {
  std::optional<std::string> expected[std::size(table)];
  bool all_known = true;
  for (const std::string& raw : fields) {
    form_entry e = decode_form_field(raw);
    bool known = false;
    for (size_t i = 0; i < std::size(table); i++) {
      if (e.name != table[i].name) continue;
      known = true;
      if (table[i].slot) expected[i] = e.val;
    }
    all_known = all_known && known;
  }
  if (!expected[0]) return;
  setenv("REQUEST_METHOD", "POST", 1);
  setenv("CONTENT_LENGTH", std::to_string(size).c_str(), 1);
  for (int mode : {FORM_DROP_UNKNOWN, FORM_REFUSE_UNKNOWN}) {
    if (mode == FORM_REFUSE_UNKNOWN && !all_known) break;
    for (const form_field& f : table)
      if (f.slot) f.slot->reset();
    {
      fuzz_stdin in(data, size);
      read_form_fields(table, mode);
    }
    for (size_t i = 0; i < std::size(table); i++)
      if (table[i].slot) fuzz_require(*table[i].slot == expected[i], "a slot holds another value");
    remove("kora.log");
  }
}

}  // namespace

int fuzz_form(const uint8_t* data, size_t size) {
  check_decoders(std::string(reinterpret_cast<const char*>(data), size));
  split_fields(data, size, -1);
  std::vector<std::string> fields = split_fields(data, size, static_cast<long>(size));
  for (const std::string& f : fields) check_decoders(f);
  run_frame(data, size, fields);
  return 0;
}
