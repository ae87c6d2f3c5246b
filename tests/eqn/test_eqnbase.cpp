/*
 * Checks the basic operations on expression trees: printing, number formatting, counting
 * components, picking elements, joining, copying and freeing. Trees come from the parser or from
 * the make and join calls and are compared as infix text from eqn_to_string or as prefix text from
 * tree_text. Messages take one of two paths: while eqn_errs_to_stderr is set they go to stderr,
 * which the tests capture, and once it is 0 they gather in eqn_err_string. Tests that clear this
 * switch declare an ErrChannel first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "eqn/eqn.h"
#include "tests/eqn/tree_text.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct RoundTrip {
  const char* in;
  const char* out;
};

// GoogleTest finds this by argument-dependent lookup and shows the input text in a failure;
// without it the struct would be dumped as raw bytes.
inline void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.in; }

class PrintRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(PrintRoundTrip, ParsedAndWrittenBack) {
  Tree t(parse(GetParam().in));
  ASSERT_NE(t.t, nullptr);
  EXPECT_EQ(eqn_to_string(t), GetParam().out);
}

// Brackets are kept where dropping them would change the value: with a=5, b=3, c=1, a-(b-c) is 3
// but a-b-c is 1. The sum a+(b+c) loses them, and a/b/c gains a pair that shows its left grouping.
// A leading minus comes back as a product with -1, and a negative exponent as a difference from 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintRoundTrip,
    testing::Values(RoundTrip{"a-(b-c)", "a-(b-c)"}, RoundTrip{"(a-b)-c", "(a-b)-c"},
                    RoundTrip{"(x+y)^2", "(x+y)^2"}, RoundTrip{"a/(b*c)", "a/(b*c)"},
                    RoundTrip{"a*(b/c)", "a*(b/c)"}, RoundTrip{"a+(b+c)", "a+b+c"},
                    RoundTrip{"(a+b)*c", "(a+b)*c"}, RoundTrip{"a*b^2", "a*b^2"},
                    RoundTrip{"(x+1)^2", "(x+1)^2"}, RoundTrip{"-x", "-1*x"}, RoundTrip{"x^-2", "x^(0-2)"},
                    RoundTrip{"x = 1, 2", "x=1,2"}, RoundTrip{"[0,1]", "[0,1]"},
                    RoundTrip{"(a,b)*c", "(a,b)*c"}, RoundTrip{"a.b", "a.b"},
                    RoundTrip{"a/b/c", "(a/b)/c"}, RoundTrip{"a/(b/c)", "a/(b/c)"},
                    RoundTrip{"x*[0,1]", "x*([0,1])"}));

// Numbers are never bracketed; the parser reads "x+-1" as x-1, so these
// shapes are built by hand.
TEST(Print, HandBuiltTrees) {
  Tree plus(join_eqns('+', make_eqn_name("x"), make_eqn_num(-1)));
  EXPECT_EQ(eqn_to_string(plus), "x+-1");
  Tree pow(join_eqns('^', make_eqn_num(-2), make_eqn_num(2)));
  EXPECT_EQ(eqn_to_string(pow), "-2^2");
  // The text just printed for the power (-2)^2, which is 4, reads back as -1*(2^2), which is -4,
  // so this shape does not survive a round trip.
  Tree back(parse("-2^2"));
  EXPECT_EQ(tree_text(back), "*(-1,^(2,2))");
  Tree eq(join_eqns('=', make_eqn_name("x"), join_eqns(',', make_eqn_num(1), make_eqn_num(2))));
  EXPECT_EQ(eqn_to_string(eq), "x=1,2");
  Tree iv(make_eqn_interval(make_eqn_num(0), make_eqn_num(1)));
  EXPECT_EQ(eqn_to_string(iv), "[0,1]");
  Tree min1(parse("-x"));
  EXPECT_EQ(eqn_to_string(min1), "-1*x");
}

TEST(Print, NullAndBadOps) {
  ErrChannel ec;
  EXPECT_EQ(eqn_to_string(nullptr), "NULL eqn");
  eqn_node bad;
  bad.op = 33;
  EXPECT_EQ(eqn_to_string(&bad), "bad op: unknown 33 ");
  CaptureStderr();
  eprint_eqn(nullptr);
  EXPECT_EQ(GetCapturedStderr(), "NULL eqn");
  eqn_errs_to_stderr = 0;
  eprint_eqn(nullptr);
  EXPECT_STREQ(eqn_err_string, "NULL\a");
  EXPECT_EQ(eqn_err_flag, 1);
}

struct NumCase {
  double x;
  const char* text;
};

inline void PrintTo(const NumCase& c, std::ostream* os) { *os << c.text; }

class NumberFormat : public testing::TestWithParam<NumCase> {};

TEST_P(NumberFormat, Written) { EXPECT_EQ(num_to_string(GetParam().x), GetParam().text); }

// Values that end after a few binary digits print in their short exact form, such as 2.375. Others
// get eight decimals, so 1/3 gives 0.33333333. Small positive values get more decimals to keep
// three significant digits: 1e-7 prints with nine, 1e-9 with eleven.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberFormat,
    testing::Values(NumCase{0.5, "0.5"}, NumCase{0.25, "0.25"}, NumCase{2.375, "2.375"},
                    NumCase{100, "100"}, NumCase{7, "7"}, NumCase{0, "0"},
                    NumCase{0.1, "0.10000000"}, NumCase{3.14159, "3.14159000"},
                    NumCase{1e-7, "0.000000100"}, NumCase{1e-9, "0.00000000100"},
                    NumCase{0.0625, "0.0625"}, NumCase{-0.5, "-0.5"}, NumCase{-7, "-7"},
                    NumCase{-0.1, "-0.10000000"}, NumCase{-1e-9, "-0.00000000"},
                    NumCase{1.0 / 3.0, "0.33333333"}, NumCase{-2.375, "-2.375"}));

TEST(NumberFormat, HugeAndNonFinite) {
  std::string big = num_to_string(1e300);
  // 1e300 has 301 digits before the point. Only the leading ones are compared, because the nearest
  // double is not exactly a power of ten and its later digits are not zeros.
  EXPECT_EQ(big.size(), 301u);
  EXPECT_EQ(big.substr(0, 4), "1000");
  EXPECT_EQ(num_to_string(INFINITY), "inf");
  EXPECT_EQ(num_to_string(NAN), "nan");
}

TEST(Print, FprintNumAndOps) {
  CaptureStderr();
  fprint_num(stderr, 0.1);
  fprint_op(stderr, '+');
  fprint_op(stderr, 10);
  fprint_op(stderr, 21);
  fprint_op(stderr, 19);
  fprint_op(stderr, NAME);
  EXPECT_EQ(GetCapturedStderr(), "0.10000000'+'INT_POWCROSS3unknown 19NAME");
}

struct ArgCount {
  const char* text;
  int dim;
  const char* message;
};

inline void PrintTo(const ArgCount& c, std::ostream* os) { *os << c.text; }

class CountArgs : public testing::TestWithParam<ArgCount> {};

TEST_P(CountArgs, DimensionAndMessage) {
  ErrChannel ec;
  Tree t(parse(GetParam().text));
  ASSERT_NE(t.t, nullptr);
  // Capturing starts after the parse, so the comparison sees only what count_eqn_args writes.
  CaptureStderr();
  EXPECT_EQ(count_eqn_args(t), GetParam().dim);
  EXPECT_EQ(GetCapturedStderr(), GetParam().message);
}

// A scalar times a vector keeps the vector's count. Two pairs under '*' give a pair, two triples
// under '^' give a triple, two pairs under '^' give one number, and '.' gives one number. A count
// of 0 marks a fault and comes with a message.
INSTANTIATE_TEST_SUITE_P(
    Trees, CountArgs,
    testing::Values(ArgCount{"(1,2)*(3,4)", 2, ""}, ArgCount{"(1,2,3)^(4,5,6)", 3, ""},
                    ArgCount{"(1,2)^(3,4)", 1, ""},
                    ArgCount{"(1,2)+(1,2,3)", 0, "Different counts for '+' 2 3\n"},
                    ArgCount{"x*(1,2,3)", 3, ""}, ArgCount{"(1,2,3)/x", 3, ""},
                    ArgCount{"(1,2,3).(4,5,6)", 1, ""},
                    ArgCount{"(1,2,3)*(4,5)", 0, "Bad counts for '*' 3 2\n"},
                    ArgCount{"x/(1,2,3)", 0, "Bad counts for '/' 1 3\n"},
                    ArgCount{"(1,2).(4,5,6)", 0, "Bad counts for '.' 2 3\n"},
                    // a fault deep in the tree is reported once
                    ArgCount{"((1,2)+(1,2,3))*x", 0, "Different counts for '+' 2 3\n"},
                    ArgCount{"[0,1]", 0, "count_eqn_args: bad op INTERVAL\n"},
                    ArgCount{"a,b,c", 3, ""}));

TEST(GetArg, ElementsByDimension) {
  Tree x(parse("x"));
  // The element is the node inside the tree, not a copy, so it must not be freed apart from x.
  EXPECT_EQ(get_eqn_arg(x, 1), x.t);
  EXPECT_EQ(get_eqn_arg(x, 2), nullptr);
  Tree l(parse("a,b,c"));
  EXPECT_EQ(tree_text(get_eqn_arg(l, 1)), "a");
  EXPECT_EQ(tree_text(get_eqn_arg(l, 3)), "c");
  EXPECT_EQ(get_eqn_arg(l, 4), nullptr);
  // (m, y) with m a 3-vector: element 4 is y, 2 and 3 do not exist
  Tree m(parse("(a,b,c)*2, y"));
  EXPECT_EQ(tree_text(get_eqn_arg(m, 1)), "*(,(a,,(b,c)),2)");
  EXPECT_EQ(get_eqn_arg(m, 2), nullptr);
  EXPECT_EQ(get_eqn_arg(m, 3), nullptr);
  EXPECT_EQ(tree_text(get_eqn_arg(m, 4)), "y");
  CaptureStderr();
  EXPECT_EQ(get_eqn_arg(nullptr, 1), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "get_eqn_arg: base = NULL\n");
}

TEST(Join, BadOpAndNullOperands) {
  ErrChannel ec;
  // A join that fails leaves its operands to the caller: a and b are passed again in the calls
  // below and freed by hand at the end.
  eqn_node* a = make_eqn_name("a");
  eqn_node* b = make_eqn_name("b");
  CaptureStderr();
  EXPECT_EQ(join_eqns('!', a, b), nullptr);
  EXPECT_EQ(join_eqns('+', nullptr, b), nullptr);
  EXPECT_EQ(join_eqns('+', a, nullptr), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "Bad op unknown 33 while joining equations\n"
            "Null left equation while joining equations\n"
            "Null right equation while joining equations\n");
  eqn_errs_to_stderr = 0;
  EXPECT_EQ(join_eqns('!', a, b), nullptr);
  EXPECT_STREQ(eqn_err_string, "Bad op unknown 33 while joining equations\n");
  // join_dup_eqns puts copies into the new tree, so j and the originals are freed separately.
  Tree j(join_dup_eqns('*', a, b));
  EXPECT_EQ(tree_text(j), "*(a,b)");
  EXPECT_NE(j->left, a);
  free_eqn_tree(a);
  free_eqn_tree(b);
}

TEST(ErrChannelTest, CollectedTextStopsAt255) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  std::string a(200, 'a'), b(100, 'b');
  // The 200 characters fit whole, then 55 of the next 100 fill the text to 255; the later "more"
  // adds nothing.
  eprintf("%s", a.c_str());
  eprintf("%s", b.c_str());
  EXPECT_EQ(std::string(eqn_err_string), a + std::string(55, 'b'));
  EXPECT_EQ(eqn_err_flag, 1);
  eprintf("more");
  EXPECT_EQ(strlen(eqn_err_string), 255u);
  reset_eqn_errs();
  EXPECT_EQ(eqn_err_flag, 0);
  EXPECT_STREQ(eqn_err_string, "");
  // one message longer than the formatting buffer keeps its first 255 characters
  std::string c(1000, 'c');
  // The result counts the 255 characters kept, not the 1000 asked for.
  EXPECT_EQ(eprintf("%s", c.c_str()), 255);
  EXPECT_EQ(std::string(eqn_err_string), std::string(255, 'c'));
}

TEST(ErrChannelTest, ToStderrWhileSet) {
  ErrChannel ec;
  CaptureStderr();
  EXPECT_EQ(eprintf("x=%d\n", 5), 4);
  EXPECT_EQ(GetCapturedStderr(), "x=5\n");
  EXPECT_EQ(eqn_err_flag, 0);
}

TEST(TreeOps, DuplicateIsDeepAndCopyNodeMoves) {
  Tree t(parse("x^2 + a*[0,1]"));
  Tree d(duplicate(t));
  EXPECT_EQ(eqn_to_string(d), eqn_to_string(t));
  EXPECT_NE(d->left, t->left);
  // The name strings are separate too, so freeing one tree cannot leave the other with a dangling
  // name.
  EXPECT_NE(d->left->left->str, t->left->left->str);
  CaptureStderr();
  EXPECT_EQ(duplicate(nullptr), nullptr);
  copy_node(nullptr, t);
  copy_node(t, nullptr);
  free_eqn_tree(nullptr);
  EXPECT_EQ(count_eqn_tree(nullptr), 0);
  EXPECT_EQ(count_eqn_args(nullptr), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Tried to duplicate a NULL equation\n"
            "Tried to copy onto a Null node\n"
            "Tried to copy a Null equation\n"
            "Tried to free a null equation\n"
            "tried to count the nodes in a null equation\n"
            "Null equation while trying to count number of arguments\n");
  // copy_node: the root takes the place of its left operand
  eqn_node* root = d.t;
  eqn_node* left = root->left;
  eqn_node* right = root->right;
  copy_node(root, left);
  // After copy_node the root holds the children of left, so only the single node is freed here,
  // while right is no longer reachable from the root and goes as a whole tree. The root itself is
  // still held by d.
  free_eqn_node(left);
  free_eqn_tree(right);
  EXPECT_EQ(eqn_to_string(root), "x^2");
}

TEST(TreeOps, CountTreeAndNameIn) {
  Tree t(parse("x^2 + sinx, y"));
  // x, 2, ^, sinx, +, y: six words
  EXPECT_EQ(count_eqn_tree(t), 6);
  EXPECT_TRUE(name_in_eqn(t, "y"));
  EXPECT_TRUE(name_in_eqn(t, "sinx"));
  EXPECT_FALSE(name_in_eqn(t, "z"));
  CaptureStderr();
  Tree iv(parse("[0,1]"));
  EXPECT_EQ(count_eqn_tree(iv), 0);
  EXPECT_EQ(GetCapturedStderr(), "count_eqn_tree: bad op INTERVAL\n");
}
