/*
 * Checks the sorted list of names gathered from expression trees, and the substitution of
 * assignments and function definitions into a tree. Names enter the list as parameters, and
 * make_variable changes the kind of those the caller picks. substitute rewrites the base in place,
 * keeps the address of its root and leaves the other equation as it was. Its limits on size and
 * depth can stop it partway, so a result of 0 does not mean an untouched tree. The node budget is
 * a global, which tests that lower it must put back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "eqn/eqnutil.h"
#include "tests/eqn/tree_text.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

std::string names_text(const eqn_names* l) {
  std::string s;
  for (; l; l = l->next) {
    if (!s.empty()) s += " ";
    s += l->name;
    s += l->kind == EQN_VARIABLE ? ":v" : ":p";
  }
  return s;
}

// Lists live for the process in the programs; tests give theirs back.
struct NamesList {
  // Set once from the first add_eqn_names call; later calls keep the head's address, so it stays
  // valid as the list grows.
  eqn_names* l = nullptr;
  ~NamesList() {
    while (l) {
      // The link is read before the entry holding it is deleted.
      eqn_names* n = l->next;
      free(l->name);
      delete l;
      l = n;
    }
  }
};

TEST(Names, SortedAndMarked) {
  NamesList nl;
  Tree t(parse("x^2 + a*y - b"));
  eqn_names* l = nl.l = add_eqn_names(nullptr, t);
  EXPECT_EQ(names_text(l), "a:p b:p x:p y:p");
  EXPECT_EQ(make_variable(l, "x"), 1);
  EXPECT_EQ(make_variable(l, "y"), 1);
  EXPECT_EQ(make_variable(l, "q"), 0);
  // Counts what make_variable left over, here a and b. Positions in get_parameter start at 1, and
  // 0 or a position past the end gives null.
  EXPECT_EQ(num_parameters(l), 2);
  EXPECT_STREQ(get_parameter(l, 1), "a");
  EXPECT_STREQ(get_parameter(l, 2), "b");
  EXPECT_EQ(get_parameter(l, 3), nullptr);
  EXPECT_EQ(get_parameter(l, 0), nullptr);
  CaptureStderr();
  EXPECT_EQ(make_variable(l, nullptr), 0);
  EXPECT_EQ(GetCapturedStderr(), "NULL variable name\n");
}

TEST(Names, InsertBeforeHeadKeepsHeadAddressAndKinds) {
  NamesList nl;
  Tree t1(parse("x + a"));
  eqn_names* l = nl.l = add_eqn_names(nullptr, t1);
  make_variable(l, "x");
  Tree t2(parse("c"));
  eqn_names* l2 = add_eqn_names(l, t2);
  EXPECT_EQ(l2, l);
  EXPECT_EQ(names_text(l), "a:p c:p x:v");
  // a name smaller than the head is put in the head entry itself
  Tree t3(parse("A + a"));
  EXPECT_EQ(add_eqn_names(l, t3), l);
  // Capitals sort before small letters, and a name already listed is not entered twice. The entry
  // at the head's address now holds A instead of a, so an entry's address must not be taken as
  // standing for a name.
  EXPECT_EQ(names_text(l), "A:p a:p c:p x:v");
  EXPECT_EQ(add_eqn_names(l, nullptr), l);
}

// The body does not matter, as the test scans a call but does not evaluate it.
double sin_fn(const double* a) { return a[0]; }

TEST(Names, FunctionsAndConstantsAreNoNames) {
  eqn_funct sin_e, pi_e;
  sin_e.kind = EXTERN_FUN;
  sin_e.name = const_cast<char*>("sin");
  sin_e.nargs = 1;
  sin_e.fun = sin_fn;
  pi_e.kind = CONST_FUN;
  pi_e.name = const_cast<char*>("Pi");
  sin_e.next = &pi_e;
  eqn_funct* saved = set_input_functions(&sin_e);
  (void)saved;
  Tree t(parse("sin(t) + Pi"));
  // The scanner must let go of the two entries before they leave the stack. The tree is declared
  // after them and so is destroyed first.
  set_input_functions(nullptr);
  NamesList nl;
  nl.l = add_eqn_names(nullptr, t);
  EXPECT_EQ(names_text(nl.l), "t:p");
}

struct SubCase {
  const char* base;
  const char* sub;
  int result;
  const char* printed;
};

inline void PrintTo(const SubCase& c, std::ostream* os) { *os << c.base; }

class Substitute : public testing::TestWithParam<SubCase> {};

TEST_P(Substitute, Applied) {
  ErrChannel ec;
  Tree base(parse(GetParam().base));
  Tree sub(parse(GetParam().sub));
  std::string sub_before = eqn_to_string(sub);
  // Callers hold on to the root, so its address must survive even when the whole tree is replaced,
  // as for base "x".
  eqn_node* root = base.t;
  CaptureStderr();
  EXPECT_EQ(substitute(base, sub), GetParam().result);
  GetCapturedStderr();
  EXPECT_EQ(base.t, root);
  EXPECT_EQ(eqn_to_string(base), GetParam().printed);
  EXPECT_EQ(eqn_to_string(sub), sub_before);
}

// Arguments are replaced all at once: g(b,a) gives b-a, where one after the other would give a-a.
// What has been put in is not searched again, so x = x*x and h(u) = h(u+1) end after one step.
// Products group to the left, so a*g(x) is (a*g)*x, holds no call of g and stays unchanged, yet
// the result is 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Substitute,
    testing::Values(SubCase{"x^2 + x", "x = y+1", 1, "(y+1)^2+y+1"},
                    SubCase{"x", "x = y+1", 1, "y+1"},
                    SubCase{"x", "x = x*x", 1, "x*x"},
                    SubCase{"g(b, a)", "g(a,b) = a - b", 1, "b-a"},
                    SubCase{"g(g(1,2), 3)", "g(a,b) = a - b", 1, "(1-2)-3"},
                    SubCase{"c + g(x+1, a)", "g(a,b) = a*b", 1, "c+(x+1)*a"},
                    SubCase{"g(x)*a", "g(a) = a^2", 1, "x^2*a"},
                    SubCase{"a*g(x)", "g(a) = a^2", 1, "a*g*x"},
                    SubCase{"2g(x)", "g(a) = a^2", 1, "2*g*x"},
                    SubCase{"g(1)", "g(a,b) = a - b", 0, "g*1"},
                    SubCase{"g(1) + g(1,2)", "g(a,b) = a - b", 1, "g*1+(1-2)"},
                    SubCase{"h(x)", "h(u) = h(u+1)", 1, "h*(x+1)"}));

TEST(Substitute, MismatchMessage) {
  ErrChannel ec;
  Tree base(parse("g(1)"));
  Tree sub(parse("g(a,b) = a - b"));
  CaptureStderr();
  EXPECT_EQ(substitute(base, sub), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Different number of arguments in profile and actual occurance\n"
            "Profile: g*(a,b)\nActual: g*1");
}

TEST(Substitute, BadAssignments) {
  ErrChannel ec;
  Tree base(parse("x"));
  Tree notassign(parse("x + 1"));
  Tree badleft(parse("2 = x"));
  CaptureStderr();
  EXPECT_EQ(substitute(base, nullptr), 0);
  // The second argument is no assignment either, so the message shows that the null base is
  // noticed first.
  EXPECT_EQ(substitute(nullptr, notassign), 0);
  EXPECT_EQ(substitute(base, notassign), 0);
  EXPECT_EQ(substitute(base, badleft), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "substitute: sub eqn is NULL\n"
            "substitute: base eqn is NULL\n"
            "substitute: sub not an assignment\nx+1\n"
            "substitute: bad substitution equation:\n2=x\n");
  // This node lives on the stack, so just its left operand is handed to free_eqn_tree below.
  eqn_node half;
  half.op = '=';
  half.left = make_eqn_name("x");
  CaptureStderr();
  EXPECT_EQ(substitute(base, &half), 0);
  EXPECT_EQ(GetCapturedStderr(), "Bad substitution equation\nx=NULL eqn\n");
  free_eqn_tree(half.left);
}

TEST(Substitute, AssignBuildsNameValue) {
  Tree a(assign("p", 2.5));
  EXPECT_EQ(eqn_to_string(a), "p=2.5");
  Tree base(parse("p*x + p"));
  EXPECT_EQ(substitute(base, a), 1);
  EXPECT_EQ(eqn_to_string(base), "2.5*x+2.5");
}

// A replacement that would take the tree past the budget is not made.
struct BudgetCase {
  const char* base;
  const char* sub;
  long budget;
  int result;
  const char* tree;  // tree_text after the substitution
};

inline void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.base << " with " << c.sub; }

class SubstituteBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(SubstituteBudget, RefusesWhatWouldGrowPastIt) {
  const BudgetCase& c = GetParam();
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  Tree base(parse(c.base));
  Tree sub(parse(c.sub));
  long saved = substitute_node_budget;
  substitute_node_budget = c.budget;
  int r = substitute(base, sub);
  // Put back right after the call, so that later tests run with the usual limit.
  substitute_node_budget = saved;
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(tree_text(base), c.tree);
  // The message is expected once even when several calls are refused, as two are at budget 8.
  EXPECT_STREQ(eqn_err_string,
               c.result ? "" : ("substitute: equation too large, more than " + std::to_string(c.budget) + " nodes\n").c_str());
}

// a*a*a has 5 nodes and each of its 3 a becomes 9 nodes: 29. In g(g(g(x)))
// (7 nodes) with g(a) = a*a the calls give 7, 9 and 15 nodes, innermost
// first; a refused call stays, and so does every call around it that would
// not fit either.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubstituteBudget,
    testing::Values(BudgetCase{"a*a*a", "a = b*b*b*b*b", 29, 1,
                               "*(*(*(*(*(*(b,b),b),b),b),*(*(*(*(b,b),b),b),b)),*(*(*(*(b,b),b),b),b))"},
                    BudgetCase{"a*a*a", "a = b*b*b*b*b", 28, 0, "*(*(a,a),a)"},
                    BudgetCase{"g(g(g(x)))", "g(a) = a*a", 15, 1, "*(*(*(x,x),*(x,x)),*(*(x,x),*(x,x)))"},
                    BudgetCase{"g(g(g(x)))", "g(a) = a*a", 14, 0, "*(g,*(*(x,x),*(x,x)))"},
                    BudgetCase{"g(g(g(x)))", "g(a) = a*a", 8, 0, "*(g,*(g,*(x,x)))"}));

TEST(Substitute, NestedCallsStopAtTheBudget) {
  // Each call of g quadruples its argument: 4^14 copies of x without a bound.
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  Tree base(parse("g(g(g(g(g(g(g(g(g(g(g(g(g(g(x))))))))))))))"));
  Tree sub(parse("g(a) = a*a*a*a"));
  long saved = substitute_node_budget;
  substitute_node_budget = 10000;
  EXPECT_EQ(substitute(base, sub), 0);
  substitute_node_budget = saved;
  // Each replacement turns an argument of s nodes into 4s+3: 7, 31, 127, 511, 2047, 8191. The
  // seventh would need 32767, so eight calls remain at 2 nodes apiece, 8207 in all.
  EXPECT_LE(eqn_node_count(base), 10000);
  EXPECT_TRUE(name_in_eqn(base, "g"));
}

TEST(Substitute, ChainedAssignmentsStayWithinTheParseDepth) {
  // Each assignment puts a sum 6000 deep at the bottom of the last one.
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  // Sums group to the left, so next ends up as the deepest leaf, below 6000 additions.
  auto deep_sum = [](const char* lhs, const char* next) {
    std::string s = std::string(lhs) + " = " + next;
    for (int i = 0; i < 6000; i++) s += "+x";
    return s;
  };
  Tree base(parse("a"));
  Tree first(parse(deep_sum("a", "b").c_str()));
  Tree second(parse(deep_sum("b", "c").c_str()));
  EXPECT_EQ(substitute(base, first), 1);
  // Putting the second sum at the bottom of the first would make about 12000 levels, so b stays in
  // place.
  EXPECT_EQ(substitute(base, second), 0);
  EXPECT_TRUE(name_in_eqn(base, "b"));
  EXPECT_FALSE(name_in_eqn(base, "c"));
  EXPECT_STREQ(eqn_err_string, "substitute: equation too deep, more than 10000 levels\n");
  // A call whose body reaches past the depth stays a call.
  reset_eqn_errs();
  Tree calls(parse("g(g(x))"));
  Tree g(parse(deep_sum("g(b)", "b").c_str()));
  EXPECT_EQ(substitute(calls, g), 0);
  // Looks at the outer call, which would stack a second 6000 levels on those of an expanded inner
  // one.
  EXPECT_EQ(calls->op, '*');
  EXPECT_EQ(tree_text(calls->left), "g");
  EXPECT_STREQ(eqn_err_string, "substitute: equation too deep, more than 10000 levels\n");
}

}  // namespace
