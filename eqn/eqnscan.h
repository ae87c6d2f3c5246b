// Scanner and parser of the equation language.
#pragma once
#include <cstdio>
#include "eqnbase.h"

// Reads the next statement of a stream. Call eqn_scan_restart() whenever a
// new file is opened; between calls on one open file reading continues in the
// same read-ahead buffer.
eqn_node* fscan_eqn(FILE* in);
// Reads the first statement of a string and drops the rest.
eqn_node* sscan_eqn(const char* text);
// Drops the read-ahead buffer: the next fscan_eqn starts afresh.
void eqn_scan_restart();

// Deepest nesting a statement may have before it is refused.
constexpr int EQN_MAX_PARSE_DEPTH = 10000;
