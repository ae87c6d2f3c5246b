// Compiled forms of a Multi's equations.
#include "multi/Mvrpe.h"
#include "exchange/reply_frame.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "eqn/rpe_internal.h"
#include "multi/Multi.h"

// Turns the equation trees of a Multi into programs of 32-bit words, and checks, runs and lists
// those programs. The work is done by the shared vector routines, which get this module's tables
// through multi_pools and its view of names and dimensions through two callbacks. Mmake_vrpe
// counts the words, allocates, emits and then runs check_Mvrpe before it hands a program out.
// Programs refer to constants and functions by index into process-wide tables, so they depend on
// those tables staying as they were at compile time.
double Mvrpe_const[RPE_MAX_CONSTS];
int Mvrpe_const_ptr = 0;
eqn_funct* Mvrpe_funs[RPE_MAX_FUNS];
int Mvrpe_fun_ptr = 0;
int Mvrpe_ptr = 0;
double Mvdbl_stack[RPE_STACK_SIZE + VRPE_MAX_DIM];
double* Mdbl_vstack_base = Mvdbl_stack + RPE_STACK_SIZE;
int Mglobal_check_stackptr = 0;

namespace {

void list_form(const int32_t* prog, const void* m) { eprint_Mvrpe(prog, static_cast<const Multi*>(m)); }

// Holds the addresses of the counters and of the stack base, not their values, so the shared
// routines see and make changes to the globals above.
const vrpe_pools multi_pools{"Mvrpe", Mvrpe_const, &Mvrpe_const_ptr, MVRPE_CONST, Mvrpe_funs,
                             &Mvrpe_fun_ptr, Mvdbl_stack, &Mdbl_vstack_base, &Mglobal_check_stackptr,
                             false, list_form};

// val_end holds running totals, so the last entry is the slot count: dimensions 3 and 2 give
// val_end 3, 5 and a count of 5.
int slot_count(const Multi* m) { return m->n_names > 0 ? m->val_end[m->n_names - 1] : 0; }

// A name of dimension d: its d slots from the lowest, so that the first
// component (the highest slot) ends on top.
int emit_name(rpe_emitter& e, const eqn_node* t) {
  const auto* m = static_cast<const Multi*>(e.ctx);
  const int k = Mfind_name(m, t->str);
  if (k < 0) {
    eprintf("make_Mvrpe2: name not found %s\n", t->str ? t->str : "(null)");
    return 0;
  }
  // With val_end 3, 5 the second name owns slots 3 and 4; slot 4 is emitted last and is its first
  // component.
  const int first = k > 0 ? m->val_end[k - 1] : 0;
  // An end of exactly 256 still fits, as the last slot is then 255; a slot word of 256 would read
  // as the end word.
  if (m->val_end[k] > MVRPE_MAX_SLOTS) {
    eprintf("Sorry not enough space to hold all values\n");
    return 0;
  }
  for (int s = first; s < m->val_end[k]; s++)
    if (!rpe_emit_word(e, s)) return 0;
  return 1;
}

int emit_dim(const rpe_emitter& e, const eqn_node* t) { return Mget_dim(static_cast<const Multi*>(e.ctx), t); }

}  // namespace

// Must agree with what emission writes, because Mmake_vrpe sizes its buffer from it. For a name v
// of dimension 2, v+v counts 2+2+1 = 5.
int Mcount_eqn(const eqn_node* t, const Multi* m) {
  if (!t) {
    eprintf("tried to count the nodes in a null equation\n");
    return 0;
  }
  switch (t->op) {
    case NAME: {
      const int k = Mfind_name(m, t->str);
      if (k < 0) {
        eprintf("Error: name not found Mcount_eqn %s\n", t->str ? t->str : "");
        return 0;
      }
      return m->dims[k];
    }
    case NUMBER:
      return 1;
    case FUNCTION:
      return t->args ? Mcount_eqn(t->args, m) + 1 : 1;
    // A comma adds no word of its own: the components just lie next to each other on the stack.
    case ',':
      return Mcount_eqn(t->left, m) + Mcount_eqn(t->right, m);
    default:
      break;
  }
  if (is_eqn_operator(t->op)) return Mcount_eqn(t->left, m) + Mcount_eqn(t->right, m) + 1;
  eprintf("Mcount_eqn: bad op ");
  eprint_op(t->op);
  return 0;
}

