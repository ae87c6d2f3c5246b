// The definition echo.
#include "multi/copydef.h"

#include <cctype>

#include "exchange/GWcommon.h"

namespace {

// Reads the definition file and builds the echo. With comment_entities "<"
// and ">" inside comments are written as entities (the OOGL form); without,
// they stay, and the JVX writer escapes the whole text.
struct echo_reader {
  FILE* in;
  bool comment_entities;
  std::string out;

  // After a '#': the rest of the line, then one line feed (also at the end
  // of the input).
  void comment() {
    for (int c; (c = getc(in)) != EOF && c != '\n';) {
      if (comment_entities && c == '<') out += "&lt;";
      else if (comment_entities && c == '>') out += "&gt;";
      else out += char(c);
    }
    out += '\n';
  }

  // Reads up to the next ';' or the end of the input, the ';' not written;
  // with keep false the characters are dropped, the comments inside still
  // written. Returns the character that ended it.
  int statement_rest(bool keep) {
    int c;
    while ((c = getc(in)) != EOF && c != ';') {
      if (c == '#') {
        out += '#';
        comment();
      } else if (keep) {
        out += char(c);
      }
    }
    return c;
  }
};

bool name_start(int c) { return std::isalpha(c) || c == '_' || c == '?'; }
bool name_char(int c) { return std::isalnum(c) || c == '_'; }

std::string echo(FILE* in, const Multi* m, int leading, bool comment_entities) {
  echo_reader r{in, comment_entities, {}};
  // The statements that formed the top equations, as written; one ';' per
  // statement, also for those the file lacks.
  for (int i = 0; i < leading; i++) {
    r.statement_rest(true);
    r.out += ';';
  }
  int column = 0;  // indentation seen since the last line feed written
  for (int c; (c = getc(in)) != EOF;) {
    if (c == '\t') {
      column = column / 8 * 8 + 8;
    } else if (c == ' ') {
      column++;
    } else if (c == '\n') {
      column = 0;
      r.out += '\n';
    } else if (c == '#') {
      r.out.append(column, ' ');
      column = 0;
      r.out += '#';
      r.comment();
    } else if (name_start(c)) {
      std::string name(1, char(c));
      while ((c = getc(in)) != EOF && name_char(c)) name += char(c);
      if (c != EOF) ungetc(c, in);
      if (Mmatch_opt(m, name.c_str())) {
        // An option, variable or parameter setting: the option echo
        // writes it with the value used. The line feed after it goes too.
        if (r.statement_rest(false) == ';') {
          const int next = getc(in);
          if (next != '\n' && next != EOF) ungetc(next, in);
        }
      } else {
        r.out.append(column, ' ');
        r.out += name;
        r.statement_rest(true);
        r.out += ';';
      }
      column = 0;
    }
    // Anything else before a name (digits, brackets, operators, a carriage
    // return) is dropped.
  }
  return r.out;
}

}  // namespace

std::string def_echo_text(FILE* in, const Multi* m, int leading) {
  return echo(in, m, leading, true);
}

void copy_def(FILE* in, FILE* out, const Multi* m, int leading, echo_syntax syntax) {
  const std::string text = syntax == ECHO_JVX ? xml_escape(echo(in, m, leading, false))
                                              : echo(in, m, leading, true);
  fwrite(text.data(), 1, text.size(), out);
}
