// Status and error replies, progress lines and the JVX prologue/epilogue,
// checked on the real standard output and standard error of a process.
#include "exchange/GWcommon.h"
#include "tests/exchange/probe.h"
#include "exchange/site_settings.h"

#include <expat.h>
#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A row of expected results for one reply kind, used for both report_error and report_error2. Here
// out leaves out the reply header, because the loops put it in front for the kinds that have one,
// while err is the complete standard error text.
struct report_case {
  int kind;
  const char* out;
  const char* err;
};

// The text holds "%", "%s" and "%d" and must come out byte for byte, so it shows that report_error
// does not use its message as a format. Kinds 1 and 4 give ERROR. The others in the table,
// including unlisted numbers such as 0, 3 and -7, give WARNING.
TEST(ReportError, EveryKindWritesItsReplyAndLogLine) {
  const std::string text = "50% done %s %d";
  const std::string header = reply_header;
  const report_case cases[] = {
      {1, "ERROR 50% done %s %d\n", "ERROR 42 50% done %s %d\n"},
      {2, "WARNING 50% done %s %d\n", "WARNING 42 50% done %s %d\n"},
      {4, "", "ERROR 42 50% done %s %d\n"},
      {6, "WARNING 50% done %s %d\n", "WARNING 42 50% done %s %d\n"},
      {0, "WARNING 50% done %s %d\n", "WARNING 42 50% done %s %d\n"},
      {3, "WARNING 50% done %s %d\n", "WARNING 42 50% done %s %d\n"},
      {5, "WARNING 50% done %s %d\n", "WARNING 42 50% done %s %d\n"},
      {-7, "WARNING 50% done %s %d\n", "WARNING 42 50% done %s %d\n"},
  };
  for (const report_case& c : cases) {
    // Names the kind in a failure message. The checks below are EXPECT, so one failing kind does
    // not stop the others from being tried.
    SCOPED_TRACE(c.kind);
    // The probe runs as its own process, so out and err are what really reached its two streams.
    // The arguments are the mode, the kind, the number that appears in the log line, and the text.
    cgi_result r = run_probe({"report", std::to_string(c.kind), "42", text});
    // Kinds 1 and 6 start a complete reply, header included. The other kinds add a line without a
    // header, and kind 4 leaves standard output empty.
    std::string out = (c.kind == 1 || c.kind == 6) ? header + c.out : c.out;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.exit_status, 0);
  }
}

