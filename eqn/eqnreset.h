// For tests only: the equation library's process-wide state put back as a
// fresh process has it. Programs never call it.
#pragma once

// Empties the scalar and vector constant pools, function tables and sum
// records (freeing the summand programs the records own), and puts back the
// value stacks, the checkers' depths, the error channel, the scanner and its
// function list, the standard ln entry and the node budgets. Programs
// compiled before, and function lists whose entries hold programs, refer to
// entries it drops: they must not be run after it.
void eqn_reset_tables_for_tests();
