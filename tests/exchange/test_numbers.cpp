// The decimal-only number reader shared by the section intake and the JVX
// coordinates.
#include "exchange/GWcommon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

TEST(DecimalNumber, ReadsOnlyTheDecimalPrefix) {
  struct number_case {
    const char* text;
    double value;
    size_t used;  // characters that make up the number
  };
  // The count runs from the start of the text, so "  -2e3 " gives 2 blanks plus 4 characters, 6,
  // and leaves out the trailing blank. Text without a number gives 0 and a count of 0, while
  // "1e-400" also gives 0 but counts all 6 characters, so the count tells underflow from no
  // number.
  const number_case cases[] = {
      {"1.5", 1.5, 3},   {"  -2e3 ", -2000, 6},
      {"+.25", 0.25, 4}, {"7.", 7, 2},
      {"1e", 1, 1},  // an exponent needs digits
      {"1e+", 1, 1},     {"1E-2x", 0.01, 4},
      {"0x10", 0, 1},  // hexadecimal is not decimal: only the 0
      {"inf", 0, 0},     {"-infinity", 0, 0},
      {"nan", 0, 0},     {"NAN(1)", 0, 0},
      {".", 0, 0},       {"-", 0, 0},
      {"", 0, 0},        {"e5", 0, 0},
      {"1,5", 1, 1},  // the C locale's point only
      {"1e-400", 0, 6},  {"12345678901234567890", 12345678901234567890.0, 20},
  };
  for (const number_case& c : cases) {
    const char* end = nullptr;
    double value = decimal_number(c.text, &end);
    EXPECT_EQ(value, c.value) << c.text;
    // The subtraction needs end to be set even when no number was read; it must then point at the
    // start of the text.
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
  }
  // Overflow keeps its sign as an infinite value, and the end pointer may be left out.
  EXPECT_EQ(decimal_number("1e400"), HUGE_VAL);
  EXPECT_EQ(decimal_number("-1e400"), -HUGE_VAL);
  EXPECT_EQ(decimal_number(nullptr), 0);
}

TEST(DecimalNumber, SectionValuesAreReadByIt) {
  char body[] =
      "<definition name=\"d\">\n"
      "<variable name=\"x\" min=\"inf\" max=\"0x10\" value=\"nan\"/>\n"
      "<option name=\"o\" value=\"2.5e1\"/>\n"
      "<parameter name=\"a\" value=\"-infinity\"/>\n"
      "x;\n</definition>\n<start-jvx-section/>\n";
  // The length leaves out the terminating null byte, so the stream ends after the last line feed.
  FILE* in = fmemopen(body, strlen(body), "r");
  long remaining = -1;
  std::unique_ptr<InputSpec> spec = readInputSpec(in, &remaining, nullptr);
  fclose(in);
  ASSERT_TRUE(spec && spec->def[0]);
  const VexoDef& d = *spec->def[0];
  ASSERT_EQ(d.var.size(), 1u);
  EXPECT_EQ(d.var[0].min, 0);
  // Reading "0x10" as hexadecimal would give 16 here; the decimal prefix is just the 0.
  EXPECT_EQ(d.var[0].max, 0);
  EXPECT_EQ(d.var[0].value, 0);
  ASSERT_EQ(d.opt.size(), 1u);
  EXPECT_EQ(d.opt[0].dvalue, 25);
  ASSERT_EQ(d.par.size(), 1u);
  EXPECT_EQ(d.par[0].value, 0);
}

// Only a number of the equation language is copied into a definition text.
TEST(DefinitionNumber, OnlyDigitsWithASignAndAPoint) {
  std::string n;
  for (const char* ok : {"8", " +4 ", "-8", "8.9", ".5", "7.", "1000000000000", "16\n", "\t0.25\r\n"})
    EXPECT_TRUE(definition_number(ok, n)) << ok;
  EXPECT_TRUE(definition_number(" +4 ", n));
  // A plus sign is dropped with the blanks around it, while a minus sign is kept.
  EXPECT_EQ(n, "4");
  EXPECT_TRUE(definition_number(" -0.5", n));
  EXPECT_EQ(n, "-0.5");
  for (const char* bad : {"", " ", "/*", "5; /*", "8; kora_fine = 1", "1; _mode = 3", "# 1", "1e3", "1e400",
                          "nan", "inf", "-inf", "x", "8.9.1", "-", "+", ".", "4 4", "0x10", "--1", "+-1", "1,5"})
    EXPECT_FALSE(definition_number(bad, n)) << bad;
}

}  // namespace