int32_t* Mmake_vrpe(const Multi* m, const eqn_node* tree) {
  if (!tree) {
    eprintf("make_Mvrpe: NULL eqnation\n");
    return nullptr;
  }
  if (!m) {
    eprintf("makeMvrpe: NULL multiple equation block\n");
    return nullptr;
  }
  Mglobal_check_stackptr = 0;
  const int size = Mcount_eqn(tree, m);
  auto* prog = static_cast<int32_t*>(calloc(static_cast<size_t>(size) + 1, sizeof(int32_t)));
  if (prog == nullptr) answer_ceiling(CEILING_MEMORY);
  prog[size] = RPE_END;
  // Only the write position restarts. The constant and function counters keep their values, since
  // programs compiled earlier still index those tables.
  Mvrpe_ptr = 0;
  rpe_emitter o{prog, size, &Mvrpe_ptr, slot_count(m), nullptr, Mvrpe_const, &Mvrpe_const_ptr,
                Mvrpe_funs, &Mvrpe_fun_ptr, "Mvrpe"};
  o.const_base = MVRPE_CONST;
  o.ctx = m;
  o.emit_name = emit_name;
  o.dim = emit_dim;
  o.no_sums = true;
  int ok = vrpe_emit(o, tree);
  if (ok) {
    prog[Mvrpe_ptr] = RPE_END;
    ok = check_Mvrpe(prog, Mget_dim(m, tree), m);
  }
  if (!ok) {
    free(prog);
    return nullptr;
  }
  return prog;
}

int check_Mvrpe(const int32_t* prog, int d, const Multi* m) {
  // The cap keeps the checked range within what a slot word can address: 300 slots are checked as
  // 256.
  return vrpe_check(prog, std::min(slot_count(m), MVRPE_MAX_SLOTS), d, multi_pools, m);
}

double* Meval_vrpe_n(const int32_t* prog, double* vals, int* count) {
  return vrpe_run(prog, vals, count, multi_pools);
}

double* Meval_vrpe(const int32_t* prog, double* vals) {
  int count;
  return vrpe_run(prog, vals, &count, multi_pools);
}

void fprint_Mvrpe(FILE* fp, const int32_t* prog, const Multi* m) {
  auto slot_line = [m](int32_t w) {
    // Finds the first name whose end lies above w. Components count down from the top slot: with
    // val_end[0] = 3, slot 2 is component 1 and slot 0 is component 3.
    int k = 0;
    while (k < m->n_names && m->val_end[k] <= w) k++;
    if (k >= m->n_names) return rpe_format("\tvar\t(null)\tcomp\t%d\n", 0);
    return rpe_format("\tvar\t%s\tcomp\t%d\n", m->names[k].c_str(), m->val_end[k] - w);
  };
  vrpe_list(fp, prog, multi_pools, slot_line);
}

void eprint_Mvrpe(const int32_t* prog, const Multi* m) { fprint_Mvrpe(nullptr, prog, m); }

void print_Mvrpe(const int32_t* prog, const Multi* m) { fprint_Mvrpe(stdout, prog, m); }

// Existing programs keep their indices, so constants compiled after this overwrite the ones they
// read. Recompile them before running them again.
void clear_Mvrpe_const() { Mvrpe_const_ptr = 0; }

void reset_Mvrpe_tables() {
  std::fill(std::begin(Mvrpe_const), std::end(Mvrpe_const), 0.0);
  Mvrpe_const_ptr = 0;
  std::fill(std::begin(Mvrpe_funs), std::end(Mvrpe_funs), nullptr);
  Mvrpe_fun_ptr = 0;
  std::fill(std::begin(Mvdbl_stack), std::end(Mvdbl_stack), 0.0);
  Mdbl_vstack_base = Mvdbl_stack + RPE_STACK_SIZE;
  Mvrpe_ptr = 0;
  Mglobal_check_stackptr = 0;
}
