// The definition reader of the Multi programs on any text, with the option
// finder, and the definition echo in both of its forms: the record keeps
// its counts within their limits, the JVX echo is XML character data, and a
// second read of the same text into the cleared record gives the same
// record and the same echoes.
#include <expat.h>

#include <cstring>
#include <string>

#include "eqn/eqn.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_request.h"
#include "fuzz/targets/fuzz_support.h"
#include "multi/Multi.h"
#include "multi/copydef.h"

namespace {

// The variables and options velageo gives a surface before it reads one.
void set_up(Multi* m) {
  MsetNvars(m, 2);
  Mset_var_name(m, 0, "x");
  Mset_var_minmax(m, 0, -2.0, 2.0);
  Mset_var_name(m, 1, "y");
  Mset_var_minmax(m, 1, -2.0, 2.0);
  for (const char* name : {"precision", "clipping", "steps1", "steps2", "dimension", "normals", "colour"})
    Madd_opt(m, name, 1);
}

struct reading {
  int ok = 0;
  std::string record;  // the counts, the equations and the options
  std::string oogl, jvx, text;
};

std::string record_text(const Multi* m) {
  std::string s = std::to_string(m->error) + " " + std::to_string(m->n_eqns) + " " +
                  std::to_string(m->n_opts) + " " + std::to_string(m->n_vars) + "\n";
  for (int i = 0; i < m->n_eqns; i++) s += eqn_to_string(m->eqns[i]) + ";\n";
  for (int k = 0; k < m->n_opts; k++) s += m->opt_names[k] + "=" + std::to_string(m->opt_vals[k]) + "\n";
  return s;
}

reading read_once(Multi* m, const std::string& text, int leading) {
  reading r;
  FILE* in = fuzz_open_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  r.ok = fscanMulti(in, m);
  fclose(in);
  if (r.ok) r.ok = MfindOpts(m);

  fuzz_require(m->n_eqns >= 0 && m->n_eqns <= MULTI_MAX_EQNS, "equations past their limit");
  fuzz_require(m->n_opts >= 0 && m->n_opts <= MULTI_MAX_OPTS, "options past their limit");
  fuzz_require(m->n_vars >= 0 && m->n_vars <= MULTI_MAX_VARS, "variables past their limit");
  fuzz_require(m->n_names >= m->n_vars && m->n_names <= MULTI_MAX_NAMES, "names past their limit");
  fuzz_require(m->n_params >= 0 && m->n_params <= MULTI_MAX_PARAMS, "parameters past their limit");
  for (int i = 0; i < MULTI_MAX_EQNS; i++)
    fuzz_require((m->eqns[i] != nullptr) == (i < m->n_eqns), "equation slots not the count");
  r.record = record_text(m);

  for (echo_syntax syntax : {ECHO_OOGL, ECHO_JVX}) {
    FILE* def = fuzz_open_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    fuzz_sink out;
    copy_def(def, out.fp, m, leading, syntax);
    fclose(def);
    (syntax == ECHO_OOGL ? r.oogl : r.jvx) = out.text();
  }
  FILE* def = fuzz_open_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  r.text = def_echo_text(def, m, leading);
  fclose(def);
  fuzz_require(r.text == r.oogl, "def_echo_text and the OOGL copy_def differ");
  return r;
}

// The JVX echo as the content of an element of a document in the encoding
// of the replies.
void require_character_data(const std::string& echo) {
  const std::string doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><detail>" + echo + "</detail>";
  XML_Parser p = XML_ParserCreate(nullptr);
  fuzz_require(p != nullptr, "XML_ParserCreate failed");
  bool ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  fuzz_require(ok, "the JVX echo is not XML character data");
}

}  // namespace

int fuzz_multi(const uint8_t* data, size_t size) {
  fuzz_reset_eqn_tables();
  fuzz_small_eqn_budgets();
  eqn_funct* list = add_standard_functions(nullptr);
  set_input_functions(list);

  // The length chooses how many leading statements the echo keeps.
  const int leading = int(size % 4);
  const std::string text(reinterpret_cast<const char*>(data), size);

  Multi* m = fuzz_multi_record(0);
  set_up(m);
  const reading first = read_once(m, text, leading);
  require_character_data(first.jvx);

  Mclear(m);
  const reading second = read_once(m, text, leading);
  fuzz_require(first.ok == second.ok, "a second read succeeds otherwise");
  fuzz_require(first.record == second.record, "a second read gives another record");
  fuzz_require(first.oogl == second.oogl && first.jvx == second.jvx, "a second read gives another echo");

  fuzz_clear_multi(m);
  set_input_functions(nullptr);
  fuzz_free_functions(list);
  reset_eqn_errs();
  return 0;
}
