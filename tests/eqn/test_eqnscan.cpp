/*
 * Checks the equation scanner and parser by feeding them text, from a string through sscan_eqn or
 * from a stream through fscan_eqn, and comparing the resulting tree's prefix text, the messages on
 * stderr and the size limits with expected values. The scanner keeps read-ahead and end-of-input
 * state between calls, and the function list and error flag are global too. Small guard objects
 * therefore install or reset that state on construction and put it back on destruction. Later
 * tests build very wide or deep inputs to pin the exact size at which parsing is refused, then run
 * the library's recursive walks on the largest accepted trees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "eqn/eqn.h"
#include "tests/eqn/std_funs.h"
#include "tests/eqn/tree_text.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

double sin_fn(const double* a) { return std::sin(a[0]); }

// A small function list: sin, f2 (two arguments), Pi, and an entry of an
// unknown kind named odd.
struct TestFunctions {
  eqn_funct sin_e, f2_e, pi_e, odd_e;
  // Holds the list that was active before construction. The list is global, so the destructor must
  // reinstall it before the entries in this object disappear.
  eqn_funct* saved;
  TestFunctions() {
    sin_e.kind = EXTERN_FUN;
    sin_e.name = const_cast<char*>("sin");
    sin_e.nargs = 1;
    sin_e.fun = sin_fn;
    f2_e.kind = INTERN_FUN;
    f2_e.name = const_cast<char*>("f2");
    f2_e.nargs = 2;
    pi_e.kind = CONST_FUN;
    pi_e.name = const_cast<char*>("Pi");
    pi_e.value = 3.141592653589793;
    odd_e.kind = 99;
    odd_e.name = const_cast<char*>("odd");
    sin_e.next = &f2_e;
    f2_e.next = &pi_e;
    pi_e.next = &odd_e;
    saved = base_funs;
    set_input_functions(&sin_e);
  }
  ~TestFunctions() { set_input_functions(saved); }
};

// A temporary file holding a text, opened for reading.
struct TextFile {
  FILE* fp;
  // The restart drops whatever the scanner still holds from an earlier stream. Without it the
  // first next() could return text left over from another test.
  explicit TextFile(const std::string& text) {
    fp = tmpfile();
    fwrite(text.data(), 1, text.size(), fp);
    rewind(fp);
    eqn_scan_restart();
  }
  ~TextFile() {
    fclose(fp);
    eqn_scan_restart();
  }
  // Returns the text "NULL" alike for an empty statement, a syntax error and the end of input, so
  // a test tells them apart by position or by the captured message. The tree is freed here, after
  // its text has been copied out.
  std::string next() {
    eqn_node* t = fscan_eqn(fp);
    std::string s = tree_text(t);
    if (t) free_eqn_tree(t);
    return s;
  }
};

// The expected tree is in tree_text's prefix notation, with "NULL" for input that must be refused.
struct Case {
  const char* text;
  const char* tree;
};

// GoogleTest finds this overload by argument type and shows the input text for a parameter instead
// of its raw bytes.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class Grammar : public testing::TestWithParam<Case> {};

// The function list is declared before the tree, so it is destroyed after it and the tree is never
// freed with the list already gone. Captured messages appear only when the comparison fails.
TEST_P(Grammar, BuildsTree) {
  TestFunctions fl;
  CaptureStderr();
  Tree t(sscan_eqn(GetParam().text));
  std::string err = GetCapturedStderr();
  EXPECT_EQ(tree_text(t), GetParam().tree) << GetParam().text << "\n" << err;
}

// The cases fix precedence where it may surprise. A leading minus covers a whole product but not a
// sum: "-a*b" is -1*(a*b), while "-a-b" is (-1*a)-b. After '*', '/' or '^' a minus becomes a
// subtraction from 0. A call without brackets takes just the next operand, so "sin x^2" is (sin
// x)^2. Minus groups to the left, a comma to the right, and a chained '^' is refused.
INSTANTIATE_TEST_SUITE_P(
    Statements, Grammar,
    testing::Values(
        Case{"x^2 + y^2 - 1", "-(+(^(x,2),^(y,2)),1)"},
        Case{"a-b-c", "-(-(a,b),c)"}, Case{"a/b*c", "*(/(a,b),c)"},
        Case{"-x^2", "*(-1,^(x,2))"}, Case{"-a*b", "*(-1,*(a,b))"},
        Case{"-a-b", "-(*(-1,a),b)"}, Case{"+a", "a"},
        Case{"a+-b", "-(a,b)"}, Case{"a-+b", "-(a,b)"},
        Case{"a*-b", "*(a,-(0,b))"}, Case{"a/-b", "/(a,-(0,b))"},
        Case{"a^-b", "^(a,-(0,b))"}, Case{"a^(b^c)", "^(a,^(b,c))"},
        Case{"2x(y+1)", "*(*(2,x),+(y,1))"}, Case{"2 . 3", ".(2,3)"},
        Case{"1.x", "*(1,x)"}, Case{".5", "0.5"}, Case{"1.", "1"},
        Case{"a < b", "-(a,b)"}, Case{"a > b", "-(a,b)"},
        Case{"a ** 2", "^(a,2)"}, Case{"x := 1", "=(x,1)"},
        Case{"a,b,c", ",(a,,(b,c))"}, Case{"x = 0..1", "=(x,[0;1])"},
        Case{"1..2", "[1;2]"}, Case{"[a,b]", "[a;b]"}, Case{"[a,b,c]", "[a;,(b,c)]"},
        Case{"x,y = z", "=(,(x,y),z)"}, Case{"1e5", "*(1,e5)"},
        Case{"x_1 + ?a + f'' + x'y", "+(+(+(x_1,?a),f''),*(x',y))"},
        Case{"sin x y", "*(sin{x},y)"}, Case{"sin 2x", "*(sin{2},x)"},
        Case{"sin x^2", "^(sin{x},2)"}, Case{"sin sin x", "sin{sin{x}}"},
        Case{"f2(a,b)", "f2{,(a,b)}"}, Case{"2Pi", "*(2,Pi)"},
        Case{"g(x)", "*(g,x)"}, Case{"f(x,y) = x*y", "=(*(f,,(x,y)),*(x,y))"},
        Case{"Sin(x)", "*(Sin,x)"}, Case{"/* a; b */ x", "x"}, Case{"/* a **/ x", "x"},
        Case{"# a; b\nx", "x"}, Case{"x ! {y}", "*(x,y)"}, Case{"x\r\n+\ty", "+(x,y)"},
        Case{"[(a,b),c]", "[,(a,b);c]"},
        // syntax errors
        Case{"a--b", "NULL"}, Case{"--a", "NULL"}, Case{"a*+b", "NULL"}, Case{"a.-b", "NULL"},
        Case{"a^b^c", "NULL"}, Case{"a=b=c", "NULL"}, Case{"sin -x", "NULL"},
        Case{"sin", "NULL"}, Case{"(a", "NULL"}, Case{"[a]", "NULL"}, Case{"(a=b)", "NULL"},
        Case{"x : y", "NULL"}, Case{"a..b..c", "NULL"}, Case{"", "NULL"}));

