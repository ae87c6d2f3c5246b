// Form decoding and the form intake frame.
#include "exchange/GWcommon.h"
#include "tests/exchange/probe.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace std::string_literals;

// The first digit counts 16 times and the second once: "41" gives 4 * 16 + 1 = 65, which is 'A'.
// High bytes are compared through unsigned char, because a plain char may be signed and would then
// give 0xe9 as -23.
TEST(FormDecoding, X2cReadsHexDigitsInEitherCase) {
  EXPECT_EQ(x2c("41"), 'A');
  EXPECT_EQ(x2c("3d"), '=');
  EXPECT_EQ(x2c("3D"), '=');
  EXPECT_EQ(static_cast<unsigned char>(x2c("e9")), 0xe9);
  EXPECT_EQ(static_cast<unsigned char>(x2c("FF")), 0xff);
  EXPECT_EQ(x2c("00"), '\0');
}

// A letter counts 10 more than its distance from 'A', so 'G' is 16 and "G1" sums to 257, which
// leaves 1 modulo 256. The literals "\xff" and "1" are written apart because a hex escape would
// otherwise take the following digit into itself.
TEST(FormDecoding, X2cGivesItsFormulaForCharactersThatAreNoHexDigits) {
  // Up to '@' a character counts from '0', every other one as a letter
  // from 'A' with bit 5 cleared; bytes from 128 up are negative; the sum
  // is taken modulo 256.
  const std::pair<std::string, unsigned> cases[] = {
      {"zz", 83},    // 16 * 35 + 35
      {"G1", 1},     // 16 * 16 + 1
      {":0", 0xa0},  // ':' counts 10
      {"@@", 16},    // '@' counts 16
      {"a`", 0xa9},  // '`' is a letter 9
      {" 1", 1},     // ' ' counts -16
      {"\xff"
       "1",
       0xf1},  // -49 * 16 + 1
      {"\x80"
       "0",
       0},  // -176 * 16
  };
  for (const auto& [two, byte] : cases)
    EXPECT_EQ(static_cast<unsigned char>(x2c(two.c_str())), byte) << two;
}

// In "%2541" the first three characters become "%" and the "41" behind them is copied as it is, so
// the result is "%41" and not "A". The texts with a NUL need the s suffix, since a plain literal
// would end there when it becomes a std::string.
TEST(FormDecoding, UnescapeUrlCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"x%5E2%2By%5E2%3B", "x^2+y^2;"},
      {"a%26b", "a&b"},
      {"%2541", "%41"},    // a decoded "%" is not decoded again
      {"a%00b", "a\0b"s},  // an escaped NUL is an ordinary byte
      {"50%", "50%"},      // short tail: copied as it is
      {"a%4", "a%4"},
      {"%", "%"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) {
    std::string s = in;
    unescape_url(s);
    EXPECT_EQ(s, out) << in;
  }
}

// The whole field is decoded first, "+" included, and then split at the first "=". "DEF%3Dx=y"
// thus becomes "DEF=x=y" and splits into "DEF" and "x=y". A field without "=" is all name, with an
// empty value.
TEST(FormDecoding, FieldIsDecodedBeforeTheSplitAtTheFirstEquals) {
  struct field_case {
    std::string raw, name, val;
  };
  const field_case cases[] = {
      {"DEF=x%5E2+-+1%3B", "DEF", "x^2 - 1;"},
      {"DEF%3Dx=y", "DEF", "x=y"},  // an escaped "=" in the name splits there
      {"XMIN", "XMIN", ""},
      {"", "", ""},
      {"=v", "", "v"},
      {"A=b=c", "A", "b=c"},
      {"A+B=c+d", "A B", "c d"},
  };
  for (const field_case& c : cases) {
    form_entry e = decode_form_field(c.raw);
    EXPECT_EQ(e.name, c.name) << c.raw;
    EXPECT_EQ(e.val, c.val) << c.raw;
  }
}

