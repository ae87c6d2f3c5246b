// The reader of definition sections and the section intake frame.
#include "exchange/GWcommon.h"
#include "tests/exchange/probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace std::string_literals;

// Tests the section reader at two levels. The first group calls getAttribute, cutParagraph and
// readInputSpec in this process; read_section feeds them a string through memory streams and
// gathers the spec, the remaining count, the echo and the unread input. The second group runs the
// probe as a process through run_probe and checks standard output, standard error, exit status and
// files, so it can also cover requests that end the program. Both groups rest on one piece of
// accounting: echoed bytes plus unread bytes make up the input, and the length count falls by the
// bytes echoed.
TEST(GetAttribute, FindsQuotedValuesAfterABlank) {
  struct attr_case {
    std::string line;
    const char* name;
    std::optional<std::string> value;
  };
  // An attribute with an empty value gives an empty string, while one that is missing, unquoted or
  // cut off gives nullopt. The optional in the table keeps these two results apart, so a caller
  // can tell value="" from no value at all.
  const attr_case cases[] = {
      {"<option name=\"coarse\" value=\"8\"/>\n", "name", "coarse"},
      {"<option name=\"coarse\" value=\"8\"/>\n", "value", "8"},
      {"<option name=\"coarse\" value=\"\"/>\n", "value", ""},
      {"<option name=\"coarse\"/>\n", "value", std::nullopt},
      {"<option name='coarse'/>\n", "name", std::nullopt},
      {"<option\tname=\"coarse\"/>\n", "name", std::nullopt},
      {"<option name=\"coarse\n", "name", std::nullopt},  // continues on the next line
      {"<option name=\"", "name", std::nullopt},
      {"<option type=\"a name=\"b\" name=\"c\"/>\n", "name",
       "b"},  // found inside another value first
      {"<definition name=\"n\" opType=\"vela\">\n", "type", std::nullopt},
      {"<definition name=\"n\" opType=\"vela\">\n", "opType", "vela"},
      {"<variable name=\"x\" min=\"-1 &amp; 2\"/>\n", "min", "-1 &amp; 2"},  // no entity decoding
  };
  for (const attr_case& c : cases)
    EXPECT_EQ(getAttribute(c.line, c.name), c.value) << c.line << " / " << c.name;
}

TEST(CutParagraph, KeepsTheTextBetweenTheTags) {
  // Either tag may be missing: without an opening tag the cut starts at the beginning of the text,
  // and without a closing tag it runs to the end. Text with neither tag therefore comes back
  // whole.
  const std::pair<std::string, std::string> cases[] = {
      {"a<p>x = u;</p>b", "x = u;"},
      {"a<p>x = u;", "x = u;"},
      {"x = u;</p>b", "x = u;"},
      {"x = u;", "x = u;"},
      {"</p>head<p>x = u;</p>tail", "x = u;"},
      {"</p>head<p>x = u;", "x = u;"},  // "</p>" before "<p>" is not the end
      {"<p></p>", ""},
  };
  for (const auto& [text, cut] : cases) EXPECT_EQ(cutParagraph(text), cut) << text;
}

// Reads a section in this process (requests that cause no error reply).
struct section_read {
  std::unique_ptr<InputSpec> spec;
  // Goes in as the starting length count and comes out as what readInputSpec left of it. A
  // negative start means no limit, and the count then simply runs further below zero.
  long remaining;
  std::string echo;
  std::string rest;  // what is left on the input
};

// Takes the body by value because fmemopen reads straight from that buffer, which must stay alive
// until the stream is closed. Whatever the reader did not consume is drained into rest afterwards,
// so a test can see exactly where reading stopped.
section_read read_section(std::string body, long remaining) {
  section_read r;
  FILE* in = fmemopen(body.data(), body.size(), "r");
  char* echo_buf = nullptr;
  size_t echo_size = 0;
  FILE* echo = open_memstream(&echo_buf, &echo_size);
  r.remaining = remaining;
  r.spec = readInputSpec(in, &r.remaining, echo);
  // The stream must be closed before echo_buf and echo_size are used: open_memstream brings both
  // up to date only on a flush or close.
  fclose(echo);
  // The length is passed explicitly so that NUL bytes in the echo would be kept.
  r.echo.assign(echo_buf, echo_size);
  // The buffer of open_memstream is allocated with malloc and belongs to the caller, even after
  // the stream is closed.
  free(echo_buf);
  // An int, not a char, so that a byte of value 255 is not mistaken for EOF.
  int c;
  while ((c = getc(in)) != EOF) r.rest += static_cast<char>(c);
  fclose(in);
  return r;
}