TEST(Scanner, StatementsFromOneStream) {
  TextFile f("x^2 + y^2 - 1; z = 2;");
  EXPECT_EQ(f.next(), "-(+(^(x,2),^(y,2)),1)");
  EXPECT_EQ(f.next(), "=(z,2)");
  EXPECT_EQ(f.next(), "NULL");
  EXPECT_EQ(f.next(), "NULL");
}

TEST(Scanner, EmptyStatementsAndLastWithoutSemicolon) {
  // Each semicolon ends a statement even when nothing precedes it, giving empty, a, empty, b. The
  // fifth read is the end of input.
  TextFile f(";a;;b");
  EXPECT_EQ(f.next(), "NULL");
  EXPECT_EQ(f.next(), "a");
  EXPECT_EQ(f.next(), "NULL");
  EXPECT_EQ(f.next(), "b");
  EXPECT_EQ(f.next(), "NULL");
}

TEST(Scanner, AfterSyntaxErrorTheRestOfTheStatementIsRead) {
  ErrChannel ec;
  TextFile f("x : y; w");
  CaptureStderr();
  EXPECT_EQ(f.next(), "NULL");
  EXPECT_EQ(GetCapturedStderr(), "syntax error: \n");
  // Scanning resumes after the ':' that caused the error, so what is left before the semicolon
  // parses as a statement of its own.
  EXPECT_EQ(f.next(), "y");
  EXPECT_EQ(f.next(), "w");
}

