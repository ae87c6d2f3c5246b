// The equation scanner and parser on any text, with printing, copying,
// counting, cleaning, evaluation and expansion of every tree it gives, and
// the later assignments substituted into the first statement.
#include <cstring>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_support.h"

namespace {

// Most statements read from one input.
constexpr int max_statements = 64;

// One way of working a copy of the tree; the copy is printed and freed.
void work_copy(const eqn_node* t, int (*step1)(eqn_node*), int (*step2)(eqn_node*) = nullptr,
               int (*step3)(eqn_node*) = nullptr) {
  eqn_node* c = duplicate(t);
  for (auto step : {step1, step2, step3})
    if (step) step(c);
  eqn_to_string(c);
  count_eqn_tree(c);
  free_eqn_tree(c);
}

void exercise(const eqn_node* t) {
  std::string text = eqn_to_string(t);
  {
    fuzz_sink out;
    fprint_eqn(out.fp, t);
    fuzz_require(out.text() == text, "fprint_eqn and eqn_to_string differ");
  }
  eqn_node* copy = duplicate(t);
  fuzz_require(eqn_to_string(copy) == text, "a copy prints differently");
  free_eqn_tree(copy);
  count_eqn_tree(t);
  count_eqn_args(t);

  work_copy(t, clean_eqn);
  work_copy(t, eval_funs);
  work_copy(t, eval_ops);
  work_copy(t, eval_funs, expand, eval_ops);

  // The printed form read again.
  eqn_node* again = sscan_eqn(fuzz_close_comments(text).c_str());
  if (again) free_eqn_tree(again);
}

// The later assignments of the text applied in turn to a copy of the first
// statement, as the definition readers do.
void substituted(const std::vector<eqn_node*>& trees) {
  if (trees.size() < 2) return;
  eqn_node* c = duplicate(trees[0]);
  for (size_t i = 1; i < trees.size(); i++)
    if (trees[i]->op == '=') substitute(c, trees[i]);
  eqn_to_string(c);
  work_copy(c, eval_funs, expand, eval_ops);
  free_eqn_tree(c);
}

}  // namespace

int fuzz_eqn(const uint8_t* data, size_t size) {
  fuzz_start_eqn_run();

  std::string raw(reinterpret_cast<const char*>(data), size);
  std::string text = fuzz_close_comments(raw);

  // Every statement of the text as a stream.
  std::vector<eqn_node*> trees;
  FILE* in = fuzz_open_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  eqn_scan_restart();
  int empty_in_a_row = 0;
  for (int i = 0; i < max_statements && empty_in_a_row < 3; i++) {
    eqn_node* t = fscan_eqn(in);
    empty_in_a_row = t ? 0 : empty_in_a_row + 1;
    if (t) trees.push_back(t);
  }
  eqn_scan_restart();
  fclose(in);

  // The first statement as a string (up to the first NUL byte).
  std::string head = fuzz_close_comments(std::string(raw.c_str()));
  if (eqn_node* t = sscan_eqn(head.c_str())) trees.push_back(t);

  substituted(trees);
  for (eqn_node* t : trees) {
    exercise(t);
    free_eqn_tree(t);
  }
  reset_eqn_errs();
  return 0;
}