// The word ends before the stop byte, but that byte is taken from the stream and counted: the body
// has 14 bytes, "DEF=abc&" uses 8, and 6 remain for "XMIN=1". The stream reads body's own buffer,
// so body has to outlive it.
TEST(FormDecoding, FmakewordStopsAtStopByteCountOrEnd) {
  std::string body = "DEF=abc&XMIN=1";
  FILE* in = fmemopen(body.data(), body.size(), "r");
  long remaining = static_cast<long>(body.size());
  EXPECT_EQ(fmakeword(in, '&', &remaining), "DEF=abc");
  EXPECT_EQ(remaining, 6);
  EXPECT_EQ(fmakeword(in, '&', &remaining), "XMIN=1");
  EXPECT_EQ(remaining, 0);
  fclose(in);

  // The byte that uses up the count belongs to the word.
  in = fmemopen(body.data(), body.size(), "r");
  remaining = 5;
  EXPECT_EQ(fmakeword(in, '&', &remaining), "DEF=a");
  fclose(in);

  // A negative count never reaches 0: the end of the input ends the word
  // and adds nothing to it.
  in = fmemopen(body.data(), body.size(), "r");
  // From -1 the first word takes 8 and leaves -9, the second takes 6 and leaves -15; meeting the
  // end of the input is not counted.
  remaining = -1;
  EXPECT_EQ(fmakeword(in, '&', &remaining), "DEF=abc");
  EXPECT_EQ(fmakeword(in, '&', &remaining), "XMIN=1");
  EXPECT_EQ(remaining, -15);
  fclose(in);
}

std::map<std::string, std::string> post(const std::string& body) {
  return {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", std::to_string(body.size())}};
}

// Standard output of a run that succeeds. The end marker follows the file text directly, so file
// has to carry its own last line feed.
std::string definition_reply(const std::string& version, const std::string& file) {
  return "version=" + version + "\n--- definition file\n" + file + "--- end\n";
}

struct request_error_case {
  const char* label;
  std::map<std::string, std::string> env;
  std::string out;
  std::string err;
};

// An empty variable is answered like an absent one, and the method is compared whole and with its
// case, so "post" and "POSTX" are refused. A missing method is reported twice on standard error,
// under numbers 1 and 16, but once in the reply.
TEST(FormIntake, RequestMethodAndLengthErrors) {
  const std::string h = reply_header;
  const request_error_case cases[] = {
      {"no method", {{"CONTENT_LENGTH", "5"}}, h + "ERROR NULL REQUEST METHOD\n",
       "ERROR 1 NULL REQUEST METHOD\nERROR 16 NULL REQUEST METHOD\n"},
      {"empty method",
       {{"REQUEST_METHOD", ""}, {"CONTENT_LENGTH", "5"}},
       h + "ERROR NULL REQUEST METHOD\n",
       "ERROR 1 NULL REQUEST METHOD\nERROR 16 NULL REQUEST METHOD\n"},
      {"GET",
       {{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "5"}},
       h + "ERROR Request method should be POST\n",
       "ERROR 2 Request method should be POST\n"},
      {"lower case",
       {{"REQUEST_METHOD", "post"}, {"CONTENT_LENGTH", "5"}},
       h + "ERROR Request method should be POST\n",
       "ERROR 2 Request method should be POST\n"},
      {"longer",
       {{"REQUEST_METHOD", "POSTX"}, {"CONTENT_LENGTH", "5"}},
       h + "ERROR Request method should be POST\n",
       "ERROR 2 Request method should be POST\n"},
      {"no length",
       {{"REQUEST_METHOD", "POST"}},
       h + "ERROR NULL CONTENT_LENGTH\n",
       "ERROR 1 NULL CONTENT_LENGTH\n"},
      {"empty length",
       {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", ""}},
       h + "ERROR NULL CONTENT_LENGTH\n",
       "ERROR 1 NULL CONTENT_LENGTH\n"},
  };
  for (const request_error_case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* mode : {"form", "form-strict"}) {
      cgi_result r = run_probe({mode}, c.env, "DEF=x");
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.files.count("kora.log"), 0u);
    }
  }
}

