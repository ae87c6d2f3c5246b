// Equation trees: copying, freeing, joining, counting, printing, and the
// error channel through which the library reports.
#include "eqn/eqnbase.h"
#include "exchange/reply_frame.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "eqn/eqnfunct.h"

// Each node's op decides which of its fields count, so most routines here switch on op and recurse
// through args or through left and right. Public entry points mostly check for a null tree and
// then hand over to a static worker that does the recursion. Faults go through eprintf, which
// writes to stderr or gathers text in a shared buffer until reset_eqn_errs, and the caller gets
// null, 0 or a partial result. Dimensions are combined bottom up, with 0 standing for a fault.
// Printing walks the tree once and hands text pieces to a sink, so files, strings and the error
// buffer share the same bracket rules.
int eqn_errs_to_stderr = 1;
char eqn_err_string[256] = "";
// Set only when a message goes to the buffer. While eqn_errs_to_stderr is nonzero it stays as it
// was, so it can't be used to detect faults in that mode.
int eqn_err_flag = 0;

// Length of the text now in eqn_err_string, without the terminator. It must change together with
// the buffer, because the next message is appended at this offset.
static size_t eqn_err_len = 0;

// Messages are often built from several calls, such as "Bad op ", the op name and the rest of the
// sentence, so buffered text is appended and not replaced.
int eprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int res;
  if (eqn_errs_to_stderr) {
    res = vfprintf(stderr, fmt, ap);
  } else {
    eqn_err_flag = 1;
    char buf[256];
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) n = 0;
    size_t len = strlen(buf);
    // At most 255 characters are held, which leaves the last byte for the terminator. With 250
    // already stored, a message of 20 adds its first 5, and later ones add nothing until the
    // reset.
    size_t room = 255 - eqn_err_len;
    if (len > room) len = room;
    memcpy(eqn_err_string + eqn_err_len, buf, len);
    eqn_err_len += len;
    eqn_err_string[eqn_err_len] = '\0';
    // The result is the formatted length capped at 255, not the number of characters that still
    // fitted in the buffer.
    res = n > 255 ? 255 : n;
  }
  va_end(ap);
  return res;
}

void reset_eqn_errs() {
  eqn_err_flag = 0;
  eqn_err_len = 0;
  eqn_err_string[0] = '\0';
}