// Unlike report_error, the message here is a format and the last argument fills it. Kind 4 also
// differs in the log: its numbered prefix is followed by the bare argument on that line, and the
// filled text follows on a line of its own.
TEST(ReportError2, EveryKindFillsTheFormatWithItsArgument) {
  const std::string header = reply_header;
  const report_case cases[] = {
      {1, "ERROR Bad type for operator spin\n", "ERROR 13 Bad type for operator spin\n"},
      {2, "WARNING Bad type for operator spin\n", "WARNING 13 Bad type for operator spin\n"},
      {4, "", "ERROR 13 spin\nBad type for operator spin\n"},
      {6, "WARNING Bad type for operator spin\n", "WARNING 13 Bad type for operator spin\n"},
      {9, "WARNING Bad type for operator spin\n", "WARNING 13 Bad type for operator spin\n"},
  };
  for (const report_case& c : cases) {
    SCOPED_TRACE(c.kind);
    cgi_result r =
        run_probe({"report2", std::to_string(c.kind), "13", "Bad type for operator %s", "spin"});
    std::string out = (c.kind == 1 || c.kind == 6) ? header + c.out : c.out;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(ReportError2, WritesTheTwoStreamsInItsOrder) {
  // Standard error onto standard output, both unbuffered: the one stream
  // shows the order of the writes. The numbered log prefix comes between
  // the reply prefix and the filled text; the filled log text comes last.
  const std::string header = reply_header;
  const std::pair<int, std::string> cases[] = {
      {1, header + "ERROR ERROR 13 Bad type for operator spin\nBad type for operator spin\n"},
      {6, header + "WARNING WARNING 13 Bad type for operator spin\nBad type for operator spin\n"},
      {4, "ERROR 13 spin\nBad type for operator spin\n"},
      {2, "WARNING WARNING 13 Bad type for operator spin\nBad type for operator spin\n"},
  };
  // For kind 1 the writes trace as header, "ERROR " for the reply, "ERROR 13 " for the log, the
  // filled text with its line feed for the reply, then the same for the log. Two separate pipes
  // would hide this interleaving.
  for (const auto& [kind, merged] : cases) {
    SCOPED_TRACE(kind);
    cgi_result r = run_probe(
        {"merged", "report2", std::to_string(kind), "13", "Bad type for operator %s", "spin"});
    EXPECT_EQ(r.out, merged);
    EXPECT_EQ(r.err, "");
  }
  // report_error: the reply line, then the log line.
  cgi_result r = run_probe({"merged", "report", "1", "2", "Request method should be POST"});
  // Here the two lines do not interleave: the reply line is complete before the log line starts,
  // in contrast to report_error2 above.
  EXPECT_EQ(
      r.out,
      header + "ERROR Request method should be POST\nERROR 2 Request method should be POST\n");
}

// A line feed is added after the filled text whether or not the format already ends in one, so
// "%s\n" yields two in a row in each stream.
TEST(ReportError2, FormatEndingInLineFeedGivesAnEmptyLineInBothStreams) {
  cgi_result r = run_probe({"report2", "1", "3", "Bad field name %s\n", "XMIN"});
  EXPECT_EQ(r.out, std::string(reply_header) + "ERROR Bad field name XMIN\n\n");
  EXPECT_EQ(r.err, "ERROR 3 Bad field name XMIN\n\n");
}

// An argument of 100000 bytes would expose a fixed-size buffer on the way to either stream, since
// a cut anywhere changes the compared string.
TEST(ReportError2, LongArgumentIsWrittenWhole) {
  std::string arg(100000, 'v');
  cgi_result r = run_probe({"report2", "2", "3", "Bad field name %s", arg});
  EXPECT_EQ(r.out, "WARNING Bad field name " + arg + "\n");
  EXPECT_EQ(r.err, "WARNING 3 Bad field name " + arg + "\n");
}

TEST(PrintTimeMessage, WritesDateTabMillisecondsAndText) {
  // The second text starts with a digit on purpose: the clock figure runs straight into it, so
  // "1234" and "7 boxes" would read "12347 boxes".
  for (std::string text : {"Warpgeo: done read_cgi", "7 boxes"}) {
    cgi_result r = run_probe({"time", text});
    EXPECT_EQ(r.out, "");
    // The date takes 19 characters and the tab one. Demanding more than 20 plus the text keeps the
    // indexing below in range and stops the later size subtraction from wrapping below zero. It
    // must be an ASSERT, because the following lines rely on it.
    ASSERT_GT(r.err.size(), 20 + text.size());
    EXPECT_TRUE(is_date_text(r.err.substr(0, 19))) << r.err;
    EXPECT_EQ(r.err[19], '\t');
    // After the tab: the clock figure and the text with nothing between.
    std::string tail = r.err.substr(20);
    ASSERT_EQ(tail.back(), '\n');
    tail.pop_back();
    // The number is cut off by the length of the known text, not by scanning for the last digit,
    // which would also swallow the 7 of "7 boxes".
    std::string number = tail.substr(0, tail.size() - text.size());
    EXPECT_EQ(tail.substr(number.size()), text);
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
  }
}

// ---------------------------------------------------------------- JVX

std::string expected_prologue(const std::string& title, const std::string& what,
                              const std::string& keyword) {
  // The SITE_ settings are string literals joined at compile time; the title, the description and
  // the keyword come from the caller. All go in unescaped, so an exact comparison works only with
  // arguments and settings that need no XML escaping.
  return std::string(
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n"
             "<!DOCTYPE jvx-model SYSTEM \"") +
         SITE_JVX_DTD_LOCATION
         "\">\n"
         "<jvx-model>\n"
         " <meta generator=\"" SITE_JVX_GENERATOR
         "\" />\n"
         " <version type=\"dump\">0.02</version>\n"
         " <title>" +
         title +
         "</title>\n"
         " <authors>\n"
         "  <author>\n"
         "   <firstname>" SITE_AUTHOR_FIRSTNAME
         "</firstname>\n"
         "   <lastname>" SITE_AUTHOR_LASTNAME
         "</lastname>\n"
         "   <affiliation>\n"
         "    <organization>" SITE_AUTHOR_ORGANIZATION
         "</organization>\n"
         "    <address>\n"
         "     <line>" SITE_AUTHOR_ADDRESS_LINE1
         "</line>\n"
         "     <line>" SITE_AUTHOR_ADDRESS_LINE2
         "</line>\n"
         "    </address>\n"
         "   </affiliation>\n"
         "   <email>" SITE_AUTHOR_EMAIL
         "</email>\n"
         "   <url>" SITE_AUTHOR_URL
         "</url>\n"
         "  </author>\n"
         " </authors>\n"
         " <description>\n"
         "  <abstract>Automatically Generated " +
         what +
         "</abstract>\n"
         "  <detail>\n"
         "  </detail>\n"
         "  <msc2000>\n"
         "    <primary>14J99</primary>\n"
         "    <secondary>14J17</secondary>\n"
         "    <secondary>32S25</secondary>\n"
         "    <secondary>65S05</secondary>\n"
         "    <secondary>14Q10</secondary>\n"
         "  </msc2000>\n"
         "  <keywords>\n"
         "   <keyword>" +
         keyword +
         "</keyword>\n"
         "  </keywords>\n"
         "  <software>" SITE_JVX_SOFTWARE
         "</software>\n"
         " </description>\n";
}

// The character data of every element, by element name, in document order;
// and the attributes of the meta element.
struct parsed_doc {
  bool well_formed = false;
  // Stays empty unless well_formed is false.
  std::string error;
  // An entry is added when the end tag is read, so a child precedes its parent, while elements of
  // the same name that are siblings keep their document order.
  std::vector<std::pair<std::string, std::string>> texts;
  std::string generator;
  std::string root;
};

// The state shared by the parser callbacks. Both vectors are stacks of equal height with the
// innermost open element at the back, so each element collects its own text without that of its
// children.
struct parse_state {
  parsed_doc* doc;
  std::vector<std::string> open;
  std::vector<std::string> text;
};

parsed_doc parse_xml(const std::string& xml) {
  parsed_doc doc;
  parse_state st{&doc, {}, {}};
  // With no encoding given, Expat follows the XML declaration of the document. It hands names and
  // text to the callbacks in UTF-8 whatever the document's encoding, which is why the tests below
  // compare with UTF-8.
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &st);
  XML_SetElementHandler(
      p,
      [](void* ud, const XML_Char* name, const XML_Char** atts) {
        auto* s = static_cast<parse_state*>(ud);
        // The stack is empty only before the first start tag of a well-formed document, which
        // makes this the root element.
        if (s->open.empty()) s->doc->root = name;
        s->open.push_back(name);
        s->text.emplace_back();
        // Expat passes names and values alternately and ends the list with a null pointer, hence
        // the step of two and the value at i + 1.
        for (int i = 0; atts[i]; i += 2)
          if (std::string(name) == "meta" && std::string(atts[i]) == "generator")
            s->doc->generator = atts[i + 1];
      },
      [](void* ud, const XML_Char*) {
        auto* s = static_cast<parse_state*>(ud);
        // The entry has to be made before the two pops, which drop the name and the text it is
        // built from.
        s->doc->texts.emplace_back(s->open.back(), s->text.back());
        s->open.pop_back();
        s->text.pop_back();
      });
  XML_SetCharacterDataHandler(p, [](void* ud, const XML_Char* data, int len) {
    auto* s = static_cast<parse_state*>(ud);
    // Expat may deliver the text of one element in several pieces, and a piece has no terminating
    // zero, so it is appended by length.
    if (!s->text.empty()) s->text.back().append(data, static_cast<size_t>(len));
  });
  // The final 1 marks this as the last piece of input, so an element left open or an empty
  // document counts as an error. The callbacks run inside this call, while st and doc are still
  // alive.
  doc.well_formed = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  // The error code and line number belong to the parser and must be read before it is freed.
  if (!doc.well_formed)
    doc.error = std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(p));
  XML_ParserFree(p);
  return doc;
}