// Serves two tests that check different things about it. It has an option before the first block,
// a repeated option, numbers left out, a second block, and one line behind the section line that
// must stay unread.
const char sample[] =
    "<?xml version=\"1.0\"?>\n"
    "<!-- a comment outside the blocks -->\n"
    "<option name=\"outside\" value=\"1\"/>\n"
    "<definition name=\"sphere\" type=\"psurf\" opType=\"vela\">\n"
    "<option name=\"coarse\" type=\"int\" value=\"8\"/>\n"
    "<option name=\"coarse\" value=\"16\"/>\n"
    "<option name=\"tolerance\" value=\"1e-3\"/>\n"
    "<variable name=\"x\" min=\"-1.5\" max=\"2\" type=\"real\"/>\n"
    "<variable name=\"y\"/>\n"
    "<parameter name=\"r\" value=\"0.5\"/>\n"
    "<parameter name=\"s\"/>\n"
    "x^2 + y^2 + z^2 - r^2;\n"
    "a = 1;\n"
    "</definition>\n"
    "<definition name=\"second\">\n"
    "<p>x = u;</p>\n"
    "</definition>\n"
    "<start-jvx-section/>\n"
    "<jvx-model>\n";

TEST(ReadInputSpec, ReadsBlocksOptionsVariablesParametersAndText) {
  section_read r = read_section(sample, -1);
  // An assertion rather than an expectation, because the pointer taken from this slot is
  // dereferenced in the lines below.
  ASSERT_TRUE(r.spec->def[0]);
  const VexoDef* d = r.spec->def[0].get();
  EXPECT_EQ(d->name, "sphere");
  EXPECT_EQ(d->type, "psurf");
  EXPECT_EQ(d->opType, "vela");

  ASSERT_EQ(d->opt.size(), 3u);
  EXPECT_EQ(d->opt[0].name, "coarse");
  EXPECT_EQ(d->opt[0].type, "int");
  EXPECT_EQ(d->opt[0].ivalue, 8);
  EXPECT_EQ(d->opt[1].type, std::nullopt);
  EXPECT_EQ(d->opt[2].dvalue, 1e-3);
  // The integer reading of "1e-3" stops at the letter e and gives 1, while the floating-point
  // reading takes the whole text. Code that needs a tolerance must therefore use dvalue.
  EXPECT_EQ(d->opt[2].ivalue, 1);
  // Two options of one name: the first counts.
  EXPECT_EQ(getVexoOption(d, "coarse")->value, "8");
  // Option names are matched with regard to case, and a missing option is reported as a null
  // pointer.
  EXPECT_EQ(getVexoOption(d, "Coarse"), nullptr);
  // The option line ahead of the first definition belongs to no block, so it is echoed but not
  // stored.
  EXPECT_EQ(getVexoOption(d, "outside"), nullptr);

  ASSERT_EQ(d->var.size(), 2u);
  EXPECT_EQ(d->var[0].name, "x");
  EXPECT_EQ(d->var[0].min, -1.5);
  EXPECT_EQ(d->var[0].max, 2.0);
  // HUGE_VAL marks a number that was not given. Zero could not do this, since it is a valid bound
  // or value.
  EXPECT_EQ(d->var[0].value, HUGE_VAL);
  EXPECT_EQ(d->var[0].type, "real");
  EXPECT_EQ(d->var[1].min, HUGE_VAL);
  EXPECT_EQ(d->var[1].max, HUGE_VAL);

  ASSERT_EQ(d->par.size(), 1u);  // the parameter without value is dropped
  EXPECT_EQ(d->par[0].name, "r");
  EXPECT_EQ(d->par[0].value, 0.5);

  EXPECT_EQ(d->text, "x^2 + y^2 + z^2 - r^2;\na = 1;\n");
  ASSERT_TRUE(r.spec->def[1]);
  EXPECT_EQ(r.spec->def[1]->text, "<p>x = u;</p>\n");
  EXPECT_FALSE(r.spec->def[2]);

  // Every line read is echoed; reading stops after the section line.
  std::string body = sample;
  EXPECT_EQ(r.echo, body.substr(0, body.size() - r.rest.size()));
  EXPECT_EQ(r.rest, "<jvx-model>\n");
  // The count started at -1 and was lowered by each byte read, so an unlimited read still tells
  // how many bytes it took: -1 minus the remaining count.
  EXPECT_EQ(r.remaining, -1 - static_cast<long>(r.echo.size()));
}