bool is_eqn_operator(int op) {
  switch (op) {
    case '*': case '+': case ',': case '-': case '.': case '/': case '=': case '^':
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- nodes

eqn_node* alloc_eqn_node() { return new eqn_node(); }

// Uses malloc because free_eqn_node releases names with free, while the nodes themselves come from
// new and go by delete. The two must not be mixed. s must not be null.
char* eqn_strdup(const char* s) {
  size_t n = strlen(s);
  char* r = static_cast<char*>(malloc(n + 1));
  if (!r) {
    fprintf(stderr, "out of memory\n");
    answer_ceiling(CEILING_MEMORY);
  }
  memcpy(r, s, n + 1);
  return r;
}

eqn_node* make_eqn_num(double x) {
  eqn_node* n = alloc_eqn_node();
  n->op = NUMBER;
  n->num = x;
  return n;
}

eqn_node* make_eqn_name(const char* s) {
  eqn_node* n = alloc_eqn_node();
  n->op = NAME;
  n->str = eqn_strdup(s);
  return n;
}

eqn_node* make_eqn_funct(eqn_funct* f, eqn_node* args) {
  eqn_node* n = alloc_eqn_node();
  n->op = FUNCTION;
  n->f = f;
  n->args = args;
  return n;
}

eqn_node* make_eqn_interval(eqn_node* lo, eqn_node* hi) {
  eqn_node* n = alloc_eqn_node();
  n->op = INTERVAL;
  n->left = lo;
  n->right = hi;
  return n;
}

// Tells the walkers to leave args alone: a named constant is copied without arguments, counts as
// one node and prints without brackets.
static bool is_named_constant(const eqn_node* n) {
  return n->op == FUNCTION && n->f && n->f->kind == CONST_FUN;
}

// Copies the nodes and name strings but shares the function entry f. Missing operands stay null in
// the copy without a message, and a node with an unknown op is reported and copied with its op
// alone.
static eqn_node* duplicate2(const eqn_node* t) {
  if (!t) return nullptr;
  eqn_node* n = alloc_eqn_node();
  n->op = t->op;
  switch (t->op) {
    case NUMBER:
      n->num = t->num;
      break;
    case NAME:
      n->str = t->str ? eqn_strdup(t->str) : nullptr;
      break;
    case FUNCTION:
      n->f = t->f;
      if (!is_named_constant(t) && t->args) n->args = duplicate2(t->args);
      break;
    case INTERVAL:
    case '*': case '+': case ',': case '-': case '.': case '/': case '=': case '^':
      n->left = duplicate2(t->left);
      n->right = duplicate2(t->right);
      break;
    default:
      eprintf("duplicate: bad op ");
      eprint_op(t->op);
      eprintf("\n");
      break;
  }
  return n;
}

eqn_node* duplicate(const eqn_node* tree) {
  if (!tree) {
    eprintf("Tried to duplicate a NULL equation\n");
    return nullptr;
  }
  return duplicate2(tree);
}

// Moves the payload pointers across without copying what they point to. Afterwards src and dst
// refer to the same string or operands, so only one of them may release these. What dst held
// before is dropped without being freed. src may be an operand of dst, but the caller must first
// keep pointers to any former operands it still has to free.
void copy_node(eqn_node* dst, const eqn_node* src) {
  if (!src) {
    eprintf("Tried to copy a Null equation\n");
    return;
  }
  if (!dst) {
    eprintf("Tried to copy onto a Null node\n");
    return;
  }
  if (dst == src) return;
  eqn_node tmp = *src;
  *dst = eqn_node();
  dst->op = tmp.op;
  switch (tmp.op) {
    case NUMBER:
      dst->num = tmp.num;
      break;
    case NAME:
      dst->str = tmp.str;
      break;
    case FUNCTION:
      dst->f = tmp.f;
      dst->args = tmp.args;
      break;
    case INTERVAL:
    case '*': case '+': case ',': case '-': case '.': case '/': case '=': case '^':
      dst->left = tmp.left;
      dst->right = tmp.right;
      break;
    default:
      eprintf("copy_node: bad op ");
      eprint_op(tmp.op);
      eprintf("\n");
      break;
  }
}

// Releases one node and, for a NAME, its string. Operands are left alone, which suits a node whose
// operands have been moved elsewhere.
void free_eqn_node(eqn_node* node) {
  if (!node) return;
  if (node->op == NAME) free(node->str);
  delete node;
}

// Operands go before their node, since their pointers can't be read once the node is deleted. The
// function entry is not freed because other calls share it.
static void free_eqn_tree2(eqn_node* t) {
  if (!t) return;
  switch (t->op) {
    case NAME:
      if (!t->str) fprintf(stderr, "NULL string in free_eqn_tree base %p\n", static_cast<void*>(t));
      break;
    case FUNCTION:
      free_eqn_tree2(t->args);
      break;
    case INTERVAL:
    case '*': case '+': case ',': case '-': case '.': case '/': case '=': case '^':
      free_eqn_tree2(t->left);
      free_eqn_tree2(t->right);
      break;
    default:
      break;
  }
  free_eqn_node(t);
}

void free_eqn_tree(eqn_node* tree) {
  if (!tree) {
    eprintf("Tried to free a null equation\n");
    return;
  }
  free_eqn_tree2(tree);
}

// Takes over both operands only on success. When it returns null, nothing has been freed and the
// caller still owns left and right.
eqn_node* join_eqns(int op, eqn_node* left, eqn_node* right) {
  if (!is_eqn_operator(op)) {
    eprintf("Bad op ");
    eprint_op(op);
    eprintf(" while joining equations\n");
    return nullptr;
  }
  if (!left) {
    eprintf("Null left equation while joining equations\n");
    return nullptr;
  }
  if (!right) {
    eprintf("Null right equation while joining equations\n");
    return nullptr;
  }
  eqn_node* n = alloc_eqn_node();
  n->op = static_cast<int16_t>(op);
  n->left = left;
  n->right = right;
  return n;
}

eqn_node* join_dup_eqns(int op, const eqn_node* left, const eqn_node* right) {
  // Faults are caught before anything is duplicated, since join_eqns would not free the copies
  // when it refuses them. In this branch it just reports and returns null, so the operands whose
  // const is cast away are not stored.
  if (!is_eqn_operator(op) || !left || !right) {
    return join_eqns(op, const_cast<eqn_node*>(left), const_cast<eqn_node*>(right));
  }
  return join_eqns(op, duplicate(left), duplicate(right));
}

// ---------------------------------------------------------------- counting

static int count_eqn_tree2(const eqn_node* t) {
  if (!t) return 0;
  switch (t->op) {
    case NUMBER:
    case NAME:
      return 1;
    case FUNCTION:
      if (is_named_constant(t)) return 1;
      if (t->f && t->f->kind == SUM_FUN) {
        // Only the bounds and the increment are compiled into the caller:
        // arguments f, x, l, h, inc.
        const eqn_node* a = t->args;
        // Lists are expected to nest to the right, so a->right->right is the tail after f and x.
        // With the tail 1,n,1 the commas add nothing, the three leaves give 3 and the call itself
        // makes 4. A list of another shape counts as 1.
        if (a && a->op == ',' && a->right && a->right->op == ',')
          return count_eqn_tree2(a->right->right) + 1;
        return 1;
      }
      return count_eqn_tree2(t->args) + 1;
    // An operator adds one to its operands: a*b+c gives 3 for the product, then 3 + 1 + 1 = 5.
    case '*': case '+': case '-': case '.': case '/': case '=': case '^':
      return count_eqn_tree2(t->left) + count_eqn_tree2(t->right) + 1;
    // A comma only groups arguments and adds nothing itself, so f(a,b) counts 1 + 1 + 1 = 3.
    case ',':
      return count_eqn_tree2(t->left) + count_eqn_tree2(t->right);
    default:
      eprintf("count_eqn_tree: bad op ");
      eprint_op(t->op);
      eprintf("\n");
      return 0;
  }
}

int count_eqn_tree(const eqn_node* tree) {
  if (!tree) {
    eprintf("tried to count the nodes in a null equation\n");
    return 0;
  }
  return count_eqn_tree2(tree);
}

// The dimension of a node without operands: 1, or a mapping's dimension;
// -1 for a node with operands.
static int leaf_dim(const eqn_node* t) {
  switch (t->op) {
    case NUMBER:
    case NAME:
      return 1;
    case FUNCTION:
      if (t->f && (t->f->kind == EXTERN_MAP || t->f->kind == INTERN_MAP)) return t->f->dim;
      return 1;
    default:
      break;
  }
  return -1;
}

// Works on one node only, so a caller that already knows the operand dimensions need not walk the
// subtrees again. A 0 from either operand makes the result 0, which carries a fault up to the
// root.
int eqn_dim_combine(const eqn_node* t, int l, int r) {
  if (const int d = leaf_dim(t); d >= 0) return d;
  if (!is_eqn_operator(t->op) || l == 0 || r == 0) return 0;
  switch (t->op) {
    case ',':
      return l + r;
    case '+':
    case '-':
    case '=':
      return l == r ? l : 0;
    // Two operands of dimension 2 give 2, and a scalar on either side takes the dimension of the
    // other. Thus 1 and 3 give 3, but 3 and 3 give 0.
    case '*':
      if (l == 2 && r == 2) return 2;
      if (l == 1) return r;
      if (r == 1) return l;
      return 0;
    case '.':
      return l == r ? 1 : 0;
    case '/':
      if (l == 2 && r == 2) return 2;
      return r == 1 ? l : 0;
    // The result depends on the size: 2 and 2 give a scalar, 3 and 3 give 3, and 1 and 1 give 1.
    // Mixed sizes are faults.
    case '^':
      if (l == 2 && r == 2) return 1;
      return l == r && (l == 1 || l == 3) ? l : 0;
    default:
      return 0;
  }
}

static int count_eqn_args2(const eqn_node* t) {
  if (!t) {
    eprintf("Null equation while trying to count number of arguments\n");
    return 0;
  }
  if (const int d = leaf_dim(t); d >= 0) return d;
  if (!is_eqn_operator(t->op)) {
    eprintf("count_eqn_args: bad op ");
    eprint_op(t->op);
    eprintf("\n");
    return 0;
  }
  int l = count_eqn_args2(t->left);
  // Stopping at the first fault keeps the right operand and the parents from adding further
  // messages about the same expression.
  if (l == 0) return 0;
  int r = count_eqn_args2(t->right);
  if (r == 0) return 0;
  if (const int d = eqn_dim_combine(t, l, r)) return d;
  if (t->op == '+' || t->op == '-' || t->op == '=')
    eprintf("Different counts for '%c' %d %d\n", t->op, l, r);
  else
    eprintf("Bad counts for '%c' %d %d\n", t->op, l, r);
  return 0;
}

int count_eqn_args(const eqn_node* tree) { return count_eqn_args2(tree); }

// Positions start at 1 and are measured in dimensions, not in list entries. For (a,b),c and i = 3
// the left side counts 2, so i becomes 1 and the walk ends at c. A mapping of dimension 2 takes
// two positions: asking for its first returns the mapping, asking for its second returns null.
eqn_node* get_eqn_arg(eqn_node* list, int i) {
  if (!list) {
    eprintf("get_eqn_arg: base = NULL\n");
    return nullptr;
  }
  while (list->op == ',') {
    int n = count_eqn_args(list->left);
    if (i > n) {
      i -= n;
      list = list->right;
    } else {
      list = list->left;
    }
    if (!list) return nullptr;
  }
  return i == 1 ? list : nullptr;
}

// Compares names in full, and looks at the arguments of a call but not at the name of the
// function.
int name_in_eqn(const eqn_node* t, const char* name) {
  if (!t || !name) return 0;
  switch (t->op) {
    case NAME:
      return t->str && strcmp(t->str, name) == 0;
    case NUMBER:
      return 0;
    case FUNCTION:
      if (is_named_constant(t)) return 0;
      return name_in_eqn(t->args, name);
    case INTERVAL:
    case '*': case '+': case ',': case '-': case '.': case '/': case '=': case '^':
      return name_in_eqn(t->left, name) || name_in_eqn(t->right, name);
    default:
      eprintf("name_in_eqn: Bad Op ");
      eprint_op(t->op);
      eprintf("\n");
      return 0;
  }
}

// ---------------------------------------------------------------- printing

static std::string format_fixed(int decimals, double x) {
  // The first call only measures the text, so large values with many digits fit. The second writes
  // over the string, with one extra byte for the terminator that std::string already keeps room
  // for.
  int n = snprintf(nullptr, 0, "%.*f", decimals, x);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  snprintf(s.data(), s.size() + 1, "%.*f", decimals, x);
  return s;
}

// Whole numbers bare; up to four exact decimals; otherwise eight decimals, or
// more for small magnitudes so that the leading digits survive.  The scaled
// value is held in extended precision, so decimal fractions without an exact
// binary form (0.1) fail the short forms.
std::string num_to_string(double x) {
  if (x == std::floor(x + 0.5)) return format_fixed(0, x);
  long double scale = 1.0L;
  for (int k = 1; k <= 4; k++) {
    scale *= 10.0L;
    long double p = static_cast<long double>(x) * scale;
    double rounded = static_cast<double>(p + 0.5L);
    // For 0.25, k = 1 gives p = 2.5 against a floor of 3 and fails. k = 2 gives p = 25 against 25,
    // so two decimals are printed.
    if (p == static_cast<long double>(std::floor(rounded))) return format_fixed(k, x);
  }
  double lg = std::log10(x);
  int k = 0;
  if (!std::isnan(lg)) {
    double kk = std::floor(0.5 - lg);
    if (kk > 400) kk = 400;
    if (kk < -400) kk = -400;
    k = static_cast<int>(kk);
  }
  // For 3e-8 the logarithm is about -7.52, so k = floor(8.02) = 8 and ten decimals are written:
  // 0.0000000300. Eight would have kept just one digit.
  if (k >= 7) return format_fixed(k + 2, x);
  return format_fixed(8, x);
}

std::string op_to_string(int op) {
  switch (op) {
    case NAME: return "NAME";
    case NUMBER: return "NUMBER";
    case INTERVAL: return "INTERVAL";
    case FUNCTION: return "FUNCTION";
    case 5: return "+";
    case 6: return "-";
    case 7: return "*";
    case 8: return "/";
    case 9: return "^";
    case 22: return "=";
    case 10: return "INT_POW";
    case 11: return "SUM2";
    case 12: return "SUM3";
    case 13: return "SUB2";
    case 14: return "SUB3";
    case 15: return "DOT2";
    case 16: return "DOT3";
    case 17: return "SCALE2";
    case 18: return "SCALE3";
    case 21: return "CROSS3";
    case 27: return "DIV2";
    case 28: return "DIV3";
    default:
      break;
  }
  // Reached only for character codes, which are shown in quotes, so '*' can be told from code 7,
  // whose text is a bare *.
  if (is_eqn_operator(op)) {
    char buf[8];
    snprintf(buf, sizeof buf, "'%c'", op);
    return buf;
  }
  char buf[32];
  snprintf(buf, sizeof buf, "unknown %d", op);
  return buf;
}

// Which operand operations are written without brackets under a parent.
static bool bare_operand(int parent, int child, bool right_side) {
  bool leaf = child == NUMBER || child == NAME || child == FUNCTION;
  switch (parent) {
    case '+':
      // A difference is missing from this list, so a+(b-c) keeps its brackets.
      return leaf || child == '*' || child == '+' || child == '/' || child == '^';
    case '-':
      // Without brackets a-(b+c) would read as a-b+c, which has another value. On the left, a+b-c
      // is correct as it stands.
      if (right_side) return leaf || child == '*' || child == '/' || child == '^';
      return leaf || child == '*' || child == '+' || child == '/' || child == '^';
    case '*':
    case '.':
      return leaf || child == '*' || child == '^';
    case '/':
      // a/(b*c) needs its brackets, because a/b*c would be read from the left as (a/b)*c. On the
      // left, a*b/c can do without them.
      if (right_side) return leaf || child == '^';
      return leaf || child == '*' || child == '^';
    case '^':
      return leaf;
    default:  // ',' and '='
      return true;
  }
}

// Writes a tree piece by piece through a sink.
template <class Sink>
static void write_eqn(Sink& out, const eqn_node* t) {
  if (!t) {
    out("NULL eqn");
    return;
  }
  switch (t->op) {
    case NUMBER:
      out(num_to_string(t->num).c_str());
      return;
    case NAME:
      out(t->str ? t->str : "");
      return;
    case FUNCTION:
      out(t->f && t->f->name ? t->f->name : "");
      if (!is_named_constant(t)) {
        out("(");
        write_eqn(out, t->args);
        out(")");
      }
      return;
    case INTERVAL:
      out("[");
      write_eqn(out, t->left);
      out(",");
      write_eqn(out, t->right);
      out("]");
      return;
    default:
      break;
  }
  if (!is_eqn_operator(t->op)) {
    out("bad op: ");
    out(op_to_string(t->op).c_str());
    out(" ");
    return;
  }
  // A missing operand counts as bare, which also keeps the test from reading through a null
  // pointer. For a product of a+b and c, the sum is not bare under '*', so the text is (a+b)*c.
  bool lb = !t->left || bare_operand(t->op, t->left->op, false);
  bool rb = !t->right || bare_operand(t->op, t->right->op, true);
  if (!lb) out("(");
  write_eqn(out, t->left);
  if (!lb) out(")");
  char opstr[2] = {static_cast<char>(t->op), '\0'};
  out(opstr);
  if (!rb) out("(");
  write_eqn(out, t->right);
  if (!rb) out(")");
}

std::string eqn_to_string(const eqn_node* tree) {
  std::string s;
  auto sink = [&s](const char* p) { s += p; };
  write_eqn(sink, tree);
  return s;
}

// The result is that of the last piece written, not a total for the tree.
int fprint_eqn(FILE* fp, const eqn_node* tree) {
  int res = 0;
  auto sink = [&](const char* p) { res = fputs(p, fp); };
  write_eqn(sink, tree);
  return res;
}

int print_eqn(const eqn_node* tree) { return fprint_eqn(stdout, tree); }

int eprint_eqn(const eqn_node* tree) {
  if (eqn_errs_to_stderr) return fprint_eqn(stderr, tree);
  if (!tree) return eprintf("NULL\a");
  int res = 0;
  // The piece is passed as an argument and not as the format, so a percent sign in a name is not
  // taken for a conversion.
  auto sink = [&](const char* p) { res = eprintf("%s", p); };
  write_eqn(sink, tree);
  return res;
}

int fprint_num(FILE* fp, double x) { return fputs(num_to_string(x).c_str(), fp); }

int eprint_num(double x) { return eprintf("%s", num_to_string(x).c_str()); }

int fprint_op(FILE* fp, int op) { return fputs(op_to_string(op).c_str(), fp); }

// Follows the same switch as eprintf, so an op name lands between the message pieces written
// before and after it.
int eprint_op(int op) {
  if (eqn_errs_to_stderr) return fprint_op(stderr, op);
  return eprintf("%s", op_to_string(op).c_str());
}

int print_op(int op) { return fprint_op(stdout, op); }
