// Status and error replies, progress lines, the JVX prologue and epilogue,
// the VRML and OOGL heads, and the temporary definition file shared by both
// intake frames.
#include "exchange/GWcommon.h"

#include "exchange/platform.h"
#include "exchange/reply_frame.h"
#include "exchange/site_settings.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

// Builds the replies of a request: numbered status lines, document heads and a temporary
// definition file, together with the parsers that turn request text into numbers. Reply text goes
// to standard output, while log and progress lines go to standard error. The JVX writers must run
// in order: print_jvx_header leaves the detail, description and model elements open,
// print_jvx_header2 closes the first two and print_jvx_tail the last. The definition file keeps
// its state in temp_file_name(), arg_filename and temp_flag, and remove_definition_file acts only
// after begin_definition_file and finish_definition_file have set the last two.
const char* jvx_dtd_location = SITE_JVX_DTD_LOCATION;
const char* jvx_generator = SITE_JVX_GENERATOR;
const char* jvx_software = SITE_JVX_SOFTWARE;
const char* author_firstname = SITE_AUTHOR_FIRSTNAME;
const char* author_lastname = SITE_AUTHOR_LASTNAME;
const char* author_organization = SITE_AUTHOR_ORGANIZATION;
const char* author_address_line1 = SITE_AUTHOR_ADDRESS_LINE1;
const char* author_address_line2 = SITE_AUTHOR_ADDRESS_LINE2;
const char* author_email = SITE_AUTHOR_EMAIL;
const char* author_url = SITE_AUTHOR_URL;
const char* vrml_credit_lines =
    SITE_VRML_CREDIT_PRODUCT "\n" SITE_VRML_CREDIT_URL "\n" SITE_VRML_CREDIT_AUTHOR "\n";

// The string is built on the first call and shared by every later one. arg_filename points into
// its buffer, so changing the string after begin_definition_file can leave that pointer stale.
std::string& temp_file_name() {
  static std::string v;
  return v;
}
const char* arg_filename = nullptr;
int temp_flag = 0;

