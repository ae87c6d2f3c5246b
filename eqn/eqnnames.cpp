// Sorted lists of the names that occur in equation trees.
#include "eqn/eqnnames.h"

#include <cstdlib>
#include <cstring>

#include "eqn/eqnfunct.h"

// Collects the distinct names of equation trees into a list kept in strcmp order, where each entry
// owns its copy of the name. add_eqn_names walks a tree and feeds add_name, which drops
// duplicates, so several trees can be gathered into one list. Names start as parameters;
// make_variable turns one into a variable, after which the parameter count and numbering leave it
// out.
static eqn_names* new_entry(const char* name) {
  eqn_names* e = new eqn_names();
  e->kind = EQN_PARAMETER;
  e->name = eqn_strdup(name);
  return e;
}

void free_eqn_names(eqn_names* list) {
  while (list) {
    eqn_names* next = list->next;
    free(list->name);
    delete list;
    list = next;
  }
}

static eqn_names* add_name(eqn_names* list, const char* n) {
  if (!list) return new_entry(n);
  eqn_names* r = list;
  for (;;) {
    int c = strcmp(r->name, n);
    if (c == 0) return list;
    if (c > 0) {
      // Insert before r while keeping r's address: r takes the new name and
      // a new entry after it takes over r's old contents.
      eqn_names* moved = new eqn_names();
      moved->kind = r->kind;
      moved->name = r->name;
      moved->next = r->next;
      // With a and c in the list, adding b makes the entry that held c hold b, so a pointer to an
      // entry is not tied to its name across additions.
      r->name = eqn_strdup(n);
      r->kind = EQN_PARAMETER;
      r->next = moved;
      return list;
    }
    if (!r->next) {
      r->next = new_entry(n);
      return list;
    }
    r = r->next;
  }
}

eqn_names* add_eqn_names(eqn_names* list, const eqn_node* t) {
  if (!t) return list;
  switch (t->op) {
    case NAME:
      return t->str ? add_name(list, t->str) : list;
    case NUMBER:
      return list;
    case FUNCTION:
      // A bound constant such as Pi has a fixed value, so it is not listed as a name.
      if (t->f && t->f->kind == CONST_FUN) return list;
      return add_eqn_names(list, t->args);
    case INTERVAL:
    case '*': case '+': case ',': case '-': case '.': case '/': case '=': case '^':
      list = add_eqn_names(list, t->left);
      return add_eqn_names(list, t->right);
    default:
      eprintf("add_eqn_names: bad op");
      eprint_op(t->op);
      eprintf("\n");
      return list;
  }
}

int make_variable(eqn_names* list, const char* name) {
  if (!name) {
    eprintf("NULL variable name\n");
    return 0;
  }
  for (eqn_names* e = list; e; e = e->next) {
    if (strcmp(e->name, name) == 0) {
      e->kind = EQN_VARIABLE;
      return 1;
    }
  }
  return 0;
}

int num_parameters(const eqn_names* list) {
  int n = 0;
  for (const eqn_names* e = list; e; e = e->next)
    if (e->kind == EQN_PARAMETER) n++;
  return n;
}

const char* get_parameter(const eqn_names* list, int n) {
  // n counts from 1 in list order. The result points into the list and lasts only as long as its
  // entry.
  if (n < 1) return nullptr;
  for (const eqn_names* e = list; e; e = e->next)
    if (e->kind == EQN_PARAMETER && --n == 0) return e->name;
  return nullptr;
}