TEST(ReadInputSpec, LengthCountStopsTheReaderAndIsHandedOn) {
  std::string body = sample;
  // The whole body: the rest of the count is what follows the section line.
  section_read whole = read_section(body, static_cast<long>(body.size()));
  // The count began as the size of the body and fell by the bytes read, so it now equals the bytes
  // still unread. The code that reads the document after the section relies on this number.
  EXPECT_EQ(whole.remaining, static_cast<long>(whole.rest.size()));
  EXPECT_EQ(whole.rest, "<jvx-model>\n");

  // A count that ends on a line end stops there, without the section line.
  size_t cut = body.find("</definition>\n") + strlen("</definition>\n");
  section_read part = read_section(body, static_cast<long>(cut));
  EXPECT_EQ(part.remaining, 0);
  EXPECT_EQ(part.echo, body.substr(0, cut));
  EXPECT_FALSE(part.spec->def[1]);

  // A count past the end of the input ends with the input.
  section_read longer = read_section(body, static_cast<long>(body.size()) + 100);
  // The section line ends the reading here too. Taking the echoed bytes from body.size() + 100
  // leaves the unread bytes plus the surplus of 100.
  EXPECT_EQ(longer.remaining, 100 + static_cast<long>(longer.rest.size()));
}

TEST(ReadInputSpec, BlockStructureEdgeCases) {
  // An unclosed block takes the section line and everything after it.
  section_read open = read_section("<definition>\nx;\n<start-jvx-section/>\n<jvx-model/>\n", -1);
  EXPECT_EQ(open.spec->def[0]->text, "x;\n<start-jvx-section/>\n<jvx-model/>\n");
  EXPECT_EQ(open.spec->def[0]->name, std::nullopt);

  // Inside a block the option test comes first.
  section_read order =
      read_section("<definition>\n<option name=\"a\" value=\"1\"/></definition>\nx;\n", -1);
  // The line holds both an option and the closing tag. It is consumed as an option, so the block
  // stays open and the following "x;" still becomes its text.
  EXPECT_EQ(order.spec->def[0]->opt.size(), 1u);
  EXPECT_EQ(order.spec->def[0]->text, "x;\n");

  // A fourth block is read but kept in no slot.
  std::string four;
  for (int i = 0; i < 4; ++i)
    four += "<definition name=\"b" + std::to_string(i) + "\">\ntext" + std::to_string(i) +
            "\n</definition>\n";
  section_read blocks = read_section(four, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(blocks.spec->def[i]->name, "b" + std::to_string(i));
  // The echo does hold the fourth block, although the spec has no place for it.
  EXPECT_EQ(blocks.echo, four);

  // No block at all.
  section_read none = read_section("just a line\n<start-jvx-section/>\n", -1);
  EXPECT_FALSE(none.spec->def[0]);
}

TEST(ReadInputSpec, CrlfLinesReadLikeLfLines) {
  std::string crlf =
      "<definition name=\"d\">\r\n<option name=\"coarse\" value=\"8\"/>\r\n"
      "<variable name=\"x\" min=\"-1\" max=\"1\"/>\r\nx;\r\n</definition>\r\n"
      "<start-jvx-section/>\r\nrest\r\n";
  section_read r = read_section(crlf, -1);
  const VexoDef* d = r.spec->def[0].get();
  EXPECT_EQ(d->name, "d");
  EXPECT_EQ(getVexoOption(d, "coarse")->value, "8");
  EXPECT_EQ(d->var[0].max, 1.0);
  // The carriage return stays in the text of a block. Tags are not disturbed by it, because
  // attribute values end at their closing quote and the section line is recognised with it.
  EXPECT_EQ(d->text, "x;\r\n");
  EXPECT_EQ(r.rest, "rest\r\n");
}

TEST(ReadInputSpec, LongLinesArriveAsPiecesOf1022Bytes) {
  // Exactly one piece long, so the option tag behind it begins a new piece although it stands in
  // the middle of a line.
  std::string filler(1022, 'w');
  std::string body = "<definition>\n" + filler + "<option name=\"a\" value=\"1\"/>\n" +
                     std::string(3000, 'q') + "\n</definition>\n";
  section_read r = read_section(body, static_cast<long>(body.size()));
  const VexoDef* d = r.spec->def[0].get();
  // The tag starts the second piece of its line and is read as a tag.
  EXPECT_EQ(d->opt.size(), 1u);
  // The filler has no line end here, because the newline of that line went with the option piece.
  // The 3000 letters arrive in pieces of 1022, 1022 and 957 bytes, the last with its newline, and
  // are joined again without gaps.
  EXPECT_EQ(d->text, filler + std::string(3000, 'q') + "\n");
  EXPECT_EQ(r.echo, body);
  EXPECT_EQ(r.remaining, 0);
}

// ------------------------------------------------ the intake frame, as a process

std::map<std::string, std::string> with_length(const std::string& body) {
  // The length is counted in bytes, so it also holds for bodies with NUL or other binary bytes.
  return {{"CONTENT_LENGTH", std::to_string(body.size())}};
}

struct frame_case {
  const char* label;
  std::string body;
  std::string out;  // standard output up to the dump of the request
  int status = 0;
  std::string err = "";  // when not empty: the whole standard error
};

const std::string h = reply_header;
const std::string block = "<definition name=\"d\">\nx;\n</definition>\n";

TEST(SectionIntake, RepliesAndExitStatus) {
  const frame_case cases[] = {
      {"no block", "<start-jvx-section/>\n", h + "ERROR A definition must be specified\n", 1,
       "Parse OK\nERROR 12 A definition must be specified\n"},
      {"empty request", "", h + "ERROR A definition must be specified\n", 1,
       "Parse OK\nERROR 12 A definition must be specified\n"},
      {"bad operator type", "<definition opType=\"spin\">\nx;\n</definition>\n",
       h + "ERROR Bad type for operator spin\n", 1,
       "Parse OK\nERROR 13 Bad type for operator spin\n"},
      {"operator type in other case", "<definition opType=\"Vela\">\nx;\n</definition>\n",
       h + "ERROR Bad type for operator Vela\n", 1},
      {"bad enumerated option",
       "<definition>\n<option name=\"color\" value=\"red\"/>\nx;\n</definition>\n",
       h + "ERROR Bad type for colors red\n", 1, "Parse OK\nERROR 101 Bad type for colors red\n"},
      {"option without value", "<definition>\n<option name=\"coarse\"/>\nx;\n</definition>\n",
       h + "ERROR option must have name and value\n", 0},
      {"option without name", "<definition>\n<option value=\"2\"/>\nx;\n</definition>\n",
       h + "ERROR option must have name and value\n", 0},
      {"variable without name", "<definition>\n<variable min=\"0\"/>\nx;\n</definition>\n",
       h + "ERROR variable must have a name\n", 0},
  };
  for (const frame_case& c : cases) {
    SCOPED_TRACE(c.label);
    cgi_result r = run_probe({"section"}, with_length(c.body), c.body);
    // Only the beginning is compared, because a request that ends with status 0 goes on to print
    // the dump. When the status is not 0 nothing may follow the error, so the whole output is
    // compared below.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(r.exit_status, c.status);
    if (c.status != 0) {
      EXPECT_EQ(r.out, c.out);
    }
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(r.temp_files.empty());
  }
}

TEST(SectionIntake, NoSectionRecordIsCode12) {
  // No section is read in this mode, so the "Parse OK" line seen in the other failures is absent
  // from standard error.
  cgi_result r = run_probe({"section-null"});
  EXPECT_EQ(r.out, h + "ERROR A specification must be specified\n");
  EXPECT_EQ(r.err, "ERROR 12 A specification must be specified\n");
  EXPECT_EQ(r.exit_status, 1);
}

TEST(SectionIntake, DefinitionFileOptionsOperatorAndSecondBlock) {
  std::string body =
      "<definition name=\"main\" opType=\"zuna\">\n"
      "<option name=\"coarse\" value=\"8.9\"/>\n"
      "<option name=\"color\" value=\"Blue\"/>\n"
      "<option name=\"vrml version\" value=\"2\"/>\n"
      "x^2 - 1;\n"
      "</definition>\n"
      "<definition name=\"aux\" opType=\"None\">\n"
      "</p>junk<p>x = u; y = v;</p>\n"
      "</definition>\n"
      "<start-jvx-section/>\n"
      "<jvx-model/>\n";
  cgi_result r = run_probe({"section"}, with_length(body), body);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The 13 remaining bytes are the document line with its newline. The definition file gets the
  // option's own text 8.9, not the truncated ivalue 8, and the colour name as the number 4. The
  // text printed for the second block is uncut; auxGeomDef shows it after the paragraph cut.
  EXPECT_EQ(r.out,
            "remaining=13 version=2\n"
            "rest [<jvx-model/>\n]\n"
            "block 0 name=[main] type=- opType=[zuna]\n"
            "option [coarse] type=- value=[8.9] ivalue=8 dvalue=8.9\n"
            "option [color] type=- value=[Blue] ivalue=0 dvalue=0\n"
            "option [vrml version] type=- value=[2] ivalue=2 dvalue=2\n"
            "text [x^2 - 1;\n]\n"
            "block 1 name=[aux] type=- opType=[None]\n"
            "text [</p>junk<p>x = u; y = v;</p>\n]\n"
            " auxGeomDef=[x = u; y = v;]\n"
            "--- definition file\n"
            "x^2 - 1;\n\n"
            "kora_coarse = 8.9;\n"
            "_colour = 4;\n"
            "_mode = 8;\n"
            "--- end\n");
  EXPECT_EQ(r.err, "Parse OK\n");
  // The log holds every line the section reader read.
  EXPECT_EQ(r.files["kora.log"], body.substr(0, body.size() - strlen("<jvx-model/>\n")));
  EXPECT_TRUE(r.temp_files.empty());
}

TEST(SectionIntake, LengthCountWithAndWithoutContentLength) {
  std::string body = block + "<start-jvx-section/>\n<jvx-model>\n</jvx-model>\n";
  std::string rest = "<jvx-model>\n</jvx-model>\n";
  // The bytes up to and including the section line: 39 for the block and 21 for the line, 60 in
  // all. The expected counts below are the starting count less this number.
  long section = static_cast<long>(body.size() - rest.size());

  struct length_case {
    std::map<std::string, std::string> env;
    long remaining;
    std::string log;
  };
  // Reading stops when the count is exactly 0, not when it is below. With 24, the first line takes
  // 22 bytes and leaves 2, then "x;" with its newline takes 3 and leaves -1. From there the count
  // acts as no limit, and it ends at 24 - 60 = -36. An empty CONTENT_LENGTH behaves like a missing
  // one and starts at -1.
  const length_case cases[] = {
      {with_length(body), static_cast<long>(rest.size()), body.substr(0, section)},
      {{}, -1 - section, body.substr(0, section)},
      {{{"CONTENT_LENGTH", ""}}, -1 - section, body.substr(0, section)},
      {{{"CONTENT_LENGTH", "-5"}}, -5 - section, body.substr(0, section)},
      // The count ends inside a line: it turns negative and the reader
      // goes on to the section line.
      {{{"CONTENT_LENGTH", "24"}}, 24 - section, body.substr(0, section)},
      // The count ends on a line end before the section line.
      {{{"CONTENT_LENGTH", std::to_string(block.size())}}, 0, block},
      {{{"CONTENT_LENGTH", std::to_string(body.size() + 50)}},
       static_cast<long>(rest.size()) + 50,
       body.substr(0, section)},
  };
  for (const length_case& c : cases) {
    SCOPED_TRACE(c.remaining);
    cgi_result r = run_probe({"section"}, c.env, body);
    EXPECT_EQ(r.exit_status, 0);
    std::string first = "remaining=" + std::to_string(c.remaining) + " version=3\n";
    EXPECT_EQ(r.out.substr(0, first.size()), first);
    EXPECT_EQ(r.files["kora.log"], c.log);
  }

  // A length without digits reads nothing.
  cgi_result none = run_probe({"section"}, {{"CONTENT_LENGTH", "abc"}}, body);
  EXPECT_EQ(none.out, h + "ERROR A definition must be specified\n");
  EXPECT_EQ(none.exit_status, 1);
  // Indexing the files gives an empty string for a missing name as well, so this holds whether the
  // log is empty or was not written.
  EXPECT_EQ(none.files["kora.log"], "");
}

TEST(SectionIntake, LogIsRewrittenByEachRequest) {
  cgi_result r = run_probe({"section"}, {}, block, {{"kora.log", "an older request\n"}});
  EXPECT_EQ(r.files["kora.log"], block);
}

std::string repeated(const std::string& line, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += line;
  return s;
}

// Counts matches that do not overlap. The text searched for must not be empty, since the search
// would then find the same position again without end.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

TEST(SectionIntake, LimitsDropTheItemAndReadingGoesOn) {
  struct limit_case {
    std::string tag;
    int count;
    std::string message;
    int code;
    std::string kept;  // dump line prefix of a kept item
    int limit;
  };
  const limit_case cases[] = {
      {"<option name=\"o\" value=\"1\"/>\n", 21, "Too many options in input", 701, "option [", 19},
      {"<variable name=\"v\" min=\"0\" max=\"1\"/>\n", 20, "Too many variables in input", 702,
       "variable [", 19},
      {"<parameter name=\"p\" value=\"1\"/>\n", 101, "Too many parameters in input", 703,
       "parameter [", 99},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string body = "<definition>\n" + repeated(c.tag, c.count) + "x;\n</definition>\n";
    cgi_result r = run_probe({"section"}, {}, body);
    EXPECT_EQ(r.exit_status, 0);
    // With 21 options and room for 19, two are dropped, and each dropped item gives its own error
    // reply.
    int dropped = c.count - c.limit;
    std::string error = h + "ERROR " + c.message + "\n";
    // Every reply carries the header again, and all of them stand ahead of the dump, because they
    // are written while the section is still being read.
    EXPECT_EQ(r.out.substr(0, error.size() * dropped), repeated(error, dropped));
    // The newline in front ties the match to the start of a dump line.
    EXPECT_EQ(count_of(r.out, "\n" + c.kept), static_cast<size_t>(c.limit));
    EXPECT_EQ(count_of(r.err, "ERROR " + std::to_string(c.code) + " " + c.message + "\n"),
              static_cast<size_t>(dropped));
    EXPECT_NE(r.out.find("text [x;\n]\n"), std::string::npos);
  }
}

TEST(SectionIntake, HundredThousandOptionTags) {
  std::string body = "<definition>\n" + repeated("<option name=\"o\" value=\"1\"/>\n", 100000) +
                     "x;\n</definition>\n";
  cgi_result r = run_probe({"section"}, with_length(body), body);
  EXPECT_EQ(r.exit_status, 0);
  // The header is left out of the search text, so this counts messages alone.
  EXPECT_EQ(count_of(r.out, "ERROR Too many options in input\n"), 100000u - 19u);
  EXPECT_EQ(count_of(r.out, "\noption ["), 19u);
  EXPECT_EQ(r.files["kora.log"], body);
}

TEST(SectionIntake, HugeBinaryAndNulLinesAreHandled) {
  std::string huge(100 * 1024, 'h');
  std::string binary;
  // Covers each byte value from 1 to 255 except the newline, which would split the line. NUL has a
  // line of its own below.
  for (int c = 1; c < 256; ++c)
    if (c != '\n') binary += static_cast<char>(c);
  // The s suffix builds the string from the literal's full length; a plain literal would end at
  // the first NUL.
  std::string nul = "a\0b <option name=\"n\0x\" value=\"1\"/>"s;
  std::string body = "<definition name=\"" + huge + "\">\n" + huge + "\n" + binary + "\n" + nul +
                     "\n" + "x;\n</definition>\n";
  cgi_result r = run_probe({"section"}, with_length(body), body);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The opening tag is cut by the 1022-byte pieces: its first piece has no
  // closing quote for the name, and the later pieces are text of the block.
  EXPECT_NE(r.out.find("block 0 name=- "), std::string::npos);
  EXPECT_NE(r.out.find("option [n\0x] type=- value=[1]"s), std::string::npos);
  // The opening tag takes 18 bytes of the first piece, which leaves room for 1004 letters of the
  // name. The other 101396 letters become text, followed by the quote and bracket that close the
  // tag. The line with NUL bytes is missing here because it was read as an option.
  std::string text = huge.substr(1022 - strlen("<definition name=\"")) + "\">\n" + huge + "\n" +
                     binary + "\n" + "x;\n";
  EXPECT_NE(r.out.find("--- definition file\n" + text + "\n--- end\n"), std::string::npos);
  EXPECT_EQ(r.files["kora.log"], body);
}

}  // namespace