namespace {

// printf of a null string is undefined; show it the way glibc does.
const char* shown(const char* s) { return s != nullptr ? s : "(null)"; }

// fmt filled in with its one string argument, of any length.
std::string fill_format(const char* fmt, const char* arg) {
  fmt = shown(fmt);
  arg = shown(arg);
  int n = snprintf(nullptr, 0, fmt, arg);
  // A negative count is snprintf's error result; stopping here keeps the cast below from turning
  // it into a huge size.
  if (n <= 0) return std::string();
  // The extra byte takes the terminating zero that snprintf writes; the resize afterwards drops it
  // from the string.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  snprintf(text.data(), text.size(), fmt, arg);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

int report_error(int kind, const char* text, int code) {
  text = shown(text);
  switch (kind) {
    case REPORT_ERROR:
      print_reply_header();
      printf("ERROR %s\n", text);
      return fprintf(stderr, "ERROR %d %s\n", code, text);
    case REPORT_LOG_ONLY: return fprintf(stderr, "ERROR %d %s\n", code, text);
    case REPORT_WARNING_HEADER:
      print_reply_header();
      printf("WARNING %s\n", text);
      return fprintf(stderr, "WARNING %d %s\n", code, text);
    default: printf("WARNING %s\n", text); return fprintf(stderr, "WARNING %d %s\n", code, text);
  }
}

int report_error2(int kind, const char* fmt, const char* arg, int code) {
  // The switch writes the start of the log line and the last statement completes it. With kind 1,
  // format "Bad field name %s", argument x and code 3, the reply is "ERROR Bad field name x" and
  // the log gets "ERROR 3 " followed by "Bad field name x". Kind 4 ends its own line in the
  // switch, so the filled text becomes a second log line.
  std::string filled = fill_format(fmt, arg);
  switch (kind) {
    case REPORT_ERROR:
    case REPORT_WARNING_HEADER: {
      const char* prefix = kind == REPORT_ERROR ? "ERROR" : "WARNING";
      print_reply_header();
      printf("%s ", prefix);
      fprintf(stderr, "%s %d ", prefix, code);
      printf("%s\n", filled.c_str());
      break;
    }
    case REPORT_LOG_ONLY: fprintf(stderr, "ERROR %d %s\n", code, shown(arg)); break;
    default:
      fputs("WARNING ", stdout);
      fprintf(stderr, "WARNING %d ", code);
      printf("%s\n", filled.c_str());
      break;
  }
  return fprintf(stderr, "%s\n", filled.c_str());
}

void print_time_message(const char* text) {
  fprintf(stderr, "%s\t%ld%s\n", local_date_text().c_str(), cpu_clock_ms(), shown(text));
}

namespace {

// The code point of a well-formed UTF-8 sequence of two to four bytes at
// text[i], with its length in *length; 0 when there is none there.
unsigned utf8_code_point(std::string_view text, size_t i, size_t* length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  // The number of continuation bytes the lead byte announces. ASCII, stray continuation bytes and
  // the leads C0, C1 and F5 upwards give 0, since none of them begins a well-formed sequence of
  // two or more bytes.
  const size_t more = lead >= 0xC2 && lead <= 0xDF   ? 1
                      : lead >= 0xE0 && lead <= 0xEF ? 2
                      : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                     : 0;
  // Checks that the whole sequence lies inside text before any continuation byte is read; i must
  // be below text.size(), or the subtraction would wrap.
  if (more == 0 || text.size() - i <= more) return 0;
  // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for one, two or three
  // continuation bytes. For C3 A9 the lead gives 3, and the loop makes 3 * 64 + 0x29 = 0xE9.
  unsigned cp = lead & (0x3Fu >> more);
  for (size_t k = 1; k <= more; ++k) {
    const unsigned c = byte(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
  if (cp < least[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  *length = more + 1;
  // An accepted value is at least 0x80, so 0 is free to mean that no sequence was found.
  return cp;
}

}  // namespace

std::string xml_escape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // The document is ISO-8859-1: a UTF-8 character is written as its
      // byte there, or past it as a character reference; a byte that
      // begins no UTF-8 character is a character of its own.
      size_t length = 1;
      // On failure length keeps its value 1, so the step at the end of this branch adds nothing
      // and the loop moves on by a single byte.
      const unsigned cp = utf8_code_point(text, i, &length);
      if (cp == 0) {
        out += c;
      } else if (cp <= 0xFF) {
        out += static_cast<char>(cp);
      } else if (cp != 0xFFFE && cp != 0xFFFF) {  // no characters of XML
        // The bytes E2 82 AC give code point 8364 and are written as "&#8364;". The reference goes
        // straight to out, so its ampersand is not escaped again.
        out += "&#";
        out += std::to_string(cp);
        out += ';';
      }
      i += length - 1;
      continue;
    }
    // XML 1.0 has no way to write the control characters other than tab,
    // line feed and carriage return, not even as references: they are
    // left out.
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        // Outside an attribute a double quote needs no escape and is copied like ordinary text.
        [[fallthrough]];
      default: out += c; break;
    }
  }
  return out;
}

std::string vrml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

void print_vrml_head(int version, std::string_view title, std::string_view text) {
  switch (version) {
    case 1:
      print_reply_header("x-world/x-vrml");
      // Both versions leave a quoted string open here; the credit lines and the escaped text fill
      // it, and the last write closes the string and the node.
      fputs("#VRML V1.0 ascii\nInfo { string \"", stdout);
      break;
    case 2:
      print_reply_header("model/vrml");
      printf("#VRML V2.0 utf8\nWorldInfo { title \"%s\"\n info \"", vrml_escape(title).c_str());
      break;
    // An unknown version returns before mark_document_begun, so it leaves neither output nor a
    // begun document.
    default: return;
  }
  mark_document_begun();
  fputs(shown(vrml_credit_lines), stdout);
  std::string escaped = vrml_escape(text);
  fwrite(escaped.data(), 1, escaped.size(), stdout);
  fputs("\" }\n", stdout);
}

const char* vect_colour_row(int code) {
  static const char* const rows[8] = {"0 0 0 1\n", "1 0 0 1\n", "0 1 0 1\n", "1 1 0 1\n",
                                      "0 0 1 1\n", "1 0 1 1\n", "0 1 1 1\n", "1 1 1 1\n"};
  // The code is a bit set: 1 is red, 2 is green and 4 is blue, with the fourth number always 1.
  // Code 5 = 1 + 4 gives "1 0 1 1".
  return code >= 0 && code <= 7 ? rows[code] : nullptr;
}

void print_oogl_head(std::string_view program, std::string_view text, int edit_time,
                     std::string_view stamp_program) {
  // A string_view need not end in a zero byte, which %s requires, so both names are copied; text
  // is written by its length instead.
  std::string tag(program), stamp(stamp_program);
  mark_document_begun();
  printf("LIST\nCOMMENT %s VEXO_DEF {\n", tag.c_str());
  fwrite(text.data(), 1, text.size(), stdout);
  printf("}\nCOMMENT %s VEXO_EDIT_TIMESTAMP { %d }\n", stamp.c_str(), edit_time);
}

namespace {

// One line of the prologue: indent, opening tag, escaped text, closing tag.
void print_element(const char* indent, const char* tag, const char* text) {
  // Only text is escaped; tag is written as it stands in both places and must already be a valid
  // element name.
  printf("%s<%s>%s</%s>\n", indent, tag, xml_escape(shown(text)).c_str(), tag);
}

}  // namespace

void print_jvx_header(const char* title, const char* what) {
  mark_document_begun();
  printf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n");
  printf("<!DOCTYPE jvx-model SYSTEM \"%s\">\n", shown(jvx_dtd_location));
  printf("<jvx-model>\n");
  // The value stands between double quotes, so the attribute form of the escape is needed here.
  printf(" <meta generator=\"%s\" />\n", xml_escape(shown(jvx_generator), true).c_str());
  printf(" <version type=\"dump\">0.02</version>\n");
  print_element(" ", "title", title);
  printf(" <authors>\n");
  printf("  <author>\n");
  print_element("   ", "firstname", author_firstname);
  print_element("   ", "lastname", author_lastname);
  printf("   <affiliation>\n");
  print_element("    ", "organization", author_organization);
  printf("    <address>\n");
  print_element("     ", "line", author_address_line1);
  print_element("     ", "line", author_address_line2);
  printf("    </address>\n");
  printf("   </affiliation>\n");
  print_element("   ", "email", author_email);
  print_element("   ", "url", author_url);
  printf("  </author>\n");
  printf(" </authors>\n");
  printf(" <description>\n");
  printf("  <abstract>Automatically Generated %s</abstract>\n", xml_escape(shown(what)).c_str());
  printf("  <detail>\n");
}

void print_jvx_header2(const char* keyword) {
  printf("  </detail>\n");
  printf("  <msc2000>\n");
  printf("    <primary>14J99</primary>\n");
  printf("    <secondary>14J17</secondary>\n");
  printf("    <secondary>32S25</secondary>\n");
  printf("    <secondary>65S05</secondary>\n");
  printf("    <secondary>14Q10</secondary>\n");
  printf("  </msc2000>\n");
  printf("  <keywords>\n");
  print_element("   ", "keyword", keyword);
  printf("  </keywords>\n");
  print_element("  ", "software", jvx_software);
  printf(" </description>\n");
}

void print_jvx_tail() { printf("</jvx-model>\n"); }

FILE* begin_definition_file(std::string_view text) {
  FILE* file = create_temp_file(temp_file_name());
  if (file == nullptr) {
    report_error(REPORT_ERROR, "Could not create the definition file", 1);
    exit_request(1);
  }
  // Taken only after create_temp_file has received the string, because a pointer fetched earlier
  // would go stale if that call gave the string new contents.
  arg_filename = temp_file_name().c_str();
  fwrite(text.data(), 1, text.size(), file);
  fputc('\n', file);
  return file;
}

void finish_definition_file(FILE* file) {
  fclose(file);
  // Set after the close, so that the flag stands for a file whose buffered text has been handed
  // over.
  temp_flag = 1;
}

void remove_definition_file() {
  if (temp_flag && arg_filename != nullptr) remove_temp_file(temp_file_name());
}

int decimal_value(const char* text) {
  if (text == nullptr) return 0;
  const char* s = text;
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // Accumulate with one step of headroom past INT_MAX so INT_MIN fits.
  const long long cap = static_cast<long long>(INT_MAX) + 1;
  long long value = 0;
  for (; isdigit(static_cast<unsigned char>(*s)); ++s) {
    value = value * 10 + (*s - '0');
    // Holding the value at the cap after each digit lets a digit string of any length pass without
    // overflowing long long.
    if (value > cap) value = cap;
  }
  if (negative) value = -value;
  // Only the positive side can still be out of range: "2147483648" comes down to 2147483647, while
  // "-2147483648" is kept exactly.
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

bool definition_number(const std::string& value, std::string& number) {
  const size_t first = value.find_first_not_of(" \t\r\n");
  // An empty or blank value stops here, so the trimmed text below has at least one character and
  // text[0] can be read. number is left untouched on every refusal.
  if (first == std::string::npos) return false;
  const size_t last = value.find_last_not_of(" \t\r\n");
  std::string text = value.substr(first, last - first + 1);
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-') i++;
  size_t digits = 0, points = 0;
  for (; i < text.size(); i++) {
    if (text[i] >= '0' && text[i] <= '9') digits++;
    else if (text[i] == '.' && points == 0) points++;
    else return false;
  }
  // Refuses a sign, a point or both without a digit. " +1.5 " yields "1.5" and "-.5" stays as it
  // is, but "1e3" and "1 2" already failed in the loop.
  if (digits == 0) return false;
  if (text[0] == '+') text.erase(0, 1);
  number = text;
  return true;
}

std::string definition_number_or_refuse(const std::string& value, const char* name, int code) {
  std::string number;
  if (!definition_number(value, number)) {
    // The "%s" stays in the message for report_error2 to fill with the value. name becomes part of
    // that format and must hold no percent sign; percent signs in the value are printed literally.
    const std::string message = std::string("Bad value for ") + name + " %s";
    report_error2(REPORT_ERROR, message.c_str(), value.c_str(), code);
    exit_request(1);
  }
  return number;
}

double decimal_number(const char* text, const char** end) {
  // Set before anything is read, so each early return reports that no number was found.
  if (end != nullptr) *end = text;
  if (text == nullptr) return 0;
  const char* s = text;
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  const char* sign = s;
  if (*s == '+' || *s == '-') ++s;
  // The span for from_chars starts after the sign, because from_chars does not accept a leading
  // '+'; a '-' is applied at the end.
  const char* mantissa = s;
  while (isdigit(static_cast<unsigned char>(*s))) ++s;
  bool digits = s > mantissa;
  if (*s == '.') {
    const char* fraction = ++s;
    while (isdigit(static_cast<unsigned char>(*s))) ++s;
    digits = digits || s > fraction;
  }
  // A digit on either side of the point is enough: "5." and ".5" are numbers, "." is not.
  if (!digits) return 0;
  if (*s == 'e' || *s == 'E') {
    // A separate pointer looks ahead, and s moves only once an exponent digit is found. For "2e+x"
    // the value is 2 and *end points at the 'e'.
    const char* e = s + 1;
    if (*e == '+' || *e == '-') ++e;
    if (isdigit(static_cast<unsigned char>(*e))) {
      while (isdigit(static_cast<unsigned char>(*e))) ++e;
      s = e;
    }
  }
  // from_chars reads exactly the span checked above, in the C locale.
  double value = 0;
  auto [stop, ec] = std::from_chars(mantissa, s, value, std::chars_format::general);
  // from_chars leaves value unchanged when the result is out of range, so a replacement has to be
  // chosen from the text.
  if (ec == std::errc::result_out_of_range) {
    // Past the range: a large exponent overflows, a small one underflows.
    const char* e = mantissa;
    while (e < s && *e != 'e' && *e != 'E') ++e;
    bool small = e < s && e[1] == '-';
    bool zero = true;
    for (const char* d = mantissa; d < e; ++d)
      if (*d >= '1' && *d <= '9') zero = false;
    value = small || zero ? 0.0 : HUGE_VAL;
  }
  (void)stop;
  // Applied last, so it also covers the replacement values: "-1e400" gives -HUGE_VAL.
  if (*sign == '-') value = -value;
  if (end != nullptr) *end = s;
  return value;
}