TEST(Scanner, SyntaxErrorIsCollectedWhenRequested) {
  ErrChannel ec;
  // Must follow the ErrChannel, whose constructor sets the flag to 1. With 0 the message is
  // gathered in eqn_err_string, and the destructor sets the flag back.
  eqn_errs_to_stderr = 0;
  TextFile f("a ) b;");
  EXPECT_EQ(f.next(), "NULL");
  EXPECT_STREQ(eqn_err_string, "syntax error: \n");
  EXPECT_EQ(f.next(), "b");
}

TEST(Scanner, UnknownCharactersGoToStderrNotStdout) {
  testing::internal::CaptureStdout();
  CaptureStderr();
  Tree t(sscan_eqn("x $ y & "));
  std::string err = GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Unknown characters are echoed one by one with no newline and then dropped, so x and y become
  // neighbours and form an implied product.
  EXPECT_EQ(err, "$&");
  EXPECT_EQ(tree_text(t), "*(x,y)");
}

TEST(Scanner, HashWithoutNewlineIsNoComment) {
  CaptureStderr();
  Tree t(sscan_eqn("x # y"));
  EXPECT_EQ(GetCapturedStderr(), "#");
  EXPECT_EQ(tree_text(t), "*(x,y)");
}

TEST(Scanner, EmptyStringReportsNullEquBase) {
  CaptureStderr();
  EXPECT_EQ(sscan_eqn(""), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "Null equ_base\n");
}

TEST(Scanner, BadFunctionKindIsReportedAndSkipped) {
  TestFunctions fl;
  CaptureStderr();
  Tree t(sscan_eqn("odd"));
  EXPECT_EQ(GetCapturedStderr(), "Bad function type 99 for odd\n");
  EXPECT_EQ(tree_text(t), "odd");
}

TEST(Scanner, RestartStartsAFreshBufferForANewFile) {
  // Two files read one after the other through the same FILE* slot must not
  // share read-ahead text.
  {
    TextFile f("a; b; c;");
    EXPECT_EQ(f.next(), "a");
  }
  TextFile g("d;");
  EXPECT_EQ(g.next(), "d");
  EXPECT_EQ(g.next(), "NULL");
}

TEST(Scanner, EndOfInputIsNotLatchedAcrossRestart) {
  TextFile f("a;");
  EXPECT_EQ(f.next(), "a");
  EXPECT_EQ(f.next(), "NULL");
  // The same stream gets new text; after a restart it is read again.
  fseek(f.fp, 0, SEEK_SET);
  // Moving the file position is not enough, because the scanner has already seen the end of this
  // stream and would go on reporting it.
  eqn_scan_restart();
  EXPECT_EQ(f.next(), "a");
}

TEST(Scanner, StatementsLongerThanTheReadAhead) {
  std::string text;
  for (int i = 0; i < 5000; i++) text.append("x").append(std::to_string(i)).append(" + ");
  text += "1; last;";
  TextFile f(text);
  eqn_node* t = fscan_eqn(f.fp);
  ASSERT_NE(t, nullptr);
  // 5000 names and the final 1 make 5001 leaves, joined by 5000 '+' nodes: 10001 in all.
  EXPECT_EQ(count_eqn_tree(t), 10001);
  free_eqn_tree(t);
  EXPECT_EQ(f.next(), "last");
}

TEST(ScannerDeathTest, UnterminatedComment) {
  // The statement runs in a child process, so neither the exit nor the changed flag reaches the
  // other tests.
  EXPECT_EXIT(
      {
        eqn_errs_to_stderr = 1;
        sscan_eqn("x /* never closed");
      },
      testing::ExitedWithCode(253), "unterminated comment \n");
}

TEST(Parser, DeepStatementsAreRefused) {
  ErrChannel ec;
  // A million-term sum: refused, not overflowing the stack later.
  std::string sum;
  sum.reserve(4000000);
  for (int i = 0; i < 1000000; i++) sum += "x+";
  sum += "1; y;";
  TextFile f(sum);
  CaptureStderr();
  EXPECT_EQ(f.next(), "NULL");
  EXPECT_EQ(GetCapturedStderr(), "parser stack overflow: \n");
  // Deep brackets likewise.
  std::string deep(100000, '(');
  deep += "x";
  deep += std::string(100000, ')');
  CaptureStderr();
  EXPECT_EQ(sscan_eqn(deep.c_str()), nullptr);
  // Parsing a string adds the second line when no tree results; the stream read above gives the
  // overflow message alone.
  EXPECT_EQ(GetCapturedStderr(), "parser stack overflow: \nNull equ_base\n");
  // Moderate depth is fine.
  std::string ok(500, '(');
  ok += "x";
  ok += std::string(500, ')');
  Tree t(sscan_eqn(ok.c_str()));
  EXPECT_EQ(tree_text(t), "x");
}