// Each of these lengths counts as 0, so the "DEF=x" in the body stays unread and no definition
// arrives. Standard error begins with a line feed because the echo of the fields, here empty,
// still ends its line.
TEST(FormIntake, NoFieldReadGivesTheMissingDefinitionError) {
  const std::string missing = std::string(reply_header) + "ERROR A definition must be specified\n";
  for (const char* length : {"0", "abc", "+0"}) {
    SCOPED_TRACE(length);
    cgi_result r =
        run_probe({"form"}, {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", length}}, "DEF=x");
    EXPECT_EQ(r.out, missing);
    EXPECT_EQ(r.err, "\nERROR 12 A definition must be specified\n");
    EXPECT_EQ(r.exit_status, 1);
  }
}

struct form_case {
  const char* label;
  std::string body;
  std::string length;  // empty: the body's length
  std::string file;    // the definition file
  std::string version = "1";
};

// The definition comes first whatever the field order, then a range line if both ends were sent,
// with their texts copied unchanged. A length of 6 cuts "DEF=abcdef" to "DEF=ab", 7 stops before
// the "&", and -5 or a huge value reads on to the end of the input.
TEST(FormIntake, FieldsReachTheDefinitionFile) {
  const form_case cases[] = {
      {"escaped definition and range", "DEF=x%5E2%2By%5E2+-+1%3B&XMIN=-1&XMAX=1", "",
       "x^2+y^2 - 1;\nx = [-1,1];\n"},
      {"range as sent", "XMIN=-1.50&XMAX=2e1&DEF=x", "", "x\nx = [-1.50,2e1];\n"},
      {"only one end of the range", "DEF=x&XMIN=-1", "", "x\n"},
      {"escaped ampersand stays in the value", "DEF=a%26b&XMAX=1", "", "a&b\n"},
      {"escaped equals in the name", "DEF%3Da=b", "", "a=b\n"},
      {"same field twice: last counts", "DEF=first&VERSION=2&DEF=second", "", "second\n", "2"},
      {"ignored name is dropped", "IGNORED=zzz&DEF=x", "", "x\n"},
      {"short escape tail is literal", "DEF=50%", "", "50%\n"},
      {"short escape tail is literal 2", "DEF=a%4", "", "a%4\n"},
      {"body shorter than length", "DEF=abc", "1000", "abc\n"},
      {"body longer than length", "DEF=abc&XMIN=1&XMAX=2", "7", "abc\n"},
      {"length ends inside a value", "DEF=abcdef", "6", "ab\n"},
      {"negative length reads to the end", "DEF=abc&XMIN=1&XMAX=2", "-5", "abc\nx = [1,2];\n"},
      {"huge length", "DEF=abc", "99999999999999999999999", "abc\n"},
      {"NUL and binary bytes", "DEF=a\0b%00c\xff\x80"s, "", "a\0b\0c\xff\x80\n"s},
      {"CRLF after the body stays in the last value", "XMIN=0&DEF=x\r\n", "", "x\r\n\n"},
  };
  for (const form_case& c : cases) {
    SCOPED_TRACE(c.label);
    auto env = post(c.body);
    if (!c.length.empty()) env["CONTENT_LENGTH"] = c.length;
    cgi_result r = run_probe({"form"}, env, c.body);
    EXPECT_EQ(r.out, definition_reply(c.version, c.file));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(r.temp_files.empty());
  }
}

// 150 ignored fields and three real ones make 153, and the definition comes after the hundredth.
// Strict mode accepts IGNORED as well: it is a known name without effect.
TEST(FormIntake, EveryFieldIsProcessedBeyondAHundred) {
  std::string body;
  for (int i = 0; i < 150; ++i) body += "IGNORED=" + std::to_string(i) + "&";
  body += "DEF=last&XMIN=1&XMAX=2";
  for (const char* mode : {"form", "form-strict"}) {
    cgi_result r = run_probe({mode}, post(body), body);
    EXPECT_EQ(r.out, definition_reply("1", "last\nx = [1,2];\n"));
  }
}

TEST(FormIntake, LongDefinitionArrivesWhole) {
  std::string def(200 * 1024, 'x');
  def[1000] = '+';
  std::string body = "DEF=" + def;
  cgi_result r = run_probe({"form"}, post(body), body);
  def[1000] = ' ';
  EXPECT_EQ(r.out, definition_reply("1", def + "\n"));
  // The log is a prefix up to "DEF=", the raw body and one line feed, so the sizes add up only if
  // nothing was cut or appended.
  EXPECT_EQ(r.files["kora.log"].size(), body.size() + 1 + r.files["kora.log"].find("DEF="));
}

TEST(FormIntake, UnknownNameIsDroppedOrRefused) {
  std::string body = "DEF=x&FOO=1&XMIN=0";
  cgi_result lenient = run_probe({"form"}, post(body), body);
  EXPECT_EQ(lenient.out, definition_reply("1", "x\n"));
  EXPECT_EQ(lenient.exit_status, 0);

  // Strict mode stops at FOO, so XMIN is neither logged nor used. The echoed line is still open at
  // that point, which puts "ERROR 3" directly behind "FOO=1".
  cgi_result strict = run_probe({"form-strict"}, post(body), body);
  EXPECT_EQ(strict.out, std::string(reply_header) + "ERROR Bad field name FOO\n");
  EXPECT_EQ(strict.err, "DEF=x&FOO=1ERROR 3 Bad field name FOO\n");
  EXPECT_EQ(strict.exit_status, 1);
  // The log line stops at the refused field, without its line feed.
  const std::string& log = strict.files["kora.log"];
  EXPECT_EQ(log.substr(log.size() - 11), "DEF=x&FOO=1");
  EXPECT_TRUE(strict.temp_files.empty());

  // A trailing "&" with a length read to the end makes one more, empty field.
  std::string trailing = "DEF=x&";
  cgi_result empty_name =
      run_probe({"form-strict"}, {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "-1"}}, trailing);
  EXPECT_EQ(empty_name.out, std::string(reply_header) + "ERROR Bad field name \n");
}

// The client is REMOTE_HOST whenever it is set, even when empty, then REMOTE_ADDR, then "unknown".
// The earlier content of the log has to stay in front of the new line.
TEST(FormIntake, LogLineNamesClientAgentAndDateAndKeepsRawFields) {
  const std::string body = "DEF=x%5E2+1&XMIN=-1";
  struct log_case {
    std::map<std::string, std::string> extra;
    std::string client, agent;
  };
  const log_case cases[] = {
      {{{"REMOTE_HOST", "host.example"},
        {"REMOTE_ADDR", "10.0.0.1"},
        {"HTTP_USER_AGENT", "Mozilla/5.0"}},
       "host.example",
       "Mozilla/5.0"},
      {{{"REMOTE_HOST", ""}, {"REMOTE_ADDR", "10.0.0.1"}}, "", "unknown agent"},
      {{{"REMOTE_ADDR", "10.0.0.1"}}, "10.0.0.1", "unknown agent"},
      {{}, "unknown", "unknown agent"},
  };
  for (const log_case& c : cases) {
    SCOPED_TRACE(c.client);
    auto env = post(body);
    env.insert(c.extra.begin(), c.extra.end());
    cgi_result r = run_probe({"form"}, env, body, {{"kora.log", "earlier request\n"}});
    const std::string& log = r.files["kora.log"];
    std::string start = "earlier request\n" + c.client + "\t" + c.agent + "\t";
    // This check and the one on the size are assertions because the substr calls behind them throw
    // when the log is too short.
    ASSERT_EQ(log.substr(0, start.size()), start);
    std::string rest = log.substr(start.size());
    ASSERT_GE(rest.size(), 20u);
    EXPECT_TRUE(is_date_text(rest.substr(0, 19))) << rest;
    EXPECT_EQ(rest.substr(19), "\t" + body + "\n");
    EXPECT_EQ(r.err, body + "\n");
  }
}

}  // namespace
