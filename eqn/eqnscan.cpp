// Scanner and recursive-descent parser of the equation language.  One
// statement is read per call; the scanner keeps its read-ahead between calls
// on the same open stream until eqn_scan_restart() is called.
#include "eqn/eqnscan.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "eqn/eqnfunct.h"

namespace {

enum TokType {
  T_END,  // ';' or end of input
  T_LPAR, T_RPAR, T_LBRA, T_RBRA,
  T_RANGE, T_PLUS, T_MINUS, T_TIMES, T_DIVIDE, T_POWER, T_EQUALS, T_COMMA, T_COLON,
  T_DOT, T_NUMBER, T_NAME, T_FUNCTION, T_CONSTANT,
};

struct Token {
  TokType type = T_END;
  double num = 0.0;
  std::string text;
  eqn_funct* f = nullptr;
};

constexpr size_t READ_AHEAD = 16384;

// The process-wide scanner: one input at a time.
struct Scanner {
  FILE* fp = nullptr;        // stream being read, NULL for a string
  bool live = false;         // a buffer is set up for fp
  std::string buf;           // read-ahead text
  size_t pos = 0;            // next unread character in buf
  bool eof = false;          // the input has no more characters beyond buf

  void start_stream(FILE* in) {
    fp = in;
    live = true;
    buf.clear();
    pos = 0;
    eof = false;
  }
  void start_string(const char* s) {
    fp = nullptr;
    live = false;
    buf.assign(s);
    pos = 0;
    eof = true;
  }
  // Character at offset i from the read position, or -1 past the end.
  int peek(size_t i = 0) {
    while (pos + i >= buf.size() && !eof) {
      if (pos > READ_AHEAD) {
        buf.erase(0, pos);
        pos = 0;
      }
      char chunk[READ_AHEAD];
      size_t n = fp ? fread(chunk, 1, sizeof chunk, fp) : 0;
      if (n == 0) eof = true;
      buf.append(chunk, n);
    }
    if (pos + i >= buf.size()) return -1;
    return static_cast<unsigned char>(buf[pos + i]);
  }
  void advance(size_t n = 1) { pos += n; }
};

// Made at its first use, so that loading the library runs no code.
Scanner& the_scanner() {
  static Scanner s;
  return s;
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Resolves an identifier against the scanner's function list.
void resolve_identifier(Token& t) {
  t.type = T_NAME;
  for (eqn_funct* f = base_funs; f; f = f->next) {
    if (!f->name || strcmp(f->name, t.text.c_str()) != 0) continue;
    switch (f->kind) {
      case EXTERN_FUN: case INTERN_FUN: case OPERATOR_FUN:
      case EXTERN_MAP: case INTERN_MAP: case SUM_FUN:
        t.type = T_FUNCTION;
        t.f = f;
        return;
      case CONST_FUN:
        t.type = T_CONSTANT;
        t.f = f;
        return;
      default:
        eprintf("Bad function type %d for %s\n", f->kind, f->name);
        break;
    }
  }
}

Token next_token() {
  Scanner& s = the_scanner();
  for (;;) {
    Token t;
    int c = s.peek();
    if (c < 0) return t;  // end of input
    int c1 = s.peek(1);
    switch (c) {
      case ' ': case '\t': case '\r': case '\n':
        s.advance();
        continue;
      case ';':
        s.advance();
        return t;
      case '(': s.advance(); t.type = T_LPAR; return t;
      case ')': s.advance(); t.type = T_RPAR; return t;
      case '[': s.advance(); t.type = T_LBRA; return t;
      case ']': s.advance(); t.type = T_RBRA; return t;
      case '+': s.advance(); t.type = T_PLUS; return t;
      case ',': s.advance(); t.type = T_COMMA; return t;
      case '-': case '<': case '>':
        s.advance(); t.type = T_MINUS; return t;
      case '^': s.advance(); t.type = T_POWER; return t;
      case '=': s.advance(); t.type = T_EQUALS; return t;
      case '*':
        if (c1 == '*') {
          s.advance(2);
          t.type = T_POWER;
        } else {
          s.advance();
          t.type = T_TIMES;
        }
        return t;
      case ':':
        if (c1 == '=') {
          s.advance(2);
          t.type = T_EQUALS;
        } else {
          s.advance();
          t.type = T_COLON;
        }
        return t;
      case '/':
        if (c1 == '*') {
          s.advance(2);
          for (;;) {
            int d = s.peek();
            if (d < 0) {
              eprintf("unterminated comment \n");
              exit(-3);
            }
            if (d == '*' && s.peek(1) == '/') {
              s.advance(2);
              break;
            }
            s.advance();
          }
          continue;
        }
        s.advance();
        t.type = T_DIVIDE;
        return t;
      case '!': case '{': case '}':
        s.advance();
        continue;
      case '#': {
        size_t i = 1;
        int d;
        while ((d = s.peek(i)) >= 0 && d != '\n') i++;
        if (d == '\n') {
          s.advance(i);  // the newline is read again as a blank
          continue;
        }
        break;  // no newline before the end: echoed below
      }
      default:
        break;
    }
    if (c == '.' && c1 == '.') {
      s.advance(2);
      t.type = T_RANGE;
      return t;
    }
    if (is_digit(c) || c == '.') {
      std::string text;
      size_t i = 0;
      while (is_digit(s.peek(i))) text += static_cast<char>(s.peek(i++));
      if (s.peek(i) == '.') {
        if (s.peek(i + 1) == '.' && !text.empty()) {
          // "1..2": the point belongs to the range mark
        } else {
          text += '.';
          i++;
          while (is_digit(s.peek(i))) text += static_cast<char>(s.peek(i++));
        }
      }
      s.advance(i);
      if (text == ".") {
        t.type = T_DOT;
        return t;
      }
      t.type = T_NUMBER;
      t.num = strtod(text.c_str(), nullptr);
      return t;
    }
    if (is_letter(c) || c == '_' || c == '?') {
      size_t i = 1;
      while (is_letter(s.peek(i)) || is_digit(s.peek(i)) || s.peek(i) == '_') i++;
      while (s.peek(i) == '\'') i++;
      t.text = s.buf.substr(s.pos, i);
      s.advance(i);
      resolve_identifier(t);
      return t;
    }
    // No token: shown on the error stream so that the reply stays clean.
    fputc(c, stderr);
    s.advance();
  }
}

// A parsed subtree together with its depth, so that deep statements can be
// refused before any recursive tree walk runs out of stack.
struct Val {
  eqn_node* node = nullptr;
  int depth = 0;
};

// Brackets and calls nested deeper than this are refused: each one is a
// level of the parser's recursion. List elements and call arguments are read
// in a loop and cost no level.
constexpr int MAX_NESTING = EQN_MAX_NESTING;

struct SyntaxError {};

class Parser {
 public:
  eqn_node* parse_statement() {
    advance();
    if (tok.type == T_END) return nullptr;
    Val first = list();
    if (tok.type == T_EQUALS) {
      Guard g(first);
      advance();
      Val second = list();
      g.armed = false;
      first = join('=', first, second);
    }
    if (tok.type != T_END) {
      free_val(first);
      fail();
    }
    return first.node;
  }

  bool overflow = false;

  // Frees the list elements held when a statement fails.
  void drop_held() {
    for (Val& v : held) free_val(v);
    held.clear();
  }

 private:
  std::vector<Val> held;
  Token tok;
  int nesting = 0;

  [[gnu::noinline]] void advance() { tok = next_token(); }

  [[noreturn]] void fail() { throw SyntaxError(); }

  static void free_val(Val& v) {
    if (v.node) free_eqn_tree(v.node);
    v.node = nullptr;
  }

  Val join(int op, Val& l, Val& r) {
    Val v;
    v.depth = 1 + (l.depth > r.depth ? l.depth : r.depth);
    v.node = join_eqns(op, l.node, r.node);
    l.node = r.node = nullptr;
    check_depth(v);
    return v;
  }

  Val leaf(eqn_node* n) { return Val{n, 1}; }

  void check_depth(Val& v) {
    if (v.depth > EQN_MAX_PARSE_DEPTH) {
      free_val(v);
      overflow = true;
      fail();
    }
  }

  // A subtree that must be freed if parsing fails after it was built.
  struct Guard {
    Val& v;
    bool armed = true;
    explicit Guard(Val& val) : v(val) {}
    ~Guard() {
      if (armed) free_val(v);
    }
  };

  void enter() {
    if (++nesting > MAX_NESTING) {
      overflow = true;
      fail();
    }
  }
  void leave() { --nesting; }

  // a, b, c is ','(a, ','(b, c)): the elements are read in a loop and joined
  // from the right, so a long list costs no recursion (its tree is as deep
  // as it is long, which the tree-depth cap bounds).
  Val list() {
    Val first = element();
    if (tok.type != T_COMMA) return first;
    return list_rest(first);
  }

  // The elements after the first are held by the parser (freed by
  // drop_held if the statement fails) while the rest is read.
  [[gnu::noinline]] Val list_rest(Val first) {
    size_t base = held.size();
    held.push_back(first);
    while (tok.type == T_COMMA) {
      // The list's tree is at least as deep as it has elements.
      if (held.size() - base >= static_cast<size_t>(EQN_MAX_PARSE_DEPTH)) {
        overflow = true;
        fail();
      }
      advance();
      Val e = element();
      held.push_back(e);
    }
    Val rest = held.back();
    held.pop_back();
    while (held.size() > base) {
      Val item = held.back();
      held.pop_back();
      rest = join(',', item, rest);  // past the depth cap it frees both and throws
    }
    return rest;
  }

  Val element() {
    Val lo = expr();
    if (tok.type == T_RANGE) return range(lo);
    return lo;
  }

  [[gnu::noinline]] Val range(Val lo) {
    Guard g(lo);
    advance();
    Val hi = expr();
    g.armed = false;
    Val v{make_eqn_interval(lo.node, hi.node), 1 + (lo.depth > hi.depth ? lo.depth : hi.depth)};
    check_depth(v);
    return v;
  }

  Val expr() {
    Val e;
    if (tok.type == T_MINUS) {
      advance();
      Val t = term();
      Val m = leaf(make_eqn_num(-1));
      e = join('*', m, t);
    } else if (tok.type == T_PLUS) {
      advance();
      e = term();
    } else {
      e = term();
    }
    Guard g(e);
    while (tok.type == T_PLUS || tok.type == T_MINUS) {
      int op = tok.type == T_PLUS ? '+' : '-';
      advance();
      if (tok.type == T_MINUS && op == '+') {
        op = '-';
        advance();
      } else if (tok.type == T_PLUS && op == '-') {
        advance();
      }
      Val t = term();
      e = join(op, e, t);
    }
    g.armed = false;
    return e;
  }

  static bool starts_factor(TokType t) {
    return t == T_LPAR || t == T_LBRA || t == T_NAME || t == T_NUMBER || t == T_FUNCTION ||
           t == T_CONSTANT;
  }

  Val negated(Val f) {
    Val zero = leaf(make_eqn_num(0));
    return join('-', zero, f);
  }

  Val term() {
    Val t = factor();
    Guard g(t);
    for (;;) {
      if (tok.type == T_TIMES || tok.type == T_DIVIDE) {
        int op = tok.type == T_TIMES ? '*' : '/';
        advance();
        Val f;
        if (tok.type == T_MINUS) {
          advance();
          f = negated(factor());
        } else {
          f = factor();
        }
        t = join(op, t, f);
      } else if (tok.type == T_DOT) {
        advance();
        Val f = factor();
        t = join('.', t, f);
      } else if (starts_factor(tok.type)) {
        Val f = factor();
        t = join('*', t, f);
      } else {
        break;
      }
    }
    g.armed = false;
    return t;
  }

  Val factor() {
    Val b = primary();
    if (tok.type == T_POWER) {
      Guard g(b);
      advance();
      Val e;
      if (tok.type == T_MINUS) {
        advance();
        e = negated(primary());
      } else {
        e = primary();
      }
      g.armed = false;
      return join('^', b, e);
    }
    return b;
  }

  // Brackets and calls recurse through primary, list, element, expr, term
  // and factor; the cases are kept in functions of their own so that each
  // level of nesting holds only the frames it needs (1000 levels stay well
  // within the stack, in the sanitizer build too).
  Val primary() {
    switch (tok.type) {
      case T_FUNCTION:
        return call();
      case T_LPAR:
        return bracketed();
      case T_LBRA:
        return interval();
      default:
        return single();
    }
  }

  [[gnu::noinline]] Val single() {
    Val v;
    switch (tok.type) {
      case T_NAME:
        v = leaf(make_eqn_name(tok.text.c_str()));
        break;
      case T_NUMBER:
        v = leaf(make_eqn_num(tok.num));
        break;
      case T_CONSTANT:
        v = leaf(make_eqn_funct(tok.f, nullptr));
        break;
      default:
        fail();
    }
    advance();
    return v;
  }

  // A call is one level; f(a, b) and f[a, b] count their bracket only once.
  Val call() {
    eqn_funct* f = tok.f;
    advance();
    Val a;
    if (tok.type == T_LPAR) {
      a = bracketed();
    } else if (tok.type == T_LBRA) {
      a = interval();
    } else {
      enter();
      a = primary();
      leave();
    }
    return called(f, a);
  }

  [[gnu::noinline]] Val called(eqn_funct* f, Val a) {
    Val v{make_eqn_funct(f, a.node), a.depth + 1};
    check_depth(v);
    return v;
  }

  Val bracketed() {
    advance();
    enter();
    Val v = list();
    if (tok.type != T_RPAR) {
      free_val(v);
      fail();
    }
    leave();
    advance();
    return v;
  }

  // [a, b, ...] is the interval from the first element to the rest.
  Val interval() {
    advance();
    enter();
    Val lo = element();
    Guard g(lo);
    if (tok.type != T_COMMA) fail();
    advance();
    Val hi = list();
    g.armed = false;
    return interval_end(lo, hi);
  }

  [[gnu::noinline]] Val interval_end(Val lo, Val hi) {
    if (tok.type != T_RBRA) {
      Val v{make_eqn_interval(lo.node, hi.node), 0};
      free_val(v);
      fail();
    }
    advance();
    leave();
    Val v{make_eqn_interval(lo.node, hi.node), 1 + (lo.depth > hi.depth ? lo.depth : hi.depth)};
    check_depth(v);
    return v;
  }
};

eqn_node* run_parse() {
  Parser p;
  try {
    return p.parse_statement();
  } catch (const SyntaxError&) {
    p.drop_held();
    if (p.overflow)
      eprintf("parser stack overflow: \n");
    else
      eprintf("syntax error: \n");
    return nullptr;
  }
}

}  // namespace

void eqn_scan_restart() {
  Scanner& scanner = the_scanner();
  scanner.live = false;
  scanner.fp = nullptr;
  scanner.buf.clear();
  scanner.pos = 0;
  scanner.eof = false;
}

eqn_node* fscan_eqn(FILE* in) {
  if (!in) return nullptr;
  Scanner& scanner = the_scanner();
  if (!scanner.live || scanner.fp != in) scanner.start_stream(in);
  return run_parse();
}

eqn_node* sscan_eqn(const char* text) {
  the_scanner().start_string(text ? text : "");
  eqn_node* res = run_parse();
  eqn_scan_restart();
  if (!res) fprintf(stderr, "Null equ_base\n");
  return res;
}

bool has_unterminated_comment(const std::string& text) {
  // The scanner's view: a '#' with a line feed after it hides the rest of its
  // line; otherwise every "/*" opens a comment that the first "*/" after it
  // closes ('/' is never the second character of another token).
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '#') {
      const size_t eol = text.find('\n', i + 1);
      i = eol == std::string::npos ? i + 1 : eol;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return true;
      i = end + 2;
    } else {
      i++;
    }
  }
  return false;
}