// Counts from zero among elements of that name: the && lowers nth only on a name match. With
// "secondary" and 3, the entries 14J17, 32S25 and 65S05 use up the count and 14Q10 is returned. If
// there are too few, the marker "<missing>" makes the comparison fail readably.
std::string text_of(const parsed_doc& doc, const std::string& element, int nth = 0) {
  for (const auto& [name, text] : doc.texts)
    if (name == element && nth-- == 0) return text;
  return "<missing>";
}

TEST(JvxHeader, PrologueAndEpilogueAreExactlyAsFixed) {
  cgi_result r = run_probe({"jvx", "kiro", "algebraic curve", "algebraic curve"});
  EXPECT_EQ(r.out, expected_prologue("kiro", "algebraic curve", "algebraic curve") +
                       " <geometries>\n </geometries>\n</jvx-model>\n");
  EXPECT_EQ(r.err, "");
}

TEST(JvxHeader, WithEmptyGeometriesIsWellFormedXml) {
  cgi_result r =
      run_probe({"jvx", "Parametarised Surface", "Parametarised Surface", "Parametarised Surface"});
  parsed_doc doc = parse_xml(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error << "\n" << r.out;
  EXPECT_EQ(doc.root, "jvx-model");
  EXPECT_EQ(doc.generator, SITE_JVX_GENERATOR);
  EXPECT_EQ(text_of(doc, "abstract"), "Automatically Generated Parametarised Surface");
  EXPECT_EQ(text_of(doc, "secondary", 3), "14Q10");
}

// With the extra argument "special" the author block is expected to hold values full of markup
// characters in place of the site settings. Parsing the output must give back the raw values.
TEST(JvxHeader, AuthorBlockAndTextsAreEscapedForXml) {
  cgi_result r = run_probe({"jvx", "a<b & c>d", "x & y", "k<e>y", "special"});
  parsed_doc doc = parse_xml(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error << "\n" << r.out;
  EXPECT_EQ(text_of(doc, "title"), "a<b & c>d");
  EXPECT_EQ(text_of(doc, "abstract"), "Automatically Generated x & y");
  EXPECT_EQ(text_of(doc, "keyword"), "k<e>y");
  EXPECT_EQ(text_of(doc, "firstname"), "Ann & <Bob>");
  EXPECT_EQ(text_of(doc, "lastname"), "O\"Neil");
  EXPECT_EQ(text_of(doc, "organization"), "R&D <lab>");
  EXPECT_EQ(text_of(doc, "line", 0), "1 < 2 > 0");
  // A value that already looks like an entity must come back as the same five characters, so its
  // ampersand has to be escaped again.
  EXPECT_EQ(text_of(doc, "line", 1), "&amp;");
  EXPECT_EQ(text_of(doc, "email"), "a@b.org, c@d.org");
  EXPECT_EQ(text_of(doc, "url"), "http://x.org/?a=1&b=2");
  EXPECT_EQ(text_of(doc, "software"), "Soft & <Ware>");
  EXPECT_EQ(doc.generator, "Gen \"X\" & <Y>");
  // A parser reads a raw ">" and "&gt;" alike, so the escaped form itself is checked in the bytes
  // of the output.
  EXPECT_NE(r.out.find("   <firstname>Ann &amp; &lt;Bob&gt;</firstname>\n"), std::string::npos);
  EXPECT_NE(r.out.find(" <meta generator=\"Gen &quot;X&quot; &amp; &lt;Y&gt;\" />\n"),
            std::string::npos);
}

// The second argument selects the form for attribute values, where a double quote would end the
// value and becomes "&quot;". In element text the quote stays as it is.
TEST(XmlEscape, PlainTextIsUnchangedAndMarkupIsReplaced) {
  EXPECT_EQ(xml_escape("x^2 + y^2 - 1;"), "x^2 + y^2 - 1;");
  EXPECT_EQ(xml_escape("a<b>&\"c\""), "a&lt;b&gt;&amp;\"c\"");
  EXPECT_EQ(xml_escape("a<b>&\"c\"", true), "a&lt;b&gt;&amp;&quot;c&quot;");
}

TEST(XmlEscape, ControlCharactersAreLeftOutAndEveryByteGivesWellFormedXml) {
  struct escape_case {
    std::string text;
    bool attribute;
    std::string escaped;
  };
  // The first literal is split because "\x01b" would be read as one hexadecimal escape. The second
  // needs the s suffix, since it starts with a zero byte that would otherwise end the string at
  // once.
  const escape_case cases[] = {
      {"a\x01"
       "b",
       false, "ab"},
      {"\x00\x08\x0b\x0c\x0e\x1f"s, false, ""},
      {"sph\x1b[1mere\"\x07", true, "sph[1mere&quot;"},
      {"\t\n\r", true, "\t\n\r"},
      {"\x7f\x80\x9f\xe9\xff", false, "\x7f\x80\x9f\xe9\xff"},
  };
  for (const escape_case& c : cases)
    EXPECT_EQ(xml_escape(c.text, c.attribute), c.escaped) << c.text;

  std::string all;
  // In ascending order no byte from 0x80 up is followed by one that would complete a UTF-8
  // character, so each of them counts as a single Latin-1 character.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // A block name and a definition line holding such bytes, in a document.
  std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<meta generator=\"" +
                    xml_escape(all, true) + "\">" + xml_escape(all) + "</meta>\n";
  parsed_doc parsed = parse_xml(doc);
  ASSERT_TRUE(parsed.well_formed) << parsed.error;
  // Read back as UTF-8; the parser turns the carriage return into a line
  // feed in text and tab, line feed and carriage return into blanks in an
  // attribute value.
  std::string printable;
  for (int c = 0x20; c < 0x80; ++c) printable += static_cast<char>(c);
  // Each Latin-1 character from 0x80 up takes two bytes in UTF-8. For 0xe9 these are 0xc0 | 3 =
  // 0xc3 and 0x80 | 0x29 = 0xa9.
  for (int c = 0x80; c < 0x100; ++c) {
    printable += static_cast<char>(0xc0 | (c >> 6));
    printable += static_cast<char>(0x80 | (c & 0x3f));
  }
  ASSERT_EQ(parsed.texts.size(), 1u);
  // The carriage return comes after the line feed here, so the two are not a CR LF pair that would
  // shrink to one, and both appear as line feeds.
  EXPECT_EQ(parsed.texts[0].second, "\t\n\n" + printable);
  EXPECT_EQ(parsed.generator, "   " + printable);
}

TEST(XmlEscape, Utf8TextIsWrittenInLatin1AndOtherBytesStay) {
  struct escape_case {
    std::string text;
    std::string escaped;
  };
  // The reference number is the code point: 0xe2 0x82 0xac carries the bits 2, 2 and 0x2c, so 2 *
  // 4096 + 2 * 64 + 44 = 8364. That literal is split because the digit 5 would otherwise extend
  // the escape "\xac".
  const escape_case cases[] = {
      // Characters of ISO-8859-1 as their byte, the others as references.
      {"/* caf\xc3\xa9 */", "/* caf\xe9 */"},
      {"\xc2\xa0\xc2\x80\xc3\xbf", "\xa0\x80\xff"},
      {"\xe2\x82\xac" "5 < 6", "&#8364;5 &lt; 6"},
      {"\xf0\x9f\x98\x80!", "&#128512;!"},
      {"\xf4\x8f\xbf\xbd", "&#1114109;"},
      // Bytes that begin no UTF-8 character are Latin-1 characters.
      {"caf\xe9", "caf\xe9"},
      {"\xc3", "\xc3"},
      {"\xc3(\xa9", "\xc3(\xa9"},
      {"\xe2\x82", "\xe2\x82"},
      {"\xc0\xaf\xe0\x80\xaf", "\xc0\xaf\xe0\x80\xaf"},  // overlong forms
      {"\xed\xa0\x80", "\xed\xa0\x80"},                    // a surrogate
      {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},            // past the last code point
      // Two code points that XML cannot hold are left out.
      {"a\xef\xbf\xbe\xef\xbf\xbf" "b", "ab"},
  };
  for (const escape_case& c : cases) EXPECT_EQ(xml_escape(c.text), c.escaped) << c.text;

  // In an ISO-8859-1 document the parser reads the characters back as the
  // request wrote them.
  const std::string text = "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0";
  // The e with acute travels as one byte and the two characters beyond Latin-1 as numeric
  // references, yet both forms must read back as the same UTF-8. The no-break space is not turned
  // into a blank in the attribute, unlike a tab or line feed.
  parsed_doc parsed = parse_xml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                                std::string("<meta generator=\"") + xml_escape(text, true) + "\">" +
                                xml_escape(text) + "</meta>\n");
  ASSERT_TRUE(parsed.well_formed) << parsed.error;
  ASSERT_EQ(parsed.texts.size(), 1u);
  EXPECT_EQ(parsed.texts[0].second, text);
  EXPECT_EQ(parsed.generator, text);
}

// ---------------------------------------------------------------- VRML

TEST(VrmlEscape, QuoteAndBackslashGetABackslashAndOtherTextIsUnchanged) {
  // Control characters and bytes above 0x7f pass unchanged here, where xml_escape drops or
  // converts some of them. In the sixth case three input characters, backslash, quote, backslash,
  // become six.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"x^2 + y^2 - 1;\n _coarse = 8;\n", "x^2 + y^2 - 1;\n _coarse = 8;\n"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"say \"a\\b\"", "say \\\"a\\\\b\\\""},
      {"\\\"\\", "\\\\\\\"\\\\"},
      {"<&> \t\x01\xe9", "<&> \t\x01\xe9"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(vrml_escape(text), escaped) << text;
}

// The bytes of a double-quoted VRML string that starts at the beginning of
// quoted (after its opening quote): a backslash takes the next byte as it
// is, an unescaped '"' ends the string. The end position goes into *end
// (npos when the string is not closed).
std::string read_vrml_string(const std::string& quoted, size_t* end) {
  std::string bytes;
  for (size_t i = 0; i < quoted.size(); ++i) {
    // This test comes before the one for the quote, and ++i steps over the escaped byte, so an
    // escaped quote does not end the string: a\"b" gives a"b with the end at 4. A backslash that
    // is the very last byte has nothing to escape and is kept as itself.
    if (quoted[i] == '\\' && i + 1 < quoted.size()) {
      bytes += quoted[++i];
    } else if (quoted[i] == '"') {
      *end = i;
      return bytes;
    } else {
      bytes += quoted[i];
    }
  }
  *end = std::string::npos;
  return bytes;
}

TEST(VrmlEscape, EveryByteReadsBackFromTheQuotedString) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string escaped = vrml_escape(all);
  // Only the two escaped bytes grow, by one backslash each.
  EXPECT_EQ(escaped.size(), all.size() + 2);
  size_t end = 0;
  EXPECT_EQ(read_vrml_string(escaped + "\" }", &end), all);
  // The end must be the quote appended by the test; an earlier position would mean that an
  // unescaped quote slipped through.
  EXPECT_EQ(end, escaped.size());
}

// The three site settings, each on its own line, that both VRML heads put at the start of the info
// string, ahead of the escaped text.
const std::string credit_lines =
    SITE_VRML_CREDIT_PRODUCT "\n" SITE_VRML_CREDIT_URL "\n" SITE_VRML_CREDIT_AUTHOR "\n";

// Version 1 has no place for the title, while version 2 writes it as an escaped string of its own.
// For any other version tried nothing is written, not even the content type, and the process still
// ends with status 0.
TEST(VrmlHead, EachVersionIsExactlyItsHead) {
  const std::string text = "# Algebraic surface defined by\n x^2-\"a\\b\";\n";
  const std::string escaped = "# Algebraic surface defined by\n x^2-\\\"a\\\\b\\\";\n";
  const std::pair<int, std::string> cases[] = {
      {1, "Content-type: x-world/x-vrml\n\n#VRML V1.0 ascii\nInfo { string \"" + credit_lines +
              escaped + "\" }\n"},
      {2,
       "Content-type: model/vrml\n\n#VRML V2.0 utf8\nWorldInfo { title \"Algebraic "
       "\\\"Surface\\\"\"\n info \"" +
           credit_lines + escaped + "\" }\n"},
      {0, ""},
      {3, ""},
      {-1, ""},
  };
  for (const auto& [version, head] : cases) {
    SCOPED_TRACE(version);
    cgi_result r = run_probe({"vrml", std::to_string(version), "Algebraic \"Surface\"", text});
    EXPECT_EQ(r.out, head);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

TEST(VrmlHead, InfoStringReadsBackAsTheCreditsAndTheWholeText) {
  std::string text;
  // Starts at 1 because the text is passed as a program argument, which a zero byte would end.
  for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    cgi_result r = run_probe({"vrml", std::to_string(version), "T", text});
    const std::string open = version == 1 ? "Info { string \"" : " info \"";
    size_t start = r.out.find(open);
    ASSERT_NE(start, std::string::npos) << r.out;
    start += open.size();
    // The site's credit lines are written as they are set.
    ASSERT_EQ(r.out.compare(start, credit_lines.size(), credit_lines), 0) << r.out;
    // The credits are compared literally and skipped, so that reading the string with its escapes
    // begins exactly at the caller's text.
    start += credit_lines.size();
    size_t end = 0;
    EXPECT_EQ(read_vrml_string(r.out.substr(start), &end), text);
    ASSERT_NE(end, std::string::npos);
    // Here end counts from start, not from the beginning of the output. What remains must be just
    // the closing quote, the brace and the line feed.
    EXPECT_EQ(r.out.substr(start + end), "\" }\n");
  }
}

// The definition text stands between the braces as given: quotes are not escaped, in contrast to
// the VRML heads. An empty text leaves the closing brace directly on the next line.
TEST(OoglHead, IsExactlyTheListAndItsTwoComments) {
  const struct {
    const char* program;
    const char* text;
    const char* time;
    const char* stamp;  // the edit time's tag; none: the algebraic programs' "kora"
    std::string head;
  } cases[] = {
      {"kora", "# Algebraic surface defined by\n x-\"y\";\n _precision = 1;\n", "1767225600", nullptr,
       "LIST\nCOMMENT kora VEXO_DEF {\n# Algebraic surface defined by\n x-\"y\";\n _precision = "
       "1;\n}\nCOMMENT kora VEXO_EDIT_TIMESTAMP { 1767225600 }\n"},
      {"kiro3", "", "0", nullptr,
       "LIST\nCOMMENT kiro3 VEXO_DEF {\n}\nCOMMENT kora VEXO_EDIT_TIMESTAMP { 0 }\n"},
      {"vela", "x,y,0;\n", "17", "vela",
       "LIST\nCOMMENT vela VEXO_DEF {\nx,y,0;\n}\nCOMMENT vela VEXO_EDIT_TIMESTAMP { 17 }\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> args = {"oogl", c.program, c.text, c.time};
    // Without a stamp the argument is left out altogether, and the edit time is then tagged "kora"
    // even when the definition is tagged "kiro3".
    if (c.stamp) args.push_back(c.stamp);
    cgi_result r = run_probe(args);
    EXPECT_EQ(r.out, c.head);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