// The nesting cap counts brackets and calls only; list elements and call
// arguments are read in a loop. A list of N elements is a ','-chain N deep,
// so the tree-depth cap of 10000 levels bounds lists at 10000 elements, as
// it bounds a sum at 10000 terms.
std::string nested(int n, const char* open, const char* inner, const char* close) {
  // For example, nested(2, "(x,", "x", ")") gives "(x,(x,x))".
  std::string s;
  for (int i = 0; i < n; i++) s += open;
  s += inner;
  for (int i = 0; i < n; i++) s += close;
  return s;
}

// Elements are numbered from 0, so flat_list(3) is "x0,x1,x2" and the last name is x followed by n
// - 1.
std::string flat_list(int n) {
  std::string s = "x0";
  for (int i = 1; i < n; i++) s.append(",x").append(std::to_string(i));
  return s;
}

// Parses text; NULL when refused, with the message checked.
eqn_node* parse_or_refuse(const std::string& text, bool refused) {
  // Resetting the channel sends messages to stderr, where the capture can see them. The caller
  // owns the returned tree. The expectations below do not stop the test, so callers check for NULL
  // before dereferencing.
  ErrChannel ec;
  CaptureStderr();
  eqn_node* t = sscan_eqn(text.c_str());
  std::string err = GetCapturedStderr();
  if (refused) {
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(err, "parser stack overflow: \nNull equ_base\n");
  } else {
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(err, "");
  }
  return t;
}

TEST(Parser, LongListsParse) {
  for (int n : {999, 1001, 5000, 10000}) {
    Tree t(parse_or_refuse(flat_list(n), false));
    ASSERT_NE(t.t, nullptr) << n;
    EXPECT_EQ(count_eqn_args(t), n);
    // right-nested: the last ',' holds the last two elements
    const eqn_node* c = t;
    // Starts at 1 for the last element, which has no ',' node of its own: 999 elements have 998
    // commas.
    int depth = 1;
    while (c->op == ',') {
      ASSERT_EQ(c->left->op, NAME);
      c = c->right;
      depth++;
    }
    EXPECT_EQ(depth, n);
    std::string last = "x";
    last += std::to_string(n - 1);
    EXPECT_EQ(c->str, last);
  }
  // one element more than the tree may be deep
  EXPECT_EQ(parse_or_refuse(flat_list(10001), true), nullptr);
  EXPECT_EQ(parse_or_refuse(flat_list(200000), true), nullptr);
  // a list in brackets, and a list as the argument of a call
  std::string bracketed = std::string("(").append(flat_list(5000)).append(")");
  Tree b(parse_or_refuse(bracketed, false));
  EXPECT_EQ(count_eqn_args(b), 5000);
  // The first comma separates the two ends of the interval, so the whole 5000-element list becomes
  // its right end.
  std::string interval = std::string("[0, ").append(flat_list(5000)).append("]");
  Tree i(parse_or_refuse(interval, false));
  ASSERT_NE(i.t, nullptr);
  EXPECT_EQ(i->op, INTERVAL);
}

TEST(Parser, BracketsNestUpToAThousand) {
  for (int n : {999, 1000}) {
    Tree t(parse_or_refuse(nested(n, "(", "x", ")"), false));
    EXPECT_EQ(tree_text(t), "x");
    Tree l(parse_or_refuse(nested(n, "(x,", "x", ")"), false));
    // Each bracket level contributes one x and the innermost x adds one more. The brackets leave
    // no node, so the result is a plain comma chain.
    EXPECT_EQ(count_eqn_args(l), n + 1);
    Tree s(parse_or_refuse(nested(n, "[0,", "1", "]"), false));
    EXPECT_NE(s.t, nullptr);
  }
  EXPECT_EQ(parse_or_refuse(nested(1001, "(", "x", ")"), true), nullptr);
  EXPECT_EQ(parse_or_refuse(nested(1001, "(x,", "x", ")"), true), nullptr);
  EXPECT_EQ(parse_or_refuse(nested(1001, "[0,", "1", "]"), true), nullptr);
  EXPECT_EQ(parse_or_refuse(nested(100000, "(", "x", ")"), true), nullptr);
}

