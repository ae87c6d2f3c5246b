// Resetting the equation library's process-wide tables inside one test
// process. The entries of a function list hold programs that refer to the
// tables, so the lists tests share are made per generation of the tables:
// after reset_eqn_tables() their next use makes them afresh, as in a new
// process.
#pragma once
#include <vector>

#include "eqn/eqnfunct.h"
#include "eqn/eqnreset.h"

inline int& eqn_tables_generation() {
  static int generation = 0;
  return generation;
}

// The library's tables as a fresh process has them; the shared lists are
// made again at their next use.
inline void reset_eqn_tables() {
  eqn_reset_tables_for_tests();
  ++eqn_tables_generation();
}

// A list shared by tests, and the generation of the tables it was made for.
struct shared_list {
  eqn_funct* list = nullptr;
  int generation = -1;
};

// The list of s, made by make() when the tables have been reset since (or
// it was never made). A list of an older generation stays reachable, as the
// lists of the programs do, but is handed out no more.
template <class Make>
eqn_funct* current_list(shared_list& s, Make make) {
  if (s.generation != eqn_tables_generation()) {
    static auto* retired = new std::vector<eqn_funct*>;  // never destroyed
    if (s.list) retired->push_back(s.list);
    s.list = make();
    s.generation = eqn_tables_generation();
  }
  return s.list;
}
