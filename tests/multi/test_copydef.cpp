// The definition echo: the definition file as the user wrote it, without the
// settings, in the OOGL and JVX forms of the replies.
#include <gtest/gtest.h>
#include <expat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "multi/copydef.h"
#include "tests/multi/multi_support.h"

namespace {

// A record like the implicit-surface program's: variables x, y, z with its
// default ranges, options precision, coarse, fine, faces and edges, and the
// definition read up to the dimension check.
struct zuna_record {
  StdFuns funs;
  Rec m;
  explicit zuna_record(const std::string& def, int top_dim = -1) {
    const Declare d{{"x", "y", "z"},
                    {{"precision", 1}, {"coarse", 8}, {"fine", 16}, {"faces", 64}, {"edges", 128}},
                    {top_dim}};
    declare(m, d);
    const double lo[] = {-1.14, -1.13, -1.12}, hi[] = {1.03, 1.04, 1.05};
    for (int i = 0; i < 3; i++) Mset_var_minmax(m, i, lo[i], hi[i]);
    read_definition(m, d, def);
  }
};

// The echo of the definition text def.
std::string echo_of(const std::string& def, const Multi* m, int leading,
                    echo_syntax syntax = ECHO_OOGL) {
  TextFile file(def);
  FILE* in = fopen(file.path.c_str(), "r");
  std::string text = written([&](FILE* out) { copy_def(in, out, m, leading, syntax); });
  fclose(in);
  return text;
}

std::string mopts_of(const Multi* m) {
  return written([&](FILE* out) { fprint_Mopts(out, m); });
}

TEST(CopyDef, LeavesOutTheSettingsAndKeepsComments) {
  const std::string def =
      "x^2+y^2+z^2-a;\n"
      " # radius <r>\n"
      "a = 3;\n"
      "x = [-1,1];\n"
      "r = x*y;\n";
  zuna_record rec(def);
  ASSERT_EQ(rec.m->error, 0);
  EXPECT_EQ(echo_of(def, rec.m, 1), "x^2+y^2+z^2-a;\n # radius &lt;r&gt;\nr = x*y;\n");
  EXPECT_EQ(mopts_of(rec.m),
            "x = [-1,1];\ny = [-1.13000000,1.04000000];\nz = [-1.12000000,1.05000000];\n"
            "a = 3;\n_precision = 1;\n_coarse = 8;\n_fine = 16;\n_faces = 64;\n_edges = 128;\n");
}

struct echo_case {
  const char* what;
  const char* def;
  const char* echo;
};

// The program appends its settings after the user's text, as the form
// intake writes them.
const echo_case echo_cases[] = {
    {"an option setting goes with its line feed",
     "x-y;\nkora_faces = 32;\n_edges = 256;\nr = 1+x;\n", "x-y;\nr = 1+x;\n"},
    {"a tab indents to the next multiple of eight", "x;\n\tr = y;\n  \tq = z;\n",
     "x;\n        r = y;\n        q = z;\n"},
    {"a bracket before a name is lost", "x;\n(q) = x+y;\n", "x;\nq) = x+y;\n"},
    {"a comment inside a dropped statement stays", "x+a;\na = # the <a>\n 2;\n",
     "x+a;\n# the &lt;a&gt;\n"},
    {"a comment inside a kept statement", "x;\nr = x # half\n + 1;\n", "x;\nr = x # half\n + 1;\n"},
    {"a ';' in a leading comment does not end it", "x # a;b\n + y;\n", "x # a;b\n + y;\n"},
    {"a comment at the end gets its line feed", "x;\n# end", "x;\n# end\n"},
    {"a carriage return and digits before a name are dropped", "x;\r\n12r = y;\r\n",
     "x;\nr = y;\n"},
    {"signs outside comments are copied", "x;\nr = x<y>z;\n", "x;\nr = x<y>z;\n"},
    {"a kept statement the file does not end", "x;\nr = y", "x;\nr = y;"},
};

TEST(CopyDef, StatementsAfterTheTop) {
  for (const echo_case& c : echo_cases) {
    zuna_record rec(c.def);
    EXPECT_EQ(echo_of(c.def, rec.m, 1), c.echo) << c.what;
  }
}

TEST(CopyDef, NamesOfAnyLength) {
  const std::string long_name(100, 'q');
  const std::string param_name = std::string(90, 'p');
  const std::string def = "x+" + param_name + ";\n" + long_name + " = x;\n" + param_name + " = 2;\n";
  zuna_record rec(def);
  // The long definition name is kept whole; the long parameter is found
  // and its statement dropped.
  EXPECT_EQ(echo_of(def, rec.m, 1), "x+" + param_name + ";\n" + long_name + " = x;\n");
}

TEST(CopyDef, LeadingStatementsAsWritten) {
  // Three statements formed the one top of dimension 3: all three are
  // copied unchanged, signs included, and a missing one gets its ';'.
  const std::string def = "X = x<y;\nY = y>x;\nZ = x*y;\ny = [0,1];\n";
  zuna_record rec(def, 3);
  ASSERT_EQ(rec.m->n_top_vals, 3);
  EXPECT_EQ(echo_of(def, rec.m, rec.m->n_top_vals), "X = x<y;\nY = y>x;\nZ = x*y;\n");
  EXPECT_EQ(echo_of("X = x;", rec.m, 3), "X = x;;;");
}

// Parses text with expat; empty when it is well-formed.
std::string xml_error(const std::string& text) {
  XML_Parser p = XML_ParserCreate(nullptr);
  std::string err;
  if (XML_Parse(p, text.data(), int(text.size()), 1) == XML_STATUS_ERROR)
    err = XML_ErrorString(XML_GetErrorCode(p));
  XML_ParserFree(p);
  return err;
}

TEST(CopyDef, JvxFormIsCharacterData) {
  const std::string def = "x&y<1;\n# a & b <c>\x01\nr = x>y & \x02y;\n";
  zuna_record rec(def);
  const std::string echo = echo_of(def, rec.m, 1, ECHO_JVX);
  EXPECT_EQ(echo, "x&amp;y&lt;1;\n# a &amp; b &lt;c&gt;\nr = x&gt;y &amp; y;\n");
  const std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<detail>" + echo +
                          mopts_of(rec.m) + "</detail>\n";
  EXPECT_EQ(xml_error(doc), "");
}

}  // namespace
