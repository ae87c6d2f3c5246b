// For tests only: the equation library's process-wide state put back as a
// fresh process has it. Programs never call it.
#pragma once

struct eqn_funct;

// Empties the scalar and vector constant pools, function tables and sum
// records (freeing the summand programs the records own), and puts back the
// value stacks, the checkers' depths, the error channel, the scanner and its
// function list, the standard ln entry and the node budgets. Programs
// compiled before, and function lists whose entries hold programs, refer to
// entries it drops: they must not be run after it.
void eqn_reset_tables_for_tests();

// For tests only: frees every entry of a function list made by the add
// operations, with what an entry owns (its name, argument names, derivative
// trees, bodies and programs). Nothing may use the list or refer to its
// entries afterwards; when it holds the standard ln entry, the next
// add_standard_functions makes that again.
void eqn_free_functions_for_tests(eqn_funct* list);