TEST(Parser, CallsNestUpToAThousand) {
  StdFuns sf;
  // 334 nested two-argument calls, and the most there may be
  for (int n : {334, 999, 1000}) {
    Tree t(parse_or_refuse(nested(n, "pow(x,", "x", ")"), false));
    ASSERT_NE(t.t, nullptr) << n;
    int calls = 0;
    // The arguments of each pow form a ',' node whose right side is the next call. The walk ends
    // at the innermost x, which is not a call.
    for (const eqn_node* c = t; c->op == FUNCTION; c = c->args->right) calls++;
    EXPECT_EQ(calls, n);
    // calls without brackets count one level each
    Tree s(parse_or_refuse(nested(n, "sin ", "x", ""), false));
    EXPECT_NE(s.t, nullptr);
    // so do calls with a bracket around a list of several arguments
    Tree d(parse_or_refuse(nested(n, "if(x,1,", "x", ")"), false));
    EXPECT_NE(d.t, nullptr);
  }
  EXPECT_EQ(parse_or_refuse(nested(1001, "pow(x,", "x", ")"), true), nullptr);
  EXPECT_EQ(parse_or_refuse(nested(1001, "sin ", "x", ""), true), nullptr);
  // Calls and plain brackets share one limit: 500 + 501 = 1001 levels is refused, while 500 + 500
  // below is accepted. A call's own bracket adds no second level.
  EXPECT_EQ(parse_or_refuse(nested(500, "sin(", nested(501, "(", "x", ")").c_str(), ")"), true),
            nullptr);
  EXPECT_NE(Tree(parse_or_refuse(nested(500, "sin(", nested(500, "(", "x", ")").c_str(), ")"), false)).t,
            nullptr);
}

TEST(Parser, ChainsAreBoundedByTheTreeDepth) {
  std::string sum = "x";
  for (int i = 1; i < 10000; i++) sum += "+x";
  Tree ok(parse_or_refuse(sum, false));  // 10000 terms: 10000 levels
  EXPECT_EQ(parse_or_refuse(sum + "+x", true), nullptr);
  std::string prod = "x";
  // Starting from one factor, the loop adds 10000 more, so the left-nested product is 10001 levels
  // deep, one too many.
  for (int i = 1; i < 10001; i++) prod += "*x";
  EXPECT_EQ(parse_or_refuse(prod, true), nullptr);
}

// Everything the recursive walks of the library reach from the deepest
// trees the parser gives stays within the stack: printing, copying,
// counting, folding, expanding, differentiating and freeing a list of 10000
// elements, a sum of 10000 terms and 1000 nested calls.
TEST(Parser, DeepestTreesSurviveTheTreeWalks) {
  StdFuns sf;
  ErrChannel ec;
  // Messages raised during the walks are collected rather than printed. Most results go unchecked,
  // since getting through each walk without a crash is the test.
  eqn_errs_to_stderr = 0;
  std::string sum = "x";
  for (int i = 1; i < 10000; i++) sum += "+x";
  std::string list = flat_list(10000);
  std::string calls = nested(1000, "pow(x,", "x", ")");
  std::string sines = nested(1000, "sin ", "x", "");
  std::string lists = nested(1000, "(x,", "x", ")");
  for (const std::string* text : {&sum, &list, &calls, &sines, &lists}) {
    Tree t(sscan_eqn(text->c_str()));
    ASSERT_NE(t.t, nullptr);
    std::string printed = eqn_to_string(t);
    // The printed form must itself parse, so the printer may not add brackets beyond the nesting
    // limit.
    Tree again(sscan_eqn(printed.c_str()));
    EXPECT_NE(again.t, nullptr);
    Tree c(duplicate(t));
    count_eqn_tree(c);
    count_eqn_args(c);
    name_in_eqn(c, "y");
    clean_eqn(c);
    eval_funs(c);
    // Each group of walks gets its own copy, so changes made by one do not affect the input of the
    // next.
    Tree d(duplicate(t));
    diff_wrt(d, "x");
    eval_funs(d);
    eqn_to_string(d);
    Tree e(duplicate(t));
    expand(e);
    eqn_to_string(e);
  }
}

}  // namespace
