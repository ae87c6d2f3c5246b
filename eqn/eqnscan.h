// Scanner and parser of the equation language.
#pragma once
#include <cstdio>
#include <string>

#include "eqn/eqnbase.h"

// Reads the next statement of a stream. Call eqn_scan_restart() whenever a
// new file is opened; between calls on one open file reading continues in the
// same read-ahead buffer.
eqn_node* fscan_eqn(FILE* in);
// Reads the first statement of a string and drops the rest.
eqn_node* sscan_eqn(const char* text);
// Drops the read-ahead buffer: the next fscan_eqn starts afresh.
void eqn_scan_restart();
// The text, read by the scanner, would end inside a comment (where the
// scanner ends the process): readers check their text with it first.
bool has_unterminated_comment(const std::string& text);

// Deepest tree a statement may give before it is refused: a chain of
// operators (a sum of terms, a list of elements, which ',' nests to the
// right) is as deep as it is long. Every recursive walk of the library is
// bounded by it.
constexpr int EQN_MAX_PARSE_DEPTH = 10000;
// Brackets ("(", "[") and calls nested deeper than this are refused; a call
// with a bracket, f(a, b), is one level. List elements and call arguments
// count no level.
constexpr int EQN_MAX_NESTING = 1000;
