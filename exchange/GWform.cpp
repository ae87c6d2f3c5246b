// Decoding of posted HTML forms and the form intake frame.
#include "exchange/GWcommon.h"

#include "exchange/platform.h"
#include "exchange/reply_frame.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Takes in a posted form: checks the request's environment, reads its fields from standard input
// and stores their values through the caller's table. fmakeword cuts the input at '&' while
// counting down the content length, decode_form_field turns each piece into a name and a value,
// and find_field picks the table entry. The raw, still encoded text is echoed to stderr and, if it
// opened, to the log. Refusals go through exit_request, so a normal return means that DEF has a
// value. begin_form_definition_file later writes a definition text with its closing ';' ensured.
std::string fmakeword(FILE* in, char stop, long* remaining) {
  std::string word;
  for (;;) {
    int c = getc(in);
    if (c == EOF) return word;
    --*remaining;
    if (static_cast<char>(c) == stop) return word;
    word += static_cast<char>(c);
    if (*remaining == 0) return word;
  }
}

void plustospace(std::string& s) {
  for (char& c : s)
    if (c == '+') c = ' ';
}

namespace {

// Digit value as the decoder reads it: bytes up to '@' (and every byte from
// 128 up, taken as signed) count from '0', all others as letters from 'A'
// in either case.
int hex_digit_value(char c) {
  auto sc = static_cast<signed char>(c);
  if (sc <= 64) return sc - '0';
  return (sc & ~0x20) - 'A' + 10;
}

}  // namespace

char x2c(const char* two) {
  // For "2B" this is 16 * 2 + 11 = 43, the code of '+'.
  int value = 16 * hex_digit_value(two[0]) + hex_digit_value(two[1]);
  return static_cast<char>(static_cast<unsigned char>(value & 0xff));
}

// Decodes in place: 'to' never runs ahead of 'from', so a write can't destroy a character still to
// be read.
void unescape_url(std::string& s) {
  size_t to = 0;
  for (size_t from = 0; from < s.size(); ++from, ++to) {
    // A '%' with fewer than two characters after it is copied as it stands, so x2c never reads
    // past the end.
    if (s[from] == '%' && s.size() - from > 2) {  // two characters follow
      s[to] = x2c(&s[from + 1]);
      from += 2;
    } else {
      s[to] = s[from];
    }
  }
  s.resize(to);
}

std::string makeword(std::string& line, char stop) {
  size_t at = line.find(stop);
  if (at == std::string::npos) {
    std::string word = std::move(line);
    // A moved-from string has unspecified contents, so the clear is what guarantees an empty rest.
    line.clear();
    return word;
  }
  std::string word = line.substr(0, at);
  line.erase(0, at + 1);
  return word;
}

form_entry decode_form_field(std::string raw) {
  // Plus signs go first: a real plus arrives as "%2B", and decoding it earlier would let it be
  // turned into a space.
  plustospace(raw);
  unescape_url(raw);
  form_entry entry;
  // Only the first '=' separates: "a=b=c" gives name "a" and value "b=c". Without any '=' the
  // whole text is the name and the value is empty.
  entry.name = makeword(raw, '=');
  entry.val = std::move(raw);
  return entry;
}

namespace {

void write_both(FILE* log, std::string_view text) {
  fwrite(text.data(), 1, text.size(), stderr);
  if (log != nullptr) fwrite(text.data(), 1, text.size(), log);
}

// Start of the request log line: client, user agent and date, each followed
// by a tab.
void log_client(FILE* log) {
  const char* client = getenv("REMOTE_HOST");
  if (client == nullptr) client = getenv("REMOTE_ADDR");
  if (client == nullptr) client = "unknown";
  const char* agent = getenv("HTTP_USER_AGENT");
  if (agent == nullptr) agent = "unknown agent";
  fprintf(log, "%s\t%s\t%s\t", client, agent, local_date_text().c_str());
}

const form_field* find_field(std::span<const form_field> table, std::string_view name) {
  for (const form_field& field : table)
    if (name == field.name) return &field;
  return nullptr;
}

}  // namespace

void read_form_fields(std::span<const form_field> table, int unknown_names) {
  const char* method = getenv("REQUEST_METHOD");
  if (method == nullptr || *method == '\0') {
    report_error(REPORT_LOG_ONLY, "NULL REQUEST METHOD", 1);
    answer_unusable("NULL REQUEST METHOD");
    exit_request(1);
  }
  if (strcmp(method, "POST") != 0) {
    report_error(REPORT_ERROR, "Request method should be POST", 2);
    exit_request(1);
  }
  const char* length = getenv("CONTENT_LENGTH");
  if (length == nullptr || *length == '\0') {
    report_error(REPORT_ERROR, "NULL CONTENT_LENGTH", 1);
    exit_request(1);
  }
  long remaining = decimal_value(length);

  FILE* log = open_log_file("kora.log", false);
  if (log != nullptr) log_client(log);

  bool first = true;
  while (remaining != 0 && !feof(stdin) && !ferror(stdin)) {
    std::string raw = fmakeword(stdin, '&', &remaining);
    // fmakeword drops the separator, so it is put back here to keep the echoed line as it was
    // posted.
    if (!first) write_both(log, "&");
    first = false;
    write_both(log, raw);

    form_entry entry = decode_form_field(std::move(raw));
    const form_field* field = find_field(table, entry.name);
    if (field == nullptr) {
      if (unknown_names == FORM_REFUSE_UNKNOWN) {
        report_error2(REPORT_ERROR, "Bad field name %s", entry.name.c_str(), 3);
        exit_request(1);
      }
      continue;
    }
    // A null slot marks a name that is accepted but not kept. When a name is repeated, the last
    // value wins.
    if (field->slot != nullptr) *field->slot = std::move(entry.val);
  }
  write_both(log, "\n");
  if (log != nullptr) fclose(log);

  const form_field* def = find_field(table, "DEF");
  // An empty "DEF=" passes, since the slot then holds an empty string; only a value that was never
  // stored is refused.
  if (def == nullptr || def->slot == nullptr || !def->slot->has_value()) {
    report_error(REPORT_ERROR, "A definition must be specified", 12);
    exit_request(1);
  }
}

std::optional<std::string> form_number(const std::optional<std::string>& value, const char* name) {
  if (!value) return std::nullopt;
  return definition_number_or_refuse(*value, name, 3);
}

namespace {

// Whether the last significant character of a definition text is ';'. The
// scanner's comments: '#' to the end of its line, and "/*" to the next "*/".
bool ends_with_semicolon(std::string_view text) {
  char last = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '#') {
      const size_t eol = text.find('\n', i + 1);
      // Stops on the line feed itself, which the next round skips as white space. For "x = 1; #
      // end" the last significant character is therefore ';'.
      i = eol == std::string_view::npos ? text.size() : eol;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      if (!isspace(static_cast<unsigned char>(text[i]))) last = text[i];
      i++;
    }
  }
  return last == ';';
}

}  // namespace

FILE* begin_form_definition_file(std::string_view def) {
  FILE* file = begin_definition_file(def);
  if (!ends_with_semicolon(def)) fputs(";\n", file);
  return file;
}
